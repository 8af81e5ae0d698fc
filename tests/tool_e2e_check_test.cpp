// dornick's exit status as a contract, --check, and secrets kept in files of their own: whole
// runs of the real executable against the test server, with the settings and the files they
// name in a folder of their own.
#include <gtest/gtest.h>

#include <asio.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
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
#include "tool_e2e_reports.h"
#include "tool_e2e_session.h"
#ifdef WEB_FIXTURE_DIR
#include "web_fixture.h"
#endif

namespace kestrin::tool::e2e {
namespace {

namespace fs = std::filesystem;

// A file beside the settings, and who may read it (POSIX permission bits).
struct Beside {
    std::string contents;
    // Owner only by default, so that a case sees the warning about files other accounts can read
    // only when it sets a wider mode.
    fs::perms mode = fs::perms::owner_read | fs::perms::owner_write;
};

// One run of dornick: what lies in its folder, how it is called, what the server holds, and what
// must come out. The tables fill it with designated initialisers, so fields may be left out but
// must keep the order in which they are declared here; a field added in the wrong place breaks the
// tables.
struct Case {
    std::string name;
    std::vector<std::string> args{};
    // dornick.ini beside the executable ("{port}": the server's port); none: no file.
    std::optional<std::string> settings{};
    // Applied after the file is written. The default keeps the file to its owner, as --check warns
    // about a settings file with Pass in it that others can read.
    fs::perms settingsMode = fs::perms::owner_read | fs::perms::owner_write;
    std::map<std::string, Beside> files{};  // beside the settings; "/" ending: a folder
    // Scenario text for parseScenario. By default two servers are online for 100000 seconds, which
    // is above the limit of 23 hours 30 minutes (84600 seconds), so a normal run stops both.
    std::string instance =
        kAccount + Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 100000);
    std::string console;  // UTF-8; kAnyText for what varies (paths)
    int exitStatus;
    // What the server must have received, in order. Left empty, it demands that no command
    // arrived, which is how the bad calls and the refused password files show that nothing was
    // sent.
    std::vector<std::string> commands{};
    // Text that must never reach the console: a secret, or a line of a secret file.
    std::vector<std::string> hidden{};
    // The case grants read to others by POSIX permission bits, which Wine does not map.
    bool posixModes = false;
    // The settings file is removed when a command with this first word arrives; empty: never.
    std::string removeSettingsOn{};
};

// GoogleTest finds this through the namespace of Case and prints the name for a failed parameter;
// without it, the bytes of the struct would be dumped.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// Stands before kTwoStops because constants of one file are initialised from top to bottom, and
// kTwoStops reads it.
const std::string kDone = "Fertig";
// The console of a run that stops both default servers and finds the stops confirmed. The password
// file cases expect it too: they differ from a plain run only in where the password comes from.
const std::string kTwoStops =
    Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK", kStopped,
           "Betrete Server auf Port 9988... OK", kStopped, kDone});
// Each due server is selected and then stopped, one after the other. The second serverlist is the
// confirmation: the run asks again whether the stopped servers are really down.
const std::vector<std::string> kTwoStopCommands = {
    kLogin,      "serverlist",       "use sid=1", "serverstop sid=1",
    "use sid=2", "serverstop sid=2", "serverlist"};

// The text is the message after unescaping: the server sends invalid\sserverID, and the report
// shows it with a blank. No line end is added, since some callers put the report inside Lines and
// others append their own.
std::string GeneralReport(const std::string& command, const std::string& text, int id) {
    return "TTS3Error: Die Abfrage konnte nicht ausgeführt werden.\r\nBefehlsname: " + command +
           "\r\nFehlertext: " + text + "\r\nFehlercode: " + std::to_string(id);
}

// 0 the run went through, 1 it failed with nothing stopped, 2 a bad call, 3 it failed or could
// not confirm after a stop.
std::vector<Case> ExitStatuses() {
    // The output up to the first stop that succeeded. The cases that fail later start from it, and
    // it is the reason they expect 3 and not 1.
    const std::string firstStopped =
        Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK", kStopped});
    // The status depends on what had happened before the failure. An error on "use" leaves each
    // server running and gives 1; the same kind of error on the stop of server 2 gives 3, because
    // server 1 is already down. With the settings lost, the file goes when the first serverstop
    // arrives, so the run still selects server 2 but sends no second stop. TimeToLive=-1 is
    // noticed after the login and before the list, so the login is the only command.
    return {
        {.name = "CleanRun",
         .settings = Settings(),
         .console = kTwoStops,
         .exitStatus = 0,
         .commands = kTwoStopCommands},
        {.name = "FailsBeforeAnyStop",
         .settings = Settings(),
         .instance = kAccount + Server(1, 9987, "online", 100000) +
                     "on use error id=1024 msg=invalid\\sserverID\n",
         .console = Lines(
             {kConnected, kLoggedIn, kListed,
              "Betrete Server auf Port 9987..." + GeneralReport("use", "invalid serverID", 1024)}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist", "use sid=1"}},
        {.name = "RefusedStopAfterAConfirmedOne",
         .settings = Settings(),
         .instance = kAccount + Server(1, 9987, "online", 100000) +
                     Server(2, 9988, "online", 100000) +
                     "on serverstop sid=2 error id=1033 msg=server\\sis\\snot\\srunning\n",
         .console = firstStopped + "Betrete Server auf Port 9988... OK\r\nBeende Server..." +
                    GeneralReport("serverstop", "server is not running", 1033) + "\r\n",
         .exitStatus = 3,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "use sid=2",
                      "serverstop sid=2"}},
        {.name = "ConfirmFailsAfterStops",
         .settings = Settings(),
         .instance = kAccount + Server(1, 9987, "online", 100000) + "on serverlist nth=2 refuse\n",
         .console = firstStopped +
                    "TConfirmationError: Server 1 (Port 9987) ist nicht als beendet bestätigt."
                    "\r\nDie Serverliste nach dem Beenden schlug fehl: " +
                    GeneralReport("serverlist", "insufficient client permissions", 2568) + "\r\n",
         .exitStatus = 3,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "serverlist"}},
        // No answer to the stop: it may have been done, and someone has to look.
        {.name = "StopWithoutAnswer",
         .settings = Settings(),
         .instance = kAccount + Server(1, 9987, "online", 100000) + "on serverstop fault silence\n",
         .console = Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                           "Beende Server..." + kTimeoutReport, kStopOfOneInDoubt}),
         .exitStatus = 3,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1"}},
        {.name = "BadOption",
         .args = {"--frobnicate"},
         .settings = Settings(),
         .console = Lines({"dornick: Unbekannte Option „--frobnicate“.", "Hilfe: dornick --help"}),
         .exitStatus = 2},
        // A settings error is no exception: after a stop it is a failure after a stop.
        {.name = "SettingsLostAfterAStop",
         .settings = Settings(),
         .console = firstStopped +
                    "Betrete Server auf Port 9988... OK\r\nTSettingsError: Die "
                    "Einstellungsdatei „" +
                    std::string(kAnyText) +
                    "“ ist während des Laufs verschwunden; ohne sie geht der Lauf nicht "
                    "weiter.\r\n",
         .exitStatus = 3,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "use sid=2"},
         .removeSettingsOn = "serverstop"},
        {.name = "SettingsErrorStaysOne",
         .settings = Settings("TimeToLive=-1\r\n"),
         .console = Lines({kConnected, kLoggedIn,
                           "TSettingsError: Der Wert von TimeToLive, „-1“, ist negativ; erwartet "
                           "wird eine Laufzeit in Sekunden (0 oder mehr)."}),
         .exitStatus = 1,
         .commands = {kLogin}},
    };
}

