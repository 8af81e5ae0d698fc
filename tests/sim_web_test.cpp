// The test server's WebQuery endpoint over plain sockets: requests as a server reads them,
// replies as JSON from the same scenario, the key's checks, keep-alive, and the faults.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "sim_raw_client.h"

namespace {

using namespace std::chrono_literals;

// The first server's name holds a pipe and quotes to exercise the escaping, and its machine_id has
// no value; the third has no uptime. The number in "refuse 11" points to the permission line above
// it. Each "fault" line spoils the answer to one command and is used by
// FaultsDisturbTheHttpResponse, so the other tests keep away from those commands.
const char* const kScenario =
    "server id=1 port=9987 status=online clients=2 queryclients=1 maxclients=32 uptime=90000 "
    "name=Lobby\\s|\\s\"Main\" autostart=1 machine_id\n"
    "server id=2 port=9988 status=online uptime=5 name=Zwei\n"
    "server id=3 port=9989 status=offline name=Drei\n"
    "apikey MANAGEKEY scope=manage\n"
    "apikey READKEY scope=read\n"
    "permission 11 b_virtualserver_stop_any\n"
    "on serverstop sid=2 refuse 11\n"
    "on version fault not-json\n"
    "on hostinfo fault json-shape\n"
    "on instanceinfo fault redirect payload=http://127.0.0.2:1/serverlist\n"
    "on serverinfo fault http-status count=503\n"
    "on clientlist fault close-mid-reply count=20\n";

// When no complete header arrives, status stays 0, head stays empty and body holds the raw bytes
// as received.
struct Response {
    int status = 0;
    std::string head;
    std::string body;
    bool closed = false;
};

// A request as it goes out, with a Content-Length for a body.
std::string Request(const std::string& method, const std::string& target, const std::string& key,
                    const std::string& body = "", const std::string& more = "") {
    std::string out = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    // An empty key leaves the header out altogether, which is how the tests send a request without
    // a key.
    if (!key.empty()) out += "x-api-key: " + key + "\r\n";
    // A POST without a body still states "Content-Length: 0", so the server knows that nothing
    // follows the header.
    if (!body.empty() || method == "POST")
        out += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n";
    // The text in more must be whole header lines, each with its own CRLF, since the blank line
    // that ends the header comes right after it.
    return out + more + "\r\n" + body;
}

// Takes one response off the connection. The predicate sees the bytes received so far and says
// when they are complete, so a connection that stays open does not keep the read waiting after the
// body.
Response Read(simtest::RawClient& client) {
    Response r;
    std::string bytes = client.readUntil([](const std::string& got) {
        const auto end = got.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const auto length = got.find("Content-Length: ");
        // Without a length, or with the words found only in the body, the response counts as
        // complete at the end of its header.
        if (length == std::string::npos || length > end) return true;
        // 4 is the length of the blank line's CRLFCRLF and 16 that of "Content-Length: "; stoul
        // stops at the CR behind the digits. With the header ending at 60 and a length of 5, 69
        // bytes are needed.
        return got.size() >= end + 4 + std::stoul(got.substr(length + 16));
    });
    r.closed = client.closedByPeer();
    const auto end = bytes.find("\r\n\r\n");
    // 12 bytes are just enough for "HTTP/1.1 200", whose status code stands at positions 9 to 11.
    // Anything shorter, or without the end of a header, is kept raw for the test to compare.
    if (bytes.size() < 12 || end == std::string::npos) {
        r.body = bytes;
        return r;
    }
    r.status = std::stoi(bytes.substr(9, 3));
    r.head = bytes.substr(0, end);
    r.body = bytes.substr(end + 4);
    return r;
}

ts3sim::ServerOptions HttpOnly() {
    ts3sim::ServerOptions options;
    options.web.emplace();
    // Port 0 lets the system choose a free port, so tests can run side by side; they learn the
    // real one from httpPort().
    options.web->httpPort = 0;
    return options;
}

// Each test gets a fresh simulator and server, so recorded commands, requests and connections
// start from nothing.
class SimWeb : public testing::Test {
  protected:
    SimWeb()
        : simulator(std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(kScenario))),
          server(simulator, HttpOnly()) {}

