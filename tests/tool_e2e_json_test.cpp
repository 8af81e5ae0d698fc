// The machine-readable outcome of whole runs: the --json document, checked against the schema
// dornick ships, and the --metrics file. Each run is made twice against a fresh test server,
// once plain and once with both options, so that the texts the second gives on standard error
// are checked to be the very bytes the first gave on standard output.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include "platform/File.h"
#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "tool_e2e_child.h"
#include "tool_e2e_config.h"
#include "tool_e2e_console.h"
#include "tool_e2e_instance.h"
#include "tool_e2e_outcome_schema.h"

namespace kestrin::tool::e2e {
namespace {

namespace fs = std::filesystem;
// The validator itself must refuse what the schema forbids, or every document would pass.
TEST(OutcomeSchema, ValidatorRefusesWhatTheSchemaForbids) {
    const Json good = {{"schema", 1}, {"instances", Json::array()}, {"exit", 0}};
    struct BrokenCase {
        std::string name;
        Json document;
    };
    Json extra = good;
    extra["more"] = 1;
    Json badSchema = good;
    badSchema["schema"] = 2;
    Json badExit = good;
    badExit["exit"] = 2;
    Json noInstances = good;
    noInstances.erase("instances");
    Json badServer = good;
    badServer["instances"] = Json::array({{{"name", "x"},
                                           {"host", nullptr},
                                           {"port", nullptr},
                                           {"protocol", nullptr},
                                           {"dry_run", false},
                                           {"started", "2027-01-04 21:35:33"},
                                           {"finished", "2027-01-04T21:35:33Z"},
                                           {"servers", Json::array({{{"id", 1}}})},
                                           {"error", nullptr},
                                           {"exit", 0}}});
    const std::vector<BrokenCase> cases = {
        {"AnUnknownKey", extra},
        {"AnotherSchemaVersion", badSchema},
        {"TheStatusOfABadCall", badExit},
        {"NoInstances", noInstances},
        {"ATimeThatIsNoRfc3339AndAServerWithoutFields", badServer}};
    std::vector<std::string> faults;
    Validate(ShippedSchema(), good, "$", faults);
    EXPECT_TRUE(faults.empty()) << faults.front();
    for (const BrokenCase& c : cases) {
        faults.clear();
        Validate(ShippedSchema(), c.document, "$", faults);
        EXPECT_FALSE(faults.empty()) << c.name;
    }
}

// ---- Whole runs ----

struct ServerOutcome {
    int64_t id;
    std::string action;
    std::optional<std::string> reason{};
};

// The metrics a run writes, each by its name without the prefix.
struct Sums {
    int success;
    int listed;
    int stopped;
    int failed;
};

struct OutcomeCase {
    std::string name;
    std::string settings;  // the whole settings file; "{port}" for the server's port
    std::string instance;
    std::vector<std::string> arguments;  // before --json and --metrics
    int exitStatus;
    std::vector<ServerOutcome> servers;
    std::optional<std::pair<std::string, std::string>> error{};  // class and step
    Sums sums;
    std::string instanceName = "dornick";  // the settings file's base name
    std::string settingsName = "dornick.ini";
    // A file beside the settings file, such as a secret's, name and contents.
    std::optional<std::pair<std::string, std::string>> besideSettings{};
    // What must appear as a server's name, as the document holds it.
    std::optional<std::pair<int64_t, std::string>> serverName{};
    // The settings file as it is rewritten during the goodbye's lead, before the list after it.
    std::optional<std::string> settingsAfterLead{};
};

const std::string kDue = kAccount + Server(1, 9987, "online", 100000);

std::vector<OutcomeCase> OutcomeCases() {
    const std::string settings = Settings();
    return {
        // One server stopped and confirmed, one kept for each reason the first list can give.
        {.name = "StopConfirmedAndEveryReasonToKeep",
         .settings = Settings("Exclude=4\r\n"),
         .instance = kDue + Server(2, 9988, "online", 5) + Server(3, 9989, "offline", 0) +
                     Server(4, 9990, "online", 100000) + Server(5, 9991, "virtual", 100000),
         .arguments = {},
         .exitStatus = 0,
         .servers = {{1, "stopped"},
                     {2, "kept", "under-the-limit"},
                     {3, "kept", "offline"},
                     {4, "kept", "excluded"},
                     {5, "kept", "not-online"}},
         .sums = {1, 5, 1, 0}},
        // Server 1 is stopped, its stop answered; the refusal of server 2 ends the run before
        // the list that would confirm it, and server 3 is never come to.
        {.name = "RefusalAfterAStop",
         .settings = settings,
         .instance = kDue + Server(2, 9988, "online", 100000) + Server(3, 9989, "online", 100000) +
                     "on serverstop sid=2 refuse\n",
         .arguments = {},
         .exitStatus = 3,
         .servers = {{1, "in-doubt"}, {2, "refused"}, {3, "not-reached"}},
         .error = {{"TTS3Error", "stop"}},
         .sums = {0, 3, 0, 2}},
        {.name = "RefusalFirst",
         .settings = settings,
         .instance = kDue + Server(2, 9988, "online", 100000) + "on serverstop sid=1 refuse\n",
         .arguments = {},
         .exitStatus = 1,
         .servers = {{1, "refused"}, {2, "not-reached"}},
         .error = {{"TTS3Error", "stop"}},
         .sums = {0, 2, 0, 1}},
        {.name = "StopWithoutAnswerIsInDoubt",
         .settings = settings,
         .instance = kDue + Server(2, 9988, "online", 100000) + "on serverstop sid=1 fault close\n",
         .arguments = {},
         .exitStatus = 3,
         .servers = {{1, "in-doubt"}, {2, "not-reached"}},
         .error = {{"TTimeoutError", "stop"}},
         .sums = {0, 2, 0, 1}},
        // Answered "ok", and the list after it still shows the server online.
        {.name = "StopNotConfirmedIsInDoubt",
         .settings = settings,
         .instance = kDue + "on serverstop error id=0 msg=ok\n",
         .arguments = {},
         .exitStatus = 3,
         .servers = {{1, "in-doubt"}},
         .error = {{"TConfirmationError", "confirm"}},
         .sums = {0, 1, 0, 1}},
        // Excluded during the lead: kept, no longer due; the limit is the one read anew.
        {.name = "NoLongerDueAfterTheLead",
         .settings = Settings("Goodbye=Bye\r\nGoodbyeLead=1\r\n"),
         .instance = kDue + Server(2, 9988, "online", 100000),
         .arguments = {},
         .exitStatus = 0,
         .servers = {{1, "stopped"}, {2, "kept", "no-longer-due"}},
         .sums = {1, 2, 1, 0},
         .settingsAfterLead = Settings("Goodbye=Bye\r\nGoodbyeLead=1\r\nExclude=2\r\n")},
        {.name = "DryRun",
         .settings = settings,
         .instance = kDue + Server(2, 9988, "online", 5),
         .arguments = {"--dry-run"},
         .exitStatus = 0,
         .servers = {{1, "would-stop"}, {2, "kept", "under-the-limit"}},
         .sums = {1, 2, 0, 0}},
        // Read after the login: no server listed.
        {.name = "SettingsErrorInTheRun",
         .settings = Settings("TimeToLive=-5\r\n"),
         .instance = kDue,
         .arguments = {},
         .exitStatus = 1,
         .servers = {},
         .error = {{"TSettingsError", "settings"}},
         .sums = {0, 0, 0, 0}},
        // A named settings file that is not there: the run never starts.
        {.name = "SettingsFileMissing",
         .settings = settings,
         .instance = kDue,
         .arguments = {"--config", "fehlt.ini"},
         .exitStatus = 1,
         .servers = {},
         .error = {{"TSettingsError", "settings"}},
         .sums = {0, 0, 0, 0},
         .instanceName = "fehlt"},
        {.name = "RefusedLoginNamesNoPassword",
         .settings = Replace(settings, "Pass=geheim", "Pass=geheim-falsch"),
         .instance = kDue,
         .arguments = {},
         .exitStatus = 1,
         .servers = {},
         .error = {{"TTS3Error", "login"}},
         .sums = {0, 0, 0, 0}},
        // A peer that quotes the password back, in its refusal and as a server's name: the
        // console shows what it sent, the document never the password.
        {.name = "PasswordQuotedByThePeerIsMasked",
         .settings = settings,
         .instance = kAccount +
                     Replace(Server(1, 9987, "online", 100000), "name=Server\\s1", "name=geheim") +
                     "on serverstop error id=7 msg=nicht\\smit\\sgeheim\n",
         .arguments = {},
         .exitStatus = 1,
         .servers = {{1, "refused"}},
         .error = {{"TTS3Error", "stop"}},
         .sums = {0, 1, 0, 1},
         .serverName = {{1, "***"}}},
        // The password from its own file: neither it nor the file's name's contents show.
        {.name = "PasswordFromAFile",
         .settings = Replace(settings, "Pass=geheim", "PassFile=passwort"),
         .instance = kDue,
         .arguments = {},
         .exitStatus = 0,
         .servers = {{1, "stopped"}},
         .sums = {1, 1, 1, 0},
         .besideSettings = {{"passwort", "geheim\n"}}},
        // A name of bytes that are no UTF-8: the document holds U+FFFD for each.
        {.name = "ServerNameOfInvalidUtf8",
         .settings = settings,
         .instance = kAccount +
                     Replace(Server(1, 9987, "online", 5), "name=Server\\s1", "name=Caf\xE9\xFF"),
         .arguments = {},
         .exitStatus = 0,
         .servers = {{1, "kept", "under-the-limit"}},
         .sums = {1, 1, 0, 0},
         .serverName = {{1, "Caf\xEF\xBF\xBD\xEF\xBF\xBD"}}},
        // The instance's name is a label value: quote and backslash escaped.
        {.name = "InstanceNameIsEscapedInTheMetrics",
         .settings = settings,
         .instance = kDue,
         .arguments = {"--config", "a\"b\\c.ini"},
         .exitStatus = 0,
         .servers = {{1, "stopped"}},
         .sums = {1, 1, 1, 0},
         .instanceName = "a\"b\\c",
         .settingsName = "a\"b\\c.ini"},
    };
}

void PrintTo(const OutcomeCase& c, std::ostream* out) {
    *out << c.name;
}

// name value, for each sample line; a line with another label fails the test.
std::map<std::string, std::string> Samples(const std::string& metrics, const std::string& label) {
    std::map<std::string, std::string> samples;
    std::size_t start = 0;
    while (start < metrics.size()) {
        const std::size_t end = metrics.find('\n', start);
        const std::string line = metrics.substr(start, end - start);
        start = end == std::string::npos ? metrics.size() : end + 1;
        if (line.empty() || line.starts_with('#')) continue;
        const std::size_t brace = line.find('{');
        const std::size_t close = line.rfind("} ");
        if (brace == std::string::npos || close == std::string::npos) {
            ADD_FAILURE() << "not a sample: " << line;
            continue;
        }
        EXPECT_EQ(line.substr(brace, close + 1 - brace), label);
        samples[line.substr(0, brace)] = line.substr(close + 2);
    }
    return samples;
}

std::string Escaped(const std::string& labelValue) {
    return Replace(Replace(labelValue, "\\", "\\\\"), "\"", "\\\"");
}

class DornickOutcome : public ::testing::TestWithParam<OutcomeCase> {
  protected:
    // One run against a server of its own; nullopt when the test server cannot listen.
    std::optional<ChildResult> Run(const fs::path& root, const std::vector<std::string>& more) {
        const OutcomeCase& c = GetParam();
        std::shared_ptr<ts3sim::QueryHandler> handler =
            std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(c.instance));
        const fs::path settings = root / "bin" / c.settingsName;
        std::atomic<uint16_t> port = 0;  // known once the server listens
        if (c.settingsAfterLead) {
            handler =
                std::make_shared<BeforeCommand>(handler, "serverlist", [&, lists = 0]() mutable {
                    if (++lists == 2)
                        WriteFile(settings,
                                  Replace(*c.settingsAfterLead, "{port}", std::to_string(port)));
                });
        }
        std::unique_ptr<ts3sim::QueryServer> server;
        try {
            server = std::make_unique<ts3sim::QueryServer>(handler);
        } catch (const std::system_error&) {
            return std::nullopt;
        }
        port = server->port();
        const fs::path executable = InstallExecutable(root / "bin");
        WriteFile(settings, Replace(c.settings, "{port}", std::to_string(port)));
        if (c.besideSettings)
            WriteFile(root / "bin" / c.besideSettings->first, c.besideSettings->second);
        std::vector<std::string> argv = TheConfig().launcher;
        argv.push_back(executable.string());
        for (const std::string& argument : c.arguments) {
            // A named file is beside the program, as the default one is.
            const bool named = argv.size() > 1 && argv.back() == "--config";
            argv.push_back(named ? (root / "bin" / argument).string() : argument);
        }
        argv.insert(argv.end(), more.begin(), more.end());
        return RunChild(argv, root / "work", std::chrono::seconds(60));
    }
};

TEST_P(DornickOutcome, DocumentAndMetricsTellWhatTheRunDid) {
    const OutcomeCase& c = GetParam();
    if (c.settingsName.find('"') != std::string::npos && !TheConfig().launcher.empty())
        GTEST_SKIP() << "Windows allows no quote in a file name";
    const ScratchFolder plainScratch(c.name + "-plain");
    const auto plain = Run(plainScratch.Path(), {});
    const ScratchFolder scratch(c.name);
    const fs::path metrics = scratch.Path() / "metrics" / "dornick.prom";
    fs::create_directories(metrics.parent_path());
    const auto outcome = Run(scratch.Path(), {"--json", "--metrics", metrics.string()});
    if (!plain || !outcome) GTEST_SKIP() << "the test server cannot listen";

    EXPECT_EQ(plain->exitStatus, c.exitStatus) << plain->out;
    EXPECT_EQ(outcome->exitStatus, c.exitStatus);
    // The same texts, now on standard error; the settings' paths differ by the folder alone.
    EXPECT_EQ(outcome->err,
              Replace(plain->out, plainScratch.Path().string(), scratch.Path().string()));

    Json document;
    ASSERT_NO_THROW(document = Json::parse(outcome->out)) << outcome->out;
    std::vector<std::string> faults;
    Validate(ShippedSchema(), document, "$", faults);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    ASSERT_EQ(document["instances"].size(), 1u);
    const Json& instance = document["instances"][0];
    EXPECT_EQ(document["exit"], c.exitStatus);
    EXPECT_EQ(instance["exit"], c.exitStatus);
    EXPECT_EQ(instance["name"], c.instanceName);
    ASSERT_EQ(instance["servers"].size(), c.servers.size()) << outcome->out;
    for (std::size_t i = 0; i < c.servers.size(); ++i) {
        const Json& server = instance["servers"][i];
        EXPECT_EQ(server["id"], c.servers[i].id);
        EXPECT_EQ(server["action"], c.servers[i].action) << "server " << c.servers[i].id;
        EXPECT_EQ(server["reason"], c.servers[i].reason ? Json(*c.servers[i].reason) : Json())
            << "server " << c.servers[i].id;
        if (c.serverName && c.serverName->first == c.servers[i].id) {
            EXPECT_EQ(server["name"], c.serverName->second);
        }
    }
    if (c.error) {
        ASSERT_TRUE(instance["error"].is_object()) << outcome->out;
        EXPECT_EQ(instance["error"]["class"], c.error->first);
        EXPECT_EQ(instance["error"]["step"], c.error->second);
        // The report as the console gave it (in the console's encoding), the class in front,
        // the password masked.
        const std::string report = EncodeForConsole(
            c.error->first + ": " + instance["error"]["message"].get<std::string>(),
            TheConfig().encoding);
        EXPECT_NE(Replace(outcome->err, "geheim", "***").find(report), std::string::npos)
            << outcome->err;
    } else {
        EXPECT_TRUE(instance["error"].is_null()) << instance["error"].dump();
    }

    std::string written;
    ASSERT_TRUE(platform::ReadWholeFile(metrics.string(), written));
    const auto samples = Samples(written, "{instance=\"" + Escaped(c.instanceName) + "\"}");
    const auto value = [&](const std::string& name) {
        const auto found = samples.find("dornick_" + name);
        return found == samples.end() ? std::string("missing") : found->second;
    };
    EXPECT_EQ(value("last_run_success"), std::to_string(c.sums.success));
    EXPECT_EQ(value("servers_listed"), std::to_string(c.sums.listed));
    EXPECT_EQ(value("servers_stopped"), std::to_string(c.sums.stopped));
    EXPECT_EQ(value("servers_failed"), std::to_string(c.sums.failed));
    EXPECT_TRUE(std::regex_match(value("run_duration_seconds"), std::regex("[0-9]+\\.[0-9]{3}")));
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    const double stamp = std::atof(value("last_run_timestamp_seconds").c_str());
    EXPECT_NEAR(stamp, static_cast<double>(now), 120.0);
    EXPECT_EQ(samples.size(), 6u) << written;
    // Only the finished file is ever there: no temporary one is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(metrics.parent_path()), {}), 1);

    // No secret, nor a secret file's contents, in either: every case's password holds it.
    EXPECT_EQ(outcome->out.find("geheim"), std::string::npos);
    EXPECT_EQ(written.find("geheim"), std::string::npos);
}

// A metrics file that cannot be written is said on standard error, after the run's own texts;
// the document and the exit status are those of the run.
TEST(DornickMetrics, WriteThatFailsIsSaidAndChangesNothing) {
    ts3sim::QueryServer server(std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(kDue)));
    const ScratchFolder scratch("MetricsFail");
    const fs::path executable = InstallExecutable(scratch.Path() / "bin");
    WriteFile(scratch.Path() / "bin" / "dornick.ini",
              Replace(Settings(), "{port}", std::to_string(server.port())));
    const fs::path metrics = scratch.Path() / "nicht-da" / "dornick.prom";
    std::vector<std::string> argv = TheConfig().launcher;
    argv.insert(argv.end(), {executable.string(), "--json", "--metrics", metrics.string()});
    const ChildResult result = RunChild(argv, scratch.Path() / "work", std::chrono::seconds(60));

    EXPECT_EQ(result.exitStatus, 0);
    const Json document = Json::parse(result.out);
    EXPECT_EQ(document["exit"], 0);
    EXPECT_EQ(document["instances"][0]["servers"][0]["action"], "stopped");
    EXPECT_TRUE(ConsoleMatches(
        result.err,
        EncodeForConsole(
            Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK", kStopped,
                   "Fertig",
                   "dornick: Die Kennzahlen konnten nicht nach „" + std::string(kAnyText) +
                       "dornick.prom“ geschrieben werden: " + std::string(kAnyText)}),
            TheConfig().encoding)))
        << result.err;
    EXPECT_FALSE(fs::exists(metrics.parent_path()));
}

INSTANTIATE_TEST_SUITE_P(Runs, DornickOutcome, ::testing::ValuesIn(OutcomeCases()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrin::tool::e2e