// The path is a wildcard, since it lies in a scratch folder of the case's own.
const std::string kPassed =
    "Die Einstellungen in „" + std::string(kAnyText) + "“ sind in Ordnung: ein Lauf würde starten.";
// The closing line of a check that found faults. The number must equal the count of "Fehler" lines
// above it; warnings are not counted, and with warnings alone the check still passes.
std::string Failed(int faults) {
    return "Die Einstellungen in „" + std::string(kAnyText) +
           "“ halten einen Lauf auf (Fehler: " + std::to_string(faults) + ").";
}

// --check connects to nothing (the table's server must see no connection) and says, line by
// line, what would keep a run from starting.
std::vector<Case> Checks() {
    // Mode 0644: the owner may write, and group and others may read.
    const fs::perms readableByAll = fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read;
    // The end of the warning, starting with the closing quote, so that a case can put the file's
    // name in front of it.
    const std::string readable =
        "“ enthält Pass und ist für andere Konten lesbar; nur das Konto des Laufs (und seine "
        "Gruppe) sollte es lesen können.";
    return {
        {.name = "CheckPassesAGoodFile",
         .args = {"--check"},
         .settings = Settings("Exclude=1,7\r\nGoodbyeLead=60\r\nGoodbye=Bye\r\n"),
         .console = Lines({kPassed}),
         .exitStatus = 0,
         .hidden = {"geheim"}},
        // Each fault the run would stop at, one by one, even past a misspelt key.
        {.name = "CheckListsEveryFault",
         .args = {"--check"},
         .settings = "[Settings]\r\nHost=127.0.0.1\r\nPort=70000\r\nPass=geheim\r\n"
                     "TimeToLife=604800\r\nExclude=1;7\r\nGoodbyeLead=-1\r\nLanguage=fr\r\n"
                     "Protocol=telnet\r\n",
         .console = Lines(
             {"Fehler: Zeile 5 der Einstellungsdatei: „TimeToLife“ ist keine Einstellung "
              "(vertippt?); bekannt sind " +
                  std::string(kAnyText),
              "Fehler: Der Wert von Language, „fr“, ist unbekannt; erwartet wird de oder en.",
              "Fehler: Der Wert von Protocol, „telnet“, ist unbekannt; erwartet wird raw, ssh, "
              "http oder https.",
              "Fehler: Der Wert von Port, „70000“, ist kein TCP-Port; erwartet wird eine Zahl von "
              "1 bis 65535.",
              "Fehler: Ungültiger Eintrag in Exclude: „1;7“ ist keine Server-ID (ganze Zahl "
              "erwartet).",
              "Fehler: Der Wert von GoodbyeLead, „-1“, ist negativ; erwartet wird eine Wartezeit "
              "in Sekunden (0: keine).",
              Failed(6)}),
         .exitStatus = 1,
         .hidden = {"geheim"}},
        {.name = "CheckNamesAKeyWrittenTwice",
         .args = {"--check"},
         .settings = Settings("Exclude=1\r\nExclude=2\r\n"),
         .console = Lines({"Fehler: Zeile 6 der Einstellungsdatei: Exclude steht in [Settings] "
                           "ein zweites Mal (zuerst in Zeile 5); welcher Wert gilt, bliebe "
                           "geraten.",
                           Failed(1)}),
         .exitStatus = 1},
        // Only the default file may be missing: a run would take the defaults, and says so.
        {.name = "CheckWithoutASettingsFile",
         .args = {"--check"},
         .console = Lines({"Warnung: Die Einstellungsdatei „" + std::string(kAnyText) +
                               "dornick.ini“ fehlt; ein Lauf nähme für jede Einstellung die "
                               "Vorgabe.",
                           kPassed}),
         .exitStatus = 0},
        {.name = "CheckOfAMissingNamedFile",
         .args = {"--check", "--config", "nirgends.ini"},
         .settings = Settings(),
         .console = Lines({"Fehler: Die Einstellungsdatei „nirgends.ini“ fehlt oder ist nicht "
                           "lesbar.",
                           "Die Einstellungen in „nirgends.ini“ halten einen Lauf auf (Fehler: "
                           "1)."}),
         .exitStatus = 1},
        {.name = "CheckOverSsh",
         .args = {"--check"},
         .settings = Settings("Protocol=ssh\r\nKnownHosts=bekannte_hosts\r\n"),
         .console = Lines({"Fehler: Die Datei „" + std::string(kAnyText) +
                               "bekannte_hosts“ aus KnownHosts fehlt; ohne HostKey würde kein "
                               "Schlüssel des Servers anerkannt.",
                           Failed(1)}),
         .exitStatus = 1},
        {.name = "CheckOverSshWithAFolderForKnownHosts",
         .args = {"--check"},
         .settings = Settings("Protocol=ssh\r\nKnownHosts=hosts\r\n"),
         .files = {{"hosts/", {}}},
         .console = Lines({"Fehler: Die Datei „" + std::string(kAnyText) +
                               "hosts“ aus KnownHosts ist nicht zu lesen: sie ist keine "
                               "gewöhnliche Datei" +
                               std::string(kAnyText),
                           Failed(1)}),
         .exitStatus = 1},
        {.name = "CheckOverSshWithAFingerprint",
         .args = {"--check"},
         .settings = Settings("Protocol=ssh\r\nHostKey=MD5:ab:cd\r\nKnownHosts=bekannte_hosts\r\n"),
         .console = Lines(
             {"Fehler: " + std::string(kAnyText) + "MD5:ab:cd" + std::string(kAnyText), Failed(1)}),
         .exitStatus = 1},
        {.name = "CheckOverHttps",
         .args = {"--check"},
         .settings = "[Settings]\r\nProtocol=https\r\nHost=127.0.0.1\r\nApiKey=SCHLUESSEL\r\n"
                     "CaFile=ca.pem\r\nNickname=Bot\r\n",
         .console = Lines({"Fehler: Nickname ist gesetzt" + std::string(kAnyText), Failed(1)}),
         .exitStatus = 1,
         .hidden = {"SCHLUESSEL"}},
        {.name = "CheckOverHttpsWithoutTheCaFile",
         .args = {"--check"},
         .settings = "[Settings]\r\nProtocol=https\r\nHost=127.0.0.1\r\nApiKey=SCHLUESSEL\r\n"
                     "CaFile=ca.pem\r\n",
         .console =
             Lines({"Fehler: Die Datei „" + std::string(kAnyText) + "ca.pem“ aus CaFile fehlt.",
                    Failed(1)}),
         .exitStatus = 1,
         .hidden = {"SCHLUESSEL"}},
        {.name = "CheckWarnsOfASettingsFileOthersCanRead",
         .args = {"--check"},
         .settings = Settings(),
         .settingsMode = readableByAll,
         .console = Lines({"Warnung: „" + std::string(kAnyText) + readable, kPassed}),
         .exitStatus = 0,
         .hidden = {"geheim"},
         .posixModes = true},
        {.name = "CheckWarnsOfASecretFileOthersCanRead",
         .args = {"--check"},
         .settings = "[Settings]\r\nHost=127.0.0.1\r\nPort={port}\r\nPassFile=passwort\r\n",
         .settingsMode = readableByAll,
         .files = {{"passwort", {"geheim\n", readableByAll}}},
         .console = Lines({"Warnung: „" + std::string(kAnyText) + "passwort" + readable, kPassed}),
         .exitStatus = 0,
         .hidden = {"geheim"},
         .posixModes = true},
        {.name = "CheckFindsTheSecretFileEmpty",
         .args = {"--check"},
         .settings = "[Settings]\r\nHost=127.0.0.1\r\nPort={port}\r\nPassFile=passwort\r\n",
         .files = {{"passwort", {"\r\ngeheim\r\n"}}},
         .console = Lines({"Fehler: Die Datei „" + std::string(kAnyText) +
                               "passwort“ aus PassFile ist leer; ihre erste Zeile muss das "
                               "Geheimnis sein.",
                           Failed(1)}),
         .exitStatus = 1,
         .hidden = {"geheim"}},
        {.name = "CheckInEnglish",
         .args = {"--check", "--lang", "en"},
         .settings = Settings("GoodbyeLead=86401\r\n"),
         .console = Lines({"Error: The value of GoodbyeLead, “86401”, is greater than 86400" +
                               std::string(kAnyText),
                           "The settings in “" + std::string(kAnyText) +
                               "” would keep a run from starting (errors: 1)."}),
         .exitStatus = 1},
        {.name = "CheckWithDryRunIsABadCall",
         .args = {"--check", "--dry-run"},
         .settings = Settings(),
         .console = Lines({"dornick: --check verbindet sich nicht; --dry-run passt nicht dazu.",
                           "Hilfe: dornick --help"}),
         .exitStatus = 2},
        {.name = "CheckWithLogIsABadCall",
         .args = {"--log", "verkehr.log", "--check"},
         .settings = Settings(),
         .console = Lines({"dornick: --check verbindet sich nicht; --log passt nicht dazu.",
                           "Hilfe: dornick --help"}),
         .exitStatus = 2},
        // A check is no run: there is no outcome to write.
        {.name = "CheckWithJsonIsABadCall",
         .args = {"--check", "--json"},
         .settings = Settings(),
         .console = Lines({"dornick: --check verbindet sich nicht; --json passt nicht dazu.",
                           "Hilfe: dornick --help"}),
         .exitStatus = 2},
        {.name = "CheckWithMetricsIsABadCall",
         .args = {"--metrics", "dornick.prom", "--check"},
         .settings = Settings(),
         .console = Lines({"dornick: --check verbindet sich nicht; --metrics passt nicht dazu.",
                           "Hilfe: dornick --help"}),
         .exitStatus = 2},
    };
}

