// ts3sim: serves a scenario on a loopback port until killed or until a number of connections
// have ended, then tells what happened. The first line on stdout is the port, for scripts;
// with --ssh-port, the next is "ssh", the SSH port and the host key's fingerprint; with
// --http-port "http PORT", with --https-port "https PORT FINGERPRINT" (the certificate's SHA-256).
#include <asio.hpp>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/File.h"
#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"

namespace {

// Turns the command line into an Arguments value, builds the server's options from it, and lets
// the main thread wait in an event loop while the server answers. The loop ends on SIGINT, SIGTERM
// or the wanted number of ended connections; only then are the recorded commands and requests
// written and the summary printed. Errors travel as exceptions up to main, which turns them into a
// message and exit code 2. The order in serve matters: options must be complete before the server
// is made, and the ports are printed before the loop blocks.
struct Arguments {
    std::string scenario;
    std::string host = "127.0.0.1";
    std::uint16_t port = 0;
    std::size_t connections = 0;  // 0: until killed
    std::optional<std::string> transcript;
    std::optional<std::uint16_t> sshPort;
    std::string hostKey;
    std::optional<std::uint16_t> httpPort;
    std::optional<std::uint16_t> httpsPort;
    std::string tlsCert;
    std::string tlsKey;
    std::optional<std::string> requests;
};

const char* const kUsage =
    "usage: ts3sim --scenario FILE [--host 127.0.0.1|::1] [--port N] [--connections N] "
    "[--transcript FILE] [--ssh-port N [--host-key FILE]] [--http-port N] "
    "[--https-port N --tls-cert FILE --tls-key FILE] [--requests FILE]\n";

// Accepts a whole decimal number from 0 to max and throws std::invalid_argument naming the option
// otherwise. "80x" fails because std::stoul stops after 2 of 3 characters.
unsigned long parseNumber(std::string_view option, const std::string& text, unsigned long max) {
    std::size_t used = 0;
    unsigned long value = 0;
    try {
        value = std::stoul(text, &used);
    } catch (const std::exception&) {
        // Zero differs from the length of any text but the empty one, so a failed conversion is
        // refused by the check below, which tests for empty text separately.
        used = 0;
    }
    // std::stoul takes a minus sign and wraps the value round, and "-0" would even pass the range
    // check, hence the look at the first character.
    if (used != text.size() || value > max || text.empty() || text.front() == '-')
        throw std::invalid_argument(std::string(option) + " needs a number up to " +
                                    std::to_string(max));
    return value;
}

// Options come strictly in pairs of name and value, in any order; a repeated option keeps its last
// value.
Arguments parseArguments(int argc, char** argv) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        std::string_view option = argv[i];
        // Tested before the name is known, so a lone unknown option at the end is also reported as
        // lacking a value.
        if (i + 1 >= argc) throw std::invalid_argument(std::string(option) + " needs a value");
        std::string value = argv[++i];
        if (option == "--scenario")
            args.scenario = value;
        else if (option == "--host")
            args.host = value;
        else if (option == "--port")
            args.port = static_cast<std::uint16_t>(parseNumber(option, value, 65535));
        else if (option == "--connections")
            args.connections = parseNumber(option, value, 1000000);
        else if (option == "--transcript")
            args.transcript = value;
        else if (option == "--ssh-port")
            args.sshPort = static_cast<std::uint16_t>(parseNumber(option, value, 65535));
        else if (option == "--host-key")
            args.hostKey = value;
        else if (option == "--http-port")
            args.httpPort = static_cast<std::uint16_t>(parseNumber(option, value, 65535));
        else if (option == "--https-port")
            args.httpsPort = static_cast<std::uint16_t>(parseNumber(option, value, 65535));
        else if (option == "--tls-cert")
            args.tlsCert = value;
        else if (option == "--tls-key")
            args.tlsKey = value;
        else if (option == "--requests")
            args.requests = value;
        else
            throw std::invalid_argument("unknown option " + std::string(option));
    }
    // Checks across options wait until the loop is done, since the order of options is free. An
    // empty string counts as not given.
    if (args.scenario.empty()) throw std::invalid_argument("--scenario is required");
    if (args.httpsPort && (args.tlsCert.empty() || args.tlsKey.empty()))
        throw std::invalid_argument("--https-port needs --tls-cert and --tls-key");
    return args;
}

