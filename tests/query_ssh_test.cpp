// The client over SSH against the test server's SSH endpoint: the host-key check before
// anything is sent, the SSH login in place of the "login" line, and the same query above it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include <kestrin/KestrinTS3.h>
#include "periodic_signal.h"
#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "temp_folder.h"

using namespace kestrin;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string Instance =
    "login serveradmin geheim\n"
    "server id=1 port=9987 status=online uptime=100000 name=Eins\n"
    "server id=2 port=9988 status=offline name=Zwei\n";

class OverSsh : public testing::Test {
  protected:
    explicit OverSsh(const std::string& instance = Instance,
                     ts3sim::ServerOptions options = WithSsh())
        : simulator(std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(instance))),
          server(simulator, std::move(options)),
          folder("ssh-" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name())) {}

    static ts3sim::ServerOptions WithSsh() {
        ts3sim::ServerOptions options;
        options.ssh = ts3sim::SshOptions{};
        return options;
    }

    const ts3sim::SshEndpoint& Ssh() const { return *server.ssh(); }

    // Trusts the server by its fingerprint unless the case says otherwise; known_hosts is
    // always the case's own, never the account's.
    TConnectOptions Options() const {
        TConnectOptions options;
        options.Protocol = TProtocol::Ssh;
        options.HostKey = Ssh().fingerprint();
        options.KnownHostsPath = (folder / "known_hosts").string();
        options.LogPath = (folder / "traffic.log").string();
        options.Timeout = 2s;
        return options;
    }

    std::unique_ptr<TKestrinTS3> Connect(const TConnectOptions& options) const {
        return std::make_unique<TKestrinTS3>("127.0.0.1", Ssh().port(), options);
    }

    std::string Read(const fs::path& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::shared_ptr<ts3sim::Simulator> simulator;
    ts3sim::QueryServer server;
    testing_support::TempFolder folder;
};

TEST_F(OverSsh, LoginIsTheSshLoginAndTheQueryAboveIsTheSame) {
    TConnectOptions options = Options();
    options.LogTraffic = true;
    auto client = Connect(options);
    client->Login("serveradmin", "geheim");
    const TServerListResponse list = client->ServerList(false, false, false);
    client->Use(1, false);
    client->ServerStop(1);
    client.reset();

    EXPECT_EQ(list.Id, (std::vector<int64_t>{1, 2}));
    EXPECT_EQ(list.Status, (std::vector<std::string>{"online", "offline"}));
    // No "login" line: the SSH login was the login.
    EXPECT_EQ(server.commands(),
              (std::vector<std::string>{"serverlist", "use sid=1", "serverstop sid=1"}));
    EXPECT_EQ(Ssh().ptyRequests(), 0u);
    EXPECT_EQ(simulator->summary(), "login serveradmin accepted\nserver 1 stopped (port 9987)\n");
    // The log holds the query bytes, the greeting read with the first reply as over raw TCP;
    // the password appears nowhere.
    const std::string log = Read(folder / "traffic.log");
    EXPECT_TRUE(log.starts_with("serverlist\n\rTS3\n\r")) << log;
    EXPECT_NE(log.find("serverstop sid=1\n\r"), std::string::npos);
    EXPECT_EQ(log.find("geheim"), std::string::npos);
}

