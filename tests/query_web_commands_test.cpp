// The client's commands over WebQuery against the same simulated instance as over raw TCP:
// the same results and the same exceptions (refusals with the permission looked up, 1281),
// and what WebQuery lacks refused before anything is sent.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <kestrin/KestrinTS3.h>
#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "web_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace kestrin;

using kestrin::testing_web::kFixtures;
using kestrin::testing_web::WebServerOptions;
const std::string kKey = "Kx7pQ2mZ9vTLw4";

const std::string kScenario =
    "server id=1 port=9987 status=online uptime=90000 name=Eins\\sund\\p|zwei\n"
    "server id=2 port=9988 status=online uptime=5 name=Zwei\n"
    "login serveradmin s3cret\n"
    "apikey " +
    kKey +
    " scope=manage\n"
    "permission 11 b_virtualserver_stop_any\n"
    "on serverstop sid=2 refuse 11\n"
    "option empty_list=error\n";

struct Instance {
    explicit Instance(const std::string& scenario = kScenario)
        : Simulator(std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(scenario))),
          Server(Simulator, WebServerOptions()) {}

    // A client over protocol, logged in where the protocol has a login.
    std::unique_ptr<TKestrinTS3> Client(TProtocol protocol) const {
        TConnectOptions options;
        options.Protocol = protocol;
        options.Timeout = 2s;
        options.ApiKey = kKey;
        if (protocol == TProtocol::Https) options.CaFile = kFixtures + "/ca.pem";
        const auto port = protocol == TProtocol::Raw    ? Server.port()
                          : protocol == TProtocol::Http ? Server.web()->httpPort()
                                                        : Server.web()->httpsPort();
        auto client = std::make_unique<TKestrinTS3>("127.0.0.1", port, options);
        if (protocol == TProtocol::Raw) client->Login("serveradmin", "s3cret");
        return client;
    }

    std::shared_ptr<ts3sim::Simulator> Simulator;
    ts3sim::QueryServer Server;
};

class WebCommands : public testing::TestWithParam<TProtocol> {};

// What each command gives over raw TCP, it gives over HTTP and HTTPS.
TEST_P(WebCommands, GiveWhatTheRawProtocolGives) {
    Instance instance;
    const auto raw = instance.Client(TProtocol::Raw);
    const auto web = instance.Client(GetParam());

    const TServerListResponse rawList = raw->ServerList({.Uid = true});
    const TServerListResponse webList = web->ServerList({.Uid = true});
    EXPECT_EQ(webList.Id, rawList.Id);
    EXPECT_EQ(webList.Name, rawList.Name);
    EXPECT_EQ(webList.Uptime, rawList.Uptime);
    EXPECT_EQ(webList.Status, rawList.Status);
    EXPECT_EQ(webList.UniqueIdentifier, rawList.UniqueIdentifier);
    ASSERT_EQ(webList.Name.size(), 2u);
    EXPECT_EQ(webList.Name[0], "Eins und||zwei");

    const std::vector<TRecord> rawRecords = raw->Execute(TCommand("serverlist").Flag("short"));
    const std::vector<TRecord> webRecords = web->Execute(TCommand("serverlist").Flag("short"));
    ASSERT_EQ(webRecords.size(), rawRecords.size());
    for (size_t i = 0; i < rawRecords.size(); ++i)
        EXPECT_EQ(webRecords[i].Fields, rawRecords[i].Fields);
    EXPECT_EQ(web->GetDataLine(), raw->GetDataLine());

    const TPermGetResponse rawPerm = raw->PermGet(11);
    const TPermGetResponse webPerm = web->PermGet(11);
    EXPECT_EQ(webPerm.PermSid, rawPerm.PermSid);
    EXPECT_EQ(webPerm.PermId, rawPerm.PermId);

    for (TKestrinTS3* client : {raw.get(), web.get()}) {
        client->Use(1);
        client->SendTextMessage(3, 1, "Tschüss \"alle\" | \\ 😀");
        client->ClientUpdate("client_nickname", "Wartung");
    }
}

