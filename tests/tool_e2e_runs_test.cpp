// Whole runs of the real dornick executable against the ServerQuery test server: the exact
// console bytes, the exit status and the command lines the server received.
#include <gtest/gtest.h>

#include <array>
#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "tool_e2e_child.h"
#include "tool_e2e_config.h"
#include "tool_e2e_console.h"
#include "tool_e2e_instance.h"
#include "tool_e2e_records.h"
#include "tool_e2e_reports.h"
#include "tool_e2e_session.h"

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
    std::optional<std::string> greeting{};  // what the server sends on connect; none: "TS3"...
    std::optional<ts3sim::Fault> greetingFault{};  // how that is disturbed
    // The settings file is removed when a command with this first word arrives; empty: never.
    std::string removeSettingsOn{};
    std::chrono::seconds limit{60};
    // Started through a symbolic link in another folder, which holds a settings file of its own.
    bool throughLink = false;
    // The last command may not be sent: the client may find, before sending it, a reply that
    // the server sent too early, which it may otherwise read as that command's own.
    bool lastCommandMayBeWithheld = false;
};

// Two servers well past any limit used here.
const std::string kTwoDue =
    kAccount + Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 100000);
// The lines of a run on kTwoDue that renames itself and says goodbye on each server.
const std::vector<std::string> kTwoDueWithGoodbye = {
    kLogin,
    "serverlist",
    "use sid=1",
    "clientupdate client_nickname=Bot",
    "sendtextmessage targetmode=3 target=0 msg=Bye",
    "serverstop sid=1",
    "use sid=2",
    "clientupdate client_nickname=Bot",
    "sendtextmessage targetmode=3 target=0 msg=Bye",
    "serverstop sid=2",
    "serverlist"};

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

std::vector<Scenario> Scenarios() {
    const Example example = CompleteExample();
    const auto afterLogin = [](std::vector<std::string> commands) {
        commands.insert(commands.begin(), kLogin);
        return commands;
    };
    return {
        {.name = "CompleteExample",
         .settings = Settings(example.settings),
         .instance = example.instance,
         .console = example.console,
         .exitStatus = 0,
         .commands = afterLogin(example.commands)},
        {.name = "SelectsOnlineServersAtOrAboveTheLimit",
         .settings = Settings("TimeToLive=100\r\n"),
         .instance = kAccount + Server(1, 9001, "online", 100) + Server(2, 9002, "online", 99) +
                     Server(3, 9003, "Online", 500) + Server(4, 9004, "online", std::nullopt) +
                     Server(5, 9005, "offline", 500) + Server(6, 9006, "online", 101),
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9001... OK",
                           kStopped, "Betrete Server auf Port 9006... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "use sid=6",
                      "serverstop sid=6", "serverlist"}},
        // The lowest limit: every online server with an uptime; one without (-1) is not due.
        {.name = "LimitZeroStopsEveryOnlineServerWithAnUptime",
         .settings = Settings("TimeToLive=0\r\n"),
         .instance = kAccount + Server(1, 9001, "online", std::nullopt) +
                     Server(2, 9002, "offline", std::nullopt) + Server(3, 9003, "online", 0),
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9003... OK",
                           kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=3", "serverstop sid=3", "serverlist"}},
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
        // A real instance without virtual servers answers the list with error 1281.
        {.name = "EmptyInstanceIsANormalRun",
         .settings = Settings(),
         .instance = kAccount,
         .console = Lines({kConnected, kLoggedIn, kListed, "Fertig"}),
         .exitStatus = 0,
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
                      "serverstop sid=2", "serverlist"}},
        {.name = "NicknameWithoutGoodbye",
         .settings = Settings("Goodbye=\r\nNickname=Bot\r\n"),
         .instance = kTwoDue,
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           kStopped, "Betrete Server auf Port 9988... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "use sid=2",
                      "serverstop sid=2", "serverlist"}},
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
                      "serverstop sid=1", "serverlist"}},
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
         .commands = kTwoDueWithGoodbye},
        // Eleven lines and the quit against a limit of ten per three seconds: paced, the run
        // is never told to wait, so no line goes out twice.
        {.name = "FloodLimitIsNeverMet",
         .settings = Settings("Goodbye=Bye\r\nNickname=Bot\r\n"),
         .instance = kTwoDue + "option flood=on\n",
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           "Benenne mich um... OK", "Sende Abschiedsnachricht... OK", kStopped,
                           "Betrete Server auf Port 9988... OK", "Benenne mich um... OK",
                           "Sende Abschiedsnachricht... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = kTwoDueWithGoodbye},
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
        {.name = "EventsNobodyAskedForAreNoReplies",
         .settings = Settings(example.settings),
         .instance = example.instance + kUnaskedEvents,
         .console = example.console,
         .exitStatus = 0,
         .commands = afterLogin(example.commands)},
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
                      "use sid=1", "serverstop sid=1", "serverlist"},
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
         .commands = {kLogin, "serverlist", "use sid=8", "serverstop sid=8", "serverlist"}},
        {.name = "ExcludeWithBadEntryStopsNothing",
         .settings = Settings("Exclude=1;5\r\n"),
         .instance = kTwoDue,
         .console = Lines({kConnected, kLoggedIn,
                           "TSettingsError: Ungültiger Eintrag in Exclude: „1;5“ ist keine "
                           "Server-ID (ganze Zahl erwartet)."}),
         .exitStatus = 1,
         .commands = {kLogin}},
        // The settings stand beside the program's real file, not beside a link to it.
        {.name = "SettingsBesideTheRealFile",
         .settings = Settings(),
         .instance = kAccount + Server(1, 9987, "online", 100000),
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "serverlist"},
         .throughLink = true},
        {.name = "ConnectsOverIpv6",
         .settings = Settings("", "[::1]"),
         .instance = kAccount + Server(1, 9987, "online", 100000),
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "serverlist"},
         .listener = Listener::Loopback6},
        {.name = "ServerIdAbove32Bits",
         .settings = Settings(),
         .instance = kAccount + Server(4294967301, 10000, "online", 100000) +
                     Server(5, 10001, "online", 100000),
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 10000... OK",
                           kStopped, "Betrete Server auf Port 10001... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=4294967301", "serverstop sid=4294967301",
                      "use sid=5", "serverstop sid=5", "serverlist"}},
    };
}