// Has no Pass, so that the password can come from the file alone. {port} is filled in when the
// server listens.
const std::string kOnlyFile =
    "[Settings]\r\nHost=127.0.0.1\r\nPort={port}\r\nPassFile=passwort\r\n";

// PassFile: the first line of the file is the password, whatever ends it; the rest of the file
// and the secret itself never reach the console.
std::vector<Case> SecretFiles() {
    // Good files must lead to a complete run, refused ones must stop it before the login is sent.
    // The size cases take the bound of 65536 bytes from both sides: "geheim" and its LF are 7
    // bytes and 65529 more fill the file exactly, which is accepted; 6 bytes and 65536 more make
    // 65542, which is refused.
    std::vector<Case> cases;
    // Five ways to end or begin the first line, all of which must give the same password. The byte
    // order mark is not part of it. In that literal the escape \xBF ends before the "g" because g
    // is no hexadecimal digit; a password starting with a to f would need the literal split.
    for (const auto& [name, contents] : std::vector<std::pair<std::string, std::string>>{
             {"Lf", "geheim\nZWEITE-ZEILE\n"},
             {"CrLf", "geheim\r\nZWEITE-ZEILE\r\n"},
             {"LoneCr", "geheim\rZWEITE-ZEILE"},
             {"NoLineEnd", "geheim"},
             {"ByteOrderMark", "\xEF\xBB\xBFgeheim\r\n"}}) {
        // The expected commands begin with the normal login, so a CR, a byte order mark or a
        // second line taken into the password would show there as well as on the console.
        cases.push_back({.name = "PassFileLine" + name,
                         .settings = kOnlyFile,
                         .files = {{"passwort", {contents}}},
                         .console = kTwoStops,
                         .exitStatus = 0,
                         .commands = kTwoStopCommands,
                         .hidden = {"ZWEITE-ZEILE"}});
    }
    // Read when the login needs it: nothing is sent before.
    const auto refused = [](std::string name, std::map<std::string, Beside> files,
                            std::string message, std::string settings = kOnlyFile) {
        // No commands are listed, so the login must not have been sent: the connection stands,
        // "Einloggen..." is printed, and the settings error follows on the same line. Both
        // spellings are hidden because the file that is too large starts with the capital one.
        return Case{.name = std::move(name),
                    .settings = std::move(settings),
                    .files = std::move(files),
                    .console = Lines({kConnected, "Einloggen...TSettingsError: " + message}),
                    .exitStatus = 1,
                    .hidden = {"geheim", "GEHEIM"}};
    };
    // The common start of the messages, up to the point where the reason follows. The wildcard
    // covers the folder.
    const std::string file = "Die Datei „" + std::string(kAnyText) + "passwort“ aus PassFile ";
    // Found beside the settings, never in the working folder (which holds one of that name).
    cases.push_back(refused("PassFileMissing", {}, file + "fehlt."));
    // An empty file and, in the next case, an empty first line get the same message. The later
    // line is not tried instead, even though it holds the right password.
    cases.push_back(refused("PassFileEmpty", {{"passwort", {""}}},
                            file + "ist leer; ihre erste Zeile muss das Geheimnis sein."));
    cases.push_back(refused("PassFileFirstLineEmpty", {{"passwort", {"\ngeheim\n"}}},
                            file + "ist leer; ihre erste Zeile muss das Geheimnis sein."));
    // The slash at the end makes the test create a folder of that name, which exists but cannot be
    // read as a file.
    cases.push_back(refused(
        "PassFileIsAFolder", {{"passwort/", {}}},
        file + "ist nicht zu lesen: sie ist keine gewöhnliche Datei" + std::string(kAnyText)));
    // A file named by mistake is not read whole, nor shown.
    cases.push_back(refused("PassFileTooLarge",
                            {{"passwort", {"GEHEIM" + std::string(64 * 1024, 'x')}}},
                            file + "ist nicht zu lesen: sie ist größer als 65536 Bytes."));
    // Settings() already has a Pass, and this adds a PassFile. The run refuses to choose between
    // them, even with both in place and readable.
    cases.push_back(refused("PassGivenBothWays", {{"passwort", {"geheim\n"}}},
                            "Pass und PassFile sind beide gesetzt; das Geheimnis gehört an genau "
                            "eine Stelle.",
                            Settings("PassFile=passwort\r\n")));
    // The largest file taken.
    cases.push_back({.name = "PassFileAtTheBound",
                     .settings = kOnlyFile,
                     .files = {{"passwort", {"geheim\n" + std::string(64 * 1024 - 7, 'x')}}},
                     .console = kTwoStops,
                     .exitStatus = 0,
                     .commands = kTwoStopCommands});
    return cases;
}

