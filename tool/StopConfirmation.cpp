/*
 * Compares the servers a run stopped with the list taken afterwards and words one line for each
 * stop that list does not prove. When that list could not be had, a second function words every
 * stop as unconfirmed and adds the failure. Both only return lines; the last function joins such
 * lines into one exception, so the caller decides whether to raise it.
 */
#include "tool/StopConfirmation.h"

#include <algorithm>
#include <cstddef>

namespace kestrin::tool {

namespace {

// The shared beginning of the lines, such as "Server 3 (Port 9987)"; the port is the one recorded
// with the stop, not one from the later list.
std::string Named(const TStoppedServer& server) {
    return "Server " + std::to_string(server.Id) + " (Port " + std::to_string(server.Port) + ")";
}

}  // namespace

// The result follows the order of stopped, not that of the list.
std::vector<std::string> UnconfirmedStops(const std::vector<TStoppedServer>& stopped,
                                          const TServerListResponse& after) {
    // Id and Status are parallel columns, so the search stays within the shorter one and the index
    // it finds is valid in both. With three ids but two statuses, the third server counts as
    // missing from the list.
    const std::size_t count = std::min(after.Id.size(), after.Status.size());
    std::vector<std::string> lines;
    for (const TStoppedServer& server : stopped) {
        const auto end = after.Id.begin() + static_cast<std::ptrdiff_t>(count);
        // Takes the first record with this id; a later one with the same id would not be looked
        // at.
        const auto found = std::find(after.Id.begin(), end, server.Id);
        // Must be settled before the status is read, because end has no status that is sure to
        // exist.
        if (found == end) {
            lines.push_back(Named(server) + " fehlt in der Serverliste nach dem Beenden.");
            continue;
        }
        // Only "offline" says that it stopped; a status the run does not know, or none, is no
        // proof, whatever it is.
        const std::string& status =
            after.Status[static_cast<std::size_t>(found - after.Id.begin())];
        // The comparison is exact, so "Online" is not taken for this case but falls to the next
        // branch and is reported with its status.
        if (status == "online") {
            lines.push_back(Named(server) + " ist nach dem Beenden noch online.");
        } else if (status != "offline") {
            // The status is quoted in the line; an empty one leaves the quotation marks with
            // nothing between them.
            lines.push_back(Named(server) +
                            " ist nach dem Beenden nicht als offline gelistet (Status „" +
                            VisibleText(status) + "“).");
        }
    }
    return lines;
}

// Without a list there is nothing to compare, so every stopped server gets a line. The failure
// line is added even when stopped is empty, so the result is never empty.
std::vector<std::string> UncheckedStops(const std::vector<TStoppedServer>& stopped,
                                        const Exception& listingFailure) {
    std::vector<std::string> lines;
    for (const TStoppedServer& server : stopped)
        lines.push_back(Named(server) + " ist nicht als beendet bestätigt.");
    // ClassName is virtual, so the line names the actual type of the failure even though it
    // arrives as a plain Exception.
    lines.push_back("Die Serverliste nach dem Beenden schlug fehl: " +
                    std::string(listingFailure.ClassName()) + ": " + listingFailure.Message());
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
