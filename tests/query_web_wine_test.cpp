// The Windows build's WebQuery connection (libcurl over Schannel) under Wine, against the test
// server: web_check.exe runs requests and says what came back, the server tells what reached it.
//   query_web_wine_tests --web-check=PATH --launcher="wine-env wine"
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "tool_e2e_child.h"
#include "web_fixture.h"

namespace {

using namespace std::chrono_literals;

// Drives the Windows checker program through HTTP and HTTPS exchanges with a simulated server held
// by the test itself. main stores the program's path and the launcher words before the tests run;
// each test then sets up its own Instance, hands options and commands to a child process, and
// compares the printed lines with what the server recorded. Looking at both ends shows whether a
// failed request also stayed away from the server.
std::string gWebCheck;
// Put ahead of the program's path, one argument per word: "wine-env wine" gives two. Left empty,
// the program itself is the first argument.
std::vector<std::string> gLauncher;
using kestrin::testing_web::Fingerprint;
using kestrin::testing_web::kFixtures;
using kestrin::testing_web::WebServerOptions;
// Goes into both the scenario and the checker's options, which have to agree for a request to be
// accepted.
const std::string kKey = "Kx7pQ2mZ9vTLw4";

// The path as a Windows program under Wine names it.
std::string WinePath(std::string path) {
    // Wine maps drive Z: to the root directory by default, so the path must be absolute:
    // "/tmp/ca.pem" becomes "Z:\tmp\ca.pem".
    for (char& c : path)
        if (c == '/') c = '\\';
    return "Z:" + path;
}

struct Instance {
    // `more` is appended to the scenario, so it has to consist of whole lines, each with its
    // newline.
    explicit Instance(const std::string& more = "", const std::string& host = "127.0.0.1")
        : Simulator(std::make_shared<ts3sim::Simulator>(
              ts3sim::parseScenario("server id=1 port=9987 status=online uptime=90000 name=Eins\n"
                                    "server id=2 port=9988 status=online uptime=5 name=Zwei\n"
                                    "apikey " +
                                    kKey +
                                    " scope=manage\n"
                                    "on serverstop sid=2 refuse 11\n" +
                                    more))),
          Server(Simulator, WebServerOptions(host)) {}

    // web_check's lines for these options and commands.
    std::string Check(std::vector<std::string> options, const std::vector<std::string>& commands) {
        // The order matters: launcher, program, options, key, then "--", which parts the options
        // from the commands.
        std::vector<std::string> argv = gLauncher;
        argv.push_back(gWebCheck);
        argv.insert(argv.end(), options.begin(), options.end());
        argv.insert(argv.end(), {"--key", kKey, "--"});
        argv.insert(argv.end(), commands.begin(), commands.end());
        const auto result = kestrin::tool::e2e::RunChild(argv, ".", 120s);
        // A refused command or a network error is reported as a printed line and still expects
        // status 0.
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        // Carriage returns are dropped so that the expected texts can end their lines with a plain
        // newline.
        std::string out;
        for (char c : result.out)
            if (c != '\r') out += c;
        // Error output goes last, behind "# ", so comparisons of the beginning are not disturbed
        // and failure messages show it.
        return out + (result.err.empty() ? "" : "# " + result.err);
    }

    std::vector<std::string> Https(const std::string& host = "127.0.0.1") const {
        return {"--https", "--host", host, "--port", std::to_string(Server.web()->httpsPort())};
    }

    // Counts the requests with the key in a header and, on the way, checks that none has it in its
    // URL.
    size_t KeyedRequests() const {
        size_t keyed = 0;
        for (const auto& r : Server.web()->requests()) {
            EXPECT_EQ(r.target.find(kKey), std::string::npos);
            EXPECT_FALSE(r.keyInUrl);
            keyed += r.keyHeader;
        }
        return keyed;
    }

