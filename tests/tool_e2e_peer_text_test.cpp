// Whole runs of dornick against peers whose text reaches the report through a library's message
// (libssh's error text, libcurl's error buffer, the system's resolver): whatever the peer put
// there, the console shows it with its controls written out, and no peer can end a failed run
// with a line of its own such as "Fertig" or steer the terminal.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "tool_e2e_child.h"
#include "tool_e2e_config.h"
#include "tool_e2e_console.h"
#include "tool_e2e_instance.h"

namespace kestrin::tool::e2e {
namespace {

namespace fs = std::filesystem;

// What every hostile peer puts into the text a library reports.
const std::string kForged = "bye\x1b[31mRED\r\nFertig\r\n";

std::string Uint32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

std::string SshString(const std::string& text) {
    return Uint32(static_cast<std::uint32_t>(text.size())) + text;
}

// A packet as sent before any key exchange: unencrypted, its length a multiple of 8, with at
// least 4 bytes of padding.
std::string SshPacket(const std::string& payload) {
    std::size_t padding = 8 - (4 + 1 + payload.size()) % 8;
    if (padding < 4) padding += 8;
    return Uint32(static_cast<std::uint32_t>(1 + payload.size() + padding)) +
           static_cast<char>(padding) + payload + std::string(padding, '\0');
}

std::string SshDisconnect(const std::string& description) {
    return SshPacket(std::string(1, '\x01') + Uint32(11) + SshString(description) + SshString(""));
}

// SSH_MSG_KEXINIT offering only algorithms of the given name, which the client cannot share.
std::string SshKexInit(const std::string& name) {
    std::string payload = std::string(1, '\x14') + std::string(16, '\x2a');
    for (int list = 0; list < 10; ++list) payload += SshString(list < 8 ? name : "");
    return SshPacket(payload + std::string(1, '\0') + Uint32(0));
}

// One TCP peer on loopback that takes one connection, reads up to a mark (the client's SSH
// banner, an HTTP head), sends its bytes and waits until the client closes.
class ScriptedPeer {
  public:
    ScriptedPeer(std::string readUntil, std::string bytes)
        : FAcceptor(FIo, {asio::ip::address_v4::loopback(), 0}),
          FThread([this, readUntil = std::move(readUntil), bytes = std::move(bytes)] {
              Serve(readUntil, bytes);
          }) {}
    ~ScriptedPeer() {
        // A run that never connected leaves the accept waiting: one connection ends it.
        asio::error_code ignored;
        asio::ip::tcp::socket wake(FIo);
        wake.connect(FAcceptor.local_endpoint(), ignored);
        wake.close(ignored);
        FThread.join();
    }
    std::uint16_t port() const { return FAcceptor.local_endpoint().port(); }

  private:
    void Serve(const std::string& readUntil, const std::string& bytes) {
        asio::error_code error;
        asio::ip::tcp::socket socket(FIo);
        FAcceptor.accept(socket, error);
        if (error) return;
        if (readUntil.empty()) {
            asio::write(socket, asio::buffer(bytes), error);
        } else {
            // SSH sends its banner first; HTTP waits for the request.
            const bool banner = readUntil == "\n";
            std::string received;
            if (banner)
                asio::write(socket, asio::buffer(bytes.substr(0, bytes.find('\n') + 1)), error);
            const std::size_t end =
                asio::read_until(socket, asio::dynamic_buffer(received), readUntil, error);
            const std::string rest = banner ? bytes.substr(bytes.find('\n') + 1) : bytes;
            // Nothing more to say: the peer hangs up.
            if (rest.empty()) return;
            // The client's first packet (its key exchange offer) follows its banner: a packet
            // sent before it has gone out can meet the client's own send on a closed socket,
            // whose error would then be the one reported.
            if (banner && !error && received.size() == end)
                socket.read_some(asio::dynamic_buffer(received).prepare(4096), error);
            if (!error) asio::write(socket, asio::buffer(rest), error);
        }
        char sink[4096];
        while (!error) socket.read_some(asio::buffer(sink), error);
    }

