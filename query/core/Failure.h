// A failure of the library as a value: what went wrong and its arguments, without a language or
// a message text. The core, the transports and the driver hand failures on as this value (a
// step that cannot return one throws it inside a FailureCarrier); the client's edge alone
// (RaiseFailure in Failures.cpp) makes the exception in the caller's language from it.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// Why a wait for bytes brought none.
enum class StreamEnd { TimedOut, Closed, Failed };

struct Failure {
    // The failure as a whole; the arguments each kind needs follow its name.
    enum class Kind {
        None,
        // The conversation.
        TooLarge,            // Word; Limit: the most bytes of a reply or an event line
        TooSlow,             // Word; Time: the reply's time limit
        TooManyEvents,       // Limit: the most events queued
        Ended,               // Cause: the wait that brought nothing; Time: its bound
        UnaskedReply,        // Word: bytes that no command is owed, before its line went out
        GreetingRefused,     // Host, Port; Line: what the peer sent first, instead of "TS3"
        ErrorLineWithoutId,  // Word; Line: a reply's error line that tells no success or failure
        // Connecting and writing.
        ResolveFailed,  // Host; Why
        ConnectFailed,  // Host, Port; Why
        NotConnected,   // Word: the command not sent
        MovedFrom,      // a client moved from: no connection any more
        WriteFailed,    // Word; Why (WriteTimedOut with Time, or Detail)
        SshNotBuilt,    // a protocol this build lacks
        WebNotBuilt,
        // SSH: Host and Port name the server.
        SshFailed,          // Why
        SshSessionFailed,   // Why
        SshLoginRefused,    // Name: the user
        HostKeyUnreadable,  // Why (Detail, or a known_hosts file at fault: Path)
        HostKeyMismatch,    // Fingerprint offered, Expected as the caller wrote it
        HostKeyRevoked,     // Fingerprint, Path of the known_hosts file
        HostKeyOnlyAuthority,
        HostKeyChanged,
        HostKeyUnknown,
        // WebQuery: Host and Port name the server.
        WebConnectFailed,  // Why
        WebTlsFailed,      // Detail
        WebCertMismatch,   // Fingerprint offered, Expected: the pinned one
        WebCertUnreadable,
        WebOptionRefused,  // Name: the option; Detail: libcurl's words
        WebKeyRefused,     // Word; Limit: the HTTP status; Why Detail: the status's Line
        WebRedirect,       // Word; Limit: the HTTP status; Line: where to
        WebHttpStatus,     // Word; Limit: the HTTP status
        WebNotHttp,        // Word; Detail
        WebReplyUnusable,  // Word; Why (a Web... reason)
        WebBadHost,        // Host
        WebBadKey,
        WebBadFingerprint,   // Expected: as the caller wrote it
        WebCheckWithoutTls,  // Name: the option that asks for a check
        // WebQuery, before anything is sent: Word, the command.
        WebUnavailable,  // Why (WebNo...)
        WebLineOpen,
        WebKeyTwice,      // Part: the key
        WebValueNotUtf8,  // Part: the key
        // The traffic log: Path; Detail, the system's reason.
        LogNotAFile,
        LogCreateFailed,
        LogWriteFailed,  // Detail alone
        // The client's operations.
        NotAWord,        // Word: the command; Part: the name, key or flag that is no word
        ReplyStillOwed,  // Word: the command refused; Part: the one whose reply is owed
        NoReply,         // CheckError without any reply
        Refused,         // Refusal: the server's error line
        ReplyAfterQuit,
        EventWaitEnded,
        UnaskedData,
        WebNoEventWait,
        OutOfMemory,    // Word
        SystemRefused,  // Detail: the system's words for a resource it refused
    };
    // The reason inside a failure that gives one.
    enum class Reason {
        None,
        Detail,  // the system's, libssh's or libcurl's words, in Detail
        TimedOut,
        NoAddressFound,
        NoHostName,
        NoSocket,        // libssh got no socket handle
        Closed,          // the connection was closed already
        LibraryMissing,  // Detail: "<name>: <reason>"
        LibraryTooOld,   // Name, Found, Oldest
        OptionRefused,   // Name: the option; Detail: the library's words
        WriteTimedOut,   // Time: the bound of each wait for room
        NotAFile,        // Path
        FileTooLarge,    // Path; Limit
        ReadFailed,      // Path; Detail
        // Why a WebQuery reply is none.
        WebNotJson,  // Limit: the byte of the error
        WebNotUtf8,  // Limit: the first byte that is not
        WebNotObject,
        WebBodyNotList,
        WebEntryNotObject,
        WebValueNotText,  // Name: the key
        WebStatusMissing,
        WebStatusNotObject,
        WebCodeMissing,
        WebCodeNotNumber,
        WebMessageMissing,
        WebPermIdNotNumber,
        WebTwice,  // Name: the key
        // Why WebQuery lacks a command.
        WebNoLogin,
        WebNoUse,
        WebNoSession,
        WebNoEvents,
        WebNoFileTransfer,
    };

    Kind What = Kind::None;
    Reason Why = Reason::None;
    std::string Word;
    std::string Part;
    std::string Host;
    uint16_t Port = 0;
    int64_t Limit = 0;
    std::chrono::milliseconds Time{0};
    StreamEnd Cause = StreamEnd::TimedOut;
    std::string Line;  // the peer's, as it came
    std::string Detail;
    std::string Name;
    std::string Found;
    std::string Oldest;
    std::string Path;
    std::string Fingerprint;
    std::string Expected;
    TError Refusal;
    // Whether the connection is closed after the failure, and whether the command's line went
    // out without an outcome that could be read. The edge sets the first when it finds the
    // connection closed, whatever kind of failure found it so.
    bool ClosesConnection = false;
    bool OutcomeUnknown = false;

    explicit operator bool() const noexcept { return What != Kind::None; }
};

// Whether a failure of this kind leaves the connection unusable: every one does but a file, a
// command that cannot go out, a missing reply to examine and a refusal, unless it says so.
inline bool BreaksConnection(const Failure& failure) noexcept {
    using Kind = Failure::Kind;
    switch (failure.What) {
        case Kind::LogNotAFile:
        case Kind::LogCreateFailed:
        case Kind::LogWriteFailed:
        case Kind::NotAWord:
        case Kind::ReplyStillOwed:
        case Kind::NoReply:
        case Kind::Refused:
        case Kind::WebNoEventWait:
        case Kind::WebUnavailable:
        case Kind::WebLineOpen:
        case Kind::WebKeyTwice:
        case Kind::WebValueNotUtf8:
            return failure.ClosesConnection;
        default:
            return true;
    }
}

// A failure thrown from a step that cannot hand back a value (a constructor that connects, a
// call deep in the driver). It holds the value alone; only the client's edge catches it.
struct FailureCarrier {
    Failure Value;
};

// A failure of kind what, with the reason why, for the common shape.
inline Failure FailureOf(Failure::Kind what, Failure::Reason why = Failure::Reason::None) {
    Failure failure;
    failure.What = what;
    failure.Why = why;
    return failure;
}

}  // namespace kestrin