std::vector<Case> AllCases() {
    std::vector<Case> all = ExitStatuses();
    // The list holds both tables as vectors of the same type, and the loop variable is a copy, so
    // appending needs no care for lifetimes. A new table only has to be added to the braces.
    for (auto more : {Checks(), SecretFiles()}) all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Has no state of its own; it only ties the parameter type to the test.
class DornickContract : public ::testing::TestWithParam<Case> {};

// The order of the steps matters: the server starts first because the settings need its port, the
// folder is filled before the program runs, and the server stays alive until its record of
// commands has been compared.
TEST_P(DornickContract, ConsoleExitStatusAndCommands) {
    const Case& c = GetParam();
    // A launcher stands before the program on the command line, as Wine does for a Windows build.
    // There the modes set below would not reach the program as such, and the expected warning
    // would not come.
    if (c.posixModes && !TheConfig().launcher.empty()) GTEST_SKIP() << "POSIX permission bits";
    // Declared before the server, so it outlives it: the server's handler may still remove a file
    // in this folder.
    const ScratchFolder scratch(c.name);
    const fs::path& root = scratch.Path();
    std::unique_ptr<ts3sim::QueryServer> server;
    try {
        std::shared_ptr<ts3sim::QueryHandler> handler =
            std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(c.instance));
        if (!c.removeSettingsOn.empty()) {
            // Wraps the simulator, which still gives the answers. The lambda keeps its own copy of
            // the path, as the file is written only later. A second serverstop would do no harm,
            // because fs::remove just returns false for a file that is gone.
            handler = std::make_shared<BeforeCommand>(
                handler, c.removeSettingsOn,
                [file = root / "bin" / "dornick.ini"] { fs::remove(file); });
        }
        // Takes the port the settings will name. A machine that does not let the test listen skips
        // the case instead of failing it.
        server = std::make_unique<ts3sim::QueryServer>(handler);
    } catch (const std::system_error& e) {
        GTEST_SKIP() << "cannot listen: " << e.what();
    }
    // The program goes into a folder of the case's own, because without --config it looks for
    // dornick.ini beside itself.
    const fs::path executable = InstallExecutable(root / "bin");
    // A case without settings leaves the file out altogether, which is different from an empty
    // one: --check then warns that the defaults would apply.
    if (c.settings) {
        const fs::path settings = root / "bin" / "dornick.ini";
        WriteFile(settings, Replace(*c.settings, "{port}", std::to_string(server->port())));
        fs::permissions(settings, c.settingsMode);
    }
    // A file of the same name in the working folder, which must not be read.
    WriteFile(root / "work" / "passwort", "falsch\n");
    // These go beside the settings, where the program must look for them, and not into the working
    // folder, where a wrong password of the same name lies.
    for (const auto& [name, file] : c.files) {
        const fs::path path = root / "bin" / name;
        // A folder gets neither contents nor a mode, so the rest of the step is passed over.
        if (name.ends_with('/')) {
            fs::create_directories(path);
            continue;
        }
        WriteFile(path, file.contents);
        fs::permissions(path, file.mode);
    }
    // Launcher words, if there are some, then the program, then the case's options. Without a
    // launcher the program itself is the first word.
    std::vector<std::string> argv = TheConfig().launcher;
    argv.push_back(executable.string());
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    // The child starts in "work" while its settings lie in "bin", so a path wrongly resolved from
    // the working folder shows. After 60 seconds the run counts as hung.
    const ChildResult result = RunChild(argv, root / "work", std::chrono::seconds(60));

    // Ends the case here: the output and status of a run that was cut off would only add
    // misleading failures.
    ASSERT_FALSE(result.timedOut) << "output so far:\n" << Printable(result.out);
    // The tables are in UTF-8, but the program writes in the console's encoding, so the expected
    // text is converted before the bytes are compared.
    const std::string expected = EncodeForConsole(c.console, TheConfig().encoding);
    EXPECT_TRUE(ConsoleMatches(result.out, expected)) << "console:\n"
                                                      << Printable(result.out) << "\nexpected:\n"
                                                      << Printable(expected);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(CommandsBeforeQuit(server->commands(), result.exitStatus), c.commands);
    // The list of commands cannot show a connection that was opened and closed without a word, so
    // the number of connections is checked as well.
    if (std::find(c.args.begin(), c.args.end(), "--check") != c.args.end()) {
        EXPECT_EQ(server->connectionsAccepted(), 0u) << "--check connected";
    }
    // Searched in the whole output, because the wildcards in the expected text would let a secret
    // through unnoticed.
    for (const std::string& secret : c.hidden)
        EXPECT_EQ(result.out.find(secret), std::string::npos) << "shown: " << secret;
}

// The case names become test names, so they have to be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, DornickContract, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return info.param.name; });

// --check --connect against one endpoint of the test server: what the port speaks, then only
// reading commands, however many servers are due.
struct ConnectCase {
    std::string name;
    // What "{port}" is: "raw", "ssh", "http", "https", "silent" (accepts, never says a byte),
    // "closed" (nothing listens), "hangup" (accepts and resets at once), "tls-or-400" (a TLS
    // alert to a TLS hello, an HTTP 400 to anything else, as a TLS proxy may answer).
    std::string endpoint;
    // Settings() puts these after its own lines. Left empty, the common start alone applies, which
    // the check treats as Protocol=raw.
    std::string settings{};  // after the common start; "{fingerprint}": the SSH host key's
    // One server above the limit and one far below it, so that the listing shows both verdicts.
    // The permission line is what lets the account pass the question whether it may stop servers;
    // a case that leaves it out gets "nein".
    std::string instance = kAccount + "permission 8 b_virtualserver_stop\n" +
                           Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 5);
    // The instance's answer to instanceinfo; none: the simulator's own.
    std::optional<std::string> instanceInfo =
        "serverinstance_serverquery_flood_commands=10 serverinstance_serverquery_flood_time=3 "
        "serverinstance_serverquery_ban_time=600";
    std::string console;  // after the settings' verdict; "{port}" as in the settings
    int exitStatus;
    // Printed before the probe, and compared without filling in placeholders. An empty value means
    // that the settings or the call were refused; the case then also demands that no connection
    // was made.
    std::string settingsVerdict = Lines({kPassed});
    // Left empty, nothing may have been sent. The mismatch cases rely on this to show that neither
    // login nor list went to a port of another protocol.
    std::vector<std::string> commands{};  // every line the server got, quit's too
    // What a raw port says first, and so what the probe judges it by. Cases replace it to play a
    // banned host or a service that is no ServerQuery at all.
    std::string banner = std::string(ts3sim::kStandardBanner);
    std::vector<std::string> args{"--check", "--connect"};
};

