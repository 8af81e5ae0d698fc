#include <chrono>
#include <thread>

#include <kestrin/KestrinTS3.h>
#include "query/FloodWait.h"
#include "query/ServerListReader.h"

namespace kestrin {

namespace {

std::string Param(std::string_view key, int64_t value) {
    return TKestrinTS3::FormatParam(key, std::to_string(value));
}

}  // namespace

// A command's whole exchange, under the operation lock: the line goes out with its line end,
// the reply comes in (a flood refusal waited out, when asked to), and its error line is
// examined with a fresh record; a refusal for lack of a permission adds the lookup of its
// name (a command of its own, "permget") before the refusal is raised.
void TKestrinTS3::Run(const std::string& line) {
    const std::lock_guard operation(FOperation);
    Exchange(line);
    TError error;
    if (!ReadErrorLine(error)) return;
    if (ResolvePermissionNames && error.FailedPermId > 0) NameMissingPermission(error);
    throw TTS3Error(error);
}

void TKestrinTS3::Exchange(const std::string& line) {
    SendRaw(line, true, true);
    for (int retries = 0; WaitOnFlood && retries < FloodRetriesPerCommand; ++retries) {
        const auto seconds = FLines.empty() ? std::nullopt : FloodWaitSeconds(FLines.back());
        if (!seconds || *seconds * 1000 > FloodWaitBudgetMs - FFloodWaitedMs) break;
        FFloodWaitedMs += *seconds * 1000;
        std::this_thread::sleep_for(std::chrono::seconds(*seconds));
        SendRaw(line, true, true);
    }
}

void TKestrinTS3::SendCommand(const std::string& command, const std::vector<std::string>& keys,
                              const std::vector<std::string>& values) {
    std::string line = command;
    for (size_t i = 0; i < keys.size(); ++i) {
        // A key without a value is sent with an empty one.
        line += FormatParam(keys[i], i < values.size() ? values[i] : std::string());
    }
    Run(line);
}

void TKestrinTS3::SendCommandParam(const std::string& command, const std::string& key,
                                   const std::string& value) {
    SendCommand(command, {key}, {value});
}

void TKestrinTS3::Login(const std::string& loginName, const std::string& password) {
    Run("login" + FormatParam("client_login_name", loginName) +
        FormatParam("client_login_password", password));
}

void TKestrinTS3::Use(int64_t serverId, bool virtualFlag) {
    Run("use" + Param("sid", serverId) + (virtualFlag ? " -virtual" : ""));
}

TServerListResponse TKestrinTS3::ServerList(bool uidFlag, bool shortFlag, bool onlyOfflineFlag) {
    std::string line = "serverlist";
    if (uidFlag) line += " -uid";
    if (shortFlag) line += " -short";
    if (onlyOfflineFlag) line += " -onlyoffline";
    const std::lock_guard operation(FOperation);  // the result is read from this reply
    Run(line);
    return ReadServerList(DataLineView(), uidFlag, shortFlag);
}

void TKestrinTS3::ServerStop(int64_t serverId) {
    Run("serverstop" + Param("sid", serverId));
}

void TKestrinTS3::SendTextMessage(uint8_t targetMode, int64_t target, const std::string& message) {
    Run("sendtextmessage" + Param("targetmode", targetMode) + Param("target", target) +
        FormatParam("msg", message));
}

void TKestrinTS3::ClientUpdate(const std::string& key, const std::string& value) {
    SendCommandParam("clientupdate", key, value);
}

TPermGetResponse TKestrinTS3::PermGet(int64_t permissionId) {
    const std::lock_guard operation(FOperation);  // the result is read from this reply
    Run("permget" + Param("permid", permissionId));
    TPermGetResponse permission;
    permission.PermSid = GetDataValue("permsid");
    permission.PermId = GetDataInt64Value("permid");
    permission.PermValue = GetDataInt64Value("permvalue");
    return permission;
}

}  // namespace kestrin
