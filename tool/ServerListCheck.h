// The server list is acted on only when every record names its server.
#pragma once

#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin::tool {

// The server's list cannot be trusted: a record does not name its virtual server.
class TServerListError : public Exception {
  public:
    using Exception::Exception;
    const char* ClassName() const noexcept override { return "TServerListError"; }
};

// Raises TServerListError naming the first record (by position, from 1) whose
// virtualserver_id is not a positive integer, or that names the server of an earlier record.
// The client's lookup markers (-1 for a missing key, -3 or 0 for a value that is no number)
// would otherwise reach "use" and "serverstop"; and of two records for one server, the one
// read first would decide whether it is stopped, or whether its stop is confirmed. The same
// for a record that gives virtualserver_id, _port, _status or _uptime twice: the message
// names the server (by the first values) and the key.
// outcome, when not empty, ends the message with what the run has (not) done so far.
void CheckServerIds(const TServerListResponse& servers, std::string_view outcome = {});

}  // namespace kestrin::tool
