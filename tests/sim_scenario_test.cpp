// Reading scenario files: what a good file gives, and where a bad one is faulty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "sim/Scenario.h"

namespace {

using ts3sim::FaultKind;
using ts3sim::parseScenario;
using ts3sim::ScenarioError;

// One scenario text holds the directives server, login, permission, option and on, with mixed line
// ends and blanks, and the checks below go through the parsed result in the same order. A doubled
// backslash in the literals is one backslash in the text, so the parser sees escapes such as \s,
// while \r\n and \n are real line ends.
TEST(SimScenario, ReadsEveryKindOfLine) {
    const auto s = parseScenario(
        "# comment\n"
        "\n"
        "login serveradmin pass\\sword\r\n"
        "login guest\n"
        "server id=9000000000 status=online name=A\\sB\\p=C machine_id uid=x==\n"
        "  server   port=1\t status=offline\n"
        "permission 11 b_virtualserver_stop_any\n"
        "option empty_list=no_line\n"
        "option banner=off\n"
        "on serverstop sid=3 nth=2 error id=2568 msg=a\\sb  failed_permid=11\n"
        "on clientupdate refuse\n"
        "on use refuse 4\n"
        "on serverlist fault trickle pause=20 count=3 payload=a\\n\\r\n");

    // ASSERT rather than EXPECT before each indexed block: with fewer entries than expected, the
    // indexing below would read past the end of the vector.
    ASSERT_EQ(s.logins.size(), 2u);
    EXPECT_EQ(s.logins[0].name, "serveradmin");
    // The text is pass\sword followed by CR LF: \s becomes a blank, and the CR belongs to the line
    // end, not to the password.
    EXPECT_EQ(s.logins[0].password, "pass word");
    // A login without a second word is accepted and has an empty password.
    EXPECT_EQ(s.logins[1].password, "");

    ASSERT_EQ(s.servers.size(), 2u);
    const auto& big = s.servers[0];
    // Above 4294967296, so the id would not survive a 32-bit type.
    EXPECT_EQ(big.numericId(), 9000000000);
    // Only the first = parts key from value, so the second stays in the name; \s gives the blank
    // and \p the pipe. The uid x== keeps both of its signs for the same reason.
    EXPECT_EQ(big.name, "A B|=C");
    EXPECT_EQ(big.machineId, "");  // a bare key is an empty value, not a missing one
    EXPECT_EQ(big.uniqueId, "x==");
    EXPECT_FALSE(big.port.has_value());
    EXPECT_FALSE(big.uptime.has_value());
    // This server line has no id, which gives an empty optional and not 0. Its leading blanks and
    // the tab between its words are accepted as separators.
    EXPECT_FALSE(s.servers[1].numericId().has_value());
    EXPECT_EQ(s.servers[1].port, "1");

    EXPECT_EQ(s.permissions.at(11), "b_virtualserver_stop_any");
    EXPECT_EQ(s.emptyList, ts3sim::EmptyList::NoLine);
    EXPECT_FALSE(s.banner);

    ASSERT_EQ(s.rules.size(), 4u);
    EXPECT_EQ(s.rules[0].command, "serverstop");
    EXPECT_EQ(s.rules[0].sid, 3);
    EXPECT_EQ(s.rules[0].nth, 2u);
    EXPECT_EQ(s.rules[0].errorLine, "id=2568 msg=a\\sb  failed_permid=11");  // sent as written
    // refuse without a number gives the standard refusal alone; with one, as in the next rule,
    // failed_permid is added at the end.
    EXPECT_EQ(s.rules[1].errorLine, "id=2568 msg=insufficient\\sclient\\spermissions");
    EXPECT_EQ(s.rules[2].errorLine,
              "id=2568 msg=insufficient\\sclient\\spermissions failed_permid=4");
    const auto& trickle = s.rules[3];
    // A rule either sends an error line or carries a fault; here the optional stays empty and the
    // fault is filled from its key=value settings.
    EXPECT_FALSE(trickle.errorLine.has_value());
    EXPECT_EQ(trickle.fault.kind, FaultKind::Trickle);
    EXPECT_EQ(trickle.fault.pause.count(), 20);
    EXPECT_EQ(trickle.fault.count, 3u);
    // The file spells \n and \r as two characters each; the payload holds the real LF and CR.
    EXPECT_EQ(trickle.fault.payload, "a\n\r");
}

// Each text must be refused with a ScenarioError that gives the same line twice: as line() and at
// the start of what(). The message column is a fragment looked for anywhere in what(), so the
// wording around it may change.
TEST(SimScenario, NamesTheLineOfAFault) {
    struct Case {
        std::string text;
        std::size_t line;
        std::string message;
    };
    const Case cases[] = {
        {"servers id=1", 1, "unknown directive \"servers\""},
        {"# ok\nserver id=1 uptim=5", 2, "unknown server key \"uptim\""},
        {"server id=1 id=2", 1, "given twice"},
        {"login", 1, "login needs a name"},
        {"login a b c", 1, "login needs a name"},
        {"permission x name", 1, "permission id is not a number: \"x\""},
        {"permission 1", 1, "permission needs an id and a name"},
        {"option empty_list=maybe", 1, "empty_list is error"},
        {"option banner=yes", 1, "banner is on or off"},
        {"option colour=red", 1, "unknown option"},
        {"\n\non serverstop", 3, "on needs a command word and an action"},
        {"on serverstop sid=3", 1, "on needs an action"},
        {"on serverstop sid=three error id=1", 1, "sid is not a number"},
        {"on serverstop nth=0 error id=1", 1, "nth counts from 1"},
        {"on serverstop nth=-1 error id=1", 1, "nth is not a number"},
        {"on serverstop error", 1, "error needs the text"},
        {"on serverstop refuse x", 1, "permission id is not a number"},
        {"on serverstop refuse 1 2", 1, "refuse takes at most"},
        {"on serverstop ignore", 1, "unknown action \"ignore\""},
        {"on serverstop flood soon", 1, "seconds is not a number"},
        {"on serverstop flood 1 2", 1, "flood takes at most"},
        {"on serverstop fault", 1, "fault needs a name"},
        {"on serverstop fault none", 1, "unknown fault \"none\""},
        {"on serverstop fault slow", 1, "unknown fault \"slow\""},
        {"on serverstop fault delay pause=1s", 1, "pause is not a number"},
        {"on serverstop fault delay speed=2", 1, "unknown fault setting \"speed\""},
        {"option flood=maybe", 1, "flood is on or off"},
        {"option flood_commands=0", 1, "flood_commands counts from 1"},
        {"option flood_commands=ten", 1, "flood_commands is not a number"},
        {"option flood_time=0", 1, "flood_time counts from 1"},
        {"option ban_time=-", 1, "ban_time is not a number"},
        {"option flood_allowlist=", 1, "flood_allowlist needs a host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            parseScenario(c.text);
            // ADD_FAILURE does not leave the test, so one text wrongly accepted does not hide the
            // cases after it.
            ADD_FAILURE() << "accepted";
        } catch (const ScenarioError& e) {
            EXPECT_EQ(e.line(), c.line);
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u)
                << e.what();
        }
    }
}

TEST(SimScenario, MissingFileIsAClearError) {
    try {
        ts3sim::loadScenario("/nonexistent/x.scenario");
        FAIL() << "loaded";
    } catch (const ScenarioError& e) {
        EXPECT_EQ(e.line(), 0u);
        EXPECT_NE(std::string(e.what()).find("/nonexistent/x.scenario"), std::string::npos);
    }
}

// SIM_SCENARIO_DIR is a macro the build has to define. A new .scenario file placed directly in
// that folder is tested without a change here; subfolders are not searched.
TEST(SimScenario, ShippedScenariosLoad) {
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SIM_SCENARIO_DIR)) {
        if (entry.path().extension() != ".scenario") continue;
        SCOPED_TRACE(entry.path().string());
        ++files;
        EXPECT_NO_THROW(ts3sim::loadScenario(entry.path().string()));
    }
    // Without this count a folder that holds no scenario would pass, as the loop would have
    // nothing to check.
    EXPECT_GT(files, 0u);
    const auto demo = ts3sim::loadScenario(std::string(SIM_SCENARIO_DIR) + "/demo.scenario");
    EXPECT_EQ(demo.logins.size(), 1u);
    EXPECT_EQ(demo.logins[0].name, "serveradmin");
}

}  // namespace