    asio::io_context FIo;
    asio::ip::tcp::acceptor FAcceptor;
    std::thread FThread;
};

enum class Peer {
    Scripted,      // a ScriptedPeer with the case's bytes
    TestServer,    // the test server's HTTPS endpoint with a certificate made for the case
    NoConnection,  // nothing is reached
};

struct HostilePeerCase {
    std::string name;
    std::string settings;  // "{port}" is the peer's port
    Peer peer;
    std::string readUntil{};  // what the scripted peer reads before it sends the rest
    std::string bytes{};      // sent by the scripted peer; an SSH banner goes first
    bool ssh = false;         // needs a dornick that speaks SSH
    bool web = false;         // needs a dornick that speaks WebQuery
    // A part the report must show: the peer's text quoted, its controls written out.
    std::optional<std::string> shown{};
    // false: the Windows build words the failure without the peer's text (Schannel names no
    // subject), and there the console is only checked to be clean.
    bool quotedOnWindows = true;
};

const std::string kSshSettings =
    "Protocol=ssh\r\nHostKey=SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU\r\n";

std::vector<HostilePeerCase> Cases() {
    return {
        {.name = "SshDisconnectReason",
         .settings = Settings(kSshSettings),
         .peer = Peer::Scripted,
         .readUntil = "\n",
         .bytes = "SSH-2.0-Peer\r\n" + SshDisconnect(kForged),
         .ssh = true,
         .shown = "bye\\e[31mRED\\r\\nFertig\\r\\n"},
        {.name = "SshKeyExchangeOffer",
         .settings = Settings(kSshSettings),
         .peer = Peer::Scripted,
         .readUntil = "\n",
         .bytes = "SSH-2.0-Peer\r\n" + SshKexInit(kForged + "\x07"),
         .ssh = true,
         .shown = "server [bye\\e[31mRED\\r\\nFertig\\r\\n\\x07"},
        {.name = "SshOneFiveBanner",
         .settings = Settings(kSshSettings),
         .peer = Peer::Scripted,
         .bytes = "SSH-1.5-\x1b[31mRED\x1b]0;title\x07\r\nFertig\r\n",
         .ssh = true,
         .shown = "SSH-1.5-\\e[31mRED\\e]0;title\\x07"},
        {.name = "SshTwoBannerWithControls",
         .settings = Settings(kSshSettings),
         .peer = Peer::Scripted,
         .readUntil = "\n",
         .bytes = "SSH-2.0-\x1b[31mRED\x1b]0;title\x07\r\n",
         .ssh = true},
        {.name = "HttpsCertificateSubject",
         .settings = Settings("Protocol=https\r\nUser=serveradmin\r\nApiKey=Kx7pQ2mZ9vTLw4\r\n"
                              "CaFile=ca.pem\r\n",
                              "localhost"),
         .peer = Peer::TestServer,
         .web = true,
         .shown = "bye\\e[31mRED\\r\\nFertig\\r\\n\\x07",
         .quotedOnWindows = false},
        {.name = "HttpReasonPhrase",
         .settings = Settings("Protocol=http\r\nUser=serveradmin\r\nApiKey=Kx7pQ2mZ9vTLw4\r\n"),
         .peer = Peer::Scripted,
         .readUntil = "\r\n\r\n",
         .bytes = "HTTP/1.1 500 " + kForged + "\x07\r\nContent-Length: 0\r\n\r\n",
         .web = true},
        {.name = "HttpStatusLineOnly",
         .settings = Settings("Protocol=http\r\nUser=serveradmin\r\nApiKey=Kx7pQ2mZ9vTLw4\r\n"),
         .peer = Peer::Scripted,
         .readUntil = "\r\n\r\n",
         .bytes = "HTTP/1.1 \x1b[31m\x07" + kForged,
         .web = true},
        // The settings cannot hold a line break, the resolver's message quotes the name.
        {.name = "UnresolvableHostName",
         .settings = Settings("", "no\x1b[31mRED\x07.invalid"),
         .peer = Peer::NoConnection,
         .shown = "no\\e[31mRED\\x07.invalid"},
    };
}

void PrintTo(const HostilePeerCase& run, std::ostream* out) {
    *out << run.name;
}

// The lines of the console, split where dornick ends its lines.
std::vector<std::string> ConsoleLines(const std::string& console) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = console.find("\r\n"); end != std::string::npos;
         end = console.find("\r\n", start)) {
        lines.push_back(console.substr(start, end - start));
        start = end + 2;
    }
    lines.push_back(console.substr(start));
    return lines;
}

