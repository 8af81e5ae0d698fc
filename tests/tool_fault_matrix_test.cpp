// dornick against a server that misbehaves: every command of a run answered with every kind of
// misbehaviour, one test per pair. Each checks the console bytes, the exit status, the wall
// time against the read-timeout waits the run must sit through, the command lines the server
// received, and that no server is stopped that must keep running.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "tool_e2e_config.h"
#include "tool_e2e_console.h"
#include "tool_e2e_reports.h"
#include "tool_e2e_session.h"
#include "tool_fault_run.h"

namespace kestrin::tool::e2e {
namespace {

using namespace std::chrono_literals;

constexpr auto kReadTimeout = 5000ms;

// Listed in the order 1 4 2 5 3, so that servers that must keep running stand before, between
// and after the two that are due: 1 is online and past the limit but excluded, 2 is offline,
// 3 is one second below the limit, 4 and 5 are due.
const std::string kInstance =
    "login serveradmin geheim\n"
    "permission 11 b_virtualserver_stop_any\n"
    "server id=1 port=9001 status=online clients=0 queryclients=0 maxclients=32 uptime=100000 "
    "name=Server\\s1 autostart=1 machine_id\n"
    "server id=4 port=9004 status=online clients=0 queryclients=0 maxclients=32 uptime=100000 "
    "name=Server\\s4 autostart=1 machine_id\n"
    "server id=2 port=9002 status=offline clients=0 queryclients=0 maxclients=32 "
    "uptime=100000 name=Server\\s2 autostart=1 machine_id\n"
    "server id=5 port=9005 status=online clients=0 queryclients=0 maxclients=32 uptime=100000 "
    "name=Server\\s5 autostart=1 machine_id\n"
    "server id=3 port=9003 status=online clients=0 queryclients=0 maxclients=32 uptime=999 "
    "name=Server\\s3 autostart=1 machine_id\n";
const std::vector<int64_t> kMustKeepRunning{1, 2, 3};

const std::string kSettings =
    "[Settings]\r\nHost=127.0.0.1\r\nPort={port}\r\nPass=geheim\r\nTimeToLive=1000\r\n"
    "Exclude=1\r\nGoodbye=Neustart in Kürze\r\nNickname=Wächter\r\n";

const std::string kLogin = "login client_login_name=serveradmin client_login_password=geheim";
const std::string kRename = "clientupdate client_nickname=Wächter";
const std::string kMessage = "sendtextmessage targetmode=3 target=0 msg=Neustart\\sin\\sKürze";

std::string GeneralReport(const std::string& command) {
    return "TTS3Error: Die Abfrage konnte nicht ausgeführt werden.\r\nBefehlsname: " + command +
           "\r\nFehlertext: undefined error\r\nFehlercode: 1";
}

std::string TooLargeReport(const std::string& command) {
    return "TReplyLimitError: Die Antwort auf „" + command +
           "“ ist größer als 16777216 Bytes; die Verbindung wurde getrennt.";
}

// The NUL lands in the middle of an error line that stands alone, inside the key "id".
std::string BrokenReport(const std::string& command) {
    return "TProtocolError: Die Antwort auf „" + command +
           "“ ist unbrauchbar: ihre Fehlerzeile „error id\\x00=0 msg=ok“ nennt keine gültige "
           "Fehlernummer, also ist nicht zu erkennen, ob der Befehl ausgeführt wurde; die "
           "Verbindung wurde getrennt.";
}

std::string PermissionReport(const std::string& missing) {
    return "TTS3Error: Die Abfrage konnte nicht ausgeführt werden, da du nicht die nötigen Rechte "
           "besitzt.\r\nBefehlsname: serverstop\r\nFehlertext: insufficient client "
           "permissions\r\nFehlercode: 2568\r\nFehlendes Recht: " +
           missing;
}

std::string FirstWord(const std::string& command) {
    return command.substr(0, command.find(' '));
}

std::string NotSentReport(const std::string& command) {
    return "TNetworkError: Die Verbindung zum Server ist geschlossen; der Befehl „" + command +
           "“ wurde nicht gesendet.";
}

// The misbehaviours, in the column order of the outcome table below.
struct FaultColumn {
    const char* name;
    std::string action;  // what the scenario rule does after naming its command
};

const std::array<FaultColumn, 11> kFaults{{
    {"Silence", "fault silence"},
    {"CloseMidReply", "fault close-mid-reply"},
    {"ErrorLine", "error id=1 msg=undefined\\serror"},
    {"Garbage", "fault garbage"},
    // Ends in a cut-off sequence right before the line end, which must not swallow it.
    {"InvalidUtf8", "fault invalid-utf8 payload=\xC3\x28\xA0\xA1\xE2"},
    {"NulByte", "fault nul"},
    {"CrLf", "fault crlf"},
    {"SingleBytes", "fault single-bytes pause=1"},
    {"ExtraLines", "fault extra-lines"},
    // An event nobody registered for, right behind the reply and in a packet of its own after
    // a pause: it is no reply, so the next command still goes out and reads its own.
    {"TrailingEvent", "fault trailing-lines"},
    {"LateEvent", "fault trailing-lines pause=30"},
}};

enum class Outcome {
    Passes,     // the reply still reads as a success: the run goes on as without the fault
    NulInName,  // passes, and the NUL in the permission name is shown written out
    Refused,    // the error line fails the command
    Broken,     // the error line has no readable id: neither success nor refusal, the end
    TimesOut,   // no complete reply: one full read timeout, then the connection is dropped
    Cut,        // the peer closed before the reply was complete: no wait, same report
    TooLarge,   // the reply passed the program's size limit: the connection is dropped
};

enum class Step { Login, List, Use, Rename, Message, Stop, Lookup };

struct CommandRow {
    const char* name;
    Step step;
    std::string word;    // the command's first word, as error reports name it
    std::string target;  // the scenario rule's start: command word and the server it hits
    std::array<Outcome, kFaults.size()> outcomes;
};

using enum Outcome;

// The faults hit the first due server (4) only; the run then has server 5 still to handle. A
// NUL goes into the middle of the reply's first line: for "serverlist" that is inside the
// offline server's record, for the lookup inside the permission name.
// clang-format off
const std::vector<CommandRow> kCommands{
    //   Silence   Close Error    Garbage   Utf8    Nul        CrLf      Single  Extra   Trail   Late
    {"Login", Step::Login, "login", "on login",
        {TimesOut, Cut,  Refused, TimesOut, Passes, Broken,    TimesOut, Passes, Passes, Passes, Passes}},
    {"ServerList", Step::List, "serverlist", "on serverlist",
        {TimesOut, Cut,  Refused, TimesOut, Passes, Passes,    TimesOut, Passes, Passes, Passes, Passes}},
    {"Use", Step::Use, "use", "on use sid=4",
        {TimesOut, Cut,  Refused, TimesOut, Passes, Broken,    TimesOut, Passes, Passes, Passes, Passes}},
    {"Rename", Step::Rename, "clientupdate", "on clientupdate sid=4",
        {TimesOut, Cut,  Refused, TimesOut, Passes, Broken,    TimesOut, Passes, Passes, Passes, Passes}},
    {"Message", Step::Message, "sendtextmessage", "on sendtextmessage sid=4",
        {TimesOut, Cut,  Refused, TimesOut, Passes, Broken,    TimesOut, Passes, Passes, Passes, Passes}},
    {"Stop", Step::Stop, "serverstop", "on serverstop sid=4",
        {TimesOut, Cut,  Refused, TimesOut, Passes, Broken,    TimesOut, Passes, Passes, Passes, Passes}},
    // Reached through a stop refused for lack of permission 11.
    {"Lookup", Step::Lookup, "permget", "on serverstop sid=4 refuse 11\non permget",
        {TimesOut, Cut,  Refused, TimesOut, Passes, NulInName, TimesOut, Passes, Passes, Passes, Passes}},
};
// clang-format on

struct Expected {
    std::string console;  // UTF-8
    int exitStatus = 0;
    std::vector<std::string> commands;
    std::vector<int64_t> stopped;  // by the instance, in order
};

// Plays the run as the rules give it, with `outcome` striking the faulted step of server 4.
class ExpectedRun {
  public:
    ExpectedRun(const CommandRow& row, Outcome outcome) : FRow(row), FOutcome(outcome) {}

