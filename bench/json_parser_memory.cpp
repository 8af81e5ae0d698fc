// Peak heap of one read of a 200,000-record WebQuery "serverlist" body by each JSON parser,
// beyond the body itself, per byte of the body; in a process of its own per parser.
//
//   json_parser_memory simdjson-ondemand|simdjson-dom|nlohmann-dom|nlohmann-sax [RECORDS]
//   json_parser_memory compare [RECORDS]     exits 1 when the parsers read different lists
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/CountingAllocator.h"
#include "bench/JsonContestants.h"
#include "bench/ServerListJson.h"

namespace {

using namespace kestrin::bench;
using kestrin::TServerListResponse;

TServerListResponse ReadWith(std::string_view parser, std::string& body) {
    if (parser == "simdjson-ondemand") return json::SimdjsonOnDemand(body);
    if (parser == "simdjson-dom") return json::SimdjsonDom(body);
    if (parser == "nlohmann-dom") return json::NlohmannDom(body);
    return json::NlohmannSax(body);
}

bool Same(const TServerListResponse& a, const TServerListResponse& b) {
    return a.Id == b.Id && a.Port == b.Port && a.Status == b.Status &&
           a.ClientsOnline == b.ClientsOnline && a.QueryClientsOnline == b.QueryClientsOnline &&
           a.MaxClients == b.MaxClients && a.Uptime == b.Uptime && a.Name == b.Name &&
           a.Autostart == b.Autostart && a.MachineId == b.MachineId;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc >= 2 ? argv[1] : "";
    const std::size_t records = argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : 200'000;
    if (mode == "compare") {
        std::string body = MakeServerListJson(records);
        const TServerListResponse first = ReadWith("simdjson-ondemand", body);
        bool same = first.Id.size() == records;
        for (const char* other : {"simdjson-dom", "nlohmann-dom", "nlohmann-sax"})
            same = same && Same(first, ReadWith(other, body));
        std::printf("compare records=%zu: %s\n", records, same ? "same lists" : "LISTS DIFFER");
        return same ? 0 : 1;
    }
    if (mode != "simdjson-ondemand" && mode != "simdjson-dom" && mode != "nlohmann-dom" &&
        mode != "nlohmann-sax") {
        std::fprintf(stderr,
                     "usage: json_parser_memory simdjson-ondemand|simdjson-dom|nlohmann-dom|"
                     "nlohmann-sax|compare [RECORDS]\n");
        return 2;
    }
    std::string body = MakeServerListJson(records);
    body.reserve(body.size() + 64);  // simdjson's padding, as a receive buffer would hold it
    const std::size_t before = heap::InUse();
    heap::ResetPeak();
    const TServerListResponse list = ReadWith(mode, body);
    const std::size_t peak = heap::Peak() - before;
    const std::size_t result = heap::InUse() - before;
    const double size = static_cast<double>(body.size());
    std::printf(
        "%-18s records=%zu body_bytes=%zu heap_peak=%zu peak_per_body_byte=%.2f "
        "list_per_body_byte=%.2f\n",
        mode.data(), list.Id.size(), body.size(), peak, peak / size, result / size);
    return list.Id.size() == records ? 0 : 1;
}
