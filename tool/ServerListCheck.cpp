/*
 * Walks the server list once, in order, and throws at the first record whose id is not positive or
 * was already seen, so a normal return means that the ids are positive and distinct. The ids seen
 * so far are kept in a map local to the call, so nothing carries over from one list to the next.
 * Both kinds of failure leave through one helper that adds the caller's outcome to the message.
 */
#include "tool/ServerListCheck.h"

#include <string>
#include <unordered_map>

#include "text/Format.h"

namespace kestrin::tool {

namespace {

// Filled with the record's position from 1 and the number of records, in that order.
constexpr std::string_view kBadId =
    "Die Serverliste ist unbrauchbar: Eintrag %d von %d hat keine gültige virtualserver_id "
    "(erwartet wird eine positive ganze Zahl).";
// Filled with the position, the number of records, the id and the position of the earlier record;
// for the ids 7, 9, 7 these are 3, 3, 7 and 1.
constexpr std::string_view kIdTwice =
    "Die Serverliste ist unbrauchbar: Eintrag %d von %d nennt dieselbe virtualserver_id %d wie "
    "Eintrag %d.";

[[noreturn]] void Raise(std::string message, std::string_view outcome) {
    // The space belongs to the outcome, so a message without one ends at its full stop.
    if (!outcome.empty()) message += ' ' + std::string(outcome);
    throw TServerListError(message);
}

}  // namespace

// Only the Id column is read. An empty list passes, since there is no record to object to.
void CheckServerIds(const TServerListResponse& servers, std::string_view outcome) {
    const std::string count = std::to_string(servers.Id.size());
    // Holds indices from 0; the messages add 1 to them.
    std::unordered_map<int64_t, std::size_t> first;  // id -> its first record
    first.reserve(servers.Id.size());
    for (std::size_t i = 0; i < servers.Id.size(); ++i) {
        const int64_t id = servers.Id[i];
        // Tested before the id enters the map, so two records that both carry -1 are reported as a
        // bad id at the first of them, not as a repeated server.
        if (id <= 0) Raise(messages::Format(kBadId, {std::to_string(i + 1), count}), outcome);
        // emplace leaves an entry that is already there unchanged, so for a repeated id "at"
        // points to the earlier record, whose position the message needs.
        const auto [at, isNew] = first.emplace(id, i);
        if (!isNew) {
            Raise(messages::Format(kIdTwice, {std::to_string(i + 1), count, std::to_string(id),
                                              std::to_string(at->second + 1)}),
                  outcome);
        }
    }
}

}  // namespace kestrin::tool
