// The WebQuery connection against the test server over HTTP and HTTPS: one connection for
// many requests, the certificate checked on every connection before the key leaves, the key
// nowhere but in its header, and every kind of broken reply bounded and refused.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "query/transport/TrafficLog.h"
#include "query/web/CertPin.h"
#include "query/web/WebClient.h"
#include "raised_failure.h"
#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "web_fixture.h"

namespace {

using namespace std::chrono_literals;
using namespace kestrin;

using kestrin::testing_web::Fingerprint;
using kestrin::testing_web::kFixtures;
using kestrin::testing_web::WebServerOptions;
// The scenario's `apikey` line and the client options share this one value. Tests also search
// URLs, bodies, error-free log text and the like for it, so it has to be a string that turns up
// nowhere else in a request or reply.
const std::string kKey = "Kx7pQ2mZ9vTLw4";

// Builds the script the simulator runs: two servers, one key that may manage and one that may only
// read, a refusal for stopping server 2, and a set of invented `cmd...` commands that each set off
// one fault. `more` goes at the end, after a line break, so a test can add rules of its own; each
// added rule needs its own closing "\n".
std::string Scenario(const std::string& more = "") {
    // The doubled backslashes leave \s, \r and \n as two characters in the script, so a payload
    // with blanks and line ends still fits on one script line. The fault numbers belong with the
    // limits in BrokenRepliesAreBoundedAndRefused: a pause of 60 stays under the 300 ms read
    // timeout, 2000 goes over it, and 1100000 is a little more than 1 << 20 = 1048576. Change one
    // side only together with the other.
    return "server id=1 port=9987 status=online uptime=90000 name=Eins\n"
           "server id=2 port=9988 status=online uptime=5 name=Zwei\n"
           "apikey " +
           kKey +
           " scope=manage\n"
           "apikey READKEY scope=read\n"
           "permission 11 b_virtualserver_stop_any\n"
           "on serverstop sid=2 refuse 11\n"
           "on cmdclose fault close-mid-reply\n"
           "on cmdclosebody fault close-mid-reply count=110\n"
           "on cmdsilence fault silence\n"
           "on cmddelay fault delay pause=2000\n"
           "on cmdtrickle fault trickle pause=60 count=4\n"
           "on cmdendless fault endless count=1100000\n"
           "on cmdnotjson fault not-json\n"
           "on cmdshape fault json-shape\n"
           "on cmdstatus fault http-status count=503\n"
           "on cmdgarbage fault garbage payload=SSH-2.0-OpenSSH_9.2\\r\\n\n"
           "on cmdjunk fault garbage\n"
           "on cmdhugelength fault garbage payload=HTTP/1.1\\s200\\sOK\\r\\nContent-Length:"
           "\\s9000000000000000000\\r\\n\\r\\n{\n"
           "on cmdpartial fault http-status count=206 payload={\"status\":{\"code\":0,"
           "\"message\":\"ok\"}}\n" +
           more;
}

// A simulated instance with WebQuery on HTTP and HTTPS; the certificate is the CA-issued
// "server" one unless named otherwise.
struct WebInstance {
    // The port is 0 unless a test names one, and callers read the real port back from the server.
    // A test that needs a second instance at the same address passes the port of the first.
    explicit WebInstance(const std::string& scenario = Scenario(),
                         const std::string& cert = "server", uint16_t httpsPort = 0,
                         const std::string& host = "127.0.0.1")
        : Simulator(std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(scenario))),
          Server(Simulator, WebServerOptions(host, cert, httpsPort)) {}

    TWebClientOptions Client(bool https) const {
        TWebClientOptions options;
        options.Https = https;
        options.Host = "127.0.0.1";
        options.Port = https ? Server.web()->httpsPort() : Server.web()->httpPort();
        options.ApiKey = kKey;
        // Set for HTTPS alone, because a CA file together with plain HTTP is itself an error for
        // the client.
        if (https) options.CaFile = kFixtures + "/ca.pem";
        options.ReadTimeoutMs = 1000;
        return options;
    }

