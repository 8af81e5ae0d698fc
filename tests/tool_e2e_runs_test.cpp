// Whole runs of the real dornick executable against the ServerQuery test server: the exact
// console bytes, the exit status and the command lines the server received.
#include <gtest/gtest.h>

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "tool_e2e_child.h"
#include "tool_e2e_config.h"
#include "tool_e2e_console.h"
#include "tool_e2e_reports.h"

namespace kestrin::tool::e2e {
namespace {

namespace fs = std::filesystem;

// Where the test server listens.
enum class Listener {
    Loopback4,    // 127.0.0.1 on an ephemeral port
    Loopback6,    // ::1 on an ephemeral port
    DefaultPort,  // 127.0.0.1:10011, for a run without settings file
    Nobody,       // nothing listens: the connection is refused
};

struct Scenario {
    std::string name;
    // The settings file; "{port}" stands for the server's port. Empty optional: no file.
    std::optional<std::string> settings;
    std::string instance;  // the simulated instance, in the simulator's scenario format
    std::string console;   // UTF-8; kAnyText for the operating system's words
    int exitStatus;
    std::vector<std::string> commands{};  // as the server received them
    Listener listener = Listener::Loopback4;
};

// The start every settings file shares; the password must never reach the console.
std::string Settings(const std::string& more = "", const std::string& host = "127.0.0.1") {
    return "[Settings]\r\nHost=" + host + "\r\nPort={port}\r\nPass=geheim\r\n" + more;
}

const std::string kAccount = "login serveradmin geheim\n";
const std::string kLogin = "login client_login_name=serveradmin client_login_password=geheim";

// One virtual server of the simulated instance; no uptime leaves the key out of the list.
std::string Server(int64_t id, int port, const std::string& status, std::optional<int64_t> uptime) {
    return "server id=" + std::to_string(id) + " port=" + std::to_string(port) +
           " status=" + status + " clients=0 queryclients=0 maxclients=32" +
           (uptime ? " uptime=" + std::to_string(*uptime) : "") + " name=Server\\s" +
           std::to_string(id) + " autostart=1 machine_id\n";
}

// Two servers well past any limit used here.
const std::string kTwoDue =
    kAccount + Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 100000);

std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

std::string GeneralReport(const std::string& command, const std::string& text, int id) {
    return "TTS3Error: Die Abfrage konnte nicht ausgeführt werden.\r\nBefehlsname: " + command +
           "\r\nFehlertext: " + text + "\r\nFehlercode: " + std::to_string(id);
}

std::string PermissionReport(const std::string& command, const std::string& missing) {
    return "TTS3Error: Die Abfrage konnte nicht ausgeführt werden, da du nicht die nötigen Rechte "
           "besitzt.\r\nBefehlsname: " +
           command +
           "\r\nFehlertext: insufficient client permissions\r\nFehlercode: 2568\r\nFehlendes "
           "Recht: " +
           missing;
}

const std::string kConnected = "Verbinden... OK";
const std::string kLoggedIn = "Einloggen... OK";
const std::string kListed = "Hole Serverliste... OK";
const std::string kStopped = "Beende Server... OK";

std::vector<Scenario> Scenarios() {
    return {
        {.name = "CompleteExample",
         .settings = Settings("Goodbye=Bye\r\nNickname=Bot\r\n"),
         .instance = kAccount + Server(1, 9987, "online", 84600) + Server(2, 9988, "online", 1000),
         .console =
             Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                    "Benenne mich um... OK", "Sende Abschiedsnachricht... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "clientupdate client_nickname=Bot",
                      "sendtextmessage targetmode=3 target=0 msg=Bye", "serverstop sid=1"}},
        {.name = "SelectsOnlineServersAtOrAboveTheLimit",
         .settings = Settings("TimeToLive=100\r\n"),
         .instance = kAccount + Server(1, 9001, "online", 100) + Server(2, 9002, "online", 99) +
                     Server(3, 9003, "Online", 500) + Server(4, 9004, "online", std::nullopt) +
                     Server(5, 9005, "offline", 500) + Server(6, 9006, "online", 101),
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9001... OK",
                           kStopped, "Betrete Server auf Port 9006... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "use sid=6",
                      "serverstop sid=6"}},
        {.name = "LimitOfAllOnesIsMinusOne",
         .settings = Settings("TimeToLive=$FFFFFFFF\r\n"),
         .instance = kAccount + Server(1, 9001, "online", std::nullopt) +
                     Server(2, 9002, "offline", std::nullopt) + Server(3, 9003, "online", 0),
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9001... OK",
                           kStopped, "Betrete Server auf Port 9003... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "use sid=3",
                      "serverstop sid=3"}},
        {.name = "NothingSelected",
         .settings = Settings(),
         .instance =
             kAccount + Server(1, 9001, "online", 84599) + Server(2, 9002, "offline", 100000),
         .console = Lines({kConnected, kLoggedIn, kListed, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"}},
        {.name = "EmptyDataLine",
         .settings = Settings(),
         .instance = kAccount + "option empty_list=empty_line\n",
         .console = Lines({kConnected, kLoggedIn, kListed, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"}},
        // A real instance without virtual servers answers the list with error 1281, which the
        // client does not let pass.
        {.name = "EmptyInstanceReportsTheEmptyResult",
         .settings = Settings(),
         .instance = kAccount,
         .console = Lines({kConnected, kLoggedIn,
                           "Hole Serverliste..." +
                               GeneralReport("serverlist", "database empty result set", 1281)}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist"}},
        {.name = "GoodbyeWithoutNickname",
         .settings = Settings("Goodbye=Tschüss, bis gleich!\r\n"),
         .instance = kTwoDue,
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           "Sende Abschiedsnachricht... OK", kStopped,
                           "Betrete Server auf Port 9988... OK", "Sende Abschiedsnachricht... OK",
                           kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1",
                      "sendtextmessage targetmode=3 target=0 msg=Tschüss,\\sbis\\sgleich!",
                      "serverstop sid=1", "use sid=2",
                      "sendtextmessage targetmode=3 target=0 msg=Tschüss,\\sbis\\sgleich!",
                      "serverstop sid=2"}},
        {.name = "NicknameWithoutGoodbye",
         .settings = Settings("Goodbye=\r\nNickname=Bot\r\n"),
         .instance = kTwoDue,
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           kStopped, "Betrete Server auf Port 9988... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "use sid=2",
                      "serverstop sid=2"}},
        {.name = "QuotedValuesKeepTheirBlanks",
         .settings =
             Settings("Goodbye=\" Server wird neu gestartet \"\r\nNickname='Wartung Bot'\r\n"),
         .instance = kAccount + Server(1, 9987, "online", 100000),
         .console =
             Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                    "Benenne mich um... OK", "Sende Abschiedsnachricht... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1",
                      "clientupdate client_nickname=Wartung\\sBot",
                      "sendtextmessage targetmode=3 target=0 "
                      "msg=\\sServer\\swird\\sneu\\sgestartet\\s",
                      "serverstop sid=1"}},
        {.name = "RefusedRenameIsIgnored",
         .settings = Settings("Goodbye=Bye\r\nNickname=Bot\r\n"),
         .instance =
             kTwoDue + "on clientupdate error id=513 msg=nickname\\sis\\salready\\sin\\suse\n",
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           "Benenne mich um... FEHLGESCHLAGEN! (wird ignoriert)",
                           "Sende Abschiedsnachricht... OK", kStopped,
                           "Betrete Server auf Port 9988... OK",
                           "Benenne mich um... FEHLGESCHLAGEN! (wird ignoriert)",
                           "Sende Abschiedsnachricht... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "clientupdate client_nickname=Bot",
                      "sendtextmessage targetmode=3 target=0 msg=Bye", "serverstop sid=1",
                      "use sid=2", "clientupdate client_nickname=Bot",
                      "sendtextmessage targetmode=3 target=0 msg=Bye", "serverstop sid=2"}},
        // The rename is tolerated, but the client drops a connection whose reply went
        // missing, so the goodbye message fails and nothing is stopped.
        {.name = "RenameWithoutReplyIsIgnoredButTheRunEndsAfterIt",
         .settings = Settings("Goodbye=Bye\r\nNickname=Bot\r\n"),
         .instance = kTwoDue + "on clientupdate fault silence\n",
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           "Benenne mich um... FEHLGESCHLAGEN! (wird ignoriert)",
                           "Sende Abschiedsnachricht...TNetworkError: " + std::string(kAnyText)}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist", "use sid=1", "clientupdate client_nickname=Bot"}},
        {.name = "RefusedStopEndsTheRun",
         .settings = Settings(),
         .instance =
             kTwoDue + "on serverstop sid=1 error id=1033 msg=server\\sis\\snot\\srunning\n",
         .console = Lines(
             {kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
              "Beende Server..." + GeneralReport("serverstop", "server is not running", 1033)}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1"}},
        {.name = "RefusedStopWithoutPermissionId",
         .settings = Settings(),
         .instance = kTwoDue + "on serverstop refuse\n",
         .console =
             Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                    "Beende Server..." +
                        GeneralReport("serverstop", "insufficient client permissions", 2568)}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1"}},
        {.name = "RefusedStopNamesTheMissingPermission",
         .settings = Settings(),
         .instance = kTwoDue + "permission 11 b_virtualserver_stop_any\non serverstop refuse 11\n",
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           "Beende Server..." +
                               PermissionReport("serverstop", "#11 (b_virtualserver_stop_any)")}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "permget permid=11"}},
        {.name = "RefusedStopWithFailedPermissionLookup",
         .settings = Settings(),
         .instance = kTwoDue + "on serverstop refuse 11\n",
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           "Beende Server..." +
                               PermissionReport("serverstop", "#11 (b_virtualserver_stop_any?)")}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "permget permid=11"}},
        {.name = "RefusedUseEndsTheRun",
         .settings = Settings(),
         .instance = kTwoDue + "on use error id=1024 msg=invalid\\sserverID\n",
         .console = Lines(
             {kConnected, kLoggedIn, kListed,
              "Betrete Server auf Port 9987..." + GeneralReport("use", "invalid serverID", 1024)}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist", "use sid=1"}},
        {.name = "RefusedLoginKeepsThePasswordOffTheConsole",
         .settings = Settings("User=Wartung\r\n"),
         .instance = "login Wartung anderes\n" + Server(1, 9987, "online", 100000),
         .console = Lines({kConnected, "Einloggen..." + GeneralReport("login",
                                                                      "invalid loginname or "
                                                                      "password",
                                                                      520)}),
         .exitStatus = 1,
         .commands = {"login client_login_name=Wartung client_login_password=geheim"}},
        {.name = "NoSettingsFileUsesTheDefaults",
         .settings = std::nullopt,
         .instance = "login serveradmin\n" + Server(1, 9987, "online", 84600) +
                     Server(2, 9988, "online", 84599),
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {"login client_login_name=serveradmin client_login_password=", "serverlist",
                      "use sid=1", "serverstop sid=1"},
         .listener = Listener::DefaultPort},
        {.name = "ConnectionRefused",
         .settings = Settings(),
         .instance = "",
         .console = "Verbinden...TNetworkError: " + std::string(kAnyText) + "\r\n",
         .exitStatus = 1,
         .listener = Listener::Nobody},
        // An empty value is no missing one: the default "localhost" would have reached the
        // server listening here.
        {.name = "EmptyHostIsNotLocalhost",
         .settings = "[Settings]\r\nHost=\r\nPort={port}\r\nPass=geheim\r\n",
         .instance = kTwoDue,
         .console = "Verbinden...TNetworkError: " + std::string(kAnyText) + "\r\n",
         .exitStatus = 1},
        {.name = "SilentServerTimesOut",
         .settings = Settings(),
         .instance = kTwoDue + "on serverlist fault silence\n",
         .console =
             kConnected + "\r\n" + kLoggedIn + "\r\nHole Serverliste..." + kTimeoutReport + "\r\n",
         .exitStatus = 1,
         .commands = {kLogin, "serverlist"}},
        {.name = "ExcludeMatchesIdsAsNumbers",
         .settings = Settings("Exclude=1, 5,,07,\r\n"),
         .instance = kAccount + Server(1, 9001, "online", 100000) +
                     Server(5, 9005, "online", 100000) + Server(7, 9007, "online", 100000) +
                     Server(8, 9008, "online", 100000),
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9008... OK",
                           kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=8", "serverstop sid=8"}},
        {.name = "ExcludeWithBadEntryStopsNothing",
         .settings = Settings("Exclude=1;5\r\n"),
         .instance = kTwoDue,
         .console = Lines({kConnected, kLoggedIn,
                           "TSettingsError: Ungültiger Eintrag in Exclude: „1;5“ ist keine "
                           "Server-ID (ganze Zahl erwartet)."}),
         .exitStatus = 1,
         .commands = {kLogin}},
        {.name = "ConnectsOverIpv6",
         .settings = Settings("", "[::1]"),
         .instance = kAccount + Server(1, 9987, "online", 100000),
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1"},
         .listener = Listener::Loopback6},
        {.name = "PortAbove16BitsUsesItsLowBits",
         .settings = "[Settings]\r\nHost=127.0.0.1\r\nPort={port+65536}\r\nPass=geheim\r\n",
         .instance = kAccount + Server(1, 9987, "online", 1),
         .console = Lines({kConnected, kLoggedIn, kListed, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"}},
        {.name = "ServerIdAbove32Bits",
         .settings = Settings(),
         .instance = kAccount + Server(4294967301, 10000, "online", 100000) +
                     Server(5, 10001, "online", 100000),
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 10000... OK",
                           kStopped, "Betrete Server auf Port 10001... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=4294967301", "serverstop sid=4294967301",
                      "use sid=5", "serverstop sid=5"}},
    };
}

// Failure messages name the scenario instead of dumping its bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

// A loopback port on which nothing listens, at least right after this returns.
uint16_t ClosedPort() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

void WriteFile(const fs::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

std::string Printable(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n\n";
        else
            out += c;
    }
    return out;
}

class DornickRun : public ::testing::TestWithParam<Scenario> {
  protected:
    void SetUp() override {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        FRoot = fs::temp_directory_path() /
                ("dornick-e2e-" + std::to_string(stamp) + "-" + GetParam().name);
        fs::create_directories(FRoot / "work");
        // A settings file in the working directory that must not be read.
        WriteFile(FRoot / "work" / "dornick.ini", "[Settings]\r\nUser=falsche-datei\r\nPort=1\r\n");
    }
    void TearDown() override { fs::remove_all(FRoot); }

    std::unique_ptr<ts3sim::QueryServer> StartServer(const Scenario& scenario) {
        ts3sim::ServerOptions options;
        switch (scenario.listener) {
            case Listener::Loopback4:
                break;
            case Listener::Loopback6:
                options.host = "::1";
                break;
            case Listener::DefaultPort:
                options.port = 10011;
                break;
            case Listener::Nobody:
                return nullptr;
        }
        try {
            auto simulator =
                std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(scenario.instance));
            return std::make_unique<ts3sim::QueryServer>(simulator, options);
        } catch (const std::system_error& e) {
            FSkipReason = std::string("cannot listen: ") + e.what();
            return nullptr;
        }
    }

    fs::path FRoot;
    std::string FSkipReason;
};

TEST_P(DornickRun, ConsoleExitStatusAndCommands) {
    const Scenario& scenario = GetParam();
    const auto server = StartServer(scenario);
    if (!FSkipReason.empty()) GTEST_SKIP() << FSkipReason;
    const uint16_t port = server ? server->port() : ClosedPort();

    const fs::path executable = InstallExecutable(FRoot / "bin");
    if (scenario.settings) {
        std::string settings = Replace(*scenario.settings, "{port}", std::to_string(port));
        settings = Replace(settings, "{port+65536}", std::to_string(port + 65536));
        WriteFile(FRoot / "bin" / "dornick.ini", settings);
    }
    std::vector<std::string> argv = TheConfig().launcher;
    argv.push_back(executable.string());

    const ChildResult result = RunChild(argv, FRoot / "work", std::chrono::seconds(60));

    ASSERT_FALSE(result.timedOut) << "output so far:\n" << Printable(result.out);
    const std::string expected = EncodeForConsole(scenario.console, TheConfig().encoding);
    EXPECT_TRUE(ConsoleMatches(result.out, expected))
        << "console:\n"
        << Printable(result.out) << "\nexpected:\n"
        << Printable(expected) << "\nstandard error:\n"
        << result.err;
    EXPECT_EQ(result.exitStatus, scenario.exitStatus);
    if (server) {
        EXPECT_EQ(server->commands(), scenario.commands);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DornickRun, ::testing::ValuesIn(Scenarios()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrin::tool::e2e