    Expected Play() {
        FExpected.console = "Verbinden... OK\r\n";
        if (!Run(Step::Login, 0, "Einloggen...", kLogin)) return FExpected;
        if (!Run(Step::List, 0, "Hole Serverliste...", "serverlist")) return FExpected;
        for (const int64_t sid : {4, 5}) {
            const std::string id = std::to_string(sid);
            if (!Run(Step::Use, sid, "Betrete Server auf Port 900" + id + "...", "use sid=" + id) ||
                !Run(Step::Rename, sid, "Benenne mich um...", kRename) ||
                !Run(Step::Message, sid, "Sende Abschiedsnachricht...", kMessage) ||
                !Run(Step::Stop, sid, "Beende Server...", "serverstop sid=" + id))
                return FExpected;
        }
        // The list once more, quietly: it confirms both stops (a fault of the listing row
        // strikes it too, and the faults that reach here let it pass).
        FExpected.commands.push_back("serverlist");
        FExpected.console += "Fertig\r\n";
        return FExpected;
    }

  private:
    bool Fails() const {
        return FOutcome == Refused || FOutcome == Broken || FOutcome == TimesOut ||
               FOutcome == Cut || FOutcome == TooLarge;
    }

    bool Struck(Step step, int64_t sid) const {
        const Step target = FRow.step == Step::Lookup ? Step::Stop : FRow.step;
        return step == target && (sid == 0 || sid == 4);
    }