    // No request reached the server with the key in its URL; returns how many came with it in
    // their header.
    size_t KeyedRequests() const {
        // Each request adds 1 if it had the key header, else 0, so a test that compares the result
        // with its own number of requests also notices a request sent without the key. The checks
        // inside are EXPECT, since the ASSERT macros of GoogleTest cannot be used in a function
        // that returns a value.
        size_t keyed = 0;
        for (const auto& r : Server.web()->requests()) {
            EXPECT_EQ(r.target.find(kKey), std::string::npos) << r.target;
            EXPECT_EQ(r.body.find(kKey), std::string::npos) << r.body;
            EXPECT_FALSE(r.keyInUrl) << r.target;
            keyed += r.keyHeader;
        }
        return keyed;
    }

    // Declared before Server because members are built in this order and Server's constructor
    // takes the finished simulator; on destruction the server goes first.
    std::shared_ptr<ts3sim::Simulator> Simulator;
    ts3sim::QueryServer Server;
};

// Collects a reply's records in memory so tests can look at them after the request. A record must
// be begun before its first field: Field writes to the last element of List, which does not exist
// while List is empty.
class Records final : public WebRecordSink {
  public:
    void BeginRecord() override { List.emplace_back(); }
    void Field(std::string_view key, std::string_view value) override {
        List.back().Fields.emplace_back(key, value);
    }
    std::vector<TRecord> List;
};

// The client and its exchanges as the library's edge raises their failures.
WebClient Made(const TWebClientOptions& options) {
    return testing_support::Raised([&] { return WebClient(options); });
}

TWebStatus Ask(WebClient& client, const TCommand& command, Records* records = nullptr,
               TWebTarget target = {}) {
    Records ignored;
    return testing_support::Raised([&] {
        return client.Execute(MakeWebRequest(command, target), command.Name(),
                              records ? *records : ignored);
    });
}

// The parameter is true for HTTPS and false for HTTP; each test below runs once with each.
class WebConnection : public testing::TestWithParam<bool> {};

// A whole run's requests: one TCP connection, and over HTTPS one handshake.
TEST_P(WebConnection, KeepsOneConnectionForARun) {
    const bool https = GetParam();
    WebInstance instance;
    WebClient client = Made(instance.Client(https));
    Records list;
    EXPECT_EQ(Ask(client, TCommand("serverlist"), &list).Code, 0);
    ASSERT_EQ(list.List.size(), 2u);
    EXPECT_EQ(list.List[1].Get("virtualserver_name"), "Zwei");
    EXPECT_EQ(Ask(client,
                  TCommand("sendtextmessage")
                      .Param("targetmode", 3)
                      .Param("target", 1)
                      .Param("msg", "Tschüss \"alle\""),
                  nullptr, {TWebTarget::TKind::ServerId, 1})
                  .Code,
              0);
    EXPECT_EQ(
        Ask(client, TCommand("serverstop").Param("sid", 1).Param("reasonmsg", "Neustart")).Code, 0);
    const TWebStatus refused = Ask(client, TCommand("serverstop").Param("sid", 2));
    EXPECT_EQ(refused.Code, 2568);
    EXPECT_EQ(refused.FailedPermId, 11);
    Records permission;
    EXPECT_EQ(Ask(client, TCommand("permget").Param("permid", 11), &permission).Code, 0);
    EXPECT_EQ(permission.List.at(0).Get("permsid"), "b_virtualserver_stop_any");
    EXPECT_EQ(Ask(client, TCommand("serverlist")).Code, 0);

    EXPECT_EQ(client.SocketsOpened(), 1u);
    const auto* web = instance.Server.web();
    EXPECT_EQ(https ? web->httpsConnections() : web->httpConnections(), 1u);
    EXPECT_EQ(web->tlsHandshakes(), https ? 1u : 0u);
    EXPECT_EQ(instance.KeyedRequests(), 6u);
    EXPECT_EQ(instance.Simulator->summary(),
              "message to server 1: Tschüss \"alle\"\nserver 1 stopped (port 9987)\n");
    EXPECT_EQ(instance.Server.commands(),
              (std::vector<std::string>{
                  "serverlist", "sendtextmessage targetmode=3 target=1 msg=Tschüss\\s\"alle\"",
                  "serverstop sid=1 reasonmsg=Neustart", "serverstop sid=2", "permget permid=11",
                  "serverlist"}));
}

