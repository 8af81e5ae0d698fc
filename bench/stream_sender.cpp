// A loopback server for the reads that c_client and library_reader time: it answers every
// command line with the same prepared bytes, a server list or the reply to servernotifyregister
// followed by a stream of events. Prints its port, then serves one connection after another
// until SIGINT or SIGTERM.
//
//   stream_sender list RECORDS
//   stream_sender events COUNT
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bench/EventStream.h"
#include "bench/ReplySender.h"
#include "bench/ServerListReply.h"

int main(int argc, char** argv) {
    const std::string_view kind = argc == 3 ? argv[1] : "";
    if (kind != "list" && kind != "events") {
        std::fprintf(stderr, "usage: stream_sender list RECORDS | events COUNT\n");
        return 2;
    }
    const auto count = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
    const std::string bytes = kind == "list" ? kestrin::bench::MakeServerListReply(count)
                                             : kestrin::bench::MakeEventStream(count);
    // Blocked before the serving thread starts, so that only the wait below takes them.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);
    kestrin::bench::ReplySender sender(bytes);
    std::printf("%u %zu\n", static_cast<unsigned>(sender.Port()), bytes.size());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