TEST_F(OverSsh, RefusedLoginNamesTheUserNeverThePassword) {
    auto client = Connect(Options());
    try {
        client->Login("serveradmin", "falsch-geheim");
        FAIL() << "login accepted";
    } catch (const TLoginError& e) {
        EXPECT_NE(e.Message().find("„serveradmin“"), std::string::npos) << e.Message();
        EXPECT_EQ(e.Message().find("falsch-geheim"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(client->Connected());
    EXPECT_TRUE(server.commands().empty());
    EXPECT_EQ(simulator->summary(), "login serveradmin refused\n");
}

// Over SSH the welcome line may arrive after the first command went out: it is still the
// greeting, never that command's data, as over raw TCP.
class OverSshLateWelcome : public OverSsh {
  protected:
    OverSshLateWelcome()
        : OverSsh(Instance + "on serverlist fault garbage payload=error\\sid=0\\smsg=ok\\n\\r\n",
                  LateWelcome()) {}

    // "TS3" LF CR in the first packet, the welcome line in two more, 300 ms apart.
    static ts3sim::ServerOptions LateWelcome() {
        ts3sim::ServerOptions options = WithSsh();
        options.banner = "TS3\n\rWelcome\n\r";
        options.bannerFault = ts3sim::Fault(ts3sim::FaultKind::Trickle, "", 300ms, 5);
        return options;
    }
};

TEST_F(OverSshLateWelcome, IsNoDataOfTheFirstCommand) {
    {
        auto client = Connect(Options());
        client->Login("serveradmin", "geheim");
        client->Use(1, false);
        EXPECT_EQ(client->GetDataLine(), "");
        EXPECT_TRUE(client->Execute(TCommand("whoami")).size() == 1);
    }
    auto client = Connect(Options());
    client->Login("serveradmin", "geheim");
    // An empty list answered without a data line: no server, not a record without an id.
    const TServerListResponse list = client->ServerList(false, false, false);
    EXPECT_TRUE(list.Id.empty());
}

// Every wait over SSH is the client's own, bounded as over TCP: a signal that cuts it short
// does not start it over, and a peer that closes is told apart from one that is silent.
class OverSshFaulty : public OverSsh {
  protected:
    OverSshFaulty() : OverSsh(Instance + "on serverlist fault silence\non use fault close\n") {}
};

TEST_F(OverSshFaulty, ReadTimeoutHoldsUnderAPeriodicSignal) {
    auto client = Connect(Options());
    client->Login("serveradmin", "geheim");
    client->SetReadTimeout(500ms);
    PeriodicSignal timer(100ms);
    const auto start = std::chrono::steady_clock::now();
    try {
        client->ServerList(false, false, false);
        FAIL() << "a silent server answered";
    } catch (const TTimeoutError& e) {
        EXPECT_EQ(e.Cause, TTimeoutCause::TimedOut);
    }
    EXPECT_GT(PeriodicSignal::Ticks.load(), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(client->Connected());
}

// A command that times out closes the session under another thread's wait for events: the
// wait ends then, not at its own deadline, though nothing shows on the socket it watched.
TEST_F(OverSshFaulty, AWaitForEventsEndsWhenAnotherThreadClosesTheConnection) {
    auto client = Connect(Options());
    client->Login("serveradmin", "geheim");
    client->Execute(TCommand("servernotifyregister").Param("event", "server"));
    client->SetReadTimeout(500ms);
    const auto started = std::chrono::steady_clock::now();
    std::thread waiter([&] { EXPECT_THROW(client->WaitForEvent(10s), TNetworkError); });
    std::this_thread::sleep_for(100ms);
    EXPECT_THROW(client->ServerList(), TTimeoutError);
    waiter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

TEST_F(OverSshFaulty, PeerThatClosesIsNoTimeout) {
    auto client = Connect(Options());
    client->Login("serveradmin", "geheim");
    try {
        client->Use(1, false);
        FAIL() << "a closed connection answered";
    } catch (const TTimeoutError& e) {
        EXPECT_EQ(e.Cause, TTimeoutCause::PeerClosed);
    }
    EXPECT_THROW(client->Use(1, false), TNetworkError);  // nothing is sent on a closed client
}

// A keepalive that fails frees the SSH session while the caller asks whether the connection is
// open: the answer is a flag of the client's own, never a look into the session being freed.
// (ThreadSanitizer and AddressSanitizer see the difference.)
class OverSshDropped : public OverSsh {
  protected:
    OverSshDropped() : OverSsh(Instance + "on whoami fault close\n") {}
};

TEST_F(OverSshDropped, KeepaliveThatFailsClosesWhileTheCallerAsks) {
    auto client = Connect(Options());
    client->Login("serveradmin", "geheim");
    client->SetKeepalive(5ms);
    const auto until = std::chrono::steady_clock::now() + 5s;
    while (client->Connected() && std::chrono::steady_clock::now() < until) {
        (void)client->Busy();
    }
    EXPECT_FALSE(client->Connected());
    EXPECT_THROW(client->ServerList(), TNetworkError);
}

// A server that asks for the password through keyboard-interactive instead.
class OverSshInteractive : public OverSsh {
  protected:
    OverSshInteractive() : OverSsh(Instance, Interactive()) {}
    static ts3sim::ServerOptions Interactive() {
        ts3sim::ServerOptions options = WithSsh();
        options.ssh->keyboardInteractive = true;
        return options;
    }
};

TEST_F(OverSshInteractive, PasswordGoesToTheOnePrompt) {
    auto client = Connect(Options());
    client->Login("serveradmin", "geheim");
    client->ServerList(false, false, false);
    EXPECT_EQ(server.commands(), std::vector<std::string>{"serverlist"});

    auto refused = Connect(Options());
    EXPECT_THROW(refused->Login("serveradmin", "falsch"), TLoginError);
}

// How the admin vouches for the server's key, and whether the client goes on to the login.
struct KeyCase {
    std::string name;
    // The HostKey option; "{key}" is the server's fingerprint, "{bare}" the same without
    // "SHA256:". Empty: known_hosts decides.
    std::string hostKey;
    // The known_hosts file; "{entry}" is the server's public key, "{port}" its port. None: no
    // file at all.
    std::optional<std::string> knownHosts;
    bool accepted;
    std::string inMessage{};  // besides the offered fingerprint, which every refusal names
};

class HostKey : public OverSsh, public testing::WithParamInterface<KeyCase> {};

std::string Fill(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

TEST_P(HostKey, IsCheckedBeforeAnythingIsSent) {
    const KeyCase& c = GetParam();
    TConnectOptions options = Options();
    options.HostKey = Fill(Fill(c.hostKey, "{key}", Ssh().fingerprint()), "{bare}",
                           Ssh().fingerprint().substr(std::string("SHA256:").size()));
    if (c.knownHosts) {
        std::string entries = Fill(*c.knownHosts, "{entry}", Ssh().publicKey());
        entries = Fill(entries, "{port}", std::to_string(Ssh().port()));
        std::ofstream(options.KnownHostsPath, std::ios::binary) << entries;
    }
    if (c.accepted) {
        auto client = Connect(options);
        client->Login("serveradmin", "geheim");
        client->ServerList(false, false, false);
        EXPECT_EQ(server.commands(), std::vector<std::string>{"serverlist"});
        return;
    }
    try {
        Connect(options);
        FAIL() << "connected";
    } catch (const TNetworkError& e) {
        EXPECT_NE(e.Message().find(Ssh().fingerprint()), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(c.inMessage), std::string::npos) << e.Message();
    }
    // No password left the client: the server saw no authentication request at all.
    EXPECT_EQ(Ssh().authAttempts(), 0u);
    EXPECT_EQ(server.connectionsAccepted(), 0u);
}

const std::string OtherKey =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIKEhne5ehVuq/C0D5Luls9xXfhvmLGgq+pLvsdVBcAT/";

INSTANTIATE_TEST_SUITE_P(
    Cases, HostKey,
    testing::Values(
        KeyCase{"FingerprintGiven", "{key}", std::nullopt, true},
        KeyCase{"FingerprintWithPaddingAndBlanks", " {key}= ", std::nullopt, true},
        KeyCase{"OtherFingerprint", "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU",
                "[127.0.0.1]:{port} {entry}\n", false, "SHA256:47DEQpj8HBSa"},
        KeyCase{"FingerprintWithoutItsPrefix", "{bare}", std::nullopt, false, "erwartet"},
        KeyCase{"KnownHostsEntry", "", "# Kommentar\n[127.0.0.1]:{port} {entry}\n", true},
        KeyCase{"NoKnownHostsFile", "", std::nullopt, false, "known_hosts"},
        KeyCase{"KnownHostsWithoutThisServer", "", "[127.0.0.2]:{port} {entry}\n", false,
                "unbekannt"},
        // Without "[...]:port" an entry is for port 22, as ssh reads it.
        KeyCase{"EntryWithoutThePort", "", "127.0.0.1 {entry}\n", false, "unbekannt"},
        KeyCase{"KnownHostsNamesAnotherKey", "", "[127.0.0.1]:{port} " + OtherKey + "\n", false,
                "anderen"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
