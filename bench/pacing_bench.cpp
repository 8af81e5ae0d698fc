// Pacing against the simulator's flood protection: COMMANDS commands (default 2,000) after the
// login, once paced automatically and once unpaced with the 524's wait-and-resend, each on a
// fresh instance enforcing FLOOD_COMMANDS per FLOOD_TIME seconds (default 10 per 3, a
// TeamSpeak server's). Prints, for each, the 524s met, the seconds the server asked to wait in
// them, the time taken, and the rate against what the limit allows.
//
//   pacing_bench [COMMANDS [FLOOD_COMMANDS [FLOOD_TIME]]] [--paced-only | --unpaced-only]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>
#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

namespace {

using namespace kestrin;
using Clock = std::chrono::steady_clock;

// The simulator, with the flood refusals it gives counted.
class CountingInstance : public ts3sim::QueryHandler {
  public:
    explicit CountingInstance(const std::string& scenario)
        : FInner(ts3sim::parseScenario(scenario)) {}

    void connectionOpened(std::size_t connection) override { FInner.connectionOpened(connection); }
    void connectionClosed(std::size_t connection) override { FInner.connectionClosed(connection); }
    std::optional<ts3sim::Reply> admit(std::size_t connection, const std::string& host) override {
        return FInner.admit(connection, host);
    }
    ts3sim::Reply handle(std::size_t connection, const std::string& line) override {
        ts3sim::Reply reply = FInner.handle(connection, line);
        static constexpr std::string_view Wait = "please\\swait\\s";
        if (reply.bytes.starts_with("error id=524 ")) {
            const std::lock_guard lock(FMutex);
            ++FRefusals;
            const auto at = reply.bytes.find(Wait);
            if (at != std::string::npos)
                FAskedSeconds += std::atoi(reply.bytes.c_str() + at + Wait.size());
        }
        return reply;
    }
    std::pair<long, long> Refusals() const {
        const std::lock_guard lock(FMutex);
        return {FRefusals, FAskedSeconds};
    }

  private:
    ts3sim::Simulator FInner;
    mutable std::mutex FMutex;
    long FRefusals = 0;
    long FAskedSeconds = 0;
};

void Measure(bool paced, int commands, int floodCommands, int floodTime) {
    const std::string scenario =
        "login serveradmin pw\nserver id=1 port=9987 status=online\n"
        "option flood=on\noption flood_commands=" +
        std::to_string(floodCommands) + "\noption flood_time=" + std::to_string(floodTime) + "\n";
    auto instance = std::make_shared<CountingInstance>(scenario);
    ts3sim::QueryServer server(instance);
    TConnectOptions options;
    options.Pacing.Mode = paced ? TPacingMode::Automatic : TPacingMode::Off;
    options.WaitOnFlood = true;
    options.FloodRetriesPerCommand = 5;
    options.FloodWaitBudget = std::chrono::hours(24);
    TKestrinTS3 client("127.0.0.1", server.port(), options);
    const auto start = Clock::now();
    client.Login("serveradmin", "pw");
    for (int i = 0; i < commands; ++i) client.Execute(TCommand("whoami"));
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    client.Quit();
    const auto [refusals, asked] = instance->Refusals();
    // The least time the limit allows for the lines the run needs (the login, instanceinfo
    // when paced, and the commands; neither the quit nor a line sent again): each further
    // floodCommands lines one window later.
    const long lines = static_cast<long>(server.commands().size()) - 1 - refusals;
    const double allowed = static_cast<double>((lines - 1) / floodCommands) * floodTime;
    std::printf(
        "%-8s %d commands, %ld lines needed: %ld refusals (524), %ld s asked to wait, "
        "%.2f s taken, rate %.3f of the limit's\n",
        paced ? "paced" : "unpaced", commands, lines, refusals, asked, seconds,
        seconds > 0 ? allowed / seconds : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    int numbers[3] = {2000, 10, 3};
    bool paced = true, unpaced = true;
    int given = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--paced-only")
            unpaced = false;
        else if (arg == "--unpaced-only")
            paced = false;
        else if (given < 3 && std::atoi(argv[i]) > 0)
            numbers[given++] = std::atoi(argv[i]);
        else {
            std::fprintf(stderr,
                         "usage: pacing_bench [COMMANDS [FLOOD_COMMANDS [FLOOD_TIME]]] "
                         "[--paced-only | --unpaced-only]\n");
            return 2;
        }
    }
    try {
        if (paced) Measure(true, numbers[0], numbers[1], numbers[2]);
        if (unpaced) Measure(false, numbers[0], numbers[1], numbers[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