    // Must stay declared before Server: members are initialized in this order, and Server is built
    // from this pointer.
    std::shared_ptr<ts3sim::Simulator> Simulator;
    ts3sim::QueryServer Server;
};

bool Starts(const std::string& text, const std::string& start) {
    return text.rfind(start, 0) == 0;
}

TEST(WineWeb, PinnedCertificateOneConnectionForARun) {
    Instance instance;
    auto options = instance.Https();
    options.insert(options.end(), {"--fingerprint", Fingerprint("server")});
    // A refusal by the server still prints "ok", with its error number: stopping server 2 gives
    // 2568 because of the scenario's refuse rule. The last "serverlist" still counts 2, since a
    // stopped server stays listed.
    const std::string out = instance.Check(
        options, {"serverlist", "@1 sendtextmessage targetmode=3 target=1 msg=Bis_gleich",
                  "serverstop sid=1", "serverstop sid=2", "serverlist"});
    EXPECT_TRUE(Starts(out, "ok 0 2\nok 0 0\nok 0 0\nok 2568 0\nok 0 2\nsockets 1\n")) << out;
    EXPECT_EQ(instance.Server.web()->httpsConnections(), 1u);
    EXPECT_EQ(instance.Server.web()->tlsHandshakes(), 1u);
    EXPECT_EQ(instance.KeyedRequests(), 5u);
    EXPECT_EQ(instance.Simulator->summary(),
              "message to server 1: Bis_gleich\nserver 1 stopped (port 9987)\n");
}

TEST(WineWeb, AWrongPinSendsNothing) {
    Instance instance;
    auto options = instance.Https();
    options.insert(options.end(), {"--fingerprint", Fingerprint("other")});
    const std::string out = instance.Check(options, {"serverstop sid=1"});
    EXPECT_TRUE(Starts(out, "error TNetworkError\n")) << out;
    EXPECT_NE(out.find("ohne den API-Schlüssel zu senden"), std::string::npos) << out;
    // The message alone would only be the client's word; the server's empty list confirms it.
    EXPECT_TRUE(instance.Server.web()->requests().empty());
}

TEST(WineWeb, TheCaFileDecides) {
    Instance instance;
    auto trusted = instance.Https("localhost");
    trusted.insert(trusted.end(), {"--ca-file", WinePath(kFixtures + "/ca.pem")});
    EXPECT_TRUE(Starts(instance.Check(trusted, {"serverlist"}), "ok 0 2\n"));
    auto other = instance.Https("localhost");
    other.insert(other.end(), {"--ca-file", WinePath(kFixtures + "/other.pem")});
    EXPECT_TRUE(Starts(instance.Check(other, {"serverlist"}), "error TNetworkError\n"));
    // Both runs use the same host name and differ only in the CA file, so the one keyed request is
    // the first run's.
    EXPECT_EQ(instance.KeyedRequests(), 1u);
}

TEST(WineWeb, PlainHttpAndARedirectNotFollowed) {
    // Built first because its port is needed for the redirect rule of the other instance. It
    // really listens, so a followed redirect would show up in its requests.
    Instance elsewhere("", "127.0.0.2");
    const std::string target =
        "http://127.0.0.2:" + std::to_string(elsewhere.Server.web()->httpPort()) + "/serverlist";
    Instance instance("on hostinfo fault redirect payload=" + target + "\n");
    const std::string out = instance.Check(
        {"--host", "127.0.0.1", "--port", std::to_string(instance.Server.web()->httpPort())},
        {"serverlist", "hostinfo", "serverlist"});
    // The redirect counts as a network error for its own command only; the "serverlist" after it
    // succeeds.
    EXPECT_TRUE(Starts(out, "ok 0 2\nerror TNetworkError\nok 0 2\nsockets 2\n")) << out;
    EXPECT_TRUE(elsewhere.Server.web()->requests().empty());
}

}  // namespace

int main(int argc, char** argv) {
    // Removes the flags GoogleTest knows from argv, so the loop sees what is left.
    testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // 12 is the length of "--web-check=", and 11 below that of "--launcher=".
        if (arg.rfind("--web-check=", 0) == 0) gWebCheck = arg.substr(12);
        if (arg.rfind("--launcher=", 0) == 0) {
            std::istringstream words(arg.substr(11));
            for (std::string word; words >> word;) gLauncher.push_back(word);
        }
    }
    kestrin::tool::e2e::SetLauncher(gLauncher);
    // Listing the tests runs none of them, so it works without the path.
    if (gWebCheck.empty() && !testing::GTEST_FLAG(list_tests)) {
        std::cerr << "query_web_wine_tests: --web-check=PATH is needed\n";
        return 2;
    }
    return RUN_ALL_TESTS();
}
