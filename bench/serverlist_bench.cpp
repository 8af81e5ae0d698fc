// How fast the client library fetches a big server list, against a hand-written loop that
// does the least possible on the same kind of socket, and where the library's time goes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "bench/HandClient.h"
#include "bench/ReplySender.h"
#include "bench/ServerListReply.h"
#include "query/core/ReplyFramer.h"
#include "query/core/ReplyLines.h"
#include "query/core/ServerListReader.h"
#include "text/Utf8.h"

namespace {

using kestrin::TKestrinTS3;
using kestrin::TServerListResponse;
using kestrin::bench::HandClient;
using kestrin::bench::ReplySender;

// Generated once per size and kept, so that no benchmark pays for it.
const std::string& ReplyFor(benchmark::State& state) {
    static std::map<std::int64_t, std::string> replies;
    auto& reply = replies[state.range(0)];
    if (reply.empty()) reply = kestrin::bench::MakeServerListReply(state.range(0));
    return reply;
}

// Guards against measuring a read that silently lost records.
bool Complete(const TServerListResponse& list, benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    return list.Id.size() == n && list.Name.size() == n && list.MachineId.size() == n &&
           list.Id.back() == static_cast<std::int64_t>(n);
}

void Report(benchmark::State& state, const std::string& reply) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.size()));
    state.counters["reply_MB"] = static_cast<double>(reply.size()) / 1e6;
}

void ClientServerList(benchmark::State& state) {
    const std::string& reply = ReplyFor(state);
    ReplySender sender(reply);
    {
        TKestrinTS3 client("127.0.0.1", sender.Port(), false);
        for (auto _ : state) {
            TServerListResponse list = client.ServerList(false, false, false);
            if (!Complete(list, state)) state.SkipWithError("records missing");
            benchmark::DoNotOptimize(list);
        }
    }
    Report(state, reply);
}

void HandLoopServerList(benchmark::State& state) {
    const std::string& reply = ReplyFor(state);
    ReplySender sender(reply);
    {
        HandClient client(sender.Port());
        for (auto _ : state) {
            TServerListResponse list = client.ServerList();
            if (!Complete(list, state)) state.SkipWithError("records missing");
            benchmark::DoNotOptimize(list);
        }
    }
    Report(state, reply);
}

// Client and hand-written reads in turn, each pair timed on its own, the order swapped every
// pair: the median of the pairs' ratios is the figure that holds on a machine whose speed drifts
// between runs. Each reader keeps its connection, as a program polling the list would.
void ClientOverHandPairs(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string& reply = ReplyFor(state);
    ReplySender clientSender(reply);
    ReplySender handSender(reply);
    std::vector<double> ratios;
    {
        TKestrinTS3 client("127.0.0.1", clientSender.Port(), false);
        HandClient hand(handSender.Port());
        const auto timed = [&](auto read) {
            const auto start = Clock::now();
            {
                TServerListResponse list = read();
                if (!Complete(list, state)) state.SkipWithError("records missing");
                benchmark::DoNotOptimize(list);
            }
            return std::chrono::duration<double>(Clock::now() - start).count();
        };
        const auto byClient = [&] { return client.ServerList(false, false, false); };
        const auto byHand = [&] { return hand.ServerList(); };
        for (auto _ : state) {
            const bool clientFirst = ratios.size() % 2 == 0;
            const double first = clientFirst ? timed(byClient) : timed(byHand);
            const double second = clientFirst ? timed(byHand) : timed(byClient);
            ratios.push_back(clientFirst ? first / second : second / first);
        }
    }
    std::sort(ratios.begin(), ratios.end());
    const size_t n = ratios.size();
    state.counters["ratio_median"] =
        n % 2 ? ratios[n / 2] : (ratios[n / 2 - 1] + ratios[n / 2]) / 2;
    state.counters["pairs"] = static_cast<double>(n);
    Report(state, reply);
}

// The phases of the library's read, each on the bytes in memory: what the socket costs is the
// gap between the sum of these and the whole read above.
void LoopbackTransferOnly(benchmark::State& state) {
    const std::string& reply = ReplyFor(state);
    ReplySender sender(reply);
    {
        HandClient client(sender.Port());
        for (auto _ : state) benchmark::DoNotOptimize(client.Fetch("serverlist\n\r").size());
    }
    Report(state, reply);
}

void PhaseFrame(benchmark::State& state) {
    const std::string& reply = ReplyFor(state);
    constexpr std::size_t kChunk = 64 * 1024;
    for (auto _ : state) {
        kestrin::ReplyFramer framer;
        std::string_view rest = reply;
        while (!framer.Complete() && !rest.empty()) {
            const std::size_t taken = framer.Feed(rest.substr(0, kChunk));
            rest.remove_prefix(taken);
        }
        benchmark::DoNotOptimize(rest.size());
    }
    Report(state, reply);
}

void PhaseUtf8Check(benchmark::State& state) {
    const std::string& reply = ReplyFor(state);
    for (auto _ : state) benchmark::DoNotOptimize(kestrin::IsWellFormedUtf8(reply));
    Report(state, reply);
}

void PhaseSplitLines(benchmark::State& state) {
    const std::string& reply = ReplyFor(state);
    for (auto _ : state) benchmark::DoNotOptimize(kestrin::SplitReplyLines(reply));
    Report(state, reply);
}

void PhaseReadRecords(benchmark::State& state) {
    const std::string& reply = ReplyFor(state);
    const std::string_view dataLine(reply.data(), reply.find('\n'));
    for (auto _ : state) benchmark::DoNotOptimize(kestrin::ReadServerList(dataLine, false, false));
    Report(state, reply);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(2'000)->Arg(20'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(ClientServerList)->Apply(Sizes);
BENCHMARK(HandLoopServerList)->Apply(Sizes);
// Pairs enough for a stable median, and few enough for the biggest reply to take seconds.
BENCHMARK(ClientOverHandPairs)->Arg(2'000)->Iterations(301)->Unit(benchmark::kMillisecond);
BENCHMARK(ClientOverHandPairs)->Arg(20'000)->Iterations(61)->Unit(benchmark::kMillisecond);
BENCHMARK(ClientOverHandPairs)->Arg(200'000)->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(LoopbackTransferOnly)->Apply(Sizes);
BENCHMARK(PhaseFrame)->Apply(Sizes);
BENCHMARK(PhaseUtf8Check)->Apply(Sizes);
BENCHMARK(PhaseSplitLines)->Apply(Sizes);
BENCHMARK(PhaseReadRecords)->Apply(Sizes);

}  // namespace

BENCHMARK_MAIN();
