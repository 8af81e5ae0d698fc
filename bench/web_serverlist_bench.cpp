// How fast the client (TKestrinTS3 over HTTP) fetches a big server list over HTTP,
// against a hand-written loop with the same libcurl and JSON parser (WebHandClient), on the
// same kind of loopback server; peak memory is measured apart, by web_serverlist_memory.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "bench/ReplySender.h"
#include "bench/WebHandClient.h"

namespace {

using namespace kestrin;
using kestrin::bench::ReplySender;
using kestrin::bench::WebHandClient;

// Keyed by record count; an empty string marks a size not built yet. The reference stays valid
// when other sizes are added, since std::map does not move its elements.
const std::string& ResponseFor(benchmark::State& state) {
    static std::map<std::int64_t, std::string> responses;
    auto& response = responses[state.range(0)];
    if (response.empty()) response = bench::MakeServerListHttpResponse(state.range(0));
    return response;
}

// The sizes are compared first, so that for n above 0 an empty list never reaches back(). Ids are
// expected to end at n: 20,000 records must finish with id 20000.
bool Complete(const TServerListResponse& list, benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    return list.Id.size() == n && list.Name.size() == n &&
           list.Id.back() == static_cast<int64_t>(n);
}

// The client as a program uses it: TKestrinTS3 over HTTP.
TKestrinTS3 Client(uint16_t port) {
    TConnectOptions options;
    options.Protocol = TProtocol::Http;
    options.ApiKey = "benchkey";
    return TKestrinTS3("127.0.0.1", port, options);
}

TServerListResponse ByLibrary(TKestrinTS3& client) {
    return client.ServerList();
}

// The size is that of the whole HTTP response, headers included, so the rate is slightly higher
// than the body alone would give.
void Report(benchmark::State& state, const std::string& response) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * response.size()));
    state.counters["reply_MB"] = static_cast<double>(response.size()) / 1e6;
}

void WebClientServerList(benchmark::State& state) {
    const std::string& response = ResponseFor(state);
    // The blank line passed here is what ends the headers of an HTTP request. The sender stands
    // outside the inner block so that the client is destroyed before it.
    ReplySender sender(response, "", "\r\n\r\n");
    {
        TKestrinTS3 client = Client(sender.Port());
        for (auto _ : state) {
            // Declared inside the loop, so freeing the list is timed together with reading it, as
            // in the hand-written loop below.
            TServerListResponse list = ByLibrary(client);
            if (!Complete(list, state)) state.SkipWithError("records missing");
            benchmark::DoNotOptimize(list);
        }
    }
    Report(state, response);
}

void WebHandLoopServerList(benchmark::State& state) {
    const std::string& response = ResponseFor(state);
    ReplySender sender(response, "", "\r\n\r\n");
    {
        WebHandClient client(sender.Port());
        for (auto _ : state) {
            TServerListResponse list = client.ServerList();
            if (!Complete(list, state)) state.SkipWithError("records missing");
            benchmark::DoNotOptimize(list);
        }
    }
    Report(state, response);
}

// Library and hand-written reads in turn, each pair timed on its own, the order swapped every
// pair; the median of the pairs' ratios.
void WebClientOverHandPairs(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string& response = ResponseFor(state);
    // One sender per reader: both connections stay open throughout, and a sender serves one
    // connection at a time.
    ReplySender clientSender(response, "", "\r\n\r\n");
    ReplySender handSender(response, "", "\r\n\r\n");
    std::vector<double> ratios;
    {
        TKestrinTS3 client = Client(clientSender.Port());
        WebHandClient hand(handSender.Port());
        const auto timed = [&](auto read) {
            const auto start = Clock::now();
            {
                TServerListResponse list = read();
                if (!Complete(list, state)) state.SkipWithError("records missing");
                benchmark::DoNotOptimize(list);
            }
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        const auto byClient = [&] { return ByLibrary(client); };
        const auto byHand = [&] { return hand.ServerList(); };
        for (auto _ : state) {
            // The count of finished pairs tells whose turn it is: pairs 0, 2 and 4 start with the
            // client.
            const bool clientFirst = ratios.size() % 2 == 0;
            const double first = clientFirst ? timed(byClient) : timed(byHand);
            const double second = clientFirst ? timed(byHand) : timed(byClient);
            // Client over hand, whichever ran first: with hand first at 10 ms and client second at
            // 12 ms, second / first gives 1.2.
            ratios.push_back(clientFirst ? first / second : second / first);
        }
    }
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    state.counters["ratio_median"] =
        n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    state.counters["pairs"] = static_cast<double>(n);
    Report(state, response);
}

// Wall-clock time, because the reply is sent by another thread and this thread's CPU time leaves
// out waiting on the socket.
BENCHMARK(WebClientServerList)
    ->Arg(20'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(WebHandLoopServerList)
    ->Arg(20'000)
    ->Arg(200'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Each iteration is one pair, so the count is fixed; an odd count makes the median a measured
// ratio, index 20 of 41 and index 7 of 15.
BENCHMARK(WebClientOverHandPairs)->Arg(20'000)->Iterations(41)->Unit(benchmark::kMillisecond);
BENCHMARK(WebClientOverHandPairs)->Arg(200'000)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