// The key refused: no records, no command run, the status named.
TEST_P(WebConnection, ARefusedKeyIsALoginError) {
    WebInstance instance;
    for (const auto& [key, status] : {std::pair{std::string("WRONGKEY"), "HTTP 401"},
                                      std::pair{std::string("READKEY"), "HTTP 403"}}) {
        TWebClientOptions options = instance.Client(GetParam());
        options.ApiKey = key;
        WebClient client = Made(options);
        try {
            Ask(client, TCommand("serverstop").Param("sid", 1));
            ADD_FAILURE() << key << " passed";
        } catch (const TLoginError& e) {
            EXPECT_NE(e.Message().find(status), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("„serverstop“"), std::string::npos) << e.Message();
        }
    }
    EXPECT_TRUE(instance.Server.commands().empty());
}

// A reply sent twice: its copy waits on the idle connection when the next request goes out,
// and must not stand for that request's reply (here a refusal).
TEST_P(WebConnection, BytesNoRequestAskedForAreNoReply) {
    WebInstance instance(Scenario("on sendtextmessage fault duplicate pause=50\n"));
    WebClient client = Made(instance.Client(GetParam()));
    const TWebTarget server{TWebTarget::TKind::ServerId, 1};
    const TCommand goodbye =
        TCommand("sendtextmessage").Param("targetmode", 3).Param("target", 1).Param("msg", "Bye");
    EXPECT_EQ(Ask(client, goodbye, nullptr, server).Code, 0);
    std::this_thread::sleep_for(300ms);
    const TWebStatus refused = Ask(client, TCommand("serverstop").Param("sid", 2));
    EXPECT_EQ(refused.Code, 2568);
    EXPECT_EQ(refused.FailedPermId, 11);
    EXPECT_EQ(instance.Simulator->summary(), "message to server 1: Bye\n");
}

// One row of the table below: the command that sets off the fault, the kind of exception it must
// end in, and a part of the message that shows which limit or rule was hit.
struct Broken {
    const char* Command;
    enum Kind { Timeout, Limit, Protocol } Expected;
    const char* Message;  // a piece of it
};

