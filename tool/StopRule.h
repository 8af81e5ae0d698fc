// The rule a run stops a virtual server by: it is online, has been up for the limit, and is not
// excluded. The first list, the verdicts and the list read again after the goodbye's lead all
// judge a server by this one rule; each only words what it finds in its own order.
#pragma once

#include <cstddef>
#include <cstdint>

#include <kestrin/KestrinTS3.h>
#include "tool/ExcludeList.h"

namespace kestrin::tool {

// What the list shows of one server against the rule.
struct TStopFindings {
    bool Online = false;  // its status is "online" (an unknown status is not)
    bool UpForTheLimit = false;
    bool Excluded = false;

    bool ToBeStopped() const noexcept { return Online && UpForTheLimit && !Excluded; }
};

// Record i of servers (i below the length of every array the rule reads) against the limit in
// seconds and the servers excluded.
inline TStopFindings FindingsFor(const TServerListResponse& servers, std::size_t i, int32_t limit,
                                 const TExcludeList& exclude) {
    return {.Online = servers.Status[i] == "online",
            .UpForTheLimit = servers.Uptime[i] >= static_cast<int64_t>(limit),
            .Excluded = exclude.Contains(servers.Id[i])};
}

}  // namespace kestrin::tool
