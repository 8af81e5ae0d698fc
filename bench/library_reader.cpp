// The library's side of the reads that c_client does by hand, as a program of its own, so that
// the two are timed the same way: one server list read whole, or a stream of events taken one
// by one with WaitForEvent. Prints what it read as c_client does (a count and a digest, which
// must be the same for both) and the time from before the connection to the last record.
//
//   library_reader list PORT
//   library_reader events PORT COUNT
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <kestrin/KestrinTS3.h>
#include "bench/Digest.h"

namespace {

using Clock = std::chrono::steady_clock;
using kestrin::TKestrinTS3;

// dornick's bound on a reply; the biggest list measured stays under it.
constexpr int64_t kMaxReplyBytes = 16 * 1024 * 1024;

uint64_t Digest(uint64_t digest, std::string_view text) {
    return DigestText(digest, text.data(), text.size());
}

long long MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
}

int List(int64_t port) {
    const auto start = Clock::now();
    kestrin::TConnectOptions options;
    options.MaxReplyBytes = kMaxReplyBytes;
    TKestrinTS3 client("127.0.0.1", port, options);
    const kestrin::TServerListResponse list = client.ServerList(false, false, false);
    const long long took = MicrosecondsSince(start);
    uint64_t digest = DIGEST_START;
    for (std::size_t i = 0; i < list.Id.size(); ++i) {
        digest = DigestNumber(digest, list.Id[i]);
        digest = DigestNumber(digest, list.Port[i]);
        digest = Digest(digest, list.Status[i]);
        digest = DigestNumber(digest, list.ClientsOnline[i]);
        digest = DigestNumber(digest, list.QueryClientsOnline[i]);
        digest = DigestNumber(digest, list.MaxClients[i]);
        digest = DigestNumber(digest, list.Uptime[i]);
        digest = Digest(digest, list.Name[i]);
        digest = DigestNumber(digest, list.Autostart[i]);
        digest = Digest(digest, list.MachineId[i]);
    }
    std::printf("records=%zu digest=%016llx us=%lld\n", list.Id.size(),
                static_cast<unsigned long long>(digest), took);
    return 0;
}

int Events(int64_t port, long wanted) {
    const auto start = Clock::now();
    TKestrinTS3 client("127.0.0.1", port, false);
    client.Execute(kestrin::TCommand("servernotifyregister").Param("event", "server"));
    uint64_t digest = DIGEST_START;
    long seen = 0;
    for (; seen < wanted; ++seen) {
        const auto event = client.WaitForEvent(std::chrono::seconds(5));
        if (!event) break;
        digest = Digest(digest, event->Name);
        for (const kestrin::TRecord& record : event->Records) {
            digest = DigestNumber(digest, -1);  // a record begins
            for (const auto& [key, value] : record.Fields) {
                digest = Digest(digest, key);
                digest = Digest(digest, value);
            }
        }
    }
    const long long took = MicrosecondsSince(start);
    std::printf("events=%ld digest=%016llx us=%lld\n", seen,
                static_cast<unsigned long long>(digest), took);
    return seen == wanted ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    try {
        if (argc == 3 && mode == "list") return List(std::atoll(argv[2]));
        if (argc == 4 && mode == "events") return Events(std::atoll(argv[2]), std::atol(argv[3]));
    } catch (const kestrin::Exception& e) {
        std::fprintf(stderr, "%s: %s\n", e.ClassName(), e.Message().c_str());
        return 1;
    }
    std::fprintf(stderr, "usage: library_reader list PORT | events PORT COUNT\n");
    return 2;
}