// The counterpart for this parameter type: a failure shows the case's name, not its bytes.
void PrintTo(const ConnectCase& c, std::ostream* out) {
    *out << c.name;
}

// Answers instanceinfo as the case says, and hands everything else to the simulator.
class InstanceInfo : public ts3sim::QueryHandler {
  public:
    // A wrapper around the simulator that changes one answer. Without data it changes nothing, and
    // the simulator's own instanceinfo, or a refusal set in the scenario, comes through.
    InstanceInfo(std::shared_ptr<ts3sim::Simulator> inner, std::optional<std::string> data)
        : FInner(std::move(inner)), FData(std::move(data)) {}
    // Passed on unchanged, like the closing, the login and the key checks below. An event kept
    // back here would never reach the simulator, which has to know about the connections it
    // answers.
    void connectionOpened(std::size_t connection) override { FInner->connectionOpened(connection); }
    ts3sim::Reply handle(std::size_t connection, const std::string& line) override {
        // Compares the whole line, so instanceinfo with an argument would go to the simulator.
        if (FData && line == "instanceinfo") return ts3sim::Reply::data(*FData);
        return FInner->handle(connection, line);
    }
    void connectionClosed(std::size_t connection) override { FInner->connectionClosed(connection); }
    bool acceptsLogin(const std::string& user, const std::string& password) override {
        return FInner->acceptsLogin(user, password);
    }
    void connectionAuthenticated(std::size_t connection, const std::string& user) override {
        FInner->connectionAuthenticated(connection, user);
    }
    ts3sim::KeyCheck checkApiKey(const std::string& key, const std::string& command) override {
        return FInner->checkApiKey(key, command);
    }
    ts3sim::Reply handleWeb(std::size_t connection, const ts3sim::WebTarget& target,
                            const std::string& line) override {
        // The same replacement for requests over HTTP, so that a case gives the same flood
        // settings whichever way the program asks.
        if (FData && line == "instanceinfo") return ts3sim::Reply::data(*FData);
        return FInner->handleWeb(connection, target, line);
    }

  private:
    std::shared_ptr<ts3sim::Simulator> FInner;
    std::optional<std::string> FData;
};

// Unlike the verdict on the settings, this text holds {port}, which RunConnectCase fills in once
// the port of the endpoint is known.
const std::string kProbing = "Prüfe, was Port {port} spricht...";
// The three numbers are those in the default instanceInfo: 10 commands, 3 seconds, 600 seconds of
// ban. The simulator's own answer must give the same line, as one case without the replacement
// shows.
const std::string kFlood =
    "Lese den Flutschutz der Instanz... 10 Befehle in 3 Sekunden, wer mehr sendet, wird 600 "
    "Sekunden gesperrt";
const std::string kMayStop = "Darf das Konto Server beenden (b_virtualserver_stop)? ja";
const std::string kConnectPassed =
    "Die Verbindung zu „127.0.0.1“, Port {port}, ist in Ordnung: "
    "ein Lauf käme durch und dürfte Server beenden.";
// Used when the permission is missing and also when it could not be read. Both end with status 1,
// because a run that may not stop servers would not do its work.
const std::string kStopNotAssured =
    "Ein Lauf käme bis zur Serverliste von „127.0.0.1“, Port {port}, doch dass das Konto Server "
    "beenden darf, ist nicht bestätigt.";
// 100000 seconds are 86400 + 3 × 3600 + 46 × 60 + 40, hence one day, 3 hours, 46 minutes and 40
// seconds, which is above the limit of 84600. Server 2 with its 5 seconds stays. The wording is
// "would be stopped", as the check only tells.
const std::string kVerdicts = Lines(
    {"Server 1 (Port 9987): würde beendet – läuft seit 1 T 3 Std 46 Min 40 Sek, Grenze 23 Std "
     "30 Min",
     "Server 2 (Port 9988): bleibt – läuft seit 5 Sek, unter der Grenze 23 Std 30 Min"});
// The list, the flood settings and the permission, in the order of the console lines. There is no
// "use" and no stop among them, which is the point of the check.
const std::vector<std::string> kReading = {"serverlist", "instanceinfo",
                                           "permget permsid=b_virtualserver_stop"};
// Puts the login in front, for the raw protocol. SSH and web cases compare with the bare list,
// since no login command is sent there.
std::vector<std::string> LoggedIn(std::vector<std::string> commands) {
    commands.insert(commands.begin(), kLogin);
    return commands;
}
// Names the protocol written in the settings first and the one the port needs second; swapping the
// arguments would give the user the wrong advice.
std::string Mismatch(const std::string& written, const std::string& needed) {
    return "Warnung: Protocol ist „" + written + "“, der Port verlangt aber Protocol=" + needed +
           "; ein Lauf käme nicht durch, darum wird hier nichts gesendet.";
}

