// The simulated instance: its answers byte by byte, the state it keeps and what it records.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "sim_raw_client.h"

namespace {

using namespace std::chrono_literals;
using ts3sim::Event;
using ts3sim::FaultKind;
using ts3sim::parseScenario;
using ts3sim::Simulator;

// Builds a Simulator from scenario text and compares its answers, mostly by calling handle()
// directly with a connection number and a command line. State carries over from line to line: the
// login and the selected server belong to a connection, while the status of the servers belongs to
// the simulator. The order of the lines in a test therefore matters, and most lists begin with a
// login. Afterwards events(), summary() and servers() show what was recorded and changed. The last
// test puts the simulator behind a QueryServer and repeats the main steps over a socket.
const std::string kOk = "error id=0 msg=ok\n\r";
const std::string kLogin = "login client_login_name=serveradmin client_login_password=pw";

// The servers differ on purpose. The second is offline yet has client counts and an uptime, the
// third leaves most keys out. Its id 4294967299 is 2^32 + 3, so an id cut to 32 bits would become
// 3, which is why "use sid=3" must fail below.
const char* const kInstance =
    "login serveradmin pw\n"
    "server id=1 port=9987 status=online clients=2 queryclients=1 maxclients=32 uptime=90000 "
    "name=Lobby\\s|\\sMain autostart=1 machine_id uid=u1=\n"
    "server id=2 port=9988 status=offline clients=0 queryclients=0 maxclients=8 uptime=5 name=Old "
    "autostart=0 machine_id uid=u2=\n"
    "server id=4294967299 port=9989 status=online name=Big\n"
    "permission 11 b_virtualserver_stop_any\n";

using Exchanges = std::vector<std::pair<std::string, std::string>>;

// Plays lines on one connection and checks each reply byte for byte.
void play(Simulator& sim, const Exchanges& exchanges, std::size_t connection = 1) {
    // The lines share one simulator and one connection, so a reply may depend on any line before
    // it. A mismatch doesn't stop the loop, and one wrong state change can make several later
    // lines fail as well.
    for (const auto& [line, expected] : exchanges) {
        SCOPED_TRACE(line);
        // Only the bytes are compared. Tests that care about the fault or closeAfter of a reply
        // call handle() themselves.
        EXPECT_EQ(sim.handle(connection, line).bytes, expected);
    }
}

TEST(SimSimulator, LoginGuardsEverythingButLoginAndQuit) {
    Simulator sim(parseScenario(kInstance));
    // Announces the connection as a server would. Tests further down go straight to handle(), so a
    // login also has to work on a connection that was not announced.
    sim.connectionOpened(1);
    // An unknown word gets error 256 even before the login, so the word is checked ahead of the
    // session. The password is case-sensitive, and leaving it out is a parameter error rather than
    // a refused login.
    play(sim, {
                  {"serverlist", "error id=518 msg=not\\slogged\\sin\n\r"},
                  {"serverstop sid=1", "error id=518 msg=not\\slogged\\sin\n\r"},
                  {"help", "error id=256 msg=command\\snot\\sfound\n\r"},
                  {"login client_login_name=serveradmin client_login_password=PW",
                   "error id=520 msg=invalid\\sloginname\\sor\\spassword\n\r"},
                  {"login client_login_name=serveradmin",
                   "error id=1539 msg=parameter\\snot\\sfound\n\r"},
                  {kLogin, kOk},
                  {"use sid=1", kOk},
              });
    // Another connection has a session of its own.
    sim.connectionOpened(2);
    // Connection 1 is logged in at this point and connection 2 must still be turned away. Its
    // login uses the short form, with name and password as plain words instead of key=value pairs.
    play(sim,
         {{"use sid=1", "error id=518 msg=not\\slogged\\sin\n\r"}, {"login serveradmin pw", kOk}},
         2);
    // The simulator has no socket to close; it only marks the reply, and whoever sends the reply
    // acts on the mark.
    EXPECT_EQ(sim.handle(1, "quit").closeAfter, true);

    // A scenario without login lines accepts any name, even with an empty password.
    Simulator open(parseScenario("server id=1 status=online"));
    play(open, {{"login client_login_name=anyone client_login_password=", kOk}});
    // Three events for connections 1 and 2: the attempt without a password leaves none, and the
    // login to the other simulator doesn't appear here.
    EXPECT_EQ(sim.events(),
              (std::vector<Event>{{Event::Kind::LoginRefused, 1, {}, "serveradmin"},
                                  {Event::Kind::LoginAccepted, 1, {}, "serveradmin"},
                                  {Event::Kind::LoginAccepted, 2, {}, "serveradmin"}}));
}

TEST(SimSimulator, ListsServersAsARealServerDoes) {
    Simulator sim(parseScenario(kInstance));
    // The bar in the name is sent as \p because a bare one separates the servers in the list. The
    // machine id is empty, so its key stands alone without an equals sign.
    const std::string one =
        "virtualserver_id=1 virtualserver_port=9987 virtualserver_status=online "
        "virtualserver_clientsonline=2 virtualserver_queryclientsonline=1 "
        "virtualserver_maxclients=32 "
        "virtualserver_uptime=90000 virtualserver_name=Lobby\\s\\p\\sMain "
        "virtualserver_autostart=1 "
        "virtualserver_machine_id";
    // The scenario does give clients=0, queryclients=0 and uptime=5 for this server, so it is the
    // offline status that drops them and not a missing key.
    const std::string two =  // offline: no clients, no uptime
        "virtualserver_id=2 virtualserver_port=9988 virtualserver_status=offline "
        "virtualserver_maxclients=8 virtualserver_name=Old virtualserver_autostart=0 "
        "virtualserver_machine_id";
    const std::string big =  // keys left out of the scenario are left out here
        "virtualserver_id=4294967299 virtualserver_port=9989 virtualserver_status=online "
        "virtualserver_name=Big";
    // With -uid the identifier is added after the other keys, except for the third server, which
    // has none. When -short is given too, it wins and the identifier is left out. The -onlyoffline
    // switch keeps just server 2.
    play(
        sim,
        {
            {kLogin, kOk},
            {"serverlist", one + "|" + two + "|" + big + "\n\r" + kOk},
            {"serverlist -uid", one + " virtualserver_unique_identifier=u1=|" + two +
                                    " virtualserver_unique_identifier=u2=|" + big + "\n\r" + kOk},
            {"serverlist -uid -short",
             "virtualserver_id=1 virtualserver_port=9987 virtualserver_status=online|"
             "virtualserver_id=2 virtualserver_port=9988 virtualserver_status=offline|"
             "virtualserver_id=4294967299 virtualserver_port=9989 virtualserver_status=online\n\r" +
                 kOk},
            {"serverlist -onlyoffline", two + "\n\r" + kOk},
        });
}

TEST(SimSimulator, EmptyListAnswersAsConfigured) {
    // The first scenario is empty and shows the default, which equals empty_list=error. The two
    // others both end in ok and differ only in whether an empty data line comes before it.
    const std::pair<const char*, std::string> cases[] = {
        {"", "error id=1281 msg=database\\sempty\\sresult\\sset\n\r"},
        {"option empty_list=error", "error id=1281 msg=database\\sempty\\sresult\\sset\n\r"},
        {"option empty_list=empty_line", "\n\r" + kOk},
        {"option empty_list=no_line", kOk},
    };
    for (const auto& [option, expected] : cases) {
        Simulator sim(parseScenario(option));
        // These scenarios name no login, so kLogin is accepted like any other.
        play(sim, {{kLogin, kOk}, {"serverlist", expected}});
    }
}

TEST(SimSimulator, UseAndServerStopFollowTheServersState) {
    Simulator sim(parseScenario(kInstance));
    const std::string invalid = "error id=1024 msg=invalid\\sserverID\n\r";
    const std::string notRunning = "error id=1033 msg=server\\sis\\snot\\srunning\n\r";
    // Server 2 can be selected only with -virtual because it is offline. A stop takes effect at
    // once: the second stop of server 1 and a later "use" both find it not running, and the final
    // list shows all three offline.
    play(sim, {
                  {kLogin, kOk},
                  {"use sid=3", invalid},
                  {"use sid=2", notRunning},
                  {"use sid=2 -virtual", kOk},
                  {"use port=9989", kOk},
                  {"use sid=x", "error id=1540 msg=convert\\serror\n\r"},
                  {"use", "error id=1539 msg=parameter\\snot\\sfound\n\r"},
                  {"serverstop sid=2", notRunning},
                  {"serverstop sid=4", invalid},  // the low 32 bits of 4294967299 name no server
                  {"serverstop sid=4294967299", kOk},
                  {"serverstop sid=1", kOk},
                  {"serverstop sid=1", notRunning},
                  {"use sid=1", notRunning},
                  {"serverlist -short",
                   "virtualserver_id=1 virtualserver_port=9987 virtualserver_status=offline|"
                   "virtualserver_id=2 virtualserver_port=9988 virtualserver_status=offline|"
                   "virtualserver_id=4294967299 virtualserver_port=9989 "
                   "virtualserver_status=offline\n\r" +
                       kOk},
              });
    EXPECT_EQ(sim.servers()[0].status, "offline");
    // Only what succeeded is listed, in the order it happened, so server 4294967299 comes before
    // server 1 and the refused stops leave no line.
    EXPECT_EQ(sim.summary(),
              "login serveradmin accepted\n"
              "server 4294967299 stopped (port 9989)\n"
              "server 1 stopped (port 9987)\n");
}

TEST(SimSimulator, MessagesAndNicknamesNeedASelectedServerAndAreRecorded) {
    Simulator sim(parseScenario(kInstance));
    const std::string invalid = "error id=1024 msg=invalid\\sserverID\n\r";
    // A login alone is not enough for the first two commands; they get "invalid serverID" until
    // "use" has selected a server. The permission lookup knows only ids named in the scenario, so
    // 11 is found and 12 is not.
    play(sim, {
                  {kLogin, kOk},
                  {"sendtextmessage targetmode=3 target=0 msg=hi", invalid},
                  {"clientupdate client_nickname=Bot", invalid},
                  {"use sid=1", kOk},
                  {"clientupdate client_nickname=Mr\\sX", kOk},
                  {"clientupdate", "error id=1539 msg=parameter\\snot\\sfound\n\r"},
                  {"sendtextmessage targetmode=3 target=0 msg=Bye\\s\\p\\sTsch\xC3\xBCss", kOk},
                  {"sendtextmessage targetmode=4 target=0 msg=x",
                   "error id=1538 msg=invalid\\sparameter\n\r"},
                  {"sendtextmessage targetmode=3 target=0",
                   "error id=1539 msg=parameter\\snot\\sfound\n\r"},
                  {"permget permid=11",
                   "permid=11 permsid=b_virtualserver_stop_any permvalue=1\n\r" + kOk},
                  {"permget permid=12", "error id=2562 msg=invalid\\spermission\\sID\n\r"},
              });
    // The summary holds unescaped text: \s becomes a blank and \p a bar. The message and the
    // nickname tried before "use" do not appear.
    EXPECT_EQ(sim.summary(),
              "login serveradmin accepted\n"
              "nickname set to Mr X on server 1\n"
              "message to server 1: Bye | Tsch\xC3\xBCss\n");
}

TEST(SimSimulator, RulesRefuseOrDisturbChosenCommands) {
    Simulator sim(parseScenario(std::string(kInstance) +
                                "on serverstop sid=1 nth=2 refuse 11\n"
                                "on serverstop sid=4294967299 error id=7 msg=no\n"
                                "on use fault trickle pause=5\n"
                                "on quit fault close\n"
                                "on logout nth=1 flood 2\n"
                                "on logout nth=2 flood\n"));
    // The rule's number fills in the seconds; a flood rule without one says 1.
    const std::string flooding =
        "error id=524 msg=client\\sis\\sflooding extra_msg=please\\swait\\s";
    play(sim, {{kLogin, kOk},
               // Without effect: the login holds for the commands below.
               {"logout", flooding + "2\\sseconds\n\r"},
               {"logout", flooding + "1\\sseconds\n\r"}});
    // The reply keeps its normal bytes and merely carries the fault. Distorting the output is left
    // to the server that sends it, as the tests of the wire show.
    const auto use = sim.handle(1, "use sid=1");
    EXPECT_EQ(use.bytes, kOk);
    EXPECT_EQ(use.fault.kind, FaultKind::Trickle);
    EXPECT_EQ(use.fault.pause, 5ms);

    const std::string refused =
        "error id=2568 msg=insufficient\\sclient\\spermissions failed_permid=11\n\r";
    // The counter of a rule with a sid moves only for that server, so the stop of 4294967299
    // doesn't use up a turn. Server 1 then goes through three stops: the first works, the second
    // matches nth=2 and gets 2568 though the server is already offline, and the third is past the
    // rule and gets the ordinary 1033.
    play(sim, {
                  {"serverstop sid=4294967299", "error id=7 msg=no\n\r"},
                  {"serverstop sid=1", kOk},      // first stop of server 1 passes, not refused
                  {"serverstop sid=1", refused},  // the second is refused before the state check
                  {"serverstop sid=1", "error id=1033 msg=server\\sis\\snot\\srunning\n\r"},
              });
    // A refused command changes nothing.
    EXPECT_EQ(sim.servers()[2].status, "online");
    EXPECT_EQ(sim.handle(1, "quit").fault.kind, FaultKind::CloseWithoutReply);
}

TEST(SimSimulator, DrivesARealConnection) {
    // Shared with the server, so the test can still inspect the simulator's state after the
    // commands have come in over the socket.
    auto sim = std::make_shared<Simulator>(
        parseScenario(std::string(kInstance) + "on serverlist fault single-bytes pause=1\n"));
    ts3sim::QueryServer server(sim);
    simtest::RawClient client(server.port());
    // The banner and the login reply come back as one string, because readReply ends only at an
    // error line and the banner has none. The banner's length is cut off before comparing.
    EXPECT_EQ(client.exchange(kLogin).substr(ts3sim::kStandardBanner.size()), kOk);
    // These 243 bytes are sent one at a time with a pause of 1 ms, about a quarter of a second in
    // total and well within the 3 s that exchange() waits.
    EXPECT_EQ(
        client.exchange("serverlist -short"),
        "virtualserver_id=1 virtualserver_port=9987 virtualserver_status=online|"
        "virtualserver_id=2 virtualserver_port=9988 virtualserver_status=offline|"
        "virtualserver_id=4294967299 virtualserver_port=9989 virtualserver_status=online\n\r" +
            kOk);
    EXPECT_EQ(client.exchange("serverstop sid=1"), kOk);
    // Sent without exchange(), so that readFor can collect the reply and also see the connection
    // close.
    client.send("quit\n\r");
    EXPECT_EQ(client.readFor(1s), kOk);
    EXPECT_TRUE(client.closedByPeer());
    EXPECT_EQ(server.commands(),
              (std::vector<std::string>{kLogin, "serverlist -short", "serverstop sid=1", "quit"}));
    // Shows that the stop sent by the client changed the very simulator this test holds.
    EXPECT_EQ(sim->servers()[0].status, "offline");
}

}  // namespace
