// dornick's options and the settings that change the run's course, end to end: the real
// executable with a command line, against the test server.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/File.h"
#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "tool_e2e_child.h"
#include "tool_e2e_config.h"
#include "tool_e2e_console.h"
#include "tool_e2e_instance.h"
#include "tool_e2e_redirect.h"
#include "tool_e2e_session.h"

namespace kestrin::tool::e2e {
namespace {

namespace fs = std::filesystem;

// A FIFO with a writer that waits for a reader: Opened() tells whether anyone opened it to read
// (the open alone lets the writer through). Released, and the writer ended, however the test
// ends.
class WaitingWriter {
  public:
    explicit WaitingWriter(fs::path fifo) : FFifo(std::move(fifo)) {
        if (::mkfifo(FFifo.c_str(), 0600) != 0) {
            ADD_FAILURE() << "no FIFO " << FFifo;
            return;
        }
        FWriter = std::thread([this] {
            const int fd = ::open(FFifo.c_str(), O_WRONLY | O_CLOEXEC);
            FPassed = true;
            if (fd >= 0) ::close(fd);
        });
    }
    ~WaitingWriter() {
        if (!FWriter.joinable()) return;
        const int reader = ::open(FFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        FWriter.join();
        if (reader >= 0) ::close(reader);
    }
    WaitingWriter(const WaitingWriter&) = delete;
    WaitingWriter& operator=(const WaitingWriter&) = delete;
    bool Opened() const { return FPassed; }
    const fs::path& Path() const { return FFifo; }

  private:
    fs::path FFifo;
    std::atomic<bool> FPassed{false};
    std::thread FWriter;
};

struct OptionCase {
    std::string name;
    // "{named}" stands for the settings file named on the command line.
    std::vector<std::string> args{};
    // dornick.ini beside the executable ("{port}": the server's port); none: no file.
    std::optional<std::string> beside{};
    // The file "{named}" stands for; none: it does not exist.
    std::optional<std::string> named{};
    std::string instance{};
    std::string console;  // UTF-8; kAnyText for what varies
    int exitStatus;
    std::vector<std::string> commands{};
    // The console need only start with the expected text.
    bool consolePrefix = false;
    // Done by others while the run waits (just before the second server list is answered):
    // dornick.ini beside the executable replaced by this, and these commands sent by another
    // query client of the instance, logged in.
    std::optional<std::string> settingsMeanwhile{};
    std::vector<std::string> meanwhile{};
    // "{log}" stands for a log file in a folder of its own; its expected contents, with
    // kAnyText for what varies. None: no log is expected there.
    std::optional<std::string> log{};
    // What the log file holds before the run; none: it does not exist.
    std::optional<std::string> logBefore{};
};

void PrintTo(const OptionCase& c, std::ostream* out) {
    *out << c.name;
}

// Settings beside the executable that lead nowhere: read instead of a named file, the run
// would fail at the connection and say so.
const std::string kWrongBeside = "[Settings]\r\nHost=127.0.0.1\r\nPort=1\r\n";

// An instance with one server for every reason a dry run names.
const std::string kFiveServers =
    kAccount + Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 7500) +
    Server(3, 9989, "online", 98400) + Server(4, 9990, "offline", std::nullopt) +
    Server(5, 9991, "online", 84600);

const std::string kTwoDue =
    kAccount + Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 100000);
const std::string kThreeDue = kAccount + Server(1, 9987, "online", 100000) +
                              Server(2, 9988, "online", 100000) + Server(3, 9989, "online", 100000);

const std::string kUsageHint = "Hilfe: dornick --help";

// A dry run of an instance with one server, due.
const std::string kOneDue = kAccount + Server(1, 9987, "online", 100000);
const std::string kDryRunOfOne =
    Lines({kConnected, kLoggedIn, kListed,
           "Server 1 (Port 9987): würde beendet – läuft seit 1 T 3 Std 46 Min 40 Sek, Grenze 23 "
           "Std 30 Min",
           "Probelauf: 1 von 1 Servern würde beendet.", "Fertig"});

std::string Entered(int port) {
    return "Betrete Server auf Port " + std::to_string(port) + "... OK";
}

// A setting refused once it is read, after the login: nothing else is sent.
OptionCase RefusedAfterLogin(std::string name, std::vector<std::string> args,
                             const std::string& settings, const std::string& message) {
    return {.name = std::move(name),
            .args = std::move(args),
            .beside = Settings(settings),
            .instance = kThreeDue,
            .console = Lines({kConnected, kLoggedIn, "TSettingsError: " + message}),
            .exitStatus = 1,
            .commands = {kLogin}};
}

// A call that runs nothing and sends nothing anywhere, though the settings beside the program
// would make a good run.
OptionCase NoRun(std::string name, std::vector<std::string> args, std::string console,
                 int exitStatus, bool consolePrefix = false) {
    return {.name = std::move(name),
            .args = std::move(args),
            .beside = Settings(),
            .named = Settings(),
            .instance = kFiveServers,
            .console = std::move(console),
            .exitStatus = exitStatus,
            .commands = {},
            .consolePrefix = consolePrefix};
}

// A call that cannot be understood: one line saying why, then the hint.
OptionCase BadCall(std::string name, std::vector<std::string> args, const std::string& message) {
    return NoRun(std::move(name), std::move(args), Lines({"dornick: " + message, kUsageHint}), 2);
}

// A named file without the section: nothing is read, nothing is sent.
OptionCase ConfigWithoutTheSection(std::string name, std::vector<std::string> args,
                                   std::string named) {
    return {.name = std::move(name),
            .args = std::move(args),
            .beside = Settings(),
            .named = std::move(named),
            .instance = kFiveServers,
            .console = Lines({"TSettingsError: In der Einstellungsdatei „" + std::string(kAnyText) +
                              "“ fehlt der Abschnitt [Settings]."}),
            .exitStatus = 1,
            .commands = {}};
}

// A log that is no regular file: the run ends before it connects.
OptionCase LogThatIsNoFile(std::string name, std::string log) {
    return {.name = std::move(name),
            .args = {"--log", std::move(log)},
            .beside = Settings(),
            .instance = kThreeDue,
            .console = "Verbinden...TFileError: Das Verkehrsprotokoll „" + std::string(kAnyText) +
                       "“ ist keine gewöhnliche Datei (ein FIFO, ein Gerät, ein Ordner?); ein "
                       "Protokoll wird nur in eine Datei geschrieben.\r\n",
            .exitStatus = 1,
            .commands = {}};
}

std::vector<OptionCase> CommandLineCases() {
    return {
        NoRun("Help", {"--help"}, "Aufruf: dornick ", 0, true),
        // Asking for help wins over the rest of the call.
        NoRun("HelpWithOtherOptions", {"--dry-run", "--help"}, "Aufruf: dornick ", 0, true),
        NoRun("Version", {"--version"},
              Lines({"dornick " + std::string(kAnyText) + " (KestrinTS3 " + std::string(kAnyText) +
                     ")"}),
              0),
        BadCall("UnknownOption", {"--dry-run", "--TimeToLive=5"},
                "Unbekannte Option „--TimeToLive=5“."),
        BadCall("StrayArgument", {"dornick.ini"}, "Unbekannte Option „dornick.ini“."),
        BadCall("ConfigWithoutFileName", {"--config"},
                "Zu --config fehlt der Name der Einstellungsdatei."),
        BadCall("ConfigTwice", {"--config", "{named}", "--config={named}"},
                "--config ist mehr als einmal angegeben."),
        BadCall("LogWithoutFileName", {"--log="}, "Zu --log fehlt der Name der Protokolldatei."),
        BadCall("MetricsWithoutFileName", {"--metrics"},
                "Zu --metrics fehlt der Name der Kennzahlendatei."),
        // With --json too, a bad call writes its usage text and no document: nothing ran.
        BadCall("BadCallWithJsonGivesNoDocument", {"--json", "--TimeToLive=5"},
                "Unbekannte Option „--TimeToLive=5“."),
        // Replaced by the metrics, the settings would be gone.
        NoRun("MetricsNameTheSettings", {"--config", "{named}", "--metrics={named}"},
              Lines({"dornick: Die Kennzahlendatei „" + std::string(kAnyText) +
                         "“ ist die Einstellungsdatei dieses Laufs; sie würde ersetzt.",
                     kUsageHint}),
              2),
        // Replaced at the end, the log of the run would be gone.
        NoRun("MetricsNameTheLog", {"--log", "{log}", "--metrics={log}", "--dry-run"},
              Lines({"dornick: Die Kennzahlendatei „" + std::string(kAnyText) +
                         "“ ist die Protokolldatei dieses Laufs; der Verkehr ginge verloren.",
                     kUsageHint}),
              2),
        // A metrics file that cannot be written is said on standard error alone: the run, its
        // console and its status are as without --metrics.
        {.name = "MetricsThatCannotBeWrittenChangeNothing",
         .args = {"--metrics={log}/nicht-da/dornick.prom", "--dry-run"},
         .beside = Settings(),
         .instance = kOneDue,
         .console = kDryRunOfOne,
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"}},
        // A value that looks like an option is none: "--log --dry-run" would otherwise run for
        // real with a log named "--dry-run".
        BadCall("LogValueThatIsAnOption", {"--log", "--dry-run"},
                "Zu --log fehlt der Name der Protokolldatei: „--dry-run“ ist eine Option. Ein "
                "Name, der mit „-“ beginnt, wird als --log=NAME angegeben."),
        BadCall("ConfigValueThatIsAnOption", {"--config", "-x", "--dry-run"},
                "Zu --config fehlt der Name der Einstellungsdatei: „-x“ ist eine Option. Ein "
                "Name, der mit „-“ beginnt, wird als --config=NAME angegeben."),
        // Such a name is still possible, given whole.
        {.name = "LogNameBeginningWithADash",
         .args = {"--log=-verkehr.log", "--dry-run"},
         .beside = Settings(),
         .instance = kOneDue,
         .console = kDryRunOfOne,
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"}},
        // The traffic appended to the settings would spoil the password and Exclude.
        NoRun("LogNamesTheSettingsBesideTheProgram", {"--log", "{beside}", "--dry-run"},
              Lines({"dornick: Die Protokolldatei „" + std::string(kAnyText) +
                         "“ ist die Einstellungsdatei dieses Laufs; der Verkehr würde in sie "
                         "geschrieben.",
                     kUsageHint}),
              2),
        NoRun("LogNamesTheNamedSettings", {"--config", "{named}", "--log={named}"},
              Lines({"dornick: Die Protokolldatei „" + std::string(kAnyText) +
                         "“ ist die Einstellungsdatei dieses Laufs; der Verkehr würde in sie "
                         "geschrieben.",
                     kUsageHint}),
              2),
        // A log never destroys what it did not write: the console's cron log, say, or the
        // last run's traffic.
        {.name = "LogIsAppendedTo",
         .args = {"--log", "{log}", "--dry-run"},
         .beside = Settings(),
         .instance = kOneDue,
         .console = kDryRunOfOne,
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"},
         .log = "Verkehr eines früheren Laufs\nlogin client_login_name=serveradmin "
                "client_login_password=***\n\rTS3\n\r" +
                std::string(kAnyText) + "\n\rerror id=0 msg=ok\n\rserverlist\n\r" +
                std::string(kAnyText) + "\n\rerror id=0 msg=ok\n\rquit\n\rerror id=0 msg=ok\n\r",
         .logBefore = "Verkehr eines früheren Laufs\n"},
        // The traffic as the server saw it, the password masked; the greeting and the welcome
        // line stand before the login's reply.
        {.name = "LogHoldsTheTrafficWithoutThePassword",
         .args = {"--log", "{log}", "--dry-run"},
         .beside = Settings(),
         .instance = kAccount + Server(1, 9987, "online", 100000),
         .console =
             Lines({kConnected, kLoggedIn, kListed,
                    "Server 1 (Port 9987): würde beendet – läuft seit 1 T 3 Std 46 Min 40 Sek, "
                    "Grenze 23 Std 30 Min",
                    "Probelauf: 1 von 1 Servern würde beendet.", "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"},
         .log = "login client_login_name=serveradmin client_login_password=***\n\rTS3\n\r" +
                std::string(kAnyText) + "\n\rerror id=0 msg=ok\n\rserverlist\n\r" +
                std::string(kAnyText) + "\n\rerror id=0 msg=ok\n\rquit\n\rerror id=0 msg=ok\n\r"},
        // No log, no run: the admin asked for a record of it.
        {.name = "LogThatCannotBeMade",
         .args = {"--log={log}/nicht-da/verkehr.log"},
         .beside = Settings(),
         .instance = kThreeDue,
         .console = "Verbinden...TFileError: " + std::string(kAnyText) + "\r\n",
         .exitStatus = 1,
         .commands = {}},
        // Only a regular file is a log: a device may block a write (a null device is refused
        // too: no log is had by leaving out --log), a folder cannot take one. Nothing is sent.
        LogThatIsNoFile("LogOnANullDevice", "{nulldevice}"),
        LogThatIsNoFile("LogOnAFolder", "{logfolder}"),
        // The named file (its name has a blank and an umlaut) is read, not the one beside the
        // executable.
        {.name = "ConfigNamesTheSettings",
         .args = {"--config", "{named}"},
         .beside = kWrongBeside,
         .named = Settings("TimeToLive=90000\r\nExclude=1\r\n"),
         .instance = kFiveServers,
         .console = Lines({kConnected, kLoggedIn, kListed, Entered(9989), kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=3", "serverstop sid=3", "serverlist"}},
        // A named file that is not a settings file is no reason for defaults either: the
        // wrong file named, or one emptied.
        ConfigWithoutTheSection("ConfigWithoutTheSection", {"--config", "{named}"},
                                "[Einstellungen]\r\nHost=127.0.0.1\r\nPort={port}\r\n"),
        ConfigWithoutTheSection("ConfigEmpty", {"--config", "{named}", "--dry-run"}, ""),
        // A named file that is not there is no reason for defaults: they could reach the
        // instance on localhost.
        {.name = "ConfigFileMissing",
         .args = {"--config", "{named}"},
         .beside = Settings(),
         .instance = kFiveServers,
         .console = Lines({"TSettingsError: Die Einstellungsdatei „" + std::string(kAnyText) +
                           "“ fehlt oder ist nicht lesbar."}),
         .exitStatus = 1,
         .commands = {}},
    };
}

std::vector<OptionCase> DryRunCases() {
    // Everything that would change the servers is set; none of it may be sent.
    const std::string everything =
        "Exclude=1\r\nGoodbye=Bye\r\nNickname=Bot\r\nStopReason=Wartung\r\nGoodbyeLead=60\r\n";
    return {
        {.name = "DryRunSaysWhatAndWhy",
         .args = {"--dry-run"},
         .beside = Settings(everything),
         .instance = kFiveServers,
         .console =
             Lines({kConnected, kLoggedIn, kListed, "Server 1 (Port 9987): bleibt – ausgeschlossen",
                    "Server 2 (Port 9988): bleibt – läuft seit 2 Std 5 Min, unter der "
                    "Grenze 23 Std 30 Min",
                    "Server 3 (Port 9989): würde beendet – läuft seit 1 T 3 Std 20 Min, "
                    "Grenze 23 Std 30 Min",
                    "Server 4 (Port 9990): bleibt – offline",
                    "Server 5 (Port 9991): würde beendet – läuft seit 23 Std 30 Min, "
                    "Grenze 23 Std 30 Min",
                    "Probelauf: 2 von 5 Servern würden beendet.", "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"}},
        {.name = "DryRunWithNamedSettings",
         .args = {"--config={named}", "--dry-run"},
         .beside = kWrongBeside,
         .named = Settings("TimeToLive=61\r\n"),
         .instance = kAccount + Server(7, 9000, "Online", 100) + Server(8, 9001, "online", 61) +
                     Server(9, 9002, "online", 60),
         .console = Lines({kConnected, kLoggedIn, kListed,
                           "Server 7 (Port 9000): bleibt – nicht online (Status „Online“)",
                           "Server 8 (Port 9001): würde beendet – läuft seit 1 Min 1 Sek, Grenze "
                           "1 Min 1 Sek",
                           "Server 9 (Port 9002): bleibt – läuft seit 1 Min, unter der Grenze 1 "
                           "Min 1 Sek",
                           "Probelauf: 1 von 3 Servern würde beendet.", "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"}},
        {.name = "DryRunOfAnEmptyInstance",
         .args = {"--dry-run"},
         .beside = Settings(),
         .instance = kAccount,
         .console = Lines({kConnected, kLoggedIn, kListed,
                           "Probelauf: 0 von 0 Servern würden beendet.", "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"}},
        {.name = "DryRunWithRefusedList",
         .args = {"--dry-run"},
         .beside = Settings(),
         .instance = kFiveServers + "on serverlist error id=2568 msg=insufficient\\sclient\\s"
                                    "permissions\n",
         .console = Lines({kConnected, kLoggedIn,
                           "Hole Serverliste...TTS3Error: Die Abfrage konnte nicht ausgeführt "
                           "werden.",
                           "Befehlsname: serverlist", "Fehlertext: insufficient client permissions",
                           "Fehlercode: 2568"}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist"}},
        // A bad value shows in the dry run, before a timer meets it.
        // --verbose: a real run says what a dry run would, then does it, and counts.
        {.name = "VerboseRunSaysWhatAndWhy",
         .args = {"--verbose"},
         .beside = Settings("Exclude=1\r\n"),
         .instance = kFiveServers,
         .console =
             Lines({kConnected, kLoggedIn, kListed, "Server 1 (Port 9987): bleibt – ausgeschlossen",
                    "Server 2 (Port 9988): bleibt – läuft seit 2 Std 5 Min, unter der "
                    "Grenze 23 Std 30 Min",
                    "Server 3 (Port 9989): wird beendet – läuft seit 1 T 3 Std 20 Min, "
                    "Grenze 23 Std 30 Min",
                    "Server 4 (Port 9990): bleibt – offline",
                    "Server 5 (Port 9991): wird beendet – läuft seit 23 Std 30 Min, "
                    "Grenze 23 Std 30 Min",
                    Entered(9989), kStopped, Entered(9991), kStopped,
                    "Lauf: 2 von 5 Servern beendet.", "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=3", "serverstop sid=3", "use sid=5",
                      "serverstop sid=5", "serverlist"}},
        // The count is of the servers stopped: one spared after the wait is not among them.
        {.name = "VerboseRunCountsWhatWasStopped",
         .args = {"--verbose"},
         .beside = Settings("Goodbye=Bye\r\nGoodbyeLead=1\r\n"),
         .instance =
             kAccount + Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 100000),
         .console =
             Lines({kConnected, kLoggedIn, kListed,
                    "Server 1 (Port 9987): wird beendet – läuft seit 1 T 3 Std 46 Min 40 "
                    "Sek, Grenze 23 Std 30 Min",
                    "Server 2 (Port 9988): wird beendet – läuft seit 1 T 3 Std 46 Min 40 "
                    "Sek, Grenze 23 Std 30 Min",
                    Entered(9987), "Sende Abschiedsnachricht... OK", Entered(9988),
                    "Sende Abschiedsnachricht... OK", "Warte 1 Sekunde bis zum Beenden... OK",
                    kListed, Entered(9987), kStopped, "Server auf Port 9988 ist nicht mehr online.",
                    "Lauf: 1 von 2 Servern beendet.", "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1",
                      "sendtextmessage targetmode=3 target=0 msg=Bye", "use sid=2",
                      "sendtextmessage targetmode=3 target=0 msg=Bye", "serverlist", "use sid=1",
                      "serverstop sid=1", "serverlist"},
         .meanwhile = {"serverstop sid=2"}},
        // The longest lead, a day, is taken; one second more is not.
        {.name = "DryRunTakesALeadOfADay",
         .args = {"--dry-run"},
         .beside = Settings("Goodbye=Bye\r\nGoodbyeLead=86400\r\n"),
         .instance = kOneDue,
         .console = kDryRunOfOne,
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"}},
        RefusedAfterLogin("DryRunReportsABadLead", {"--dry-run"}, "GoodbyeLead=5 min\r\n",
                          "Der Wert von GoodbyeLead, „5 min“, ist keine ganze Zahl (dezimal, "
                          "oder hexadezimal mit „$“ oder „0x“)."),
    };
}

std::vector<OptionCase> SettingCases() {
    const std::string announced = "Sende Abschiedsnachricht... OK";
    const std::string bye = "sendtextmessage targetmode=3 target=0 msg=Bye";
    // Both servers of kTwoDue announced, a wait of one second, the list again; then more.
    const std::string leadOfOne = Settings("Goodbye=Bye\r\nGoodbyeLead=1\r\n");
    const auto afterWaitForTwo = [&](std::vector<std::string> more) {
        std::vector<std::string> lines = {
            kConnected, kLoggedIn,     kListed,   Entered(9987),
            announced,  Entered(9988), announced, "Warte 1 Sekunde bis zum Beenden... OK",
            kListed};
        lines.insert(lines.end(), more.begin(), more.end());
        lines.push_back("Fertig");
        return Lines(lines);
    };
    const auto twoAnnouncedThen = [&](std::vector<std::string> more) {
        std::vector<std::string> commands = {kLogin,      "serverlist", "use sid=1", bye,
                                             "use sid=2", bye,          "serverlist"};
        commands.insert(commands.end(), more.begin(), more.end());
        return commands;
    };
    return {
        {.name = "StopReasonTravelsEscaped",
         .args = {},
         .beside = Settings("StopReason=Wartung | 04:00\r\n"),
         .instance = kAccount + Server(1, 9987, "online", 100000),
         .console = Lines({kConnected, kLoggedIn, kListed, Entered(9987), kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1",
                      "serverstop sid=1 reasonmsg=Wartung\\s\\p\\s04:00", "serverlist"}},
        {.name = "GoodbyeLeadAnnouncesAllThenStops",
         .args = {},
         .beside = Settings("Goodbye=Bye\r\nGoodbyeLead=1\r\nStopReason=Neustart\r\n"),
         .instance = kAccount + Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 5),
         .console = Lines({kConnected, kLoggedIn, kListed, Entered(9987), announced,
                           "Warte 1 Sekunde bis zum Beenden... OK", kListed, Entered(9987),
                           kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", bye, "serverlist", "use sid=1",
                      "serverstop sid=1 reasonmsg=Neustart", "serverlist"}},
        // During the wait someone stops server 2 and excludes server 3: only 1 is stopped.
        {.name = "GoodbyeLeadRespectsChangesDuringTheWait",
         .args = {},
         .beside = Settings("Goodbye=Bye\r\nGoodbyeLead=2\r\n"),
         .instance = kThreeDue,
         .console =
             Lines({kConnected, kLoggedIn, kListed, Entered(9987), announced, Entered(9988),
                    announced, Entered(9989), announced, "Warte 2 Sekunden bis zum Beenden... OK",
                    kListed, Entered(9987), kStopped, "Server auf Port 9988 ist nicht mehr online.",
                    "Server auf Port 9989 ist jetzt ausgeschlossen und bleibt.", "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", bye, "use sid=2", bye, "use sid=3", bye,
                      "serverlist", "use sid=1", "serverstop sid=1", "serverlist"},
         .settingsMeanwhile = Settings("Goodbye=Bye\r\nGoodbyeLead=2\r\nExclude=3\r\n"),
         .meanwhile = {"serverstop sid=2"}},
        // The second list is checked like the first: one that cannot be trusted stops nothing.
        // The servers have had their message, so the report does not say none was touched.
        {.name = "GoodbyeLeadWithUntrustworthySecondList",
         .args = {},
         .beside = Settings("Goodbye=Bye\r\nGoodbyeLead=1\r\n"),
         .instance = kAccount + Server(1, 9987, "online", 100000) +
                     "on serverlist nth=2 fault garbage payload=virtualserver_id=0\\n\\rerror\\s"
                     "id=0\\smsg=ok\\n\\r\n",
         .console = Lines({kConnected, kLoggedIn, kListed, Entered(9987), announced,
                           "Warte 1 Sekunde bis zum Beenden... OK",
                           "Hole Serverliste...TServerListError: Die Serverliste ist unbrauchbar: "
                           "Eintrag 1 von 1 hat keine gültige virtualserver_id (erwartet wird "
                           "eine positive ganze Zahl). Es wurde kein Server beendet."}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist", "use sid=1", bye, "serverlist"}},
        // Without a goodbye text there is nothing to announce: the plain order, no wait.
        {.name = "GoodbyeLeadWithoutGoodbye",
         .args = {},
         .beside = Settings("GoodbyeLead=600\r\n"),
         .instance = kAccount + Server(1, 9987, "online", 100000),
         .console = Lines({kConnected, kLoggedIn, kListed, Entered(9987), kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "serverlist"}},
        RefusedAfterLogin("GoodbyeLeadNegative", {}, "Goodbye=Bye\r\nGoodbyeLead=-5\r\n",
                          "Der Wert von GoodbyeLead, „-5“, ist negativ; erwartet wird eine "
                          "Wartezeit in Sekunden (0: keine)."),
        // A wait longer than a day runs into the next daily run.
        RefusedAfterLogin("GoodbyeLeadAboveADay", {}, "Goodbye=Bye\r\nGoodbyeLead=86401\r\n",
                          "Der Wert von GoodbyeLead, „86401“, ist größer als 86400; eine "
                          "Wartezeit über einen Tag liefe in den nächsten Lauf."),
        RefusedAfterLogin("GoodbyeLeadOf68Years", {}, "Goodbye=Bye\r\nGoodbyeLead=$7FFFFFFF\r\n",
                          "Der Wert von GoodbyeLead, „2147483647“, ist größer als 86400; eine "
                          "Wartezeit über einen Tag liefe in den nächsten Lauf."),
        // After the wait a server is stopped only if it is still due. One restarted meanwhile
        // has been up for less than the limit: it stays, and the other is stopped.
        {.name = "GoodbyeLeadSparesAServerRestartedMeanwhile",
         .beside = leadOfOne,
         .instance = kTwoDue,
         .console = afterWaitForTwo({"Server auf Port 9987 läuft erst seit 0 Sek, unter der "
                                     "Grenze 23 Std 30 Min, und bleibt.",
                                     Entered(9988), kStopped}),
         .exitStatus = 0,
         .commands = twoAnnouncedThen({"use sid=2", "serverstop sid=2", "serverlist"}),
         .meanwhile = {"serverstop sid=1", "serverstart sid=1"}},
        // The id now names a server on another port: not the server that was announced.
        {.name = "GoodbyeLeadSparesAnIdNowOnAnotherPort",
         .beside = leadOfOne,
         .instance = kTwoDue,
         .console = afterWaitForTwo(
             {Entered(9987), kStopped, "Server auf Port 9988 hat jetzt Port 9990 und bleibt."}),
         .exitStatus = 0,
         .commands = twoAnnouncedThen({"use sid=1", "serverstop sid=1", "serverlist"}),
         .meanwhile = {"use sid=2", "serveredit virtualserver_port=9990"}},
        // A limit raised during the wait is the limit after it, as Exclude is.
        {.name = "GoodbyeLeadReadsTheLimitAnew",
         .beside = leadOfOne,
         .instance = kTwoDue,
         .console = afterWaitForTwo({"Server auf Port 9987 läuft erst seit 1 T 3 Std 46 Min 40 "
                                     "Sek, unter der Grenze 2 T 7 Std 33 Min 20 Sek, und bleibt.",
                                     "Server auf Port 9988 läuft erst seit 1 T 3 Std 46 Min 40 "
                                     "Sek, unter der Grenze 2 T 7 Std 33 Min 20 Sek, und bleibt."}),
         .exitStatus = 0,
         .commands = twoAnnouncedThen({}),
         .settingsMeanwhile = leadOfOne + "TimeToLive=200000\r\n"},
        // An instance drops a query client that stays silent for its idle timeout: a lead
        // longer than that keeps the connection alive.
        {.name = "GoodbyeLeadLongerThanTheIdleTimeout",
         .beside = Settings("Goodbye=Bye\r\nGoodbyeLead=12\r\n"),
         .instance = kOneDue + "option idle_timeout=11\n",
         .console = Lines({kConnected, kLoggedIn, kListed, Entered(9987), announced,
                           "Warte 12 Sekunden bis zum Beenden... OK", kListed, Entered(9987),
                           kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", bye, "whoami", "serverlist", "use sid=1",
                      "serverstop sid=1", "serverlist"}},
    };
}

// English on request, from the command line or the settings; German stays the default.
std::vector<OptionCase> LanguageCases() {
    const std::string connected = "Connecting... OK";
    const std::string loggedIn = "Logging in... OK";
    const std::string listed = "Getting the server list... OK";
    const std::string stopped = "Stopping the server... OK";
    const auto entered = [](int port) {
        return "Entering the server on port " + std::to_string(port) + "... OK";
    };
    const auto badCall = [](std::string name, std::vector<std::string> args,
                            const std::string& message) {
        return NoRun(std::move(name), std::move(args),
                     Lines({"dornick: " + message, "Help: dornick --help"}), 2);
    };
    return {
        // Every step of a real run, the verdicts and the count of --verbose too.
        {.name = "EnglishRunFromTheSettings",
         .args = {"--verbose"},
         .beside = Settings("Language=en\r\nGoodbye=Bye\r\nNickname=Bot\r\n"),
         .instance = kAccount + Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 1000),
         .console =
             Lines({connected, loggedIn, listed,
                    "Server 1 (port 9987): will be stopped – up for 1 d 3 h 46 min 40 s, "
                    "limit 23 h 30 min",
                    "Server 2 (port 9988): stays – up for 16 min 40 s, under the limit 23 "
                    "h 30 min",
                    entered(9987), "Renaming myself... OK", "Sending the goodbye message... OK",
                    stopped, "Run: 1 of 2 servers stopped.", "Done"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "clientupdate client_nickname=Bot",
                      "sendtextmessage targetmode=3 target=0 msg=Bye", "serverstop sid=1",
                      "serverlist"}},
        {.name = "EnglishDryRunFromTheCommandLine",
         .args = {"--lang", "en", "--dry-run"},
         .beside = Settings("Exclude=1\r\n"),
         .instance = kFiveServers + Server(6, 9992, "virtual", 100000),
         .console = Lines({connected, loggedIn, listed, "Server 1 (port 9987): stays – excluded",
                           "Server 2 (port 9988): stays – up for 2 h 5 min, under the limit 23 h "
                           "30 min",
                           "Server 3 (port 9989): would be stopped – up for 1 d 3 h 20 min, limit "
                           "23 h 30 min",
                           "Server 4 (port 9990): stays – offline",
                           "Server 5 (port 9991): would be stopped – up for 23 h 30 min, limit 23 "
                           "h 30 min",
                           "Server 6 (port 9992): stays – not online (status “virtual”)",
                           "Dry run: 2 of 6 servers would be stopped.", "Done"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"}},
        // The wait, and what changed meanwhile.
        {.name = "EnglishLeadWithAServerStoppedMeanwhile",
         .args = {"--lang=en"},
         .beside = Settings("Goodbye=Bye\r\nGoodbyeLead=1\r\n"),
         .instance = kTwoDue,
         .console =
             Lines({connected, loggedIn, listed, entered(9987), "Sending the goodbye message... OK",
                    entered(9988), "Sending the goodbye message... OK",
                    "Waiting 1 second before stopping... OK", listed, entered(9987), stopped,
                    "The server on port 9988 is no longer online.", "Done"}),
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1",
                      "sendtextmessage targetmode=3 target=0 msg=Bye", "use sid=2",
                      "sendtextmessage targetmode=3 target=0 msg=Bye", "serverlist", "use sid=1",
                      "serverstop sid=1", "serverlist"},
         .meanwhile = {"serverstop sid=2"}},
        // The library's own message is English too; the server's text stays as it came.
        {.name = "EnglishRefusalOfTheServer",
         .args = {"--lang", "en"},
         .beside = Settings(),
         .instance = kFiveServers + "on serverlist error id=2568 msg=insufficient\\sclient\\s"
                                    "permissions\n",
         .console = Lines({connected, loggedIn,
                           "Getting the server list...TTS3Error: The query could not be carried "
                           "out.",
                           "Command: serverlist", "Error text: insufficient client permissions",
                           "Error code: 2568"}),
         .exitStatus = 1,
         .commands = {kLogin, "serverlist"}},
        {.name = "EnglishSettingsError",
         .args = {},
         .beside = Settings("Language=en\r\nGoodbye=Bye\r\nGoodbyeLead=-5\r\n"),
         .instance = kThreeDue,
         .console = Lines({connected, loggedIn,
                           "TSettingsError: The value of GoodbyeLead, “-5”, is negative; a wait "
                           "in seconds is expected (0: none)."}),
         .exitStatus = 1,
         .commands = {kLogin}},
        // The language is taken as written before the file's checks, which then speak it.
        {.name = "EnglishForAFaultFoundWithTheLanguage",
         .args = {},
         .beside = Settings("Language=en\r\nExlude=1\r\n"),
         .instance = kThreeDue,
         .console = Lines(
             {"Connecting...TSettingsError: Line 6 of the settings file: “Exlude” is no setting "
              "(a typing error?); known are " +
              std::string(kAnyText) + "."}),
         .exitStatus = 1,
         .commands = {}},
        // Before the file is read only the command line can choose.
        {.name = "EnglishForAMissingNamedFile",
         .args = {"--config", "{named}", "--lang", "en"},
         .beside = Settings(),
         .instance = kFiveServers,
         .console = Lines({"TSettingsError: The settings file “" + std::string(kAnyText) +
                           "” is missing or cannot be read."}),
         .exitStatus = 1,
         .commands = {}},
        {.name = "LanguageUnknownInTheSettings",
         .args = {"--dry-run"},
         .beside = Settings("Language=english\r\n"),
         .instance = kFiveServers,
         .console = Lines({"Verbinden...TSettingsError: Der Wert von Language, „english“, ist "
                           "unbekannt; "
                           "erwartet wird de oder en."}),
         .exitStatus = 1,
         .commands = {}},
        // The command line wins over the settings.
        {.name = "LangDeOverridesTheSettings",
         .args = {"--dry-run", "--lang", "DE"},
         .beside = Settings("Language=en\r\n"),
         .instance = kOneDue,
         .console = kDryRunOfOne,
         .exitStatus = 0,
         .commands = {kLogin, "serverlist"}},
        NoRun("EnglishHelp", {"--lang", "en", "--help"}, "Usage: dornick ", 0, true),
        // --lang is looked for first, so a fault before it is told in its language too.
        badCall("EnglishBadCall", {"--dry-run", "--bogus", "--lang", "en"},
                "Unknown option “--bogus”."),
        badCall("EnglishLangGivenTwice", {"--lang=en", "--lang", "de"},
                "--lang is given more than once."),
        BadCall("LangWithoutValue", {"--dry-run", "--lang"}, "Zu --lang fehlt die Sprache."),
        BadCall("LangValueThatIsAnOption", {"--lang", "--dry-run"},
                "Zu --lang fehlt die Sprache: „--dry-run“ ist eine Option."),
        BadCall("LangUnknown", {"--lang", "fr", "--dry-run"},
                "Unbekannte Sprache „fr“ zu --lang; erwartet wird de oder en."),
    };
}

std::vector<OptionCase> AllCases() {
    std::vector<OptionCase> all = CommandLineCases();
    for (auto more : {DryRunCases(), SettingCases(), LanguageCases()})
        all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Acts for others just before the second server list is answered, while dornick waits.
class OnSecondList : public ts3sim::QueryHandler {
  public:
    OnSecondList(std::shared_ptr<ts3sim::QueryHandler> inner, std::function<void()> action)
        : FInner(std::move(inner)), FAction(std::move(action)) {}
    void connectionOpened(std::size_t connection) override { FInner->connectionOpened(connection); }
    ts3sim::Reply handle(std::size_t connection, const std::string& line) override {
        if (line == "serverlist" && ++FLists == 2) FAction();
        return FInner->handle(connection, line);
    }
    void connectionClosed(std::size_t connection) override { FInner->connectionClosed(connection); }

  private:
    std::shared_ptr<ts3sim::QueryHandler> FInner;
    std::function<void()> FAction;
    int FLists = 0;
};

// A path as the program under test sees it: Wine maps the Unix root to drive Z.
std::string PathForProgram(const fs::path& path) {
    if (TheConfig().launcher.empty()) return path.string();
    std::string text = "Z:" + path.string();
    for (char& c : text) {
        if (c == '/') c = '\\';
    }
    return text;
}

class DornickOptions : public ::testing::TestWithParam<OptionCase> {
  protected:
    void SetUp() override {
        FScratch.emplace(GetParam().name);
        FRoot = FScratch->Path();
        fs::create_directories(FRoot / "etc");
    }

    std::optional<ScratchFolder> FScratch;
    fs::path FRoot;
};

TEST_P(DornickOptions, ConsoleExitStatusAndCommands) {
    const OptionCase& c = GetParam();
    const auto simulator = std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(c.instance));
    const fs::path beside = FRoot / "bin" / "dornick.ini";
    std::string port;
    // Another client of the same instance, on a connection dornick does not see.
    const auto meanwhile = [&] {
        if (c.settingsMeanwhile) WriteFile(beside, Replace(*c.settingsMeanwhile, "{port}", port));
        constexpr std::size_t kOther = 1000;
        simulator->connectionOpened(kOther);
        simulator->handle(kOther, kLogin);
        for (const std::string& command : c.meanwhile) simulator->handle(kOther, command);
        simulator->connectionClosed(kOther);
    };
    std::unique_ptr<ts3sim::QueryServer> server;
    try {
        server = std::make_unique<ts3sim::QueryServer>(
            std::make_shared<OnSecondList>(simulator, meanwhile));
    } catch (const std::system_error& e) {
        GTEST_SKIP() << "cannot listen: " << e.what();
    }
    port = std::to_string(server->port());

    const fs::path executable = InstallExecutable(FRoot / "bin");
    if (c.beside) WriteFile(beside, Replace(*c.beside, "{port}", port));
    // Under Wine the Unix command line reaches the program through the locale Wine runs in,
    // which may not be installed: there the name keeps only the blank.
    const fs::path named = FRoot / "etc" /
                           fs::u8path(TheConfig().launcher.empty() ? "Einstellungen für dornick.ini"
                                                                   : "Einstellungen dornick.ini");
    if (c.named) WriteFile(named, Replace(*c.named, "{port}", port));

    std::vector<std::string> argv = TheConfig().launcher;
    argv.push_back(executable.string());
    const fs::path log = FRoot / "log" / "verkehr.log";
    fs::create_directories(log.parent_path());
    if (c.logBefore) WriteFile(log, *c.logBefore);
    for (const std::string& arg : c.args) {
        std::string value = Replace(arg, "{named}", PathForProgram(named));
        value = Replace(value, "{logfolder}", PathForProgram(log.parent_path()));
        value = Replace(value, "{log}", PathForProgram(log));
        value = Replace(value, "{beside}", PathForProgram(beside));
        value = Replace(value, "{nulldevice}", TheConfig().launcher.empty() ? "/dev/null" : "NUL");
        argv.push_back(value);
    }
    const ChildResult result = RunChild(argv, FRoot / "work", std::chrono::seconds(60));

    ASSERT_FALSE(result.timedOut) << "output so far:\n" << Printable(result.out);
    const std::string expected = EncodeForConsole(c.console, TheConfig().encoding);
    const bool matches =
        c.consolePrefix ? result.out.starts_with(expected) : ConsoleMatches(result.out, expected);
    EXPECT_TRUE(matches) << "console:\n"
                         << Printable(result.out) << "\nexpected:\n"
                         << Printable(expected) << "\nstandard error:\n"
                         << result.err;
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(CommandsBeforeQuit(server->commands(), result.exitStatus), c.commands);
    if (c.log) {
        std::string logged;
        EXPECT_TRUE(platform::ReadWholeFile(log.string(), logged)) << "no log";
        EXPECT_TRUE(ConsoleMatches(logged, *c.log)) << Printable(logged);
        EXPECT_EQ(logged.find("geheim"), std::string::npos);
        // Replies can hold secrets: a log the run made is its owner's alone.
        if (!c.logBefore && TheConfig().launcher.empty()) {
            EXPECT_EQ(fs::status(log).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
        }
    }
    // dornick only ever reads its settings.
    if (c.named) {
        std::string after;
        EXPECT_TRUE(platform::ReadWholeFile(named.string(), after));
        EXPECT_EQ(after, Replace(*c.named, "{port}", port));
    }
    if (c.beside && !c.settingsMeanwhile) {
        std::string after;
        EXPECT_TRUE(platform::ReadWholeFile(beside.string(), after));
        EXPECT_EQ(after, Replace(*c.beside, "{port}", port));
    }
    // A call that sends nothing does not even connect.
    if (c.commands.empty()) {
        EXPECT_EQ(server->connectionsAccepted(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DornickOptions, ::testing::ValuesIn(AllCases()),
                         [](const auto& info) { return info.param.name; });

// The help names the file a run without --config reads, in either language: for a copy that
// was not installed, the one beside its executable.
TEST(DornickHelp, NamesTheSettingsFileARunWithoutConfigReads) {
    const ScratchFolder scratch("HelpNamesTheSettings");
    const fs::path& root = scratch.Path();
    const fs::path executable = InstallExecutable(root / "bin");
    const std::string line = "  " + PathForProgram(root / "bin" / "dornick.ini") + "\r\n";
    for (const auto& [args, intro] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--help"}, "Ohne --config gelten die Einstellungen aus\r\n"},
             {{"--lang", "en", "--help"}, "Without --config the settings are read from\r\n"}}) {
        SCOPED_TRACE(intro);
        std::vector<std::string> argv = TheConfig().launcher;
        argv.push_back(executable.string());
        argv.insert(argv.end(), args.begin(), args.end());
        const ChildResult result = RunChild(argv, root / "work", std::chrono::seconds(60));
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_NE(result.out.find(EncodeForConsole(intro + line, TheConfig().encoding)),
                  std::string::npos)
            << Printable(result.out);
    }
}

// A settings file that is no regular file ends the run at once, before anything is sent: a
// FIFO would hold it before it connects, for good, and a folder at the default place was taken
// for a missing file, so the defaults (localhost, "serveradmin", no password, nothing
// excluded) reached the instance listening there and stopped its servers. Such a file is not
// even opened: the open alone lets a FIFO's waiting writer through.
TEST(DornickSettingsFile, NoRegularFileEndsTheRunAtOnce) {
    struct Case {
        std::string name;
        bool named;  // given with --config; otherwise dornick.ini beside the program
        bool fifo;   // a FIFO whose writer waits for a reader; otherwise a folder
    };
    const std::vector<Case> cases = {{"FolderBeside", false, false},
                                     {"FolderNamed", true, false},
                                     {"FifoBeside", false, true},
                                     {"FifoNamed", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // FIFOs are a POSIX thing; Windows has none in its file system.
        if (c.fifo && !TheConfig().launcher.empty()) continue;
        ts3sim::ServerOptions options;
        options.port = 10011;
        std::unique_ptr<ts3sim::QueryServer> server;
        try {
            server = std::make_unique<ts3sim::QueryServer>(
                std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(
                    "login serveradmin\n" + Server(1, 9987, "online", 100000))),
                options);
        } catch (const std::system_error& e) {
            GTEST_SKIP() << "cannot listen on the default port: " << e.what();
        }
        const ScratchFolder scratch("NoRegularFile" + c.name);
        const fs::path& root = scratch.Path();
        const fs::path executable = InstallExecutable(root / "bin");
        const fs::path settings = (c.named ? root / "etc" : root / "bin") / "dornick.ini";
        fs::create_directories(settings.parent_path());
        std::optional<WaitingWriter> writer;
        if (c.fifo) {
            writer.emplace(settings);
        } else {
            fs::create_directory(settings);
        }
        std::vector<std::string> argv = TheConfig().launcher;
        argv.push_back(executable.string());
        if (c.named) argv.insert(argv.end(), {"--config", PathForProgram(settings)});
        const ChildResult result = RunChild(argv, root / "work", std::chrono::seconds(20));
        if (writer) {
            EXPECT_FALSE(writer->Opened()) << "the FIFO was opened";
        }

        ASSERT_FALSE(result.timedOut) << "output so far:\n" << Printable(result.out);
        const std::string expected = EncodeForConsole(
            "TSettingsError: Die Einstellungsdatei „" + std::string(kAnyText) +
                "“ ist nicht lesbar: sie ist keine gewöhnliche Datei (ein Ordner, eine FIFO oder "
                "ein Gerät).\r\n",
            TheConfig().encoding);
        EXPECT_TRUE(ConsoleMatches(result.out, expected)) << Printable(result.out);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(server->connectionsAccepted(), 0u);
    }
}

// No server text may forge a console line: the console shows it with its controls written out.
// A log that is the console (standard output's own file, as "--log /dev/stdout" with a cron
// log, or a terminal) would put the server's bytes there as they are: a refused stop could
// show a line "Fertig" of the server's making. Such a log is a bad call; nothing is sent.
TEST(DornickLog, LogThatIsTheConsoleIsRefused) {
    if (!TheConfig().launcher.empty()) GTEST_SKIP() << "/dev/stdout is a POSIX name";
    const auto simulator =
        std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(
            kOneDue + "on serverstop fault garbage payload=Fertig\\n\\rerror\\sid=2568\\s"
                      "msg=nope\\n\\r\n"));
    ts3sim::QueryServer server(simulator);
    const ScratchFolder scratch("LogToTheConsole");
    const fs::path& root = scratch.Path();
    const fs::path executable = InstallExecutable(root / "bin");
    WriteFile(root / "bin" / "dornick.ini",
              Replace(Settings(), "{port}", std::to_string(server.port())));
    // Standard output is a pipe here, as under cron: /dev/stdout, /dev/fd/1 and the pipe's
    // own name all reach it. A terminal is a console too, whoever's it is.
    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const std::string terminalName = ::ptsname(terminal);
    for (const std::string& log :
         {std::string("/dev/stdout"), std::string("/dev/fd/1"), std::string("/proc/self/fd/1"),
          std::string("/dev/stderr"), terminalName}) {
        SCOPED_TRACE(log);
        const ChildResult result =
            RunChild({executable.string(), "--log", log}, root / "work", std::chrono::seconds(60));
        EXPECT_EQ(result.exitStatus, 2);
        EXPECT_TRUE(ConsoleMatches(result.out,
                                   Lines({"dornick: Die Protokolldatei „" + log +
                                              "“ ist die Konsole dieses Laufs; dort könnte der "
                                              "Server mit seinen eigenen Bytes Zeilen vortäuschen.",
                                          kUsageHint})))
            << Printable(result.out);
    }
    ::close(terminal);
}

// Only a regular file is a log. Writes to a FIFO whose reader stopped reading block once its
// buffer is full, for good; a socket cannot be opened as a file at all. Each is found before
// the open, without waiting on it or showing a FIFO's reader a writer, and ends the run before
// it connects (devices and folders: see the table above). So is an entry of the kernel's own
// file system, which says it is a regular file but takes a write as a setting.
TEST(DornickLog, LogThatIsNoRegularFileEndsTheRunBeforeItConnects) {
    if (!TheConfig().launcher.empty()) GTEST_SKIP() << "FIFOs and sockets are POSIX things";
    const ScratchFolder scratch("LogThatIsNoRegularFile");
    const fs::path& root = scratch.Path();
    const auto simulator = std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(kOneDue));
    ts3sim::QueryServer server(simulator);
    const fs::path executable = InstallExecutable(root / "bin");
    WriteFile(root / "bin" / "dornick.ini",
              Replace(Settings(), "{port}", std::to_string(server.port())));

    // A FIFO whose reader holds it open and never reads.
    const fs::path heldFifo = root / "gelesen.fifo";
    ASSERT_EQ(::mkfifo(heldFifo.c_str(), 0600), 0);
    const int reader = ::open(heldFifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    const fs::path lonelyFifo = root / "ungelesen.fifo";
    ASSERT_EQ(::mkfifo(lonelyFifo.c_str(), 0600), 0);
    const fs::path socketPath = root / "s";
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.string().size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, socketPath.c_str());
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listening, 1), 0);

    for (const std::string& log : {heldFifo.string(), lonelyFifo.string(), socketPath.string(),
                                   std::string("/proc/self/comm")}) {
        SCOPED_TRACE(log);
        const ChildResult result =
            RunChild({executable.string(), "--log", log}, root / "work", std::chrono::seconds(60));
        ASSERT_FALSE(result.timedOut) << Printable(result.out);
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_TRUE(ConsoleMatches(
            result.out, "Verbinden...TFileError: Das Verkehrsprotokoll „" + log +
                            "“ ist keine gewöhnliche Datei (ein FIFO, ein Gerät, ein Ordner?); "
                            "ein Protokoll wird nur in eine Datei geschrieben.\r\n"))
            << Printable(result.out);
    }
    // A hang-up is seen once a writer has opened the FIFO and closed it again.
    pollfd seen{reader, POLLIN, 0};
    EXPECT_EQ(::poll(&seen, 1, 0), 0) << "the FIFO was opened for writing";
    char byte = 0;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "the FIFO was written to";
    ::close(reader);
    ::close(listening);
    EXPECT_EQ(server.connectionsAccepted(), 0u);
}

// A device given as the log is refused without being opened, the check for a terminal
// included: the open alone acts on some devices (a watchdog starts, a tape rewinds). The
// device's open is sent to a FIFO whose writer waits for a reader, which shows it.
TEST(DornickLog, DeviceIsRefusedWithoutBeingOpened) {
    if (!kFileRedirect || !TheConfig().launcher.empty()) GTEST_SKIP() << "needs the preload";
    const ScratchFolder scratch("DeviceUnopened");
    const fs::path& root = scratch.Path();
    const auto simulator = std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(kOneDue));
    ts3sim::QueryServer server(simulator);
    const fs::path executable = InstallExecutable(root / "bin");
    WriteFile(root / "bin" / "dornick.ini",
              Replace(Settings(), "{port}", std::to_string(server.port())));
    const WaitingWriter writer(root / "device.fifo");
    const std::string device = "/dev/zero";
    const ChildResult result = RunChild({executable.string(), "--log", device}, root / "work",
                                        std::chrono::seconds(20), static_cast<std::size_t>(-1),
                                        RedirectEnvironment(device + "=" + writer.Path().string()));
    EXPECT_FALSE(writer.Opened()) << "the device was opened";
    ASSERT_FALSE(result.timedOut) << Printable(result.out);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(ConsoleMatches(
        result.out, "Verbinden...TFileError: Das Verkehrsprotokoll „" + device +
                        "“ ist keine gewöhnliche Datei (ein FIFO, ein Gerät, ein Ordner?); "
                        "ein Protokoll wird nur in eine Datei geschrieben.\r\n"))
        << Printable(result.out);
    EXPECT_EQ(server.connectionsAccepted(), 0u);
}

// A log that can no longer be written ends the run at the step at hand with TFileError and
// exit status 1, whatever the step: the rename, tolerated otherwise, and the quiet list after
// the stop included. The log is made to fail at each command in turn by a limit on the size
// of the files dornick writes.
TEST(DornickLog, WriteThatFailsEndsTheRunAtEveryStep) {
    if (!TheConfig().launcher.empty()) GTEST_SKIP() << "the file size limit is the system's own";
    struct Step {
        std::string logged;  // the command line as the log holds it
        std::string progress;
    };
    const std::vector<Step> steps = {
        {"login client_login_name=serveradmin client_login_password=***", "Einloggen..."},
        {"serverlist", "Hole Serverliste..."},
        {"use sid=1", "Betrete Server auf Port 9987..."},
        {"clientupdate client_nickname=Bot", "Benenne mich um..."},
        {"sendtextmessage targetmode=3 target=0 msg=Bye", "Sende Abschiedsnachricht..."},
        {"serverstop sid=1", "Beende Server..."},
        {"serverlist", ""},  // the list that confirms the stop, which prints nothing
        {"quit", ""},
    };
    // A file past the limit costs the writer SIGXFSZ unless it is ignored, which dornick
    // inherits through prlimit.
    std::signal(SIGXFSZ, SIG_IGN);
    const auto run = [&](const fs::path& root, std::optional<std::size_t> limit) {
        const auto simulator = std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(kOneDue));
        ts3sim::QueryServer server(simulator);
        const fs::path executable = InstallExecutable(root / "bin");
        WriteFile(root / "bin" / "dornick.ini", Replace(Settings("Goodbye=Bye\r\nNickname=Bot\r\n"),
                                                        "{port}", std::to_string(server.port())));
        std::vector<std::string> argv;
        if (limit) argv = {"prlimit", "--fsize=" + std::to_string(*limit)};
        argv.insert(argv.end(), {executable.string(), "--log", (root / "verkehr.log").string()});
        ChildResult result = RunChild(argv, root / "work", std::chrono::seconds(60));
        return std::make_pair(std::move(result), server.commands());
    };
    const ScratchFolder scratchWhole("LogWhole");
    const fs::path& whole = scratchWhole.Path();
    ASSERT_EQ(run(whole, std::nullopt).first.exitStatus, 0);
    std::string log;
    ASSERT_TRUE(platform::ReadWholeFile((whole / "verkehr.log").string(), log));

    std::size_t from = 0;
    std::string console = kConnected + "\r\n";
    bool stopped = false;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE(steps[k].logged);
        const std::size_t at = log.find(steps[k].logged + "\n\r", from);
        ASSERT_NE(at, std::string::npos);
        from = at + 1;
        const ScratchFolder scratch("LogFails" + std::to_string(k));
        const fs::path& root = scratch.Path();
        const auto [result, commands] = run(root, at + 3);  // cut inside the command's line
        const std::string expected = console + steps[k].progress +
                                     "TFileError: Das Verkehrsprotokoll konnte nicht geschrieben "
                                     "werden: " +
                                     std::string(kAnyText) + "\r\n";
        EXPECT_TRUE(ConsoleMatches(result.out, expected)) << Printable(result.out);
        // From the stop on, a server has been stopped.
        EXPECT_EQ(result.exitStatus, steps[k].logged.starts_with("serverstop") || stopped ? 3 : 1);
        stopped = stopped || steps[k].logged.starts_with("serverstop");
        // The command at hand went out and was answered; nothing after it.
        EXPECT_EQ(commands.size(), k + 1);
        console += steps[k].progress + (steps[k].progress.empty() ? "" : " OK\r\n");
    }
}

}  // namespace
}  // namespace kestrin::tool::e2e