// Each reply that does not arrive whole, in time, in bounds or as WebQuery's JSON ends in the
// error the raw connection gives, within its bound; the connection is closed, and the next
// request makes a new one that works.
TEST_P(WebConnection, BrokenRepliesAreBoundedAndRefused) {
    WebInstance instance;
    TWebClientOptions options = instance.Client(GetParam());
    options.ReadTimeoutMs = 300;
    options.ReplyTimeLimitMs = 700;
    options.MaxReplyBytes = 1 << 20;
    WebClient client = Made(options);
    const std::vector<Broken> cases = {
        {"cmdclose", Broken::Timeout, "300 Millisekunden"},      // within the head
        {"cmdclosebody", Broken::Timeout, "300 Millisekunden"},  // within the body
        {"cmdsilence", Broken::Timeout, "300 Millisekunden"},
        {"cmddelay", Broken::Timeout, "300 Millisekunden"},
        {"cmdtrickle", Broken::Limit, "nach 700 Millisekunden"},
        // Just past the bound: a body the server must first make is slow to start under a
        // sanitizer, and a late first byte would be taken for silence.
        {"cmdendless", Broken::Limit, "größer als 1048576 Bytes"},
        {"cmdnotjson", Broken::Protocol, "kein gültiges JSON"},
        {"cmdshape", Broken::Protocol, "„body“ ist keine Liste"},
        {"cmdstatus", Broken::Protocol, "HTTP 503"},
        {"cmdgarbage", Broken::Protocol, "kein HTTP"},
        {"cmdjunk", Broken::Protocol, "kein HTTP"},
        {"cmdpartial", Broken::Protocol, "HTTP 206"},  // a success in its body
    };
    EXPECT_EQ(Ask(client, TCommand("serverlist")).Code, 0);
    for (const Broken& c : cases) {
        SCOPED_TRACE(c.Command);
        const auto start = std::chrono::steady_clock::now();
        try {
            Ask(client, TCommand(c.Command));
            ADD_FAILURE() << "passed";
        } catch (const TTimeoutError& e) {
            EXPECT_EQ(c.Expected, Broken::Timeout) << e.Message();
            EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
            EXPECT_TRUE(e.OutcomeUnknown());  // the request went out
        } catch (const TReplyLimitError& e) {
            EXPECT_EQ(c.Expected, Broken::Limit) << e.Message();
            EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
            EXPECT_TRUE(e.OutcomeUnknown());  // the request went out
        } catch (const TProtocolError& e) {
            EXPECT_EQ(c.Expected, Broken::Protocol) << e.Message();
            EXPECT_NE(e.Message().find(c.Message), std::string::npos) << e.Message();
            EXPECT_TRUE(e.OutcomeUnknown());  // the request went out
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
        EXPECT_FALSE(client.Connected());
        const size_t sockets = client.SocketsOpened();
        EXPECT_EQ(Ask(client, TCommand("serverlist")).Code, 0);
        EXPECT_EQ(client.SocketsOpened(), sockets + 1);
    }
}

// A head that announces more body than memory holds, with no bound on a reply: the client must
// not try to hold it at once, and an allocation that fails inside libcurl's call must not pass
// through it. The body never comes: the read times out as for any silent server.
TEST_P(WebConnection, AnAnnouncedBodyBeyondMemoryIsNoCrash) {
    WebInstance instance;
    TWebClientOptions options = instance.Client(GetParam());
    options.ReadTimeoutMs = 300;
    options.MaxReplyBytes = 0;
    WebClient client = Made(options);
    EXPECT_THROW(Ask(client, TCommand("cmdhugelength")), TTimeoutError);
    EXPECT_FALSE(client.Connected());
    EXPECT_EQ(Ask(client, TCommand("serverlist")).Code, 0);
}

// The suffix appears in the test names, as in
// HttpAndHttps/WebConnection.ARedirectIsNotFollowed/Https.
INSTANTIATE_TEST_SUITE_P(HttpAndHttps, WebConnection, testing::Bool(),
                         [](const auto& info) { return info.param ? "Https" : "Http"; });

// One combination of the certificate the server shows and what the client is told to trust. With
// neither a CA file nor a fingerprint the system's own store decides.
struct TrustCase {
    const char* Name;
    std::string ServerCert;
    std::string CaFile;       // relative to the fixtures; empty: none
    std::string Fingerprint;  // empty: none
    bool Accepted;
};

class WebTrust : public testing::TestWithParam<TrustCase> {};

// The certificate is checked before the key leaves: a refused one sees no request at all.
TEST_P(WebTrust, TheKeyGoesOnlyToTheTrustedServer) {
    const TrustCase& c = GetParam();
    WebInstance instance(Scenario(), c.ServerCert);
    TWebClientOptions options = instance.Client(true);
    options.CaFile = c.CaFile.empty() ? "" : kFixtures + "/" + c.CaFile;
    options.CertFingerprint = c.Fingerprint;
    WebClient client = Made(options);
    if (c.Accepted) {
        EXPECT_EQ(Ask(client, TCommand("serverlist")).Code, 0);
        EXPECT_EQ(instance.KeyedRequests(), 1u);
        return;
    }
    try {
        Ask(client, TCommand("serverlist"));
        ADD_FAILURE() << "accepted";
    } catch (const TNetworkError& e) {
        EXPECT_NE(e.Message().find("API-Schlüssel"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(instance.Server.web()->requests().empty());
    EXPECT_TRUE(instance.Server.commands().empty());
}

std::string Lower(std::string text) {
    // The detour over unsigned char is needed because std::tolower is undefined for negative
    // values, which a plain char can hold.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Turns "sha256 Fingerprint=F2:C3:..." into "F2C3...". Text without a '=' is used whole: find then
// returns npos, and npos + 1 wraps round to 0.
std::string HexOnly(const std::string& fingerprint) {
    std::string hex;
    for (char c : fingerprint.substr(fingerprint.find('=') + 1))
        if (c != ':') hex += c;
    return hex;
}

// "server" is issued by ca.pem and "other" is signed by itself, so each can be right by one
// measure and wrong by the other. The pair PinWinsOverCaFile and WrongPinEvenIfTheCaTrustsIt fixes
// the order of precedence: once a pin is given it alone decides, both when the CA would refuse and
// when it would accept.
INSTANTIATE_TEST_SUITE_P(
    Certificates, WebTrust,
    testing::Values(
        TrustCase{"CaFile", "server", "ca.pem", "", true},
        TrustCase{"PinAsOpensslPrintsIt", "server", "", Fingerprint("server"), true},
        TrustCase{"PinColonsLowerCase", "server", "",
                  Lower(Fingerprint("server").substr(Fingerprint("server").find('=') + 1)), true},
        TrustCase{"PinHexDigitsAlone", "server", "", HexOnly(Fingerprint("server")), true},
        TrustCase{"PinOfTheSelfSignedOne", "other", "", Fingerprint("other"), true},
        TrustCase{"PinWinsOverCaFile", "other", "ca.pem", Fingerprint("other"), true},
        TrustCase{"WrongPin", "other", "", Fingerprint("server"), false},
        TrustCase{"WrongPinEvenIfTheCaTrustsIt", "server", "ca.pem", Fingerprint("other"), false},
        TrustCase{"SelfSignedAgainstTheCa", "other", "ca.pem", "", false},
        TrustCase{"SystemStore", "server", "", "", false},
        // A certificate in the CA file is trusted itself, as a self-signed one needs.
        TrustCase{"TheServersOwnCertificateAsCaFile", "other", "other.pem", "", true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(WebTrust, AWrongPinNamesBothFingerprints) {
    WebInstance instance(Scenario(), "other");
    TWebClientOptions options = instance.Client(true);
    options.CertFingerprint = Fingerprint("server");
    WebClient client = Made(options);
    try {
        Ask(client, TCommand("serverlist"));
        FAIL() << "accepted";
    } catch (const TNetworkError& e) {
        const auto hex = [](const std::string& f) { return f.substr(f.find('=') + 1); };
        EXPECT_NE(e.Message().find(hex(Fingerprint("other"))), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(hex(Fingerprint("server"))), std::string::npos) << e.Message();
        EXPECT_FALSE(e.OutcomeUnknown());  // refused before the request
    }
}

TEST(WebTrust, RefusesAFingerprintInNoKnownForm) {
    for (const std::string& bad : std::vector<std::string>{
             "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU", "sha1 Fingerprint=AB:CD",
             "F2:C3", HexOnly(Fingerprint("server")) + "0",
             "F2C3:C6" + HexOnly(Fingerprint("server")).substr(6)}) {
        TWebClientOptions options;
        options.Https = true;
        options.Host = "127.0.0.1";
        options.Port = 1;
        options.ApiKey = kKey;
        options.CertFingerprint = bad;
        EXPECT_THROW(Made(options), TNetworkError) << bad;
    }
}

// The pin holds for every connection the client makes: after the server closed the first, a
// new one to another certificate on the same port sees no request.
TEST(WebTrust, EveryNewConnectionIsCheckedBeforeTheKeyLeaves) {
    uint16_t port = 0;
    TWebClientOptions options;
    {
        WebInstance first;
        port = first.Server.web()->httpsPort();
        options = first.Client(true);
        options.CaFile.clear();
        options.CertFingerprint = Fingerprint("server");
    }
    WebClient client = Made(options);
    {
        WebInstance genuine(Scenario(), "server", port);
        EXPECT_EQ(Ask(client, TCommand("serverlist")).Code, 0);
        EXPECT_EQ(genuine.KeyedRequests(), 1u);
    }
    {
        WebInstance impostor(Scenario(), "other", port);
        EXPECT_THROW(Ask(client, TCommand("serverlist")), TNetworkError);
        EXPECT_TRUE(impostor.Server.web()->requests().empty());
        EXPECT_EQ(impostor.Server.web()->httpsConnections(), 1u);
    }
    {
        WebInstance genuine(Scenario(), "server", port);
        EXPECT_EQ(Ask(client, TCommand("serverlist")).Code, 0);
        EXPECT_EQ(genuine.KeyedRequests(), 1u);
    }
}

// An HTTPS client never speaks plain HTTP, whatever answers on the port.
TEST(WebTrust, NoDowngradeToPlainHttp) {
    WebInstance instance;
    TWebClientOptions options = instance.Client(true);
    options.Port = instance.Server.web()->httpPort();
    WebClient client = Made(options);
    EXPECT_THROW(Ask(client, TCommand("serverlist")), TNetworkError);
    EXPECT_TRUE(instance.Server.web()->requests().empty());
}

// A pin or a CA file on plain HTTP would be ignored and the key sent unprotected.
TEST(WebTrust, ACertificateCheckOverPlainHttpIsRefused) {
    for (const bool pin : {true, false}) {
        WebInstance instance;
        TWebClientOptions options = instance.Client(false);
        (pin ? options.CertFingerprint : options.CaFile) =
            pin ? Fingerprint("server") : kFixtures + "/ca.pem";
        try {
            WebClient client = Made(options);
            Ask(client, TCommand("serverlist"));
            ADD_FAILURE() << "sent over plain HTTP";
        } catch (const TNetworkError& e) {
            EXPECT_NE(e.Message().find("reines HTTP"), std::string::npos) << e.Message();
        }
        EXPECT_TRUE(instance.Server.web()->requests().empty());
    }
}

// A redirect to another host is not followed: that host sees nothing.
TEST_P(WebConnection, ARedirectIsNotFollowed) {
    WebInstance elsewhere(Scenario(), "server", 0, "127.0.0.2");
    const std::string target = std::string(GetParam() ? "https" : "http") + "://127.0.0.2:" +
                               std::to_string(GetParam() ? elsewhere.Server.web()->httpsPort()
                                                         : elsewhere.Server.web()->httpPort()) +
                               "/serverlist";
    WebInstance instance(Scenario("on serverlist fault redirect payload=" + target + "\n"));
    WebClient client = Made(instance.Client(GetParam()));
    try {
        Ask(client, TCommand("serverlist"));
        FAIL() << "followed";
    } catch (const TNetworkError& e) {
        EXPECT_NE(e.Message().find(target), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(elsewhere.Server.web()->requests().empty());
    EXPECT_EQ(
        elsewhere.Server.web()->httpConnections() + elsewhere.Server.web()->httpsConnections(), 0u);
}

// The traffic log holds the requests and replies, the key masked.
TEST_P(WebConnection, TheLogMasksTheKey) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("kestrin-web-log-" + std::to_string(GetParam()) + ".log");
    std::filesystem::remove(path);
    {
        WebInstance instance;
        TrafficLog log(path.string());
        TWebClientOptions options = instance.Client(GetParam());
        options.Log = &log;
        WebClient client = Made(options);
        Ask(client, TCommand("serverlist"));
        Ask(client, TCommand("serverstop").Param("sid", 1));
    }
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    EXPECT_EQ(text.find(kKey), std::string::npos) << text;
    EXPECT_NE(text.find("GET /serverlist HTTP/1.1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("x-api-key: ***\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("{\"sid\":\"1\"}"), std::string::npos) << text;
    EXPECT_NE(text.find("\"virtualserver_name\":\"Zwei\""), std::string::npos) << text;
}

TEST(CertPin, ReadsTheFormsAnAdminMeets) {
    const std::string printed = Fingerprint("server");  // "sha256 Fingerprint=F2:C3:..."
    const std::string colons = printed.substr(printed.find('=') + 1);
    const auto expected = ParseCertFingerprint(printed);
    // ASSERT, since the next line dereferences the result.
    ASSERT_TRUE(expected);
    // The way back gives pairs in upper case with colons, whatever form was read, so two
    // fingerprints can be compared by eye.
    EXPECT_EQ(FingerprintText(*expected), colons);
    // The label's case, the digits' case, the colons and surrounding blanks or line ends make no
    // difference; each form must parse to the same value.
    for (const std::string& form : std::vector<std::string>{
             "SHA256 Fingerprint=" + colons, "  " + printed + "\r\n", colons, Lower(colons),
             HexOnly(printed), Lower(HexOnly(printed)), "Sha256 FINGERPRINT=" + Lower(colons)})
        EXPECT_EQ(ParseCertFingerprint(form), expected) << form;
    // Among these are 31 bytes (the first pair cut off), 33 bytes, and 64 characters of the right
    // length that end in "zz", which is not hex. The last one lacks a single colon: separators
    // must stand between all pairs or none.
    for (const std::string& bad : std::vector<std::string>{
             "", "sha256 Fingerprint=", "sha1 Fingerprint=" + colons, colons.substr(3),
             colons + ":00", HexOnly(printed).substr(2) + "zz",
             colons.substr(0, 2) + "-" + colons.substr(3), "SHA256:" + colons,
             colons.substr(0, 2) + colons.substr(3)})
        EXPECT_FALSE(ParseCertFingerprint(bad)) << bad;
}

TEST(WebClientOptions, RefusesAKeyThatCannotStandInAHeader) {
    for (const std::string& key : std::vector<std::string>{"", "a b", "key\r\nx-other: 1",
                                                           std::string("k\0y", 3), "schlüssel"}) {
        TWebClientOptions options;
        options.Host = "127.0.0.1";
        options.Port = 1;
        options.ApiKey = key;
        EXPECT_THROW(Made(options), TNetworkError) << key;
    }
}

TEST(TrafficLogMask, HidesTheKeyInEveryPlace) {
    // The header's name is matched in any case and kept as written, but the value is replaced
    // together with the space before it: "x-api-key:secret2" comes out as "x-api-key: ***".
    EXPECT_EQ(TrafficLog::MaskApiKey("GET /serverlist HTTP/1.1\r\nHost: h\r\nX-Api-Key: secret\r\n"
                                     "x-api-key:secret2\r\n\r\n"),
              "GET /serverlist HTTP/1.1\r\nHost: h\r\nX-Api-Key: ***\r\nx-api-key: ***\r\n\r\n");
    // In a URL the value ends at the next '&', so x=1 and the rest of the request line stay
    // readable.
    EXPECT_EQ(TrafficLog::MaskApiKey("GET /serverlist?api-key=secret&x=1 HTTP/1.1\r\n\r\n"),
              "GET /serverlist?api-key=***&x=1 HTTP/1.1\r\n\r\n");
}

}  // namespace
