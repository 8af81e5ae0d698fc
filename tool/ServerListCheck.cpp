#include "tool/ServerListCheck.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tool/Texts.h"

namespace kestrin::tool {

namespace {

[[noreturn]] void Raise(std::string message, std::string_view outcome) {
    // The space belongs to the outcome, so a message without one ends at its full stop.
    if (!outcome.empty()) message += ' ' + std::string(outcome);
    throw TServerListError(message);
}

// The keys the run decides by: which server, whether it is online, and for how long.
constexpr std::array<std::string_view, 4> kDecidingKeys{
    "virtualserver_id", "virtualserver_port", "virtualserver_status", "virtualserver_uptime"};

bool DecidesBy(std::string_view key) {
    return std::find(kDecidingKeys.begin(), kDecidingKeys.end(), key) != kDecidingKeys.end();
}

// The first record that gives a deciding key twice: the list keeps the first value, and the
// other one (an "online" after an "offline") would be passed over unseen.
void CheckRepeatedKeys(const TServerListResponse& servers, std::string_view outcome) {
    const std::string count = std::to_string(servers.Id.size());
    for (const TRepeatedKey& repeated : servers.RepeatedKeys) {
        if (!DecidesBy(repeated.Key)) continue;
        const std::size_t i = repeated.Record;
        const std::string port = i < servers.Port.size() ? std::to_string(servers.Port[i]) : "";
        Raise(TextOf(Text::ServerListKeyTwice, {std::to_string(i + 1), count,
                                                std::to_string(servers.Id[i]), port, repeated.Key}),
              outcome);
    }
}

}  // namespace

void CheckServerIds(const TServerListResponse& servers, std::string_view outcome) {
    const std::string count = std::to_string(servers.Id.size());
    std::unordered_map<int64_t, std::size_t> first;  // id -> its first record
    first.reserve(servers.Id.size());
    for (std::size_t i = 0; i < servers.Id.size(); ++i) {
        const int64_t id = servers.Id[i];
        if (id <= 0) Raise(TextOf(Text::ServerListBadId, {std::to_string(i + 1), count}), outcome);
        const auto [at, isNew] = first.emplace(id, i);
        if (!isNew) {
            Raise(TextOf(Text::ServerListIdTwice, {std::to_string(i + 1), count, std::to_string(id),
                                                   std::to_string(at->second + 1)}),
                  outcome);
        }
    }
    CheckRepeatedKeys(servers, outcome);
}

}  // namespace kestrin::tool
