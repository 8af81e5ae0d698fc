// A "serverlist" reply as a busy hosting instance would send it, for reading benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace kestrin::bench {

// The complete reply for `records` virtual servers: one data line of records separated by "|",
// every record with the ten keys of a plain "serverlist" (ids, ports, counts, uptime, escaped
// names with some non-ASCII text, autostart, machine id), then «error id=0 msg=ok»; each line
// ends with LF CR. The same count always gives the same bytes.
std::string MakeServerListReply(std::size_t records);

// The closing error line of every reply the benchmarks serve, with its line end.
inline constexpr std::string_view kOkLine = "error id=0 msg=ok\n\r";

}  // namespace kestrin::bench
