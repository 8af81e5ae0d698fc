#include "tool/StopConfirmation.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

namespace kestrin::tool {

namespace {

std::string Named(const TStoppedServer& server) {
    return "Server " + std::to_string(server.Id) + " (Port " + std::to_string(server.Port) + ")";
}

}  // namespace

std::vector<std::string> UnconfirmedStops(const std::vector<TStoppedServer>& stopped,
                                          const TServerListResponse& after) {
    const std::size_t count = std::min(after.Id.size(), after.Status.size());
    // Each id's first record, looked up once per server stopped: thousands of them each in a
    // list of thousands.
    std::unordered_map<int64_t, std::size_t> listed;
    listed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) listed.emplace(after.Id[i], i);
    std::vector<std::string> lines;
    for (const TStoppedServer& server : stopped) {
        const auto found = listed.find(server.Id);
        if (found == listed.end()) {
            lines.push_back(Named(server) + " fehlt in der Serverliste nach dem Beenden.");
            continue;
        }
        // Only "offline" says that it stopped; a status the run does not know, or none, is no
        // proof, whatever it is.
        const std::string& status = after.Status[found->second];
        if (status == "online") {
            lines.push_back(Named(server) + " ist nach dem Beenden noch online.");
        } else if (status != "offline") {
            lines.push_back(Named(server) +
                            " ist nach dem Beenden nicht als offline gelistet (Status „" +
                            VisibleText(status) + "“).");
        }
    }
    return lines;
}

std::vector<std::string> UncheckedStops(const std::vector<TStoppedServer>& stopped,
                                        const Exception& listingFailure) {
    std::vector<std::string> lines;
    for (const TStoppedServer& server : stopped)
        lines.push_back(Named(server) + " ist nicht als beendet bestätigt.");
    lines.push_back("Die Serverliste nach dem Beenden schlug fehl: " +
                    std::string(listingFailure.ClassName()) + ": " + listingFailure.Message());
    return lines;
}

void RaiseUnconfirmed(const std::vector<std::string>& lines) {
    std::string message;
    for (const std::string& line : lines) {
        if (!message.empty()) message += "\r\n";
        message += line;
    }
    throw TConfirmationError(message);
}

}  // namespace kestrin::tool