class DornickAgainstHostilePeer : public ::testing::TestWithParam<HostilePeerCase> {
  protected:
    void SetUp() override {
        if (GetParam().ssh && !TheConfig().ssh) GTEST_SKIP() << "the dornick under test has no SSH";
        if (GetParam().web && !TheConfig().web)
            GTEST_SKIP() << "the dornick under test has no WebQuery";
        FScratch.emplace("peer-" + GetParam().name);
        FRoot = FScratch->Path();
    }

    // A test CA in the run's folder, as the settings trust it, and a certificate it issued
    // whose subject holds the forged text and no other name (so the host name check quotes it).
    bool MakeCertificates() const {
        const fs::path bin = FRoot / "bin";
        const std::string days = "2";
        const std::vector<std::vector<std::string>> steps = {
            {"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout",
             (FRoot / "ca.key").string(), "-out", (bin / "ca.pem").string(), "-days", days, "-subj",
             "/CN=Hostile Peer Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
             "keyUsage=critical,keyCertSign,cRLSign"},
            {"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout",
             (FRoot / "peer.key").string(), "-out", (FRoot / "peer.csr").string(), "-utf8", "-subj",
             "/CN=" + kForged + "\x07"},
            {"openssl", "x509", "-req", "-in", (FRoot / "peer.csr").string(), "-CA",
             (bin / "ca.pem").string(), "-CAkey", (FRoot / "ca.key").string(), "-CAcreateserial",
             "-CAserial", (FRoot / "ca.srl").string(), "-out", (FRoot / "peer.pem").string(),
             "-days", days},
        };
        for (const auto& step : steps) {
            const ChildResult made = RunChild(step, FRoot, std::chrono::seconds(60));
            if (made.exitStatus != 0) return false;
        }
        return true;
    }

    std::optional<ScratchFolder> FScratch;
    fs::path FRoot;
};

// The run fails, and its console holds no ESC, BEL, lone CR or LF, and no line of the peer's.
TEST_P(DornickAgainstHostilePeer, ConsoleShowsThePeersTextWrittenOut) {
    const HostilePeerCase& run = GetParam();
    const fs::path executable = InstallExecutable(FRoot / "bin");
    std::unique_ptr<ScriptedPeer> scripted;
    std::unique_ptr<ts3sim::QueryServer> server;
    std::uint16_t port = ClosedPort();
    if (run.peer == Peer::Scripted) {
        scripted = std::make_unique<ScriptedPeer>(run.readUntil, run.bytes);
        port = scripted->port();
    } else if (run.peer == Peer::TestServer) {
        if (!MakeCertificates()) GTEST_SKIP() << "openssl could not make the test certificates";
        ts3sim::ServerOptions options;
        options.host = "127.0.0.1";
        options.web.emplace();
        options.web->httpsPort = 0;
        options.web->certificateFile = (FRoot / "peer.pem").string();
        options.web->privateKeyFile = (FRoot / "peer.key").string();
        server = std::make_unique<ts3sim::QueryServer>(
            std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario("")), options);
        port = server->web()->httpsPort();
    }
    WriteFile(FRoot / "bin" / "dornick.ini", Replace(run.settings, "{port}", std::to_string(port)));
    std::vector<std::string> argv = TheConfig().launcher;
    argv.push_back(executable.string());

    const ChildResult result = RunChild(argv, FRoot / "work", std::chrono::seconds(60));

    ASSERT_FALSE(result.timedOut) << "output so far:\n" << Printable(result.out);
    EXPECT_EQ(result.exitStatus, 1) << Printable(result.out);
    const std::vector<std::string> lines = ConsoleLines(result.out);
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find_first_of("\x1b\x07\r\n"), std::string::npos) << Printable(result.out);
        EXPECT_NE(line, "Fertig") << Printable(result.out);
    }
    EXPECT_EQ(lines.back(), "") << "the last line is not ended:\n" << Printable(result.out);
    // dornick writes its report to standard output alone: whatever shows on standard error
    // came from a library, past every filter.
    EXPECT_EQ(result.err, "") << Printable(result.err);
    if (run.shown && (TheConfig().launcher.empty() || run.quotedOnWindows)) {
        EXPECT_NE(result.out.find(*run.shown), std::string::npos) << Printable(result.out);
    }
    if (server) {
        EXPECT_TRUE(server->web()->requests().empty()) << "the key left before the check";
    }
}

INSTANTIATE_TEST_SUITE_P(Peers, DornickAgainstHostilePeer, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrin::tool::e2e
