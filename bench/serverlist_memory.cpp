// Peak memory of one server list read, per byte of the reply, for the client library and for
// the hand-written loop; and a check that both read the same lists.
//
//   serverlist_memory client|hand RECORDS   one read, in a process of its own per size
//   serverlist_memory compare RECORDS       exits 1 when the two readers disagree
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>
#include "bench/CountingAllocator.h"
#include "bench/HandClient.h"
#include "bench/PeakRss.h"
#include "bench/ReplySender.h"
#include "bench/ServerListReply.h"

namespace {

using kestrin::TKestrinTS3;
using kestrin::TServerListResponse;
using namespace kestrin::bench;

// One read on a connection of its own; the sender serves one connection at a time.
TServerListResponse ReadWith(std::string_view reader, const ReplySender& sender) {
    if (reader == "client") {
        TKestrinTS3 client("127.0.0.1", sender.Port(), false);
        return client.ServerList(false, false, false);
    }
    HandClient hand(sender.Port());
    return hand.ServerList();
}

bool Same(const TServerListResponse& a, const TServerListResponse& b) {
    return a.Id == b.Id && a.Port == b.Port && a.Status == b.Status &&
           a.ClientsOnline == b.ClientsOnline && a.QueryClientsOnline == b.QueryClientsOnline &&
           a.MaxClients == b.MaxClients && a.Uptime == b.Uptime && a.Name == b.Name &&
           a.Autostart == b.Autostart && a.MachineId == b.MachineId &&
           a.UniqueIdentifier == b.UniqueIdentifier;
}

int Measure(std::string_view reader, std::size_t records) {
    const std::string reply = MakeServerListReply(records);
    ReplySender sender(reply);

    const std::size_t heapBefore = heap::InUse();
    heap::ResetPeak();
    const std::size_t rssBefore = PeakRss();
    const TServerListResponse list = ReadWith(reader, sender);
    const std::size_t heapPeak = heap::Peak() - heapBefore;
    const std::size_t listBytes = heap::InUse() - heapBefore;  // the connection is gone by now
    const std::size_t rssGrowth = PeakRss() - rssBefore;
    if (list.Id.size() != records) {
        std::fprintf(stderr, "%s read %zu of %zu records\n", reader.data(), list.Id.size(),
                     records);
        return 1;
    }
    const double size = static_cast<double>(reply.size());
    std::printf(
        "%-6s records=%zu reply_bytes=%zu heap_peak=%zu heap_per_reply_byte=%.2f "
        "list_per_reply_byte=%.2f rss_growth=%zu rss_per_reply_byte=%.2f\n",
        reader.data(), records, reply.size(), heapPeak, heapPeak / size, listBytes / size,
        rssGrowth, rssGrowth / size);
    return 0;
}

int Compare(std::size_t records) {
    const std::string reply = MakeServerListReply(records);
    ReplySender sender(reply);
    const TServerListResponse fromClient = ReadWith("client", sender);
    const bool same = Same(fromClient, ReadWith("hand", sender));
    std::printf("compare records=%zu: %s\n", records, same ? "same lists" : "LISTS DIFFER");
    return same ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc == 3 ? argv[1] : "";
    if (mode != "client" && mode != "hand" && mode != "compare") {
        std::fprintf(stderr, "usage: serverlist_memory client|hand|compare RECORDS\n");
        return 2;
    }
    const auto records = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
    return mode == "compare" ? Compare(records) : Measure(mode, records);
}
