// Peak heap of one server list read over HTTP, per byte of the reply body, for the WebQuery
// client (TKestrinTS3 over HTTP) and for the hand-written loop; in a process of its own per reader.
//
//   web_serverlist_memory client|hand [RECORDS]
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>
#include "bench/CountingAllocator.h"
#include "bench/ReplySender.h"
#include "bench/ServerListJson.h"
#include "bench/WebHandClient.h"

int main(int argc, char** argv) {
    using namespace kestrin;
    using namespace kestrin::bench;
    const std::string_view reader = argc >= 2 ? argv[1] : "";
    const std::size_t records = argc >= 3 ? std::strtoul(argv[2], nullptr, 10) : 200'000;
    if (reader != "client" && reader != "hand") {
        std::fprintf(stderr, "usage: web_serverlist_memory client|hand [RECORDS]\n");
        return 2;
    }
    const std::string response = MakeServerListHttpResponse(records);
    const std::size_t body = response.size() - response.find("\r\n\r\n") - 4;
    ReplySender sender(response, "", "\r\n\r\n");

    const std::size_t before = heap::InUse();
    heap::ResetPeak();
    std::size_t listed = 0;
    if (reader == "client") {
        TConnectOptions options;
        options.Protocol = TProtocol::Http;
        options.ApiKey = "benchkey";
        TKestrinTS3 client("127.0.0.1", sender.Port(), options);
        listed = client.ServerList().Id.size();
    } else {
        WebHandClient hand(sender.Port());
        listed = hand.ServerList().Id.size();
    }
    const std::size_t peak = heap::Peak() - before;
    std::printf("%-6s records=%zu body_bytes=%zu heap_peak=%zu heap_per_body_byte=%.2f\n",
                reader.data(), listed, body, peak,
                static_cast<double>(peak) / static_cast<double>(body));
    return listed == records ? 0 : 1;
}