std::vector<ConnectCase> ConnectCases() {
    // The console lines of a raw connection from connecting to the verdict on each server, shared
    // by the cases that differ only in what follows.
    const std::string listed = Lines({kConnected, kLoggedIn, kListed}) + kVerdicts;
    // Status 0 needs both a way through and a confirmed right to stop; a refused instanceinfo
    // costs nothing, while a missing or unreadable permission gives 1. When the protocol does not
    // fit, the console ends with the warning and no command is expected. The stranger's banner
    // holds an escape character and a bell, which must appear as \e and \x07 so that they cannot
    // act on the terminal. TimeToLive=0 makes even a server with no uptime due, and still the same
    // three reading commands are sent.
    std::vector<ConnectCase> cases = {
        {.name = "RawPortAndProtocolRaw",
         .endpoint = "raw",
         .console = Lines({kProbing + " ServerQuery (Protocol=raw)"}) + listed +
                    Lines({kFlood, kMayStop, kConnectPassed}),
         .exitStatus = 0,
         .commands = LoggedIn(kReading)},
        {.name = "RawPortInEnglish",
         .endpoint = "raw",
         .console = Lines({"Probing what port {port} speaks... ServerQuery (Protocol=raw)",
                           "Connecting... OK", "Logging in... OK", "Getting the server list... OK",
                           std::string(kAnyText), std::string(kAnyText),
                           "Reading the instance's flood protection... 10 commands in 3 seconds; "
                           "a client that sends more is banned for 600 seconds",
                           "May the account stop servers (b_virtualserver_stop)? yes",
                           "The connection to “127.0.0.1”, port {port}, is fine: a run would get "
                           "through and may stop servers."}),
         .exitStatus = 0,
         .settingsVerdict = Lines(
             {"The settings in “" + std::string(kAnyText) + "” are fine: a run would start."}),
         .commands = LoggedIn(kReading),
         .args = {"--check", "--connect", "--lang", "en"}},
        // Nothing goes to a port that speaks another protocol: no password, no key.
        {.name = "RawPortButProtocolSsh",
         .endpoint = "raw",
         .settings = "Protocol=ssh\r\nHostKey=SHA256:AAAA\r\n",
         .console = Lines({kProbing + " ServerQuery (Protocol=raw)", Mismatch("ssh", "raw")}),
         .exitStatus = 1},
        {.name = "RawPortButProtocolHttps",
         .endpoint = "raw",
         .settings = "Protocol=https\r\nApiKey=SCHLUESSEL\r\n",
         .console = Lines({kProbing + " ServerQuery (Protocol=raw)", Mismatch("https", "raw")}),
         .exitStatus = 1},
        // Whatever the port says first reaches the console only with its controls written out.
        {.name = "StrangerBytesShownFiltered",
         .endpoint = "raw",
         .console = Lines({kProbing + " Unbekanntes: „\\e[2J220 mail\\x07“",
                           "Warnung: Protocol ist „raw“, doch der Port spricht keins der "
                           "bekannten Protokolle; ein Lauf käme nicht durch, darum wird hier "
                           "nichts gesendet."}),
         .exitStatus = 1,
         .banner = "\x1b[2J220 mail\x07\r\n"},
        // A banned host gets the refusal in place of the greeting: a ServerQuery port still, and
        // the client's attempt tells the ban without a login.
        {.name = "BannedHostIsToldTheBan",
         .endpoint = "raw",
         .console = Lines({kProbing + " ServerQuery (Protocol=raw)",
                           "Verbinden...TNetworkError: " + std::string(kAnyText) +
                               "you\\sare\\sbanned" + std::string(kAnyText)}),
         .exitStatus = 1,
         .banner = "error id=3329 msg=connection\\sfailed,\\syou\\sare\\sbanned "
                   "extra_msg=you\\smay\\sretry\\sin\\s600\\sseconds\n\r"},
        // A port that accepts and never says a byte gets the hint a run gives when no greeting
        // comes; its one request is HTTP's HEAD.
        {.name = "SilentPortAndProtocolRaw",
         .endpoint = "silent",
         .console = Lines({kProbing + " nichts, auch nicht auf eine HTTP-Anfrage",
                           "Warnung: Der Server „127.0.0.1“, Port {port}, hat innerhalb von 5 "
                           "Sekunden nicht als ServerQuery gegrüßt. Spricht der Port HTTP "
                           "(WebQuery)? Dann Protocol=http einstellen, über TLS Protocol=https."}),
         .exitStatus = 1,
         .commands = {"HEAD / HTTP/1.0", ""}},
        // The client's own attempt says why, in its words.
        {.name = "ClosedPort",
         .endpoint = "closed",
         .console = Lines({kProbing + " keine Verbindung",
                           "Verbinden...TNetworkError: " + std::string(kAnyText)}),
         .exitStatus = 1},
        // A port that resets at once is told as such: nothing waited for its greeting.
        {.name = "PortThatHangsUp",
         .endpoint = "hangup",
         .console = Lines({kProbing + " er legt ohne ein Byte auf",
                           "Warnung: Der Port schließt eine Verbindung, bevor er ein Byte sagt; "
                           "ein Lauf käme nicht durch, darum wird hier nichts gesendet."}),
         .exitStatus = 1},
        // A refusal of instanceinfo is no failure: the flood settings are only told.
        {.name = "InstanceInfoRefused",
         .endpoint = "raw",
         .instance = kAccount + "permission 8 b_virtualserver_stop\n" +
                     Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 5) +
                     "on instanceinfo refuse\n",
         .instanceInfo = std::nullopt,
         .console = Lines({kProbing + " ServerQuery (Protocol=raw)"}) + listed +
                    Lines({"Lese den Flutschutz der Instanz... nicht lesbar: insufficient client "
                           "permissions (Fehlercode 2568)",
                           kMayStop, kConnectPassed}),
         .exitStatus = 0,
         .commands = LoggedIn(kReading)},
        // The simulator's own answer, with the keys a server names its flood settings by.
        {.name = "FloodSettingsAsTheServerNamesThem",
         .endpoint = "raw",
         .instanceInfo = std::nullopt,
         .console = Lines({kProbing + " ServerQuery (Protocol=raw)"}) + listed +
                    Lines({kFlood, kMayStop, kConnectPassed}),
         .exitStatus = 0,
         .commands = LoggedIn(kReading)},
        // Only numbers are shown: a value of the peer's own is no flood setting.
        {.name = "FloodSettingsThatAreNoNumbers",
         .endpoint = "raw",
         .instanceInfo = "serverinstance_serverquery_flood_commands=viele "
                         "serverinstance_serverquery_flood_time=3",
         .console = Lines({kProbing + " ServerQuery (Protocol=raw)"}) + listed +
                    Lines({"Lese den Flutschutz der Instanz... ? Befehle in 3 Sekunden, wer mehr "
                           "sendet, wird ? Sekunden gesperrt",
                           kMayStop, kConnectPassed}),
         .exitStatus = 0,
         .commands = LoggedIn(kReading)},
        {.name = "NoStopPermission",
         .endpoint = "raw",
         .instance = kAccount + Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 5),
         .console = Lines({kProbing + " ServerQuery (Protocol=raw)"}) + listed +
                    Lines({kFlood, "Darf das Konto Server beenden (b_virtualserver_stop)? nein",
                           kStopNotAssured}),
         .exitStatus = 1,
         .commands = LoggedIn(
             {"serverlist", "instanceinfo", "permget permsid=b_virtualserver_stop", "quit"})},
        {.name = "StopPermissionNotReadable",
         .endpoint = "raw",
         .instance = kAccount + "permission 8 b_virtualserver_stop\n" +
                     Server(1, 9987, "online", 100000) + "on permget refuse\n",
         .console =
             Lines({kProbing + " ServerQuery (Protocol=raw)", kConnected, kLoggedIn, kListed,
                    "Server 1 (Port 9987): würde beendet – läuft seit 1 T 3 Std 46 Min 40 Sek, "
                    "Grenze 23 Std 30 Min",
                    kFlood,
                    "Darf das Konto Server beenden (b_virtualserver_stop)? nicht lesbar: "
                    "insufficient client permissions (Fehlercode 2568)",
                    kStopNotAssured}),
         .exitStatus = 1,
         .commands = LoggedIn(
             {"serverlist", "instanceinfo", "permget permsid=b_virtualserver_stop", "quit"})},
        // Every server due, a goodbye with a rename and no lead: still nothing but reading.
        {.name = "EveryServerDueStopsNone",
         .endpoint = "raw",
         .settings = "TimeToLive=0\r\nGoodbye=Bye\r\nNickname=Bot\r\n",
         .instance = kAccount + "permission 8 b_virtualserver_stop\n" +
                     Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 5) +
                     Server(3, 9989, "online", 0),
         .console = Lines({kProbing + " ServerQuery (Protocol=raw)", kConnected, kLoggedIn, kListed,
                           "Server 1 (Port 9987): würde beendet" + std::string(kAnyText),
                           "Server 2 (Port 9988): würde beendet" + std::string(kAnyText),
                           "Server 3 (Port 9989): würde beendet" + std::string(kAnyText), kFlood,
                           kMayStop, kConnectPassed}),
         .exitStatus = 0,
         .commands = LoggedIn(kReading)},
        // The settings first: a fault ends the check before any connection.
        {.name = "SettingsFaultConnectsNowhere",
         .endpoint = "raw",
         .settings = "TimeToLive=-1\r\n",
         .console = Lines({"Fehler: Der Wert von TimeToLive, „-1“, ist negativ; erwartet wird "
                           "eine Laufzeit in Sekunden (0 oder mehr).",
                           Failed(1)}),
         .exitStatus = 1,
         .settingsVerdict = ""},
        {.name = "ConnectWithoutCheckIsABadCall",
         .endpoint = "raw",
         .console = Lines({"dornick: --connect gehört zu --check.", "Hilfe: dornick --help"}),
         .exitStatus = 2,
         .settingsVerdict = "",
         .args = {"--connect"}},
    };