    // Opens a new connection for each request; a test of keep-alive has to hold its own client.
    Response Exchange(const std::string& request) {
        simtest::RawClient client(server.web()->httpPort());
        client.send(request);
        return Read(client);
    }

    // Must stay declared before server: members are constructed in this order, and server is given
    // the simulator.
    std::shared_ptr<ts3sim::Simulator> simulator;
    ts3sim::QueryServer server;
};

TEST_F(SimWeb, AnswersFromTheScenarioAsJson) {
    const Response r = Exchange(Request("GET", "/serverlist", "READKEY"));
    EXPECT_EQ(r.status, 200);
    // Values are JSON strings even where they are numbers, while the status code is a number. A
    // key without a value becomes an empty string, and a key the scenario leaves out, such as the
    // third server's uptime, is missing here too.
    EXPECT_EQ(
        r.body,
        R"({"body":[{"virtualserver_id":"1","virtualserver_port":"9987",)"
        R"("virtualserver_status":"online","virtualserver_clientsonline":"2",)"
        R"("virtualserver_queryclientsonline":"1","virtualserver_maxclients":"32",)"
        R"("virtualserver_uptime":"90000","virtualserver_name":"Lobby | \"Main\"",)"
        R"("virtualserver_autostart":"1","virtualserver_machine_id":""},)"
        R"({"virtualserver_id":"2","virtualserver_port":"9988","virtualserver_status":"online",)"
        R"("virtualserver_uptime":"5","virtualserver_name":"Zwei"},)"
        R"({"virtualserver_id":"3","virtualserver_port":"9989","virtualserver_status":"offline",)"
        R"("virtualserver_name":"Drei"}],"status":{"code":0,"message":"ok"}})");
    // The path has become the plain query command, without a trace of the key.
    EXPECT_EQ(server.commands(), std::vector<std::string>{"serverlist"});
}

TEST_F(SimWeb, ReadsParametersFromTheBodyOrTheQueryString) {
    struct Case {
        std::string Request, Line;
    };
    // Line is the query command that the request must turn into. JSON strings and numbers give the
    // same text, and spaces and pipes are escaped as \s and \p whether they came from JSON, from
    // "+" or from "%7C". A key with a leading dash and an empty value becomes a bare option. An
    // array becomes entries joined by a pipe, with the single values in the first entry. The
    // server chosen in the path does not show in the command.
    const std::vector<Case> cases = {
        {Request("POST", "/2/sendtextmessage", "MANAGEKEY",
                 R"({"targetmode":"3","target":2,"msg":"Hallo Welt | \"\u00fc\""})"),
         "sendtextmessage targetmode=3 target=2 msg=Hallo\\sWelt\\s\\p\\s\"ü\""},
        {Request("GET", "/2/sendtextmessage?targetmode=3&target=2&msg=Hallo+Welt%7C", "MANAGEKEY"),
         "sendtextmessage targetmode=3 target=2 msg=Hallo\\sWelt\\p"},
        {Request("POST", "/serverlist", "READKEY", R"({"-uid":"","-short":""})"),
         "serverlist -uid -short"},
        {Request("POST", "/byport/9987/clientkick", "MANAGEKEY",
                 R"({"clid":["1","2"],"reasonid":"5"})"),
         "clientkick clid=1 reasonid=5|clid=2"},
    };
    for (const Case& c : cases) {
        // Empties the record, so the comparison below sees the commands of this request alone.
        server.clearCommands();
        const Response r = Exchange(c.Request);
        EXPECT_EQ(server.commands(), std::vector<std::string>{c.Line}) << c.Request;
        // Asks only for a readable response; what the command itself answered is not the point
        // here.
        EXPECT_NE(r.status, 0);
    }
    // The message must also arrive unescaped, and at the server that the path "/2/" named.
    EXPECT_NE(simulator->summary().find("message to server 2: Hallo Welt | \"ü\""),
              std::string::npos)
        << simulator->summary();
}