// A refusal is the same TTS3Error, its missing permission looked up with permget; the
// connection stays open, and the next command works.
TEST_P(WebCommands, RefuseAsTheRawProtocolRefuses) {
    Instance instance;
    const auto raw = instance.Client(TProtocol::Raw);
    const auto web = instance.Client(GetParam());
    TError rawError, webError;
    try {
        raw->ServerStop(2);
        FAIL() << "raw: no refusal";
    } catch (const TTS3Error& e) {
        rawError = e.Error;
    }
    try {
        web->ServerStop(2);
        FAIL() << "web: no refusal";
    } catch (const TTS3Error& e) {
        webError = e.Error;
        EXPECT_FALSE(e.ClosesConnection());
    }
    EXPECT_EQ(webError.Id, rawError.Id);
    EXPECT_EQ(webError.Msg, rawError.Msg);
    EXPECT_EQ(webError.FailedPermId, 11);
    EXPECT_EQ(webError.MissingPermission, rawError.MissingPermission);
    EXPECT_EQ(webError.MissingPermission, "#11 (b_virtualserver_stop_any)");

    // A server that does not exist shows with the request after Use.
    web->Use(77);
    try {
        web->SendTextMessage(3, 77, "x");
        FAIL() << "no refusal for a server that is not there";
    } catch (const TTS3Error& e) {
        EXPECT_GT(e.Error.Id, 0);
    }
    EXPECT_TRUE(web->Connected());
    web->ServerStop(1);
    EXPECT_EQ(web->ServerList().Status[0], "offline");
}

// A stop whose reply was lost is in doubt over every protocol, a refused one is not.
TEST_P(WebCommands, TellARefusedStopFromOneInDoubtAsTheRawProtocolDoes) {
    const Instance instance(kScenario + "on serverstop sid=1 fault close-mid-reply count=10\n");
    for (const TProtocol protocol : {TProtocol::Raw, GetParam()}) {
        for (const auto& [sid, unknown] : {std::pair{1, true}, std::pair{2, false}}) {
            SCOPED_TRACE("sid " + std::to_string(sid) +
                         (protocol == TProtocol::Raw ? " over raw" : " over web"));
            const auto client = instance.Client(protocol);
            try {
                client->ServerStop(sid);
                ADD_FAILURE() << "no failure";
            } catch (const Exception& e) {
                EXPECT_EQ(e.OutcomeUnknown(), unknown) << e.ClassName() << ": " << e.Message();
            }
        }
    }
}

// The same stop after a list, over the connection the list left open: when that connection
// closes with the stop's request sent, the stop stays in doubt. Taken again on a fresh
// connection, the request would draw "server is not running" from the stop that did run, and
// that refusal would pass for the stop's outcome.
TEST_P(WebCommands, AStopOnAKeptConnectionThatClosesStaysInDoubt) {
    for (const TProtocol protocol : {TProtocol::Raw, GetParam()}) {
        SCOPED_TRACE(protocol == TProtocol::Raw ? "over raw" : "over web");
        const Instance instance(kScenario + "on serverstop sid=1 nth=1 fault close\n");
        const auto client = instance.Client(protocol);
        client->ServerList();
        client->Use(1);
        try {
            client->ServerStop(1);
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.OutcomeUnknown()) << e.ClassName() << ": " << e.Message();
        }
    }
}

// The same stop goes out once: libcurl would send it again on a fresh connection when the kept
// one closes before any answer, and that connection is refused.
TEST_P(WebCommands, AStopOnAKeptConnectionThatClosesGoesOutOnce) {
    const Instance instance(kScenario + "on serverstop sid=1 nth=1 fault close\n");
    const auto client = instance.Client(GetParam());
    client->ServerList();
    client->Use(1);
    EXPECT_ANY_THROW(client->ServerStop(1));
    const std::vector<std::string> commands = instance.Server.commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "serverstop sid=1"), 1);
}

