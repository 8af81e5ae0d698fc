// A whole run of dornick's over HTTP, request for request, through the client against a
// hand-written loop with the same libcurl and JSON parser (WebHandClient), each against a fresh
// simulated instance: the list, for each due server the goodbye and the stop with its reason,
// the list again. Prints the median ratio of paired runs and the connections a run made.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "bench/WebHandClient.h"
#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

namespace {

using namespace kestrin;
using Clock = std::chrono::steady_clock;

const std::string kKey = "benchkey";
constexpr int kServers = 20;  // every other one due

// Odd ids get an uptime of 90000 s, above the 84600 that Due asks for, and even ids 60 s, so the
// ten odd ids of 1 to 20 are due. The counts in main rest on this split.
std::string Scenario() {
    std::string text = "apikey " + kKey + " scope=manage\n";
    for (int id = 1; id <= kServers; ++id) {
        text += "server id=" + std::to_string(id) + " port=" + std::to_string(9986 + id) +
                " status=online uptime=" + std::to_string(id % 2 ? 90000 : 60) + " name=Server\\s" +
                std::to_string(id) + "\n";
    }
    return text;
}

// Simulator is declared before Server because members are built in declaration order and Server's
// constructor is handed the finished pointer.
struct Instance {
    Instance()
        : Simulator(std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(Scenario()))),
          Server(Simulator, Options()) {}
    static ts3sim::ServerOptions Options() {
        ts3sim::ServerOptions options;
        options.host = "127.0.0.1";
        options.web.emplace();
        // Port 0 lets the system choose a free port, which Port() reads back; main keeps two
        // instances alive at once, so a fixed number would clash.
        options.web->httpPort = 0;
        return options;
    }
    uint16_t Port() const { return Server.web()->httpPort(); }
    std::shared_ptr<ts3sim::Simulator> Simulator;
    ts3sim::QueryServer Server;
};

bool Due(const TServerListResponse& list, size_t i) {
    return list.Status[i] == "online" && list.Uptime[i] >= 84600;
}

// Connects anew on every call, so connecting is part of the time. The result adds the length of
// the second list to the servers stopped, 20 + 10 = 30 for a full run, which counts on stopped
// servers still being listed.
size_t ByClient(uint16_t port) {
    TConnectOptions options;
    options.Protocol = TProtocol::Http;
    options.ApiKey = kKey;
    TKestrinTS3 client("127.0.0.1", port, options);
    const TServerListResponse list = client.ServerList();
    size_t stopped = 0;
    for (size_t i = 0; i < list.Id.size(); ++i) {
        if (!Due(list, i)) continue;
        client.Use(list.Id[i]);
        client.SendTextMessage(3, 0, "Server wird neu gestartet");
        client.SendCommand("serverstop", {"sid", "reasonmsg"},
                           {std::to_string(list.Id[i]), "Wartung"});
        ++stopped;
    }
    return client.ServerList().Id.size() + stopped;
}

// Has to send the same requests in the same order as ByClient, or the ratio compares different
// work. The goodbye names its server in the path, where ByClient selects it with Use.
size_t ByHand(uint16_t port) {
    bench::WebHandClient client(port, kKey);
    const TServerListResponse list = client.ServerList();
    size_t stopped = 0;
    for (size_t i = 0; i < list.Id.size(); ++i) {
        if (!Due(list, i)) continue;
        const std::string sid = std::to_string(list.Id[i]);
        client.Post("/" + sid + "/sendtextmessage",
                    R"({"targetmode":"3","target":"0","msg":"Server wird neu gestartet"})");
        client.Post("/serverstop", R"({"sid":")" + sid + R"(","reasonmsg":"Wartung"})");
        ++stopped;
    }
    return client.ServerList().Id.size() + stopped;
}

// Sorts a copy, so the caller's order survives. 201 values give the one at index 100, four the
// mean of indexes 1 and 2; there must be at least one.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is no number reads as 0 and is raised to 1, which keeps Median's input from being
    // empty.
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 201;
    std::vector<double> ratios, clientMs, handMs;
    size_t connections = 0;
    for (int pair = 0; pair < pairs; ++pair) {
        // Fresh for each pair because a run stops the due servers and so changes what the next one
        // would find. Both are built before the clock starts.
        Instance forClient, forHand;
        const auto timed = [](auto run, uint16_t port, std::vector<double>& ms) {
            const auto start = Clock::now();
            if (run(port) != kServers + kServers / 2) std::fprintf(stderr, "incomplete run\n");
            const double took =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            ms.push_back(took);
            return took;
        };
        // The order swapped every pair.
        double client, hand;
        if (pair % 2 == 0) {
            client = timed(ByClient, forClient.Port(), clientMs);
            hand = timed(ByHand, forHand.Port(), handMs);
        } else {
            hand = timed(ByHand, forHand.Port(), handMs);
            client = timed(ByClient, forClient.Port(), clientMs);
        }
        ratios.push_back(client / hand);
        connections = std::max(connections, forClient.Server.web()->httpConnections());
    }
    // The request figure is computed, not counted: two lists plus two requests for each of ten due
    // servers, 22.
    std::printf("whole run over HTTP, %d servers (%d due, %d requests), %d pairs\n", kServers,
                kServers / 2, 2 + kServers, pairs);
    std::printf("  client  median %.3f ms\n  hand    median %.3f ms\n", Median(clientMs),
                Median(handMs));
    std::printf("  ratio client/hand median %.3f\n  TCP connections per client run: %zu\n",
                Median(ratios), connections);
}