TEST_F(SimWeb, ChecksTheKeyBeforeTheCommand) {
    struct Case {
        std::string Request;
        int Status;
    };
    // A missing or unknown key gives 401, in the header or in the URL, and a read key that tries
    // to stop a server gives 403. Login, use, notifications and file transfer give 400 even with
    // the manage key, as does the DELETE method; a path with too many parts gives 404.
    const std::vector<Case> cases = {
        {Request("POST", "/serverstop", "", R"({"sid":"1"})"), 401},
        {Request("POST", "/serverstop", "WRONG", R"({"sid":"1"})"), 401},
        {Request("POST", "/serverstop", "READKEY", R"({"sid":"1"})"), 403},
        {Request("POST", "/serverstop?api-key=WRONG", "", R"({"sid":"1"})"), 401},
        {Request("GET", "/login?client_login_name=serveradmin", "MANAGEKEY"), 400},
        {Request("GET", "/use?sid=1", "MANAGEKEY"), 400},
        {Request("GET", "/servernotifyregister?event=server", "MANAGEKEY"), 400},
        {Request("GET", "/ftlist", "MANAGEKEY"), 400},
        {Request("GET", "/a/b/c/d", "MANAGEKEY"), 404},
        {Request("DELETE", "/serverlist", "MANAGEKEY"), 400},
    };
    for (const Case& c : cases) {
        const Response r = Exchange(c.Request);
        EXPECT_EQ(r.status, c.Status) << c.Request;
        EXPECT_NE(r.body.find("\"status\":{\"code\":"), std::string::npos) << r.body;
    }
    // None of these requests may have reached the simulator, so server 1, which four of them tried
    // to stop, is still online.
    EXPECT_TRUE(server.commands().empty());
    EXPECT_EQ(simulator->servers()[0].status, "online");
    const auto requests = server.web()->requests();
    // Refused requests are recorded too. ASSERT, because the lines below index into the list; the
    // indexes follow the order of the cases above.
    ASSERT_EQ(requests.size(), cases.size());
    EXPECT_FALSE(requests[0].keyHeader);
    EXPECT_TRUE(requests[1].keyHeader);
    EXPECT_TRUE(requests[3].keyInUrl);
    // The recorded text masks the key, so it can be printed in a failure message.
    EXPECT_EQ(requests[2].text(), R"(POST /serverstop x-api-key: *** {"sid":"1"})");
}

TEST_F(SimWeb, ErrorsAndTheVirtualServerOfThePath) {
    struct Case {
        std::string Request, Body;
    };
    // The refused stop reports permission 11 from the scenario as failed_permid and leaves server
    // 2 online, as the whoami case needs. Server 7 does not exist and server 3 is offline, which
    // gives two different errors. Port 9988 leads to the server with id 2.
    const std::vector<Case> cases = {
        {Request("POST", "/serverstop", "MANAGEKEY", R"({"sid":"2"})"),
         R"({"status":{"code":2568,"message":"insufficient client permissions","failed_permid":11}})"},
        {Request("POST", "/7/sendtextmessage", "MANAGEKEY",
                 R"({"targetmode":"3","target":"7","msg":"x"})"),
         R"({"status":{"code":1024,"message":"invalid serverID"}})"},
        {Request("POST", "/3/sendtextmessage", "MANAGEKEY",
                 R"({"targetmode":"3","target":"3","msg":"x"})"),
         R"({"status":{"code":1033,"message":"server is not running"}})"},
        {Request("GET", "/byport/9988/whoami", "READKEY"),
         R"({"body":[{"virtualserver_status":"online","virtualserver_id":"2","client_id":"1",)"
         R"("client_nickname":"serveradmin"}],"status":{"code":0,"message":"ok"}})"},
        {Request("GET", "/permget?permid=11", "READKEY"),
         R"({"body":[{"permid":"11","permsid":"b_virtualserver_stop_any","permvalue":"1"}],)"
         R"("status":{"code":0,"message":"ok"}})"},
    };
    for (const Case& c : cases) EXPECT_EQ(Exchange(c.Request).body, c.Body) << c.Request;
}