// 1281 is a refusal unless the client lets it pass, then an empty list, over every protocol.
TEST_P(WebCommands, TakeTheEmptyResultAsTheRawProtocolDoes) {
    Instance instance("login serveradmin s3cret\napikey " + kKey +
                      " scope=manage\noption empty_list=error\n");
    const auto web = instance.Client(GetParam());
    try {
        web->ServerList();
        FAIL() << "no 1281";
    } catch (const TTS3Error& e) {
        EXPECT_EQ(e.Error.Id, EmptyResultId);
    }
    web->SetIgnoreEmptyResult(true);
    EXPECT_TRUE(web->ServerList().Id.empty());
    EXPECT_TRUE(web->Execute(TCommand("serverlist")).empty());
}

// What WebQuery lacks is refused before anything is sent, naming why; the client goes on.
TEST_P(WebCommands, RefuseWhatWebQueryLacksBeforeSending) {
    Instance instance;
    const auto web = instance.Client(GetParam());
    const auto refused = [&](const std::function<void()>& call, const std::string& piece) {
        try {
            call();
            ADD_FAILURE() << "passed: " << piece;
        } catch (const TCommandError& e) {
            EXPECT_NE(e.Message().find(piece), std::string::npos) << e.Message();
            EXPECT_FALSE(e.ClosesConnection());
        }
    };
    refused([&] { web->Login("serveradmin", "s3cret"); }, "API-Schlüssel");
    refused([&] { web->Execute(TCommand("servernotifyregister").Param("event", "server")); },
            "keine Ereignisse");
    refused([&] { web->WaitForEvent(10ms); }, "servernotifyregister");
    refused([&] { web->Execute(TCommand("ftlist")); }, "Dateiübertragung");
    refused([&] { web->SendRaw("serverlist", true, false); }, "ohne ihr Ende");
    EXPECT_TRUE(instance.Server.web()->requests().empty());
    for (const auto& line : instance.Server.commands())
        EXPECT_EQ(line.find("s3cret"), std::string::npos);

    // A whole raw line is a request, its values unescaped.
    web->SendRaw("use sid=1", true, true);
    web->SendRaw("sendtextmessage targetmode=3 target=1 msg=a\\sb|c", true, true);
    TError error;
    web->CheckError(error);
    EXPECT_EQ(error.Id, 0);
    ASSERT_EQ(instance.Server.web()->requests().size(), 1u);
    EXPECT_EQ(instance.Server.web()->requests()[0].target, "/1/sendtextmessage");

    web->Quit();
    EXPECT_FALSE(web->Connected());
    EXPECT_EQ(instance.Server.web()->requests().size(), 1u);  // no "quit" sent
}

// A host that would make the URL name another port, path or host (or a user) is refused
// before anything is sent, rather than sending the key where the URL parser takes it.
TEST_P(WebCommands, RefuseAHostThatWouldSteerTheUrl) {
    Instance instance;
    const std::string port = std::to_string(instance.Server.web()->httpPort());
    const std::vector<std::string> hosts = {"127.0.0.1:" + port + "/x#", "evil.example@127.0.0.1",
                                            "127.0.0.1?", "127.0.0.1 ", ""};
    for (const std::string& host : hosts) {
        TConnectOptions options;
        options.Protocol = GetParam();
        options.ApiKey = kKey;
        try {
            TKestrinTS3 client(host, instance.Server.web()->httpPort(), options);
            client.ServerList();
            ADD_FAILURE() << "accepted: " << host;
        } catch (const TNetworkError& e) {
            EXPECT_NE(e.Message().find("es wurde nichts gesendet"), std::string::npos)
                << e.Message();
        }
    }
    EXPECT_TRUE(instance.Server.web()->requests().empty());
}

INSTANTIATE_TEST_SUITE_P(HttpAndHttps, WebCommands,
                         testing::Values(TProtocol::Http, TProtocol::Https), [](const auto& info) {
                             return info.param == TProtocol::Http ? "Http" : "Https";
                         });

}  // namespace
