/*
 * Runs the tool as a child process against an in-process simulated server and gathers what both
 * sides saw into one FaultRun. The server's port is known only once the server exists, so the
 * settings are written after that and before the child starts. Commands and events are copied out
 * last, after the wait for the connections to end.
 */
#include "tool_fault_run.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "temp_folder.h"
#include "tool_e2e_config.h"

namespace kestrin::tool::e2e {

namespace {

namespace fs = std::filesystem;

constexpr std::chrono::milliseconds kDefaultMargin{4000};

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        // Resuming behind the inserted text keeps a replacement that contains the search text from
        // being expanded again.
        at += to.size();
    }
    return text;
}

}  // namespace

FaultRun RunDornick(const std::string& instance, const std::string& settings,
                    std::chrono::milliseconds limit) {
    auto simulator = std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(instance));
    ts3sim::QueryServer server(simulator);
    testing_support::TempFolder folder("fault-run");
    fs::create_directories(folder / "work");
    const fs::path executable = InstallExecutable(folder.Path() / "bin");
    // The temporary stream closes at the end of this statement, so the settings are on disk before
    // the child starts.
    std::ofstream(folder.Path() / "bin" / "dornick.ini", std::ios::binary)
        << ReplaceAll(settings, "{port}", std::to_string(server.port()));

    std::vector<std::string> argv = TheConfig().launcher;
    argv.push_back(executable.string());
    FaultRun run;
    const auto start = std::chrono::steady_clock::now();
    run.result = RunChild(argv, folder.Path() / "work", limit);
    // Taken before the wait below, so its up to five seconds don't count as the child's run time.
    run.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // The server may still be handling the last line when the child has gone.
    server.waitForConnectionsEnded(server.connectionsAccepted(), std::chrono::seconds(5));
    run.commands = server.commands();
    run.events = simulator->events();
    return run;
}

std::vector<int64_t> StoppedServers(const std::vector<ts3sim::Event>& events) {
    std::vector<int64_t> ids;
    for (const ts3sim::Event& e : events) {
        // Events without an id are skipped; order and duplicates are kept.
        if (e.kind == ts3sim::Event::Kind::ServerStopped && e.sid) ids.push_back(*e.sid);
    }
    return ids;
}

std::string Printable(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        // Where char is signed, UTF-8 bytes such as 0xC3 would be negative and pass for control
        // bytes below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n\n";
        } else if (byte < 0x20 || byte == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

std::chrono::milliseconds TimeMargin() {
    const char* value = std::getenv("DORNICK_FAULT_MARGIN_MS");
    if (!value || !*value) return kDefaultMargin;
    return std::chrono::milliseconds(std::strtoll(value, nullptr, 10));
}

}  // namespace kestrin::tool::e2e