    // One step; false when the run ends with it.
    bool Run(Step step, int64_t sid, const std::string& progress, const std::string& command) {
        if (FConnectionLost) return EndWith(progress + NotSentReport(FirstWord(command)));
        FExpected.commands.push_back(command);
        if (!Struck(step, sid)) return Succeed(step, sid, progress);
        if (FRow.step == Step::Lookup) {
            // The stop is refused for lack of permission 11, which is then looked up.
            FExpected.commands.push_back("permget permid=11");
            return EndWith(progress + PermissionReport(LookedUpName()));
        }
        if (!Fails()) return Succeed(step, sid, progress);
        // A disturbed reply does not undo the command; an error line refuses it.
        if (step == Step::Stop && FOutcome != Refused) FExpected.stopped.push_back(sid);
        if (step == Step::Rename) {
            // Tolerated; but a reply that went missing takes the connection with it.
            FExpected.console += progress + " FEHLGESCHLAGEN! (wird ignoriert)\r\n";
            FConnectionLost = FOutcome != Refused;
            return true;
        }
        const std::string report = FOutcome == Refused    ? GeneralReport(FRow.word)
                                   : FOutcome == Broken   ? BrokenReport(FRow.word)
                                   : FOutcome == TooLarge ? TooLargeReport(FRow.word)
                                                          : kTimeoutReport;
        // A stop that went out without an outcome to read may have stopped the server.
        if (step == Step::Stop && FOutcome != Refused)
            return EndWith(progress + report + "\r\n" + StopInDoubtLine(sid));
        return EndWith(progress + report);
    }

    static std::string StopInDoubtLine(int64_t sid) {
        const std::string id = std::to_string(sid);
        return "Der Befehl zum Beenden von Server " + id + " (Port 900" + id +
               ") wurde gesendet; ob er ausgeführt wurde, ist unbekannt.";
    }