// Settings the run must refuse before it touches a server: each would otherwise have stopped
// servers that were meant to be spared, or reached another instance.
std::vector<Scenario> RefusedSettings() {
    const std::string report = "TSettingsError: ";
    const auto refused = [&](std::string name, std::string more, std::string message) {
        return Scenario{.name = std::move(name),
                        .settings = Settings(more),
                        .instance = kTwoDue,
                        .console = Lines({kConnected, kLoggedIn, report + message}),
                        .exitStatus = 1,
                        .commands = {kLogin}};
    };
    const std::string notAnInteger =
        "“, ist keine ganze Zahl (dezimal, oder hexadezimal mit „$“ oder „0x“).";
    std::vector<Scenario> scenarios = {
        refused("TimeToLiveInDays", "TimeToLive=7d\r\n",
                "Der Wert von TimeToLive, „7d" + notAnInteger),
        refused("TimeToLiveWithComment", "TimeToLive=604800 ; eine Woche\r\n",
                "Der Wert von TimeToLive, „604800 ; eine Woche" + notAnInteger),
        refused("TimeToLiveOutOfRange", "TimeToLive=3000000000\r\n",
                "Der Wert von TimeToLive, „3000000000" + notAnInteger),
        refused("ExcludeTwice", "Exclude=1,2\r\nExclude=\r\n",
                "Zeile 6 der Einstellungsdatei: Exclude steht in [Settings] ein zweites Mal "
                "(zuerst in Zeile 5); welcher Wert gilt, bliebe geraten."),
        refused("ExcludeInASecondSection", "[Settings]\r\nExclude=1,2\r\n",
                "Zeile 6 der Einstellungsdatei: Exclude steht in einem weiteren Abschnitt "
                "[Settings], der nicht gelesen würde."),
        refused("ExcludeWithNul", std::string("Exclude=1,2\0\r\n", 14),
                "Ungültiger Eintrag in Exclude: „2\\x00“ ist keine Server-ID (ganze Zahl "
                "erwartet)."),
    };
    // Every key, not only Exclude: the shipped file lists them all, so a line added at its end
    // would lose to the one above. Here a limit of a week loses to the shipped 84600, and both
    // servers would be stopped.
    scenarios.push_back(refused("TimeToLiveTwice",
                                "TimeToLive=84600\r\nExclude=\r\nTimeToLive=604800\r\n",
                                "Zeile 7 der Einstellungsdatei: TimeToLive steht in [Settings] ein "
                                "zweites Mal (zuerst in Zeile 5); welcher Wert gilt, bliebe "
                                "geraten."));
    // A misspelt key leaves its setting at the default: nothing excluded, or the shipped limit
    // of 23 h 30 min where a week was meant. Both servers would be stopped.
    const std::string known =
        "; bekannt sind Host, Protocol, Port, HostKey, KnownHosts, User, Pass, PassFile, "
        "ApiKey, ApiKeyFile, CaFile, CertFingerprint, TimeToLive, Exclude, Goodbye, Nickname, "
        "GoodbyeLead, StopReason, Language.";
    for (const auto& [name, line, shown] : std::vector<std::array<std::string, 3>>{
             {"ExcludeMisspelt", "Exlude=1,2", "Exlude"},
             {"TimeToLiveMisspelt", "TimeToLife=604800", "TimeToLife"},
             // Two files joined: the second one's byte-order mark ends up inside the key.
             {"KeyWithAByteOrderMark",
              "\xEF\xBB\xBF"
              "Exclude=1,2",
              "\xEF\xBB\xBF"
              "Exclude"}}) {
        scenarios.push_back({.name = name,
                             .settings = Settings(line + "\r\n"),
                             .instance = kTwoDue,
                             .console = "Verbinden..." + report +
                                        "Zeile 5 der Einstellungsdatei: „" + shown +
                                        "“ ist keine Einstellung (vertippt?)" + known + "\r\n",
                             .exitStatus = 1,
                             .commands = {}});
    }
    // Read before anything is sent: the wrong instance, or the password in clear where SSH was
    // meant, would be a guess.
    for (const auto& [name, file, message] : std::vector<std::array<std::string, 3>>{
             {"PortTwice", Settings("Port=10012\r\n"),
              "Zeile 5 der Einstellungsdatei: Port steht in [Settings] ein zweites Mal (zuerst in "
              "Zeile 3); welcher Wert gilt, bliebe geraten."},
             {"HostInASecondSection", Settings("[Settings]\r\nHost=ts.example.org\r\n"),
              "Zeile 6 der Einstellungsdatei: Host steht in einem weiteren Abschnitt [Settings], "
              "der nicht gelesen würde."},
             {"ProtocolAboveTheSection", "Protocol=ssh\r\n" + Settings(),
              "Zeile 1 der Einstellungsdatei: Protocol steht vor dem ersten Abschnitt und würde "
              "nicht gelesen."}}) {
        scenarios.push_back({.name = name,
                             .settings = file,
                             .instance = kTwoDue,
                             .console = "Verbinden..." + report + message + "\r\n",
                             .exitStatus = 1,
                             .commands = {}});
    }
    Scenario above = refused("ExcludeAboveTheSection", "",
                             "Zeile 1 der Einstellungsdatei: Exclude steht vor dem ersten "
                             "Abschnitt und würde nicht gelesen.");
    above.settings = "Exclude=1,2\r\n" + Settings();
    scenarios.push_back(above);
    // A negative limit would stop every online server, even one up for no time at all.
    const std::string negativeLimit =
        "“, ist negativ; erwartet wird eine Laufzeit in Sekunden (0 oder mehr).";
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"TimeToLiveMinusOne", "-1"}, {"TimeToLiveLowest", "-2147483648"}}) {
        scenarios.push_back(refused(name, "TimeToLive=" + value + "\r\n",
                                    "Der Wert von TimeToLive, „" + value + negativeLimit));
    }
    // A port outside 1..65535 would reach the port of its low 16 bits, another instance's,
    // by a guess; refused before anything is sent. The bounds themselves are taken (and find
    // nobody listening there).
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"PortZero", "0"},
             {"PortJustAbove", "65536"},
             {"PortNegative", "-1"},
             {"PortPlus65536", "{port+65536}"},
             {"PortMinus65536", "{port-65536}"},
             {"PortPlus16Times65536", "{port+1048576}"}}) {
        scenarios.push_back(
            {.name = name,
             .settings = "[Settings]\r\nHost=127.0.0.1\r\nPort=" + value + "\r\nPass=geheim\r\n",
             .instance = kTwoDue,
             .console = "Verbinden...TSettingsError: Der Wert von Port, „" + std::string(kAnyText) +
                        "“, ist kein TCP-Port; erwartet wird eine Zahl von 1 bis 65535.\r\n",
             .exitStatus = 1,
             .commands = {}});
    }
    for (const auto& [name, value, shown] :
         std::vector<std::array<std::string, 3>>{{"1", "1", "1"},
                                                 {"65535", "65535", "65535"},
                                                 {"1Hex", "+$1", "1"},
                                                 {"65535Hex", "$FFFF", "65535"},
                                                 {"65535With0x", "+0xFFFF", "65535"}}) {
        scenarios.push_back(
            {.name = "PortAtTheBound" + name,
             .settings = "[Settings]\r\nHost=127.0.0.1\r\nPort=" + value + "\r\nPass=geheim\r\n",
             .instance = "",
             .console = "Verbinden...TNetworkError: " + std::string(kAnyText) + "Port " + shown +
                        std::string(kAnyText) + "\r\n",
             .exitStatus = 1,
             .listener = Listener::Nobody});
    }
    // Every form at and just past the bounds: hexadecimal digits are a magnitude with the sign
    // applied, so "-$FFFFFFFF" is no limit of 1 s and "-$FFFF5ECD" no port 41267.
    struct BoundCase {
        std::string name;
        std::string key;
        std::string value;
        std::string message;  // after "Der Wert von <key>, „"
    };
    const std::string negativeLead =
        "“, ist negativ; erwartet wird eine Wartezeit in Sekunden (0: keine).";
    const std::string longLead =
        "“, ist größer als 86400; eine Wartezeit über einen Tag liefe in "
        "den nächsten Lauf.";
    const std::string noPort = "“, ist kein TCP-Port; erwartet wird eine Zahl von 1 bis 65535.";
    const std::vector<BoundCase> bounds = {
        {"TimeToLiveAllOnes", "TimeToLive", "$FFFFFFFF", "$FFFFFFFF" + notAnInteger},
        {"TimeToLiveNegatedAllOnes", "TimeToLive", "-$FFFFFFFF", "-$FFFFFFFF" + notAnInteger},
        {"TimeToLiveNegatedAllOnes0x", "TimeToLive", "-0xFFFFFFFF", "-0xFFFFFFFF" + notAnInteger},
        {"TimeToLiveNegatedAllOnesDecimal", "TimeToLive", "-4294967295",
         "-4294967295" + notAnInteger},
        {"TimeToLiveMinusOneHex", "TimeToLive", "-$1", "-1" + negativeLimit},
        {"TimeToLiveMinusOne0x", "TimeToLive", "-0x1", "-1" + negativeLimit},
        {"TimeToLiveLowestHex", "TimeToLive", "-$80000000", "-2147483648" + negativeLimit},
        {"TimeToLiveJustBelowLowestHex", "TimeToLive", "-$80000001", "-$80000001" + notAnInteger},
        {"TimeToLiveJustAboveHighestHex", "TimeToLive", "+$80000000", "+$80000000" + notAnInteger},
        {"GoodbyeLeadNegatedAllOnes", "GoodbyeLead", "-$FFFFFFFF", "-$FFFFFFFF" + notAnInteger},
        {"GoodbyeLeadMinusOne", "GoodbyeLead", "-1", "-1" + negativeLead},
        {"GoodbyeLeadMinusOneHex", "GoodbyeLead", "-0x1", "-1" + negativeLead},
        {"GoodbyeLeadJustAboveADay", "GoodbyeLead", "86401", "86401" + longLead},
        {"GoodbyeLeadJustAboveADayHex", "GoodbyeLead", "+$15181", "86401" + longLead},
        {"GoodbyeLeadJustAboveADay0x", "GoodbyeLead", "0x15181", "86401" + longLead},
        {"GoodbyeLeadNegatedLongWrap", "GoodbyeLead", "-$FFFEAE80", "-$FFFEAE80" + notAnInteger},
        // Port is read before the connection: nothing is sent anywhere.
        {"PortNegatedPatternOfTheServer", "Port", "{-$port}", std::string(kAnyText) + notAnInteger},
        {"PortNegatedPatternOfTheServer0x", "Port", "{-0xport}",
         std::string(kAnyText) + notAnInteger},
        {"PortNegated41267", "Port", "-$FFFF5ECD", "-$FFFF5ECD" + notAnInteger},
        {"PortZeroHex", "Port", "$0", "0" + noPort},
        {"PortMinusZero0x", "Port", "-0x0", "0" + noPort},
        {"PortMinusOneHex", "Port", "-$1", "-1" + noPort},
        {"PortJustAboveHex", "Port", "+$10000", "65536" + noPort},
        {"PortJustAbove0x", "Port", "0x10000", "65536" + noPort},
    };
    for (const BoundCase& c : bounds) {
        if (c.key != "Port") {
            scenarios.push_back(refused(c.name, c.key + "=" + c.value + "\r\n",
                                        "Der Wert von " + c.key + ", „" + c.message));
            continue;
        }
        scenarios.push_back(
            {.name = c.name,
             .settings = "[Settings]\r\nHost=127.0.0.1\r\nPort=" + c.value + "\r\nPass=geheim\r\n",
             .instance = kTwoDue,
             .console = "Verbinden...TSettingsError: Der Wert von Port, „" + c.message + "\r\n",
             .exitStatus = 1,
             .commands = {}});
    }
    // Port is read before anything is sent: nothing may reach the default port instead.
    scenarios.push_back(
        {.name = "PortNotAnInteger",
         .settings = "[Settings]\r\nHost=127.0.0.1\r\nPort={port}x\r\nPass=geheim\r\n",
         .instance = kTwoDue,
         .console = "Verbinden...TSettingsError: Der Wert von Port, „" + std::string(kAnyText) +
                    notAnInteger + "\r\n",
         .exitStatus = 1,
         .commands = {}});
    // 340 six-digit ids take more than 2047 characters; the last ones must still count.
    std::string ids;
    for (int id = 100001; id <= 100340; ++id) ids += (ids.empty() ? "" : ",") + std::to_string(id);
    scenarios.push_back(
        {.name = "LongExcludeIsReadWhole",
         .settings = Settings("Exclude=" + ids + "\r\n"),
         .instance = kAccount + Server(100001, 9001, "online", 100000) +
                     Server(5, 9005, "online", 100000) + Server(100339, 9339, "online", 100000) +
                     Server(100340, 9340, "online", 100000),
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9005... OK",
                           kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=5", "serverstop sid=5", "serverlist"}});
    return scenarios;
}

// A server list with a record that does not name its server is not acted on at all; the
// record before it is due and would have been stopped.
std::vector<Scenario> UntrustworthyLists() {
    const std::vector<std::pair<std::string, std::string>> ids = {
        {"IdMissing", ""},   {"IdBare", "id "},        {"IdNotANumber", "id=abc "},
        {"IdZero", "id=0 "}, {"IdNegative", "id=-1 "}, {"IdOutOfRange", "id=99999999999999999999 "},
    };
    std::vector<Scenario> scenarios;
    for (const auto& [name, id] : ids) {
        scenarios.push_back(
            {.name = name,
             .settings = Settings(),
             .instance = kAccount + Server(1, 9001, "online", 100000) + "server " + id +
                         "port=9002 status=online uptime=100000\n" +
                         Server(3, 9003, "online", 100000),
             .console = Lines({kConnected, kLoggedIn,
                               "Hole Serverliste...TServerListError: Die Serverliste ist "
                               "unbrauchbar: Eintrag 2 von 3 hat keine gültige virtualserver_id "
                               "(erwartet wird eine positive ganze Zahl). Es wurde kein Server "
                               "angefasst."}),
             .exitStatus = 1,
             .commands = {kLogin, "serverlist"}});
    }
    // Ids are unique on a real instance: which of two records for one id to believe would be a
    // guess, and the run would stop (or confirm the stop of) whichever it read first.
    scenarios.push_back(
        {.name = "IdTwice",
         .settings = Settings(),
         .instance = kAccount + Server(1, 9001, "online", 100000) +
                     Server(3, 9003, "online", 100000) + Server(1, 9002, "online", 5),
         .console = Lines({kConnected, kLoggedIn,
                           "Hole Serverliste...TServerListError: Die Serverliste ist unbrauchbar: "
                           "Eintrag 3 von 3 nennt dieselbe virtualserver_id 1 wie Eintrag 1. Es "
                           "wurde kein Server angefasst."}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist"}});
    return scenarios;
}

// Peers that are not what they claim, or that do not behave: the run ends with an error and
// nothing is stopped (or, for flood protection, waits as told and goes on).
std::vector<Scenario> MisbehavingServers() {
    std::string sixFloods;
    for (int i = 1; i <= 6; ++i)
        sixFloods += "on serverstop nth=" + std::to_string(i) + " flood 1\n";
    return {
        // An SSH server would log the password line.
        {.name = "SshGreetingGetsNoPassword",
         .settings = Settings(),
         .instance = kTwoDue,
         .console = "Verbinden...TNetworkError: " + std::string(kAnyText) +
                    "SSH-2.0-OpenSSH_9.2p1 Debian-2" + std::string(kAnyText) + "\r\n",
         .exitStatus = 1,
         .commands = {},
         .greeting = "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n"},
        // Most likely a WebQuery port, which waits for a request: the report says so.
        {.name = "SilentPeerGetsNothing",
         .settings = Settings(),
         .instance = kTwoDue,
         .console = "Verbinden...TNoGreetingError: Der Server „127.0.0.1“, Port " +
                    std::string(kAnyText) +
                    ", hat innerhalb von 5 Sekunden nicht als ServerQuery gegrüßt. Spricht der "
                    "Port HTTP (WebQuery)? Dann Protocol=http einstellen, über TLS "
                    "Protocol=https.\r\n",
         .exitStatus = 1,
         .commands = {},
         .greeting = ""},
        {.name = "FloodProtectionIsWaitedOut",
         .settings = Settings(),
         .instance = kTwoDue + "on serverstop nth=1 flood 1\non serverstop nth=2 flood 1\n" +
                     "on use nth=2 flood\n",
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           kStopped, "Betrete Server auf Port 9988... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "serverstop sid=1",
                      "serverstop sid=1", "use sid=2", "use sid=2", "serverstop sid=2",
                      "serverlist"}},
        {.name = "FloodProtectionWithoutEnd",
         .settings = Settings(),
         .instance = kTwoDue + sixFloods,
         .console =
             Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                    "Beende Server..." + GeneralReport("serverstop", "client is flooding", 524)}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "serverstop sid=1",
                      "serverstop sid=1", "serverstop sid=1", "serverstop sid=1",
                      "serverstop sid=1"}},
        {.name = "EndlessReplyHitsTheSizeLimit",
         .settings = Settings(),
         .instance = kTwoDue + "on serverlist fault endless count=20000000\n",
         .console = Lines({kConnected, kLoggedIn,
                           "Hole Serverliste...TReplyLimitError: " + std::string(kAnyText)}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist"}},
        {.name = "TricklingReplyHitsTheTimeLimit",
         .settings = Settings(),
         .instance = kTwoDue + "on serverlist fault trickle pause=1000\n",
         .console = Lines({kConnected, kLoggedIn,
                           "Hole Serverliste...TReplyLimitError: " + std::string(kAnyText)}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist"},
         .limit = std::chrono::seconds(90)},
        // No server text may forge a console line or reach the terminal as an escape.
        {.name = "ServerTextIsShownWithVisibleControls",
         .settings = Settings(),
         .instance = kTwoDue + "on serverstop error id=7 msg=x\\r\\nFertig\\s\x1b[2J\n",
         .console =
             Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                    "Beende Server..." + GeneralReport("serverstop", "x\\r\\nFertig \\e[2J", 7)}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1"}},
        // Saved by renaming, the file is gone for good: the goodbye text and everything after
        // it are not guessed.
        {.name = "SettingsFileVanishesDuringTheRun",
         .settings = Settings("Goodbye=Bye\r\n"),
         .instance = kTwoDue,
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           "TSettingsError: Die Einstellungsdatei „" + std::string(kAnyText) +
                               "“ ist während des Laufs verschwunden; ohne sie geht der Lauf "
                               "nicht weiter."}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist", "use sid=1"},
         .removeSettingsOn = "use"},
    };
}

// After its stops the run lists the servers once more and ends "Fertig" only when that list
// shows each stopped server no longer online. Server 1 is due; the second list is disturbed.
std::vector<Scenario> ConfirmationListings() {
    const std::string stopped =
        Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK", kStopped});
    const std::vector<std::string> commands = {kLogin, "serverlist", "use sid=1",
                                               "serverstop sid=1", "serverlist"};
    const auto unconfirmed = [&](std::string name, std::string rules, std::string report) {
        return Scenario{.name = std::move(name),
                        .settings = Settings(),
                        .instance = kAccount + Server(1, 9987, "online", 100000) +
                                    Server(2, 9988, "online", 5) + rules,
                        .console = stopped + "TConfirmationError: " + report + "\r\n",
                        .exitStatus = 3,
                        .commands = commands};
    };
    const std::string notChecked =
        "Server 1 (Port 9987) ist nicht als beendet bestätigt.\r\nDie Serverliste nach dem "
        "Beenden schlug fehl: ";
    const std::string missing = "Server 1 (Port 9987) fehlt in der Serverliste nach dem Beenden.";
    std::vector<Scenario> scenarios = {
        // The stop is answered "ok" and nothing happens.
        unconfirmed("StopNotDoneIsStillOnline", "on serverstop error id=0 msg=ok\n",
                    "Server 1 (Port 9987) ist nach dem Beenden noch online."),
        unconfirmed("StoppedServerMissingFromTheList",
                    "on serverlist nth=2 fault garbage payload=virtualserver_id=2\\s"
                    "virtualserver_port=9988\\svirtualserver_status=online\\n\\rerror\\sid=0\\s"
                    "msg=ok\\n\\r\n",
                    missing),
        unconfirmed("EmptyListAfterTheStop",
                    "on serverlist nth=2 fault garbage payload=error\\sid=0\\smsg=ok\\n\\r\n",
                    missing),
        unconfirmed("EmptyResultAfterTheStop",
                    "on serverlist nth=2 error id=1281 msg=database\\sempty\\sresult\\sset\n",
                    missing),
        unconfirmed("RefusedListAfterTheStop", "on serverlist nth=2 refuse\n",
                    notChecked + "TTS3Error: Die Abfrage konnte nicht ausgeführt werden.\r\n"
                                 "Befehlsname: serverlist\r\nFehlertext: insufficient client "
                                 "permissions\r\nFehlercode: 2568"),
        unconfirmed("EndlessListAfterTheStop", "on serverlist nth=2 fault endless count=17825792\n",
                    notChecked + "TReplyLimitError: Die Antwort auf „serverlist“ ist größer als "
                                 "16777216 Bytes; die Verbindung wurde getrennt."),
        // The list's own report must not claim that no server was touched: one was stopped.
        // The stop is answered "ok" and nothing happens; the list names the server twice,
        // offline first: that record must not confirm the stop.
        unconfirmed("StoppedServerListedTwice",
                    "on serverstop error id=0 msg=ok\n"
                    "on serverlist nth=2 fault garbage payload=virtualserver_id=1\\s"
                    "virtualserver_port=9987\\svirtualserver_status=offline|virtualserver_id=1\\s"
                    "virtualserver_port=9987\\svirtualserver_status=online\\s"
                    "virtualserver_uptime=100001\\n\\rerror\\sid=0\\smsg=ok\\n\\r\n",
                    notChecked + "TServerListError: Die Serverliste ist unbrauchbar: Eintrag 2 "
                                 "von 2 nennt dieselbe virtualserver_id 1 wie Eintrag 1."),
        unconfirmed("UntrustworthyListAfterTheStop",
                    "on serverlist nth=2 fault garbage payload=virtualserver_id=0\\n\\rerror\\s"
                    "id=0\\smsg=ok\\n\\r\n",
                    notChecked +
                        "TServerListError: Die Serverliste ist unbrauchbar: Eintrag 1 von "
                        "1 hat keine gültige virtualserver_id (erwartet wird eine positive "
                        "ganze Zahl)."),
    };
    // The stop is answered "ok" and nothing happens; the list then shows the server with
    // something other than "offline": no proof that it stopped.
    for (const auto& [name, status, shown] : std::vector<std::array<std::string, 3>>{
             {"StatusInCapitals", "virtualserver_status=Online", "Online"},
             {"StatusVirtual", "virtualserver_status=virtual", "virtual"},
             {"StatusBare", "virtualserver_status", ""},
             {"StatusMissing", "virtualserver_name=x", ""}}) {
        scenarios.push_back(unconfirmed(
            "StoppedServerListedWith" + name,
            "on serverstop error id=0 msg=ok\non serverlist nth=2 fault garbage "
            "payload=virtualserver_id=1\\svirtualserver_port=9987\\s" +
                status + "\\svirtualserver_uptime=100001\\n\\rerror\\sid=0\\smsg=ok\\n\\r\n",
            "Server 1 (Port 9987) ist nach dem Beenden nicht als offline gelistet (Status „" +
                shown + "“)."));
    }
    // The server answers "use" twice, the copy after "serverstop" went out: the refused stop
    // reads the copy as its own reply. The list after it finds the refusal left over (or reads
    // it as its own reply): either way, no "Fertig".
    Scenario late = unconfirmed("LateDuplicateReplyHidesARefusedStop",
                                "on use fault duplicate\non serverstop refuse\n",
                                notChecked + std::string(kAnyLines));
    late.lastCommandMayBeWithheld = true;
    scenarios.push_back(late);
    return scenarios;
}

// An error line that does not say by a plain number whether the command succeeded is no
// success: the run ends, and the stop of server 1 is reported as sent with its outcome unknown.
std::vector<Scenario> UnreadableErrorIds() {
    std::vector<Scenario> scenarios;
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"ErrorLineWithoutId", "msg=ok"},
        {"ErrorLineWithEmptyId", "id= msg=ok"},
        {"ErrorLineWithWordId", "id=abc msg=ok"},
        {"ErrorLineWithNegativeId", "id=-5 msg=ok"},
        {"ErrorLineWithIdGluedToText", "id=2568msg=insufficient\\sclient\\spermissions"},
    };
    for (const auto& [name, line] : lines) {
        scenarios.push_back(
            {.name = name,
             .settings = Settings(),
             .instance = kTwoDue + "on serverstop sid=1 error " + line + "\n",
             .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                               "Beende Server...TProtocolError: Die Antwort auf „serverstop“ ist "
                               "unbrauchbar: ihre Fehlerzeile „error " +
                                   Replace(line, "\\\\", "\\") +
                                   "“ nennt keine gültige Fehlernummer, also ist nicht zu "
                                   "erkennen, ob der Befehl ausgeführt wurde; die Verbindung "
                                   "wurde getrennt.",
                               kStopOfOneInDoubt}),
             // The stop may have been done: someone has to look.
             .exitStatus = 3,
             .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1"}});
    }
    // A second reply behind the one to "use" is found before the stop goes out: the stop was
    // never sent, so nothing can have been stopped and the run failed before any stop.
    scenarios.push_back(
        {.name = "StopNeverSentIsNoStopInDoubt",
         .settings = Settings(),
         .instance = kTwoDue +
                     "on use fault garbage payload=error\\sid=0\\smsg=ok\\n\\rerror\\sid=0\\s"
                     "msg=ok\\n\\r\n",
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           "Beende Server...TNetworkError: Der Server hat eine Antwort "
                           "geschickt, nach der nicht gefragt wurde; die Verbindung wurde "
                           "getrennt und der Befehl „serverstop“ nicht gesendet."}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist", "use sid=1"}});
    return scenarios;
}

// A stop that went out and whose reply never came whole may have stopped the server: the
// report says so rather than read as a refusal, and the run ends there.
std::vector<Scenario> StopsWithoutOutcome() {
    std::vector<Scenario> scenarios;
    for (const auto& [name, fault] : std::vector<std::pair<std::string, std::string>>{
             {"ConnectionDroppedAfterTheStop", "close"},
             {"StopReplyCutOff", "close-mid-reply count=6"}}) {
        scenarios.push_back(
            {.name = name,
             .settings = Settings(),
             .instance = kTwoDue + "on serverstop sid=1 fault " + fault + "\n",
             .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                               "Beende Server..." + kTimeoutReport, kStopOfOneInDoubt}),
             .exitStatus = 3,
             .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1"}});
    }
    return scenarios;
}

// A peer that trickles its greeting, a byte a second, each within the read timeout: the
// greeting has no bound of its own as a whole, as a reply has (30 s), so the run is held at
// "Verbinden..." until 256 bytes have come without a line end, some 21 minutes at 4.9 s a
// byte (and over SSH the same after the login). Disabled until the client bounds it: the
// mend belongs in the library, where the wait for the greeting would run against one deadline
// (the connect timeout, or the reply time limit) instead of a fresh read timeout per byte.
std::vector<Scenario> SlowGreetings() {
    return {{.name = "TricklingGreetingIsBounded",
             .settings = Settings(),
             .instance = kTwoDue,
             .console = "Verbinden..." + std::string(kAnyText) + "\r\n",
             .exitStatus = 1,
             .commands = {},
             .greeting = "TS3 " + std::string(100, 'x') + "\n\r",
             .greetingFault =
                 ts3sim::Fault(ts3sim::FaultKind::Trickle, {}, std::chrono::milliseconds(1000), 1),
             .limit = std::chrono::seconds(45)}};
}

// A record that gives a key the run decides by twice, in either list: the list keeps the first
// value, so an "offline" before an "online" spared a due server or confirmed a stop that the
// same record denied. The run reports the record, naming the server, and ends.
std::vector<Scenario> RepeatedKeys() {
    const std::vector<std::string> stops = {kLogin, "serverlist", "use sid=1", "serverstop sid=1",
                                            "serverlist"};
    const std::string stopped =
        Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK", kStopped});
    std::vector<Scenario> scenarios;
    for (const RepeatedKeyCase& c : RepeatedKeyCases()) {
        Scenario scenario{.name = "Repeated" + c.name,
                          .settings = Settings(),
                          .instance = kAccount + Server(1, 9987, "online", 100000) + RawListRule(c),
                          .console = stopped + "Fertig\r\n",
                          .exitStatus = 0,
                          .commands = stops};
        if (!c.key.empty()) {
            // Found in the list after the stop, the record leaves that stop unconfirmed.
            scenario.exitStatus = c.listing == 1 ? 1 : 3;
            scenario.console = c.listing == 1
                                   ? Lines({kConnected, kLoggedIn}) + RepeatedKeyReport(c)
                                   : stopped + RepeatedKeyReport(c);
            if (c.listing == 1) scenario.commands = {kLogin, "serverlist"};
        }
        scenarios.push_back(std::move(scenario));
    }
    return scenarios;
}

std::vector<Scenario> AllScenarios() {
    std::vector<Scenario> all = Scenarios();
    for (auto more :
         {RefusedSettings(), UntrustworthyLists(), MisbehavingServers(), ConfirmationListings(),
          UnreadableErrorIds(), StopsWithoutOutcome(), RepeatedKeys()})
        all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Failure messages name the scenario instead of dumping its bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) {
    *out << scenario.name;
}

class DornickRun : public ::testing::TestWithParam<Scenario> {
  protected:
    void SetUp() override {
        FScratch.emplace(GetParam().name);
        FRoot = FScratch->Path();
        // A settings file in the working directory that must not be read.
        WriteFile(FRoot / "work" / "dornick.ini", "[Settings]\r\nUser=falsche-datei\r\nPort=1\r\n");
    }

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
        if (scenario.greeting) options.banner = *scenario.greeting;
        if (scenario.greetingFault) options.bannerFault = *scenario.greetingFault;
        try {
            std::shared_ptr<ts3sim::QueryHandler> handler =
                std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(scenario.instance));
            if (!scenario.removeSettingsOn.empty()) {
                handler = std::make_shared<BeforeCommand>(
                    handler, scenario.removeSettingsOn,
                    [file = FRoot / "bin" / "dornick.ini"] { fs::remove(file); });
            }
            return std::make_unique<ts3sim::QueryServer>(handler, options);
        } catch (const std::system_error& e) {
            FSkipReason = std::string("cannot listen: ") + e.what();
            return nullptr;
        }
    }

    // Runs dornick against the scenario's server; nullopt when the test is to be skipped.
    std::optional<ChildResult> Run(const Scenario& scenario, std::vector<std::string>& commands,
                                   std::size_t outputLimit = static_cast<std::size_t>(-1)) {
        const auto server = StartServer(scenario);
        if (!FSkipReason.empty()) return std::nullopt;
        const uint16_t port = server ? server->port() : ClosedPort();

        const fs::path executable = InstallExecutable(FRoot / "bin");
        if (scenario.settings) {
            std::string settings = Replace(*scenario.settings, "{port}", std::to_string(port));
            for (const int64_t offset : {65536, -65536, 16 * 65536}) {
                const std::string sign = offset > 0 ? "+" : "-";
                settings =
                    Replace(settings, "{port" + sign + std::to_string(std::abs(offset)) + "}",
                            std::to_string(port + offset));
            }
            // A negative hexadecimal port whose 32-bit pattern is the server's own port.
            std::ostringstream wrapped;
            wrapped << std::uppercase << std::hex << (0x100000000 - port);
            settings = Replace(settings, "{-$port}", "-$" + wrapped.str());
            settings = Replace(settings, "{-0xport}", "-0x" + wrapped.str());
            WriteFile(FRoot / "bin" / "dornick.ini", settings);
        }
        std::vector<std::string> argv = TheConfig().launcher;
        argv.push_back(executable.string());
        if (scenario.throughLink) {
            const fs::path link = FRoot / "link" / executable.filename();
            fs::create_directories(link.parent_path());
            fs::create_symlink(executable, link);
            WriteFile(link.parent_path() / "dornick.ini", "[Settings]\r\nPort=1\r\n");
            argv.back() = link.string();
        }

        ChildResult result = RunChild(argv, FRoot / "work", scenario.limit, outputLimit);
        commands = server ? server->commands() : scenario.commands;
        return result;
    }

    std::optional<ScratchFolder> FScratch;
    fs::path FRoot;
    std::string FSkipReason;
};