#if defined(KESTRIN_SSH) && KESTRIN_SSH
    // The fingerprint belongs to the running server's host key, so it is a placeholder until that
    // server has started.
    const std::string ssh = "Protocol=ssh\r\nHostKey={fingerprint}\r\n";
    // The login line is printed as for the raw protocol, but the password goes into the SSH
    // authentication, so the expected commands start with serverlist.
    cases.push_back({.name = "SshPortAndProtocolSsh",
                     .endpoint = "ssh",
                     .settings = ssh,
                     .console = Lines({kProbing + " SSH, „SSH-2.0-" + std::string(kAnyText) +
                                           "“ (Protocol=ssh)",
                                       kConnected, kLoggedIn, kListed}) +
                                kVerdicts + Lines({kFlood, kMayStop, kConnectPassed}),
                     .exitStatus = 0,
                     .commands = kReading});
    // The probe recognises SSH by the port's own first line. The password must not be tried: the
    // case ends with status 1, for which RunConnectCase demands zero authentication attempts.
    cases.push_back({.name = "SshPortButProtocolRaw",
                     .endpoint = "ssh",
                     .console = Lines(
                         {kProbing + " SSH, „SSH-2.0-" + std::string(kAnyText) + "“ (Protocol=ssh)",
                          Mismatch("raw", "ssh")}),
                     .exitStatus = 1});
#endif
#ifdef WEB_FIXTURE_DIR
    const std::string key = "Protocol=http\r\nApiKey=SCHLUESSEL\r\n";
    // Pins the certificate of the fixture's "server" by its fingerprint, so the case needs no CA
    // file.
    const std::string pinned = "Protocol=https\r\nApiKey=SCHLUESSEL\r\nCertFingerprint=" +
                               testing_web::Fingerprint("server") + "\r\n";
    // There is no login line, since a key in the settings takes the place of the user and
    // password.
    const std::string overWeb = Lines({kConnected, kListed}) + kVerdicts;
    // The probe's own request gets a 400 from the test server. That is enough to know the port as
    // HTTP, so the line is expected in the successful case too.
    const std::string http = kProbing + " HTTP, „HTTP/1.1 400 Bad Request“ (Protocol=http)";
    cases.push_back({.name = "HttpPortAndProtocolHttp",
                     .endpoint = "http",
                     .settings = key,
                     .console = Lines({http}) + overWeb + Lines({kFlood, kMayStop, kConnectPassed}),
                     .exitStatus = 0,
                     .commands = kReading});
    cases.push_back({.name = "HttpPortButProtocolRaw",
                     .endpoint = "http",
                     .console = Lines({http, Mismatch("raw", "http")}),
                     .exitStatus = 1});
    // Differs from the plain HTTP case in the probe's line and the settings only; list, flood
    // settings and permission must come out the same through TLS.
    cases.push_back({.name = "HttpsPortAndProtocolHttps",
                     .endpoint = "https",
                     .settings = pinned,
                     .console = Lines({kProbing + " TLS (Protocol=https)"}) + overWeb +
                                Lines({kFlood, kMayStop, kConnectPassed}),
                     .exitStatus = 0,
                     .commands = kReading});
    // A TLS port that answers a plain request in plain HTTP, as a TLS proxy does, is TLS: the
    // key goes out only through the handshake, which fails here.
    cases.push_back(
        {.name = "TlsPortThatAnswersPlainHttpIsTls",
         .endpoint = "tls-or-400",
         .settings = "Protocol=https\r\nApiKey=SCHLUESSEL\r\n",
         .console = Lines({kProbing + " TLS (Protocol=https)", kConnected,
                           "Hole Serverliste...TNetworkError: " + std::string(kAnyText) +
                               "der API-Schlüssel wurde nicht gesendet."}),
         .exitStatus = 1});
    // With Protocol=http the key would travel unencrypted, so the check stops at the warning.
    // RunConnectCase then looks through the recorded requests for a key.
    cases.push_back(
        {.name = "HttpsPortButProtocolHttp",
         .endpoint = "https",
         .settings = key,
         .console = Lines({kProbing + " TLS (Protocol=https)", Mismatch("http", "https")}),
         .exitStatus = 1});
#endif
    return cases;
}

// A port of the test's own: it resets every connection at once, without a byte, or, as a TLS
// proxy may, answers a TLS hello with a TLS alert and anything else with an HTTP 400.
class StrangePort {
  public:
    explicit StrangePort(bool answers) : FAnswers(answers) {
        // The first accept is queued before the thread starts: run() returns at once when there is
        // nothing to wait for, and the port would then never answer.
        Accept();
        FThread = std::thread([this] { FIo.run(); });
    }
    ~StrangePort() {
        // An accept is nearly always pending, so run() would not end by itself. The stop has to
        // come before the join, and the join before the members go, as destroying a thread that
        // can still be joined ends the program.
        FIo.stop();
        FThread.join();
    }
    // The acceptor asks for port 0, so the system picks a free one; this is where the test learns
    // which.
    uint16_t Port() const { return FAcceptor.local_endpoint().port(); }

  private:
    void Accept() {
        FAcceptor.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket peer) {
            // Returning without a new accept ends the chain, and run() then has nothing left to
            // do.
            if (error) return;
            asio::error_code ignored;
            if (FAnswers) {
                char first = 0;
                // Blocks the only thread until a byte comes or the client closes, so connections
                // are served one after another. If none comes, the byte stays 0 and the HTTP
                // answer is chosen.
                asio::read(peer, asio::buffer(&first, 1), ignored);
                // A TLS client opens with a handshake record, whose first byte is 0x16. The alert
                // has a NUL inside, so its length of 7 must be given or the string would end
                // early.
                const std::string answer = first == '\x16'
                                               ? std::string("\x15\x03\x01\x00\x02\x02\x28", 7)
                                               : "HTTP/1.1 400 Bad Request\r\n\r\n";
                asio::write(peer, asio::buffer(answer), ignored);
            } else {
                // Lingering for zero seconds makes the close a reset instead of an orderly end, so
                // the client sees a port that hangs up.
                peer.set_option(asio::socket_base::linger(true, 0), ignored);
            }
            peer.close(ignored);
            // Queues the next accept. The probe and the program's own attempt are separate
            // connections, so the port has to go on answering after the first.
            Accept();
        });
    }

    bool FAnswers;
    asio::io_context FIo;
    // Needs FIo to exist already, and members are built in the order they are declared, so the two
    // must not change places.
    asio::ip::tcp::acceptor FAcceptor{FIo, {asio::ip::address_v4::loopback(), 0}};
    std::thread FThread;
};

