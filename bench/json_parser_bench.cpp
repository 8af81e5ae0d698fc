// The JSON parsers for the WebQuery reply reader, timed on a "serverlist" body of 200,000
// records (about 90 MB): each reads it into the arrays ServerList returns. Peak memory is
// measured apart, by json_parser_memory.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/JsonContestants.h"
#include "bench/ServerListJson.h"

namespace {

using namespace kestrin::bench;

const std::string& Body() {
    static const std::string body = MakeServerListJson(200'000);
    return body;
}

template <class Read>
void Run(benchmark::State& state, Read read) {
    std::string body = Body();
    body.reserve(body.size() + 64);  // simdjson's padding, as a receive buffer would hold it
    for (auto _ : state) {
        auto list = read(body);
        if (list.Id.size() != 200'000) state.SkipWithError("records missing");
        benchmark::DoNotOptimize(list);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Body().size()));
    state.counters["body_MB"] = static_cast<double>(Body().size()) / 1e6;
}

void SimdjsonOnDemand(benchmark::State& state) {
    Run(state, [](std::string& body) { return json::SimdjsonOnDemand(body); });
}
void SimdjsonDom(benchmark::State& state) {
    Run(state, [](std::string& body) { return json::SimdjsonDom(body); });
}
void NlohmannDom(benchmark::State& state) {
    Run(state, [](std::string& body) { return json::NlohmannDom(body); });
}
void NlohmannSax(benchmark::State& state) {
    Run(state, [](std::string& body) { return json::NlohmannSax(body); });
}

BENCHMARK(SimdjsonOnDemand)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SimdjsonDom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NlohmannDom)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NlohmannSax)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