TEST(SimWebEmpty, AnEmptyListIs1281WithoutBody) {
    // The scenario has a key but no server, so the list has no rows: the answer is an error
    // status, and the "body" member is left out rather than sent as an empty array.
    auto simulator = std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario("apikey K\n"));
    ts3sim::QueryServer server(simulator, HttpOnly());
    simtest::RawClient client(server.web()->httpPort());
    client.send(Request("GET", "/serverlist", "K"));
    EXPECT_EQ(Read(client).body,
              R"({"status":{"code":1281,"message":"database empty result set"}})");
}

TEST_F(SimWeb, KeepsTheConnectionAliveUntilAskedToClose) {
    simtest::RawClient client(server.web()->httpPort());
    // Each response is read to its end before the next request goes out on the same connection.
    for (const char* target : {"/serverlist", "/whoami"}) {
        client.send(Request("GET", target, "READKEY"));
        EXPECT_EQ(Read(client).status, 200);
    }
    client.send(Request("GET", "/whoami", "READKEY", "", "Connection: close\r\n"));
    const Response last = Read(client);
    EXPECT_EQ(last.status, 200);
    EXPECT_NE(last.head.find("Connection: close"), std::string::npos);
    // The predicate is never satisfied, so the read goes on past the last response; the empty text
    // shows that nothing followed it, and the next line that the server did the closing.
    EXPECT_EQ(client.readUntil([](const std::string&) { return false; }), "");
    EXPECT_TRUE(client.closedByPeer());
    // Three requests, one connection.
    EXPECT_EQ(server.web()->httpConnections(), 1u);
    EXPECT_EQ(server.commands().size(), 3u);
}

TEST_F(SimWeb, FaultsDisturbTheHttpResponse) {
    const Response notJson = Exchange(Request("GET", "/version", "READKEY"));
    EXPECT_EQ(notJson.status, 200);
    // The status still says 200, so a client can notice this fault only by parsing the body.
    EXPECT_EQ(notJson.body, "<html><body>TeamSpeak</body></html>");
    const Response shape = Exchange(Request("GET", "/hostinfo", "READKEY"));
    // Valid JSON, but with an object where a list of rows belongs.
    EXPECT_EQ(shape.body,
              R"({"body":{"virtualserver_id":"1"},"status":{"code":0,"message":"ok"}})");
    const Response redirect = Exchange(Request("GET", "/instanceinfo", "MANAGEKEY"));
    // The raw client does not follow redirects, so the 302 itself is visible and the target is
    // never contacted.
    EXPECT_EQ(redirect.status, 302);
    EXPECT_NE(redirect.head.find("Location: http://127.0.0.2:1/serverlist"), std::string::npos);
    EXPECT_EQ(Exchange(Request("GET", "/serverinfo", "READKEY")).status, 503);
    const Response cut = Exchange(Request("GET", "/1/clientlist", "READKEY"));
    EXPECT_TRUE(cut.closed);
    // The cut comes after count=20 bytes: 15 for the status line, 2 for its CRLF and 3 of the next
    // header. Without a complete header, Read leaves them in body.
    EXPECT_EQ(cut.body, "HTTP/1.1 200 OK\r\nCon");
}

TEST_F(SimWeb, RefusesRequestsItCannotRead) {
    // No proper request line, a version other than HTTP/1.x, a chunked body and a header line
    // without a colon. Each gets its own connection, since the server announces that it closes
    // after the error.
    for (const std::string bad :
         {"GARBAGE\r\n\r\n", "GET /serverlist HTTP/2\r\n\r\n",
          "POST /serverlist HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
          "GET /serverlist HTTP/1.1\r\nno colon\r\n\r\n"}) {
        simtest::RawClient client(server.web()->httpPort());
        client.send(bad);
        const Response r = Read(client);
        EXPECT_EQ(r.status, 400) << bad;
        EXPECT_NE(r.head.find("Connection: close"), std::string::npos) << bad;
    }
    simtest::RawClient client(server.web()->httpPort());
    // Only the header is sent, so the 413 has to come from the announced length, without waiting
    // for the body.
    client.send("POST /serverlist HTTP/1.1\r\nContent-Length: 99999999\r\n\r\n");
    EXPECT_EQ(Read(client).status, 413);
    EXPECT_TRUE(server.commands().empty());
}

}  // namespace
