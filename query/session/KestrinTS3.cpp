// TKestrinTS3's operations: each makes its command and hands it to the core (ClientCore),
// which runs it under the operation lock.
#include <kestrin/KestrinTS3.h>

#include "platform/Deadline.h"
#include "query/core/ServerListReader.h"
#include "query/core/TextCodec.h"
#include "query/session/ClientCore.h"
#include "query/session/Failures.h"
#include "text/Utf8.h"

namespace kestrin {

namespace {

// Carries the client's public operations: a command method builds a TCommand, the core runs it,
// and a lambda turns the reply into the result or ignores it where there is nothing to return.
// Operations reach the core through Core(), which raises MovedFrom when the client was moved from.
// Busy, Connected and the getters of the last exchange test FCore themselves and answer false or
// empty instead. The codec functions at the end use no client state.
TConnectOptions WithLog(bool logTraffic) {
    TConnectOptions options;
    options.LogTraffic = logTraffic;
    return options;
}

// What a client moved from shows.
const std::string NoText;
// Both constants last as long as the program because the getters return references, and a
// temporary would dangle.
const std::vector<std::string> NoLines;

}  // namespace

// Raw leaves the switch for the last return, so a value outside the enum also gets 10011.
uint16_t DefaultPort(TProtocol protocol) noexcept {
    switch (protocol) {
        case TProtocol::Ssh:
            return 10022;
        case TProtocol::Http:
            return 10080;
        case TProtocol::Https:
            return 10443;
        case TProtocol::Raw:
            break;
    }
    return 10011;
}

// ---- The client itself ----

TKestrinTS3::TKestrinTS3(const std::string& Host, int64_t Port, bool LogTraffic)
    : TKestrinTS3(Host, Port, WithLog(LogTraffic)) {}

// The language is kept beside the core because Core() needs it to word the MovedFrom failure when
// there is no core left to ask.
TKestrinTS3::TKestrinTS3(const std::string& Host, int64_t Port, const TConnectOptions& Options)
    : FCore(std::make_unique<ClientCore>(Host, Port, Options)), FLanguage(Options.Language) {}

// Defaulted here, where ClientCore is a complete type, since unique_ptr must be able to delete it.
TKestrinTS3::~TKestrinTS3() = default;
// Moving empties the other client's FCore, and that null pointer is what the checks for a client
// moved from rely on.
TKestrinTS3::TKestrinTS3(TKestrinTS3&& other) noexcept = default;
TKestrinTS3& TKestrinTS3::operator=(TKestrinTS3&& other) noexcept = default;

// Destroys the client and leaves the caller's pointer null, so a second call, or one with a null
// pointer, does nothing.
void TKestrinTS3::Close(std::unique_ptr<TKestrinTS3>& client) {
    client.reset();
}

// Callable from const methods although it gives a mutable core, because a const unique_ptr does
// not make what it points to const.
TKestrinTS3::ClientCore& TKestrinTS3::Core() const {
    if (!FCore) RaiseFailure(FailureOf(Failure::Kind::MovedFrom), FLanguage);
    return *FCore;
}

void TKestrinTS3::SetReadTimeout(int32_t milliseconds) {
    Core().SetReadTimeout(milliseconds);
}

void TKestrinTS3::SetReadTimeout(std::chrono::milliseconds timeout) {
    // A chrono count can exceed what int32_t holds (2147483647 ms, nearly 25 days), so it is
    // clamped rather than narrowed.
    SetReadTimeout(platform::ClampedMilliseconds(timeout));
}

bool TKestrinTS3::Busy() const noexcept {
    // Core() could throw, which would end the program from a noexcept method, so FCore is tested
    // directly.
    return FCore && FCore->Busy();
}

bool TKestrinTS3::Connected() const noexcept {
    return FCore && FCore->Connected();
}

// ---- One exchange and this thread's view of it ----

void TKestrinTS3::SendRaw(const std::string& Command, bool WaitForReply, bool AppendLineEnd) {
    Core().SendRaw(Command, WaitForReply, AppendLineEnd);
}

void TKestrinTS3::ReceiveResponse() {
    Core().ReceiveResponse();
}

const std::string& TKestrinTS3::ReceiveBuffer() const {
    return FCore ? FCore->Mine().ReceiveBuffer() : NoText;
}

const std::vector<std::string>& TKestrinTS3::ResponseLines() const {
    return FCore ? FCore->Mine().ResponseLines() : NoLines;
}

const std::string& TKestrinTS3::LastCommand() const {
    return FCore ? FCore->Mine().Command() : NoText;
}

const std::string& TKestrinTS3::GetDataLine() const {
    return FCore ? FCore->Mine().DataLine() : NoText;
}

// On a client moved from this searches an empty line, because GetDataLine gives NoText; it does
// not raise MovedFrom.
std::string TKestrinTS3::GetDataValue(std::string_view key) const {
    return codec::GetValue(key, GetDataLine());
}

int64_t TKestrinTS3::GetDataInt64Value(std::string_view key) const {
    return codec::GetInt64Value(key, GetDataLine());
}

// ---- The error check and its settings ----

void TKestrinTS3::CheckError(TError& error) {
    Core().CheckError(error);
}

void TKestrinTS3::SetResolvePermissionNames(bool resolve) {
    Core().SetResolvePermissionNames(resolve);
}

bool TKestrinTS3::ResolvePermissionNames() const {
    return Core().ResolvePermissionNames();
}

void TKestrinTS3::SetIgnoreEmptyResult(bool ignore) {
    Core().SetIgnoreEmptyResult(ignore);
}

bool TKestrinTS3::IgnoreEmptyResult() const {
    return Core().IgnoreEmptyResult();
}

// ---- Commands ----

void TKestrinTS3::SendCommand(const std::string& command, const std::vector<std::string>& keys,
                              const std::vector<std::string>& values) {
    // The keys decide how many parameters go out. Keys a and b with the single value 1 send a as 1
    // and b empty; values beyond the last key are ignored.
    TCommand line(command);
    // A key without a value is sent with an empty one.
    for (size_t i = 0; i < keys.size(); ++i)
        line.Param(keys[i], i < values.size() ? values[i] : std::string());
    Core().RunCommand(line, [](const Reply&) {});
}

void TKestrinTS3::SendCommandParam(const std::string& command, const std::string& key,
                                   const std::string& value) {
    Core().RunCommand(TCommand(command).Param(key, value), [](const Reply&) {});
}

void TKestrinTS3::Login(const std::string& loginName, const std::string& password) {
    // Over SSH the login is the transport's own; no "login" line is sent.
    if (!Core().Authenticate(loginName, password))
        Core().RunCommand(TCommand("login")
                              .Param("client_login_name", loginName)
                              .Param("client_login_password", password),
                          [](const Reply&) {});
    // Follows both ways of logging in, and an exception from either one skips it.
    Core().LearnPacing();
}

void TKestrinTS3::Use(int64_t serverId, bool virtualFlag) {
    Use(serverId, TUseOptions{.Virtual = virtualFlag});
}

void TKestrinTS3::Use(int64_t serverId, const TUseOptions& options) {
    TCommand command("use");
    command.Param("sid", serverId);
    if (options.Virtual) command.Flag("virtual");
    Core().RunCommand(command, [](const Reply&) {});
}

TServerListResponse TKestrinTS3::ServerList(bool uidFlag, bool shortFlag, bool onlyOfflineFlag) {
    return ServerList({.Uid = uidFlag, .Short = shortFlag, .OnlyOffline = onlyOfflineFlag});
}

TServerListResponse TKestrinTS3::ServerList(const TServerListOptions& options) {
    TCommand command("serverlist");
    if (options.Uid) command.Flag("uid");
    if (options.Short) command.Flag("short");
    if (options.OnlyOffline) command.Flag("onlyoffline");
    return Core().RunCommand(command, [&](const Reply& reply) {
        // Values() is null when the reply holds no record set, and the data line is then parsed
        // instead. Both readers get the same two flags, so the result does not depend on which
        // form the reply had.
        if (const RecordSet* records = reply.Values())
            return ReadServerList(*records, options.Uid, options.Short);
        return ReadServerList(reply.DataLine(), options.Uid, options.Short);
    });
}

void TKestrinTS3::ServerStop(int64_t serverId) {
    Core().RunCommand(TCommand("serverstop").Param("sid", serverId), [](const Reply&) {});
}

// uint8_t is a character type, so the mode is widened to int64_t to go out as a number: 2 is sent
// as the digit 2, not as the character with code 2.
void TKestrinTS3::SendTextMessage(uint8_t targetMode, int64_t target, const std::string& message) {
    Core().RunCommand(TCommand("sendtextmessage")
                          .Param("targetmode", int64_t{targetMode})
                          .Param("target", target)
                          .Param("msg", message),
                      [](const Reply&) {});
}

void TKestrinTS3::ClientUpdate(const std::string& key, const std::string& value) {
    SendCommandParam("clientupdate", key, value);
}

TPermGetResponse TKestrinTS3::PermGet(int64_t permissionId) {
    return Core().RunCommand(TCommand("permget").Param("permid", permissionId),
                             [](const Reply& reply) {
                                 // A view, so nothing of it may be kept past the lambda; the
                                 // fields are copied into permission while the reply is at hand.
                                 const std::string_view data = reply.DataLine();
                                 TPermGetResponse permission;
                                 permission.PermSid = codec::GetValue("permsid", data);
                                 permission.PermId = codec::GetInt64Value("permid", data);
                                 permission.PermValue = codec::GetInt64Value("permvalue", data);
                                 return permission;
                             });
}

std::vector<TRecord> TKestrinTS3::Execute(const TCommand& command) {
    return Core().RunCommand(command, [](const Reply& reply) { return reply.Records(); });
}

void TKestrinTS3::Quit() {
    Core().Quit();
}

// ---- Events and keepalive ----

std::optional<TEvent> TKestrinTS3::WaitForEvent(std::chrono::milliseconds timeout) {
    return Core().WaitForEvent(timeout);
}

// Useful from a second thread while WaitForEvent blocks in the first. Core() reads FCore without a
// lock, so the client must not be moved or destroyed during either call.
void TKestrinTS3::CancelWaitForEvent() {
    Core().CancelWaitForEvent();
}

std::vector<TEvent> TKestrinTS3::TakeEvents() {
    return Core().TakeEvents();
}

void TKestrinTS3::SetKeepalive(std::chrono::milliseconds idle) {
    Core().SetKeepalive(idle);
}

// ---- The text codec ----

std::string TKestrinTS3::Escape(std::string_view value) {
    return codec::Escape(value);
}

std::string TKestrinTS3::Unescape(std::string_view text) {
    return codec::Unescape(text);
}

std::string TKestrinTS3::FormatParam(std::string_view key, std::string_view value) {
    return codec::FormatParam(key, value);
}

std::string TKestrinTS3::GetValue(std::string_view key, std::string_view line) {
    return codec::GetValue(key, line);
}

int64_t TKestrinTS3::GetInt64Value(std::string_view key, std::string_view line) {
    return codec::GetInt64Value(key, line);
}

std::string TKestrinTS3::DecodeUtf8(std::string_view bytes) {
    // RepairUtf8 changes its argument in place, so it works on a copy and the caller's bytes stay
    // as they were.
    std::string text(bytes);
    RepairUtf8(text);
    return text;
}

}  // namespace kestrin
