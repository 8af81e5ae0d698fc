// N sessions against the test server, each: connect and await the greeting, log in, list 10
// servers, 20 round trips ("whoami"), "quit" and read on until the close. The asynchronous
// client runs all of them on one thread; the blocking client beside it one thread per session.
// Prints, per client and N: wall time, CPU time of this process (the server is a process of its
// own), and the growth of peak RSS per session.
//
//   async_sessions_bench TS3SIM [N ...]        (default: 1 100 1000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <kestrin/AsyncClient.h>
#include "bench/PeakRss.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int RoundTrips = 20;

// The test server with 10 servers, as a process of its own; stopped with the object.
class Simulator {
  public:
    // Returns only once the child has printed its port as the first line of its output, so a
    // session can connect as soon as the object exists.
    explicit Simulator(const std::string& program) {
        FFolder = std::filesystem::temp_directory_path() /
                  ("kestrin-async-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FFolder);
        const std::string scenario = (FFolder / "bench.scenario").string();
        std::ofstream out(scenario);
        out << "login serveradmin s3cret\n";
        // Ids 1 to 10 get the ports 9987 to 9996; the sessions check for exactly these ten
        // records.
        for (int id = 1; id <= 10; ++id)
            out << "server id=" << id << " port=" << 9986 + id
                << " status=online clients=1 queryclients=0 maxclients=32 uptime=60 name=S" << id
                << " autostart=1 machine_id\n";
        // Closed before the spawn, so that the buffered lines are in the file when the child opens
        // it.
        out.close();
        int pipe[2];
        if (::pipe(pipe) != 0) std::exit(1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe[0]);
        // argv holds pointers into these strings, so args must stay unchanged until the spawn has
        // returned.
        std::vector<std::string> args{program, "--scenario", scenario};
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&FPid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            std::exit(1);
        ::close(pipe[1]);
        // With this process's copy of the write end closed, the loop below also ends when the
        // child exits without printing a line.
        std::string line;
        char c;
        while (::read(pipe[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(pipe[0]);
        FPort = static_cast<uint16_t>(std::atoi(line.c_str()));
    }
    // Waiting after the signal reaps the child before its folder goes; the next Simulator uses the
    // same path, as the process id is the same. The error_code overload keeps a failed removal
    // from throwing out of the destructor.
    ~Simulator() {
        ::kill(FPid, SIGTERM);
        ::waitpid(FPid, nullptr, 0);
        std::error_code ignored;
        std::filesystem::remove_all(FFolder, ignored);
    }
    uint16_t Port() const { return FPort; }

  private:
    std::filesystem::path FFolder;
    pid_t FPid = 0;
    uint16_t FPort = 0;
};

// User plus system time of all threads of this process, so both clients are measured alike: 1 s
// and 250000 us give 1250 ms.
double CpuMilliseconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The counter is a reference into RunAsync's frame, which outlives the coroutine because run()
// returns first. It needs no lock: all sessions run on the one thread that calls run().
asio::awaitable<void> AsyncSession(uint16_t port, int& failures) {
    try {
        kestrin::TAsyncClient client = co_await kestrin::TAsyncClient::Connect(
            co_await asio::this_coro::executor, "127.0.0.1", port);
        co_await client.Login("serveradmin", "s3cret");
        const auto list = co_await client.Execute(kestrin::TCommand("serverlist"));
        if (list.size() != 10) ++failures;
        const kestrin::TCommand whoami("whoami");
        for (int i = 0; i < RoundTrips; ++i) co_await client.Execute(whoami);
        co_await client.Quit();
    } catch (const kestrin::Exception& e) {
        // The message is printed only while the count is still zero, so a thousand sessions
        // failing alike do not flood stderr.
        if (failures++ == 0) std::fprintf(stderr, "async: %s\n", e.what());
    }
}

int RunAsync(uint16_t port, int sessions) {
    asio::io_context io(1);
    int failures = 0;
    for (int i = 0; i < sessions; ++i)
        asio::co_spawn(io, AsyncSession(port, failures), asio::detached);
    // The spawned sessions make their first step only here; run() returns when none has work left,
    // so the count is final.
    io.run();
    return failures;
}

int RunBlocking(uint16_t port, int sessions) {
    std::vector<std::thread> threads;
    // Sized in full before any thread starts, since each thread keeps a reference to its element
    // and a reallocation would leave it dangling. Each thread writes only its own int, and the sum
    // is taken after the joins, so no lock is needed.
    std::vector<int> failed(static_cast<size_t>(sessions), 0);
    for (int i = 0; i < sessions; ++i) {
        threads.emplace_back([port, &result = failed[static_cast<size_t>(i)]] {
            try {
                kestrin::TKestrinTS3 client("127.0.0.1", port, kestrin::TConnectOptions());
                client.Login("serveradmin", "s3cret");
                if (client.ServerList().Id.size() != 10) result = 1;
                const kestrin::TCommand whoami("whoami");
                for (int r = 0; r < RoundTrips; ++r) client.Execute(whoami);
                client.Quit();
            } catch (const kestrin::Exception&) {
                result = 1;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    int failures = 0;
    for (int f : failed) failures += f;
    return failures;
}

// Each session holds a socket, and the server's end is another process's.
void RaiseDescriptorLimit() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // A process may raise its soft limit up to the hard one without privileges. A soft limit of
    // 1024, for instance, leaves little room beside 1000 sockets.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: async_sessions_bench TS3SIM [N ...]\n");
        return 2;
    }
    RaiseDescriptorLimit();
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
    if (counts.empty()) counts = {1, 100, 1000};
    std::printf("%-9s %6s %10s %10s %14s %9s\n", "client", "N", "wall ms", "cpu ms",
                "peak RSS KiB/N", "failures");
    int failures = 0;
    // Set to "async" or "blocking", it runs that client alone. The peak of a process never falls,
    // so a run that follows a larger one shows only what it adds beyond the earlier peak.
    const char* only = std::getenv("ASYNC_BENCH_ONLY");
    for (const char* client : {"async", "blocking"}) {
        if (only && std::string(only) != client) continue;
        for (int sessions : counts) {
            // Built before the readings below, so that starting the server is not in the figures,
            // and stopped at the end of each pass, so every count meets a new server.
            const Simulator simulator(argv[1]);
            const size_t rssBefore = kestrin::bench::PeakRss();
            const double cpuBefore = CpuMilliseconds();
            const auto start = Clock::now();
            // Compared as a string, since == on two char pointers would compare addresses.
            const int failed = std::string(client) == "async"
                                   ? RunAsync(simulator.Port(), sessions)
                                   : RunBlocking(simulator.Port(), sessions);
            const double wall =
                std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            const double cpu = CpuMilliseconds() - cpuBefore;
            // Growth of 10 MiB over 100 sessions, for example, prints as 102.4 KiB each.
            const double rss =
                static_cast<double>(kestrin::bench::PeakRss() - rssBefore) / 1024.0 / sessions;
            std::printf("%-9s %6d %10.1f %10.1f %14.1f %9d\n", client, sessions, wall, cpu, rss,
                        failed);
            failures += failed;
        }
    }
    // Any failed session in any run makes the exit status 1; status 2 is kept for wrong usage.
    return failures == 0 ? 0 : 1;
}