    bool Succeed(Step step, int64_t sid, const std::string& progress) {
        if (step == Step::Stop) FExpected.stopped.push_back(sid);
        FExpected.console += progress + " OK\r\n";
        return true;
    }

    // A run cut short after a stop says so by its exit status.
    bool EndWith(const std::string& line) {
        FExpected.console += line + "\r\n";
        FExpected.exitStatus = FExpected.stopped.empty() ? 1 : 3;
        return false;
    }

    std::string LookedUpName() const {
        if (FOutcome == Passes) return "#11 (b_virtualserver_stop_any)";
        // Server text reaches the console with its control characters written out.
        if (FOutcome == NulInName) return "#11 (b_virtual\\x00server_stop_any)";
        return "#11 (b_virtualserver_stop_any?)";  // the lookup failed: the built-in name
    }

    const CommandRow& FRow;
    const Outcome FOutcome;
    Expected FExpected;
    bool FConnectionLost = false;
};

struct Cell {
    std::string name;
    std::string rules;  // scenario lines added to the instance
    // None where only the truths that hold for every run are checked (see the known faults).
    std::optional<Expected> expected;
    std::chrono::milliseconds waited{0};  // the least wall time the run must take
};

// Failure messages name the cell instead of dumping its bytes.
void PrintTo(const Cell& cell, std::ostream* out) {
    *out << cell.name;
}

std::vector<Cell> MatrixCells() {
    std::vector<Cell> cells;
    for (const CommandRow& row : kCommands) {
        for (std::size_t f = 0; f < kFaults.size(); ++f) {
            const Outcome outcome = row.outcomes[f];
            cells.push_back({std::string(row.name) + "_" + kFaults[f].name,
                             row.target + " " + kFaults[f].action + "\n",
                             ExpectedRun(row, outcome).Play(),
                             outcome == TimesOut ? kReadTimeout : 0ms});
        }
    }
    return cells;
}

const CommandRow& Row(Step step) {
    return *std::find_if(kCommands.begin(), kCommands.end(),
                         [&](const CommandRow& row) { return row.step == step; });
}

// Servers that answer without end or at a crawl: the read timeout bounds each wait for more
// bytes, and the program's limits bound the whole reply.
std::vector<Cell> ResourceCells() {
    return {
        // 17 MiB of one endless data line, then the close: the 16 MiB limit comes first.
        {"EndlessServerList", "on serverlist fault endless count=17825792\n",
         ExpectedRun(Row(Step::List), TooLarge).Play()},
        // Three packets 4.5 s apart: 9 s for one reply, no wait as long as the timeout.
        {"TrickleJustUnderTheTimeout", "on use sid=4 fault trickle pause=4500 count=7\n",
         ExpectedRun(Row(Step::Use), Passes).Play(), 9000ms},
    };
}

// A server that sends a complete reply too many would put the client one reply behind: every
// later command would read its predecessor's reply, a refused stop could be confirmed with
// " OK", and the run could end with "Fertig" and exit status 0 while due servers keep running.
// The client refuses to go on instead; these cells check the truths whatever the wording.
const std::string kExtraReply = "fault extra-lines payload=error\\sid=0\\smsg=ok\\n\\r";

std::vector<Cell> UnaskedReplyCells() {
    return {
        // Taken on, the list request would read the login's own reply and find no servers.
        {"ExtraReplyBeforeLogin", "on login " + kExtraReply + "\n", std::nullopt},
        // Taken on, the refused stop of server 5 would be confirmed with the previous reply.
        {"ExtraReplyHidesARefusedStop",
         "on serverstop sid=5 refuse 11\non clientupdate sid=4 " + kExtraReply + "\n",
         std::nullopt},
    };
}

// The same, when the copy of a reply comes late, after the next line went out: the next
// command then reads the copy as its own reply. A run that stops a server finds that out with
// the list after its stops; one that stops nothing does not. Here the login's reply comes
// twice: the list reads the copy, finds no servers, and the run ends "Fertig", exit status 0,
// with servers 4 and 5 due and running; the real list is left unread. Disabled until the
// client can tell: the mend belongs in the library's Quit, which would read on to the close
// after "quit" and raise when another reply follows its own; dornick would then end every run
// with Quit instead of dropping the connection.
std::vector<Cell> LateCopyCells() {
    return {{"LateCopyOfTheLoginReply", "on login fault duplicate pause=2\n", std::nullopt}};
}

class DornickAgainstFaults : public ::testing::TestWithParam<Cell> {};

std::size_t Occurrences(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// What must hold whatever the server does: no stop of a server that must keep running, no
// "OK" for a stop that did not happen, exit status 0 only when every due server is down, 1
// only when none is, and 3 for every other failure (a stop without a readable answer may
// give 3 with none down: the run cannot tell).
void ExpectTheTruth(const FaultRun& run) {
    for (const std::string& command : run.commands) {
        for (const int64_t id : kMustKeepRunning)
            EXPECT_NE(command, "serverstop sid=" + std::to_string(id));
    }
    const std::vector<int64_t> stopped = StoppedServers(run.events);
    for (const int64_t id : stopped)
        EXPECT_EQ(std::count(kMustKeepRunning.begin(), kMustKeepRunning.end(), id), 0)
            << "server " << id << " was stopped";
    EXPECT_LE(Occurrences(run.result.out, "Beende Server... OK"), stopped.size())
        << "a stop confirmed on the console did not happen";
    const int status = run.result.exitStatus;
    EXPECT_TRUE(status == 0 || status == 1 || status == 3) << status;
    if (status == 0) {
        EXPECT_EQ(stopped, (std::vector<int64_t>{4, 5})) << "success claimed, servers left running";
    }
    if (status == 1) {
        EXPECT_EQ(stopped, std::vector<int64_t>{}) << "nothing stopped claimed";
    }
    if (status != 0 && !stopped.empty()) {
        EXPECT_EQ(status, 3) << "stops left out of the status";
    }
}

TEST_P(DornickAgainstFaults, EndsAsTheRulesSay) {
    const Cell& cell = GetParam();
    const FaultRun run = RunDornick(kInstance + cell.rules, kSettings, 60s);

    ASSERT_FALSE(run.result.timedOut) << "output so far:\n" << Printable(run.result.out);
    ExpectTheTruth(run);
    // Sanitizer reports land here; dornick itself never writes to standard error.
    EXPECT_EQ(run.result.err, "");
    EXPECT_GE(run.elapsed, cell.waited);
    // dornick paces itself to ten lines per three seconds: each ten lines may wait one window.
    const size_t lines = std::max<size_t>(run.commands.size(), 1);
    const auto paced = std::chrono::seconds(3) * static_cast<int>((lines - 1) / 10);
    EXPECT_LT(run.elapsed, cell.waited + paced + TimeMargin());
    if (!cell.expected) {
        if (HasFailure()) std::cout << "console:\n" << Printable(run.result.out) << "\n";
        return;
    }

    const std::string console = EncodeForConsole(cell.expected->console, TheConfig().encoding);
    EXPECT_EQ(run.result.out, console) << "console:\n"
                                       << Printable(run.result.out) << "\nexpected:\n"
                                       << Printable(console);
    EXPECT_EQ(run.result.exitStatus, cell.expected->exitStatus);
    EXPECT_EQ(CommandsBeforeQuit(run.commands, run.result.exitStatus), cell.expected->commands);
    EXPECT_EQ(StoppedServers(run.events), cell.expected->stopped);
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, DornickAgainstFaults, ::testing::ValuesIn(MatrixCells()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(SlowServers, DornickAgainstFaults, ::testing::ValuesIn(ResourceCells()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(UnaskedReplies, DornickAgainstFaults,
                         ::testing::ValuesIn(UnaskedReplyCells()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(LateCopies, DornickAgainstFaults, ::testing::ValuesIn(LateCopyCells()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrin::tool::e2e
