#include "tool/StopConfirmation.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "tool/Texts.h"

namespace kestrin::tool {

namespace {

// The line for a server, which the text names by id and port, then any more args.
std::string About(Text id, const TStoppedServer& server,
                  const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {std::to_string(server.Id), std::to_string(server.Port)};
    args.insert(args.end(), more.begin(), more.end());
    return TextOf(id, args);
}

}  // namespace

TStopInDoubtError::TStopInDoubtError(const Exception& failure, const TStoppedServer& server)
    : Exception(failure.Message() + "\r\n" + About(Text::StopOutcomeUnknown, server),
                failure.ClosesConnection()),
      FClassName(failure.ClassName()) {}

std::vector<std::string> UnconfirmedStops(const std::vector<TStoppedServer>& stopped,
                                          const TServerListResponse& after,
                                          std::vector<int64_t>* confirmed) {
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
            lines.push_back(About(Text::MissingAfterStop, server));
            continue;
        }
        // Only "offline" says that it stopped; a status the run does not know, or none, is no
        // proof, whatever it is.
        const std::string& status = after.Status[found->second];
        if (status == "online") {
            lines.push_back(About(Text::OnlineAfterStop, server));
        } else if (status != "offline") {
            lines.push_back(About(Text::NotListedOffline, server, {VisibleText(status)}));
        } else if (confirmed) {
            confirmed->push_back(server.Id);
        }
    }
    return lines;
}

std::vector<std::string> UncheckedStops(const std::vector<TStoppedServer>& stopped,
                                        const Exception& listingFailure) {
    std::vector<std::string> lines;
    for (const TStoppedServer& server : stopped) lines.push_back(About(Text::NotConfirmed, server));
    lines.push_back(
        TextOf(Text::ListAfterStopFailed, {listingFailure.ClassName(), listingFailure.Message()}));
    return lines;
}

// Throws for an empty vector too, then with an empty message, so call it only when there are lines
// to report.
void RaiseUnconfirmed(const std::vector<std::string>& lines) {
    std::string message;
    for (const std::string& line : lines) {
        // The break goes before each line but the first, so the message does not end in one.
        if (!message.empty()) message += "\r\n";
        message += line;
    }
    throw TConfirmationError(message);
}

}  // namespace kestrin::tool
