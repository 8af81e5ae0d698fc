#include "tool/ServerListCheck.h"

#include <string>

#include "text/Format.h"

namespace kestrin::tool {

namespace {

constexpr std::string_view kBadId =
    "Die Serverliste ist unbrauchbar: Eintrag %d von %d hat keine gültige virtualserver_id "
    "(erwartet wird eine positive ganze Zahl).";

}  // namespace

void CheckServerIds(const TServerListResponse& servers, std::string_view outcome) {
    for (std::size_t i = 0; i < servers.Id.size(); ++i) {
        if (servers.Id[i] > 0) continue;
        std::string message =
            messages::Format(kBadId, {std::to_string(i + 1), std::to_string(servers.Id.size())});
        if (!outcome.empty()) message += ' ' + std::string(outcome);
        throw TServerListError(message);
    }
}

}  // namespace kestrin::tool