// A file that cannot be created is only reported on stderr: serve goes on, and the exit code stays
// 0.
void writeLines(const std::string& path, const std::vector<std::string>& commands) {
    std::FILE* file = kestrin::platform::CreateExclusiveFile(path);
    if (!file) {
        std::cerr << "ts3sim: cannot write " << path << "\n";
        return;
    }
    for (const auto& line : commands) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
    }
    std::fclose(file);
}

int serve(const Arguments& args) {
    ts3sim::Scenario scenario = ts3sim::loadScenario(args.scenario);
    auto simulator = std::make_shared<ts3sim::Simulator>(scenario);

    // Declared before the server, so it is destroyed after it: the callback below holds a
    // reference to this loop.
    asio::io_context mainLoop;
    asio::signal_set signals(mainLoop, SIGINT, SIGTERM);
    // This pending wait is also what keeps run() busy; without any work the loop would return at
    // once.
    signals.async_wait([&](const asio::error_code&, int) { mainLoop.stop(); });

    ts3sim::ServerOptions options;
    options.host = args.host;
    options.port = args.port;
    if (!scenario.banner) options.banner.clear();
    // With 2 wanted, the first ended connection changes nothing and the second stops the loop; 0
    // never stops it. A stop that comes before run() is not lost, as run() then returns
    // immediately.
    options.onConnectionEnded = [&mainLoop, wanted = args.connections](std::size_t ended) {
        if (wanted > 0 && ended >= wanted) mainLoop.stop();
    };
    // One of the two ports is enough to switch the web side on; the other stays empty.
    if (args.httpPort || args.httpsPort) {
        options.web = ts3sim::WebOptions{};
        options.web->httpPort = args.httpPort;
        options.web->httpsPort = args.httpsPort;
        options.web->certificateFile = args.tlsCert;
        options.web->privateKeyFile = args.tlsKey;
    }
#if KESTRIN_SSH
    if (args.sshPort) {
        options.ssh = ts3sim::SshOptions{.hostKeyFile = args.hostKey};
        options.sshPort = *args.sshPort;
    }
#else
    // Thrown as std::invalid_argument so that main prints the usage with it.
    if (args.sshPort) throw std::invalid_argument("--ssh-port: built without SSH");
#endif
    ts3sim::QueryServer server(simulator, options);
    // std::endl flushes, so a script reading through a pipe gets the port while the process is
    // still running.
    std::cout << server.port() << std::endl;
#if KESTRIN_SSH
    if (const auto* ssh = server.ssh())
        std::cout << "ssh " << ssh->port() << " " << ssh->fingerprint() << std::endl;
#endif
    if (const auto* web = server.web()) {
        if (web->httpPort()) std::cout << "http " << web->httpPort() << std::endl;
        if (web->httpsPort())
            std::cout << "https " << web->httpsPort() << " " << web->fingerprint() << std::endl;
    }

    mainLoop.run();

    if (args.transcript) writeLines(*args.transcript, server.commands());
    // Without a web side there are no requests to list, and no file is made.
    if (args.requests && server.web()) {
        std::vector<std::string> requests;
        for (const auto& r : server.web()->requests()) requests.push_back(r.text());
        writeLines(*args.requests, requests);
    }
    std::cout << "connections: " << server.connectionsAccepted() << "\n"
              << simulator->summary() << std::flush;
    return 0;
}

}  // namespace

// std::invalid_argument derives from std::exception, so its handler must stand first, or the usage
// would never be shown.
int main(int argc, char** argv) {
    try {
        return serve(parseArguments(argc, argv));
    } catch (const std::invalid_argument& e) {
        std::cerr << "ts3sim: " << e.what() << "\n" << kUsage;
    } catch (const std::exception& e) {
        std::cerr << "ts3sim: " << e.what() << "\n";
    }
    return 2;
}
