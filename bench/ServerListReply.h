// A "serverlist" reply as a busy hosting instance would send it, for reading benchmarks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrin::bench {

// The complete reply for `records` virtual servers: one data line of records separated by "|",
// every record with the ten keys of a plain "serverlist" (ids, ports, counts, uptime, escaped
// names with some non-ASCII text, autostart, machine id), then «error id=0 msg=ok»; each line
// ends with LF CR. The same count always gives the same bytes.
std::string MakeServerListReply(std::size_t records);

// One generated virtual server: its values, the name escaped as on the raw wire.
struct GeneratedServer {
    std::size_t Index = 0;  // from 0; the id is Index + 1, the port 9987 + Index
    bool Online = false;
    std::uint64_t Clients = 0, QueryClients = 0, MaxClients = 0, Uptime = 0, Autostart = 0;
    std::string EscapedName;
    std::string_view MachineId;
};

// The servers of MakeServerListReply, one after the other, always the same.
class ServerGenerator {
  public:
    GeneratedServer Next();

  private:
    std::uint64_t Below(std::uint64_t bound);
    std::uint64_t FState = 0x5eed;
    std::size_t FIndex = 0;
};

// The closing error line of every reply the benchmarks serve, with its line end.
inline constexpr std::string_view kOkLine = "error id=0 msg=ok\n\r";

}  // namespace kestrin::bench
