// Named values of the protocol for callers that act on them: the error ids a server answers
// with, and the target modes of a text message. Shared by the blocking and the asynchronous
// client.
#pragma once

#include <cstdint>

namespace kestrin {

// Error ids of a reply's error line that callers act on (TError::Id, TTS3Error).
enum class TErrorId : int64_t {
    Ok = 0,
    CommandNotFound = 256,
    NotLoggedIn = 518,
    InvalidLogin = 520,       // "invalid loginname or password"
    Flooding = 524,           // the client sends too fast: wait, then retry
    InvalidServerId = 1024,   // no virtual server with that id
    ServerNotRunning = 1033,  // the virtual server is stopped
    EmptyResult = 1281,       // "database empty result set": nothing listed
    ParameterNotFound = 1539,
    ConvertError = 1540,  // a parameter that is no number
    InvalidPermissionId = 2562,
    InsufficientPermissions = 2568,
};

// Whether an error id is the named one: IsError(error.Id, TErrorId::InvalidLogin).
constexpr bool IsError(int64_t id, TErrorId named) noexcept {
    return id == static_cast<int64_t>(named);
}

// The targets of "sendtextmessage".
enum class TTargetMode : uint8_t {
    Client = 1,   // target: a client id
    Channel = 2,  // the channel the query client is in
    Server = 3,   // the virtual server selected
};

}  // namespace kestrin