TEST_P(DornickRun, ConsoleExitStatusAndCommands) {
    const Scenario& scenario = GetParam();
    std::vector<std::string> commands;
    const auto result = Run(scenario, commands);
    if (!result) GTEST_SKIP() << FSkipReason;

    ASSERT_FALSE(result->timedOut) << "output so far:\n" << Printable(result->out);
    const std::string expected = EncodeForConsole(scenario.console, TheConfig().encoding);
    EXPECT_TRUE(ConsoleMatches(result->out, expected))
        << "console:\n"
        << Printable(result->out) << "\nexpected:\n"
        << Printable(expected) << "\nstandard error:\n"
        << result->err << "\nended: " << Ending(*result);
    EXPECT_EQ(result->exitStatus, scenario.exitStatus);
    commands = CommandsBeforeQuit(commands, result->exitStatus);
    if (scenario.lastCommandMayBeWithheld && commands.size() + 1 == scenario.commands.size())
        commands.push_back(scenario.commands.back());
    EXPECT_EQ(commands, scenario.commands);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DornickRun, ::testing::ValuesIn(AllScenarios()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(SlowGreetings, DornickRun, ::testing::ValuesIn(SlowGreetings()),
                         [](const auto& info) { return info.param.name; });

// "dornick | head -c 10": the console goes away after a few bytes. The run neither ends nor
// changes for it, and the exit status still tells how it went.
class DornickWithClosedConsole : public DornickRun {};

TEST_P(DornickWithClosedConsole, RunGoesOnAndTellsTheOutcome) {
    const Scenario& scenario = GetParam();
    std::vector<std::string> commands;
    const auto result = Run(scenario, commands, 10);
    if (!result) GTEST_SKIP() << FSkipReason;

    ASSERT_FALSE(result->timedOut);
    EXPECT_EQ(result->out, EncodeForConsole(scenario.console, TheConfig().encoding).substr(0, 10));
    EXPECT_EQ(result->exitStatus, scenario.exitStatus) << result->err;
    EXPECT_EQ(CommandsBeforeQuit(commands, result->exitStatus), scenario.commands);
}

std::vector<Scenario> ClosedConsoleScenarios() {
    std::vector<Scenario> chosen;
    for (const Scenario& s : Scenarios()) {
        if (s.name == "GoodbyeWithoutNickname" || s.name == "RefusedStopEndsTheRun")
            chosen.push_back(s);
    }
    return chosen;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, DornickWithClosedConsole,
                         ::testing::ValuesIn(ClosedConsoleScenarios()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrin::tool::e2e