// Returns nothing because GTEST_SKIP and ASSERT leave the function by a plain return. They leave
// only this function, so its caller must do nothing afterwards that relies on the run.
void RunConnectCase(const ConnectCase& c) {
    // A build of the program without SSH or web support cannot pass these cases, so they are
    // skipped. The raw, silent, closed and hang-up endpoints need neither.
    if ((c.endpoint == "ssh" && !TheConfig().ssh) ||
        ((c.endpoint == "http" || c.endpoint == "https" || c.endpoint == "tls-or-400") &&
         !TheConfig().web))
        GTEST_SKIP() << "the executable does not speak " << c.endpoint;
    const ScratchFolder scratch(c.name);
    const fs::path& root = scratch.Path();
    ts3sim::ServerOptions options;
#ifdef WEB_FIXTURE_DIR
    // Only the two web endpoints get a web listener; for the others server->web() stays empty,
    // which the key check at the end relies on.
    if (c.endpoint == "http" || c.endpoint == "https") options = testing_web::WebServerOptions();
#endif
#if defined(KESTRIN_SSH) && KESTRIN_SSH
    if (c.endpoint == "ssh") options.ssh = ts3sim::SshOptions{};
#endif
    // The wrapper is put around the simulator in each case; whether it changes the answer depends
    // on instanceInfo being set.
    std::shared_ptr<ts3sim::QueryHandler> handler = std::make_shared<InstanceInfo>(
        std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(c.instance)), c.instanceInfo);
    options.banner = c.banner;
    // A silent port still accepts and records what it is sent. That record shows the probe's
    // single HEAD request and the empty line that ends it.
    if (c.endpoint == "silent") {
        options.banner.clear();
        handler = ts3sim::makeHandler([](const std::string&) { return ts3sim::Reply::silence(); });
    }
    std::unique_ptr<ts3sim::QueryServer> server;
    try {
        server = std::make_unique<ts3sim::QueryServer>(handler, options);
    } catch (const std::system_error& e) {
        GTEST_SKIP() << "cannot listen: " << e.what();
    }
    // The raw port is the starting point; endpoints of another kind replace it below. Everything
    // that uses the port, above all the settings, has to come after that.
    uint16_t port = server->port();
    std::string fingerprint;
#if defined(KESTRIN_SSH) && KESTRIN_SSH
    if (c.endpoint == "ssh") {
        port = server->ssh()->port();
        fingerprint = server->ssh()->fingerprint();
    }
#endif
    if (c.endpoint == "http") port = server->web()->httpPort();
    if (c.endpoint == "https") port = server->web()->httpsPort();
    // Port 0 means that the test server has no TLS listener, so there is nothing to connect to.
    if (c.endpoint == "https" && port == 0) GTEST_SKIP() << "a test server without TLS";
    // The test server keeps running beside it, unused, so that the checks on commands and
    // connections below work for this case too.
    if (c.endpoint == "closed") port = ClosedPort();
    // Declared outside the conditions so that the port lives until the function ends; inside one
    // it would be gone before the program connects.
    std::optional<StrangePort> strange;
    if (c.endpoint == "hangup") port = strange.emplace(false).Port();
    if (c.endpoint == "tls-or-400") port = strange.emplace(true).Port();
    // Reads port and fingerprint by reference when it is called, so both must be final by then.
    // Without SSH the fingerprint is empty, and the texts of those cases do not mention it.
    const auto fill = [&](std::string text) {
        return Replace(Replace(text, "{port}", std::to_string(port)), "{fingerprint}", fingerprint);
    };
    const fs::path executable = InstallExecutable(root / "bin");
    WriteFile(root / "bin" / "dornick.ini", fill(Settings(c.settings)));
    // Settings() holds the password, so a wider mode would add the warning about other accounts
    // and no longer match the expected verdict.
    fs::permissions(root / "bin" / "dornick.ini", fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::string> argv = TheConfig().launcher;
    argv.push_back(executable.string());
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ChildResult result = RunChild(argv, root / "work", std::chrono::seconds(60));

    ASSERT_FALSE(result.timedOut) << "output so far:\n" << Printable(result.out);
    // The verdict on the settings comes first and has no placeholders; only the part after it is
    // filled in.
    const std::string expected =
        EncodeForConsole(c.settingsVerdict + fill(c.console), TheConfig().encoding);
    EXPECT_TRUE(ConsoleMatches(result.out, expected)) << "console:\n"
                                                      << Printable(result.out) << "\nexpected:\n"
                                                      << Printable(expected);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    // WebQuery has no session to end: its quit sends nothing.
    if (c.endpoint == "http" || c.endpoint == "https") {
        // Compared without the helper that deals with quit, so a surplus line at the end would
        // show here.
        EXPECT_EQ(server->commands(), c.commands);
    } else {
        EXPECT_EQ(CommandsBeforeQuit(server->commands(), result.exitStatus), c.commands);
    }
    // An empty verdict stands for a check that ended at the settings or at the call itself, so
    // even the probe must not have connected.
    if (c.settingsVerdict.empty()) {
        EXPECT_EQ(server->connectionsAccepted(), 0u) << "connected";
    }
    // A port that speaks another protocol gets neither the key nor the password.
    if (c.exitStatus != 0 && server->web()) {
        for (const ts3sim::WebRequestRecord& request : server->web()->requests())
            EXPECT_FALSE(request.keyHeader || request.keyInUrl) << request.text();
    }
#if defined(KESTRIN_SSH) && KESTRIN_SSH
    // An attempt counts even if it failed: by then the password would already have left the
    // program.
    if (c.exitStatus != 0 && server->ssh()) {
        EXPECT_EQ(server->ssh()->authAttempts(), 0u) << "the password was offered";
    }
#endif
    // Holds for every case, successful or not. Both secrets are searched for, whichever the
    // settings contain, so a case needs no list of its own.
    EXPECT_EQ(result.out.find("geheim"), std::string::npos) << "the password was shown";
    EXPECT_EQ(result.out.find("SCHLUESSEL"), std::string::npos) << "the key was shown";
}

class DornickConnectCheck : public ::testing::TestWithParam<ConnectCase> {};

// The work is in a plain function, whose skips and fatal failures return to this point; nothing
// follows here that they would have to prevent.
TEST_P(DornickConnectCheck, ProbeListingAndOnlyReadingCommands) {
    RunConnectCase(GetParam());
}

// Uses the same prefix as the other table; the suite name keeps the two apart, so a case name has
// to be unique only within its own table.
INSTANTIATE_TEST_SUITE_P(Cases, DornickConnectCheck, ::testing::ValuesIn(ConnectCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrin::tool::e2e
