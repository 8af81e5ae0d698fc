// Command exchanges of the client against the test server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

#include <kestrin/KestrinTS3.h>
#include "platform/ExecutablePath.h"
#include "sim/QueryServer.h"
#include "sim/ScriptedHandler.h"

using namespace kestrin;
using ts3sim::Fault;
using ts3sim::FaultKind;
using ts3sim::Reply;

namespace {

using namespace std::chrono_literals;

// The limit handed to the server's waitFor calls. Their result is asserted, so a client that stays
// connected or a line that stays incomplete shows as a failed test.
constexpr auto Wait = std::chrono::seconds(5);
// A reply's last line is its error line, and each line ends in LF CR, in that order. The string is
// 19 bytes long (17 of text, 2 of line end), and several tests below use that length to place a
// packet boundary.
const std::string Ok = "error id=0 msg=ok\n\r";

// Each test queues replies in script, connects a client to server and lets the client draw the
// replies one by one. Replies are handed out by order, not by command, so a reply left over from
// one step would answer the first command of the next.
class Exchange : public testing::Test {
  protected:
    // The server is built from script, so script must be initialised first. That holds because
    // members are initialised in the order of their declaration at the end of the class.
    explicit Exchange(ts3sim::ServerOptions options = BareGreeting())
        : script(std::make_shared<ts3sim::ScriptedHandler>()), server(script, std::move(options)) {}

    // The greeting line alone, without the welcome line: it stands before the first reply.
    static ts3sim::ServerOptions BareGreeting() {
        ts3sim::ServerOptions options;
        options.banner = "TS3\n\r";
        return options;
    }

    // Goes through the overload below, so a client made here gets the test's own log path and the
    // short read timeout as well.
    std::unique_ptr<TKestrinTS3> Connect(bool logTraffic = false) {
        TConnectOptions options;
        options.LogTraffic = logTraffic;
        return Connect(options);
    }

    // The options are a copy, so the caller's LogPath is replaced without touching the caller's
    // object. The read timeout is set once the constructor has returned: the wait for the greeting
    // still runs under the constructor's own limits, and the 300 ms count for the exchanges after
    // it. Tests with big or slow replies raise it again.
    std::unique_ptr<TKestrinTS3> Connect(TConnectOptions options) {
        options.LogPath = LogPath();
        auto client = std::make_unique<TKestrinTS3>("127.0.0.1", server.port(), options);
        client->SetReadTimeout(300);  // keeps the failure cases short
        return client;
    }

    // The log goes also when the test fails.
    void TearDown() override {
        // The overload with an error code does not throw when the file is absent, as after tests
        // that wrote no log or removed it themselves.
        std::error_code ignored;
        std::filesystem::remove(LogPath(), ignored);
    }

    // A log of this test's own, so that tests can run side by side.
    static std::string LogPath() {
        // The test info is null outside a running test, so this may be called from a test body,
        // SetUp or TearDown, but not from a static initialiser. Within one test the path stays the
        // same, so a test can read the file its client wrote.
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        return (std::filesystem::temp_directory_path() /
                (std::string("kestrin-") + test->test_suite_name() + "-" + test->name() + "-" +
                 std::to_string(::getpid()) + ".log"))
            .string();
    }

    // Declared before server because the constructor passes it on. It is shared, so a test can go
    // on adding replies while the server uses the same object.
    std::shared_ptr<ts3sim::ScriptedHandler> script;
    ts3sim::QueryServer server;
};

class BannerExchange : public Exchange {
  protected:
    // Takes the server's default options, whose banner has the welcome line that BareGreeting
    // leaves out.
    BannerExchange() : Exchange(ts3sim::ServerOptions{}) {}
};

TEST_F(BannerExchange, BannerLinesStandBeforeTheFirstReplyOnly) {
    // The first reply is read as four lines: "TS3", the welcome line, the data line and the error
    // line. The second is read as one, which shows that the banner is used up by the first.
    script->thenBytes("a=1 b=2\n\r" + Ok).thenBytes(Ok);
    auto client = Connect();
    client->SendRaw("version", true, true);
    ASSERT_EQ(client->ResponseLines().size(), 4u);
    EXPECT_EQ(client->ResponseLines()[0], "TS3");
    EXPECT_TRUE(client->ResponseLines()[1].starts_with("Welcome to the TeamSpeak 3"));
    // The data line is found next to the error line, not at the front, where the banner stands.
    EXPECT_EQ(client->GetDataLine(), "a=1 b=2");
    client->SendRaw("next", true, true);
    EXPECT_EQ(client->ResponseLines(), std::vector<std::string>{"error id=0 msg=ok"});
    // The raw buffer too holds the latest reply alone: 19 bytes, with nothing of the first reply
    // or the banner left in it.
    EXPECT_EQ(client->ReceiveBuffer(), Ok);
}

// How the constructor ends: it returns, throws TTimeoutError, or throws TNetworkError with a
// message that quotes what the peer sent.
enum class Outcome { Accepted, TimedOut, Refused };

// One peer and the verdict on it. The fields said and sshHint count for refused rows alone, since
// the other branches do not look at a message.
struct GreetingCase {
    std::string name;
    std::string banner;
    Fault fault;
    Outcome outcome;
    std::vector<std::string> said;  // parts of the refusal's message
    bool sshHint = false;
};

// The verdict falls in the constructor. Bytes that can still become "TS3" and a line end are
// waited for; anything else is refused as soon as that is clear.
TEST(Greeting, ClientSpeaksOnlyToAPeerThatGreetsAsServerQuery) {
    const std::string standard(ts3sim::kStandardBanner);
    const std::vector<GreetingCase> cases = {
        {"standard banner", standard, {}, Outcome::Accepted, {}},
        {"banner in single bytes",
         standard,
         Fault{FaultKind::SingleBytes, "", 1ms, 0},
         Outcome::Accepted,
         {}},
        {"CR before the LF", "TS3\r\n", {}, Outcome::Accepted, {}},
        {"SSH server",
         "SSH-2.0-OpenSSH_9.2p1 Debian-2\r\n",
         {},
         Outcome::Refused,
         {"„127.0.0.1“, Port ", "er sendete zuerst: „SSH-2.0-OpenSSH_9.2p1 Debian-2“.",
          "ServerQuery über SSH ist ein anderer Dienst", "10011"},
         true},
        {"web server",
         "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n",
         {},
         Outcome::Refused,
         {"er sendete zuerst: „HTTP/1.1 400 Bad Request“."}},
        {"more on the greeting line", "TS3 hello\n\r", {}, Outcome::Refused, {"„TS3 hello“"}},
        // Judged once it can no longer be a greeting, without waiting for a line end.
        {"long line without end, peer stays",
         "\x1b[31m" + std::string(300, 'x'),
         {},
         Outcome::Refused,
         {"„\\e[31m" + std::string(95, 'x') + "…“"}},
        {"foreign word, then closed",
         "HELLO WORLD\n\r",
         Fault{FaultKind::CloseMidReply, "", {}, 5},
         Outcome::Refused,
         {"„HELLO“"}},
        {"greeting begun, then closed",
         "TS3\n\r",
         Fault{FaultKind::CloseMidReply, "", {}, 2},
         Outcome::TimedOut,
         {}},
        {"closed at once", "", Fault{FaultKind::CloseWithoutReply}, Outcome::TimedOut, {}},
        {"silent peer (waits the 5 s read timeout)", "", {}, Outcome::TimedOut, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has its own script and server, because the banner is fixed when the server is
        // built and the count of ended connections below must start at zero.
        auto script = std::make_shared<ts3sim::ScriptedHandler>();
        ts3sim::ServerOptions options;
        options.banner = c.banner;
        options.bannerFault = c.fault;
        ts3sim::QueryServer server(script, options);
        // Taken before the constructor runs, since the waiting to be measured happens inside it.
        const auto started = std::chrono::steady_clock::now();
        try {
            TKestrinTS3 client("127.0.0.1", server.port(), false);
            EXPECT_EQ(c.outcome, Outcome::Accepted);
            // Connecting sends nothing of its own: the client reads the greeting and keeps quiet
            // until its first command.
            EXPECT_TRUE(server.commands().empty());
            // The three lines checked below need the welcome line, so the "CR before the LF" row
            // stops here. The continue leaves the try block and destroys client and server before
            // the next row.
            if (c.banner != standard) continue;
            // The greeting was only looked at: it stands before the first reply.
            script->thenBytes(Ok);
            client.SendRaw("version", true, true);
            ASSERT_EQ(client.ResponseLines().size(), 3u);
            EXPECT_EQ(client.ResponseLines()[0], "TS3");
            EXPECT_EQ(client.ResponseLines()[2], "error id=0 msg=ok");
            continue;
        } catch (const TTimeoutError&) {
            EXPECT_EQ(c.outcome, Outcome::TimedOut);
        } catch (const TNetworkError& e) {
            EXPECT_EQ(c.outcome, Outcome::Refused);
            const std::string& message = e.Message();
            // The message must name host and port, so that a user who typed a wrong port can see
            // which one was tried.
            EXPECT_TRUE(message.starts_with("Der Server „127.0.0.1“, Port " +
                                            std::to_string(server.port()) +
                                            ", hat sich nicht als ServerQuery gemeldet"))
                << message;
            for (const auto& part : c.said)
                EXPECT_NE(message.find(part), std::string::npos) << message;
            // Compared both ways: the hint must be there for the SSH peer and absent for the
            // others. The searched words belong to the hint; the quoted banner has "SSH-2.0" and
            // cannot match them.
            EXPECT_EQ(message.find("SSH ist") != std::string::npos, c.sshHint) << message;
            // The peer's text is quoted in the message, so its line ends and escape bytes must not
            // come through raw.
            EXPECT_EQ(message.find_first_of("\r\n\x1b"), std::string::npos) << message;
        }
        // A silent peer costs the full read timeout of 5 s. An end before 4 s therefore shows that
        // the bytes themselves were judged, also in the row whose line never ends while the peer
        // stays connected.
        if (c.outcome == Outcome::Refused) {  // judged without waiting out the read timeout
            EXPECT_LT(std::chrono::steady_clock::now() - started, 4s);
        }
        // Reached by the refused and timed-out rows alone, as accepted rows have left through
        // continue. A constructor that throws runs no destructor of its own class, so the socket
        // must be released on the way out.
        EXPECT_TRUE(server.waitForConnectionsEnded(1, Wait));  // closed by the client
        EXPECT_TRUE(server.commands().empty());
    }
}

// A peer that trickles its first line, each byte well within the read timeout, is still judged
// within the connect timeout: a foreign one refused, a greeting that does not end a timeout.
TEST(Greeting, APeerThatTricklesItsFirstLineIsBoundedByTheConnectTimeout) {
    struct TrickleCase {
        std::string banner;
        std::chrono::milliseconds pause;  // after each byte
        bool refused;
    };
    // The first line has 106 bytes at 100 ms each, over 10 s in all, and "TS3 " already rules out
    // a greeting. In the second row the bytes leave at 0, 400 and 800 ms and the LF at 1200 ms,
    // after the limit of 1 s, so what has arrived by then could still become a greeting.
    for (const TrickleCase& c : {TrickleCase{"TS3 " + std::string(100, 'x') + "\n\r", 100ms, true},
                                 TrickleCase{"TS3\n\r", 400ms, false}}) {
        SCOPED_TRACE(c.banner);
        ts3sim::ServerOptions options;
        options.banner = c.banner;
        // One byte per packet. The gaps stay far below the read timeout, so a limit on single
        // reads alone would not end the wait.
        options.bannerFault = Fault{FaultKind::Trickle, "", c.pause, 1};
        ts3sim::QueryServer server(std::make_shared<ts3sim::ScriptedHandler>(), options);
        TConnectOptions connect;
        connect.Timeout = 1s;
        const auto started = std::chrono::steady_clock::now();
        try {
            TKestrinTS3 client("127.0.0.1", server.port(), connect);
            // Reached if the constructor returns, which neither peer may bring about within the
            // limit.
            ADD_FAILURE() << "connected";
        } catch (const TNetworkError& e) {
            EXPECT_TRUE(c.refused) << e.Message();
            EXPECT_NE(e.Message().find("er sendete zuerst: „TS3"), std::string::npos)
                << e.Message();
        } catch (const TTimeoutError& e) {
            EXPECT_FALSE(c.refused);
            // The time named is the connect timeout of 1 s, not the read timeout.
            EXPECT_TRUE(e.Message().starts_with("Die Abfrage wurde nicht innerhalb von 1 Sekunde"));
        }
        // For the first row this is well below the 10 s its whole line would take.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    }
}

// A whole reply that came behind the greeting, in a packet of its own, before the first
// command goes out is one too many: taken as that command's, it would confirm a refused stop.
// Nothing goes out then, and the connection ends.
TEST(Greeting, AReplyBehindTheGreetingBeforeTheFirstCommandEndsTheConnection) {
    auto script = std::make_shared<ts3sim::ScriptedHandler>();
    // The true answer to the stop is a refusal. If the stop went out, the client would find the
    // "ok" first and report success, while this refusal stayed behind.
    script->thenBytes("error id=2568 msg=refused\n\r");
    ts3sim::ServerOptions options;
    options.banner = "TS3\n\r" + Ok;
    // Packets of 5 bytes: the first is exactly the greeting "TS3" with its line end, so the
    // constructor can return with the "ok" still on its way. The other 19 bytes follow in four
    // packets 50 ms apart, the last about 200 ms after the first.
    options.bannerFault = Fault{FaultKind::Trickle, "", 50ms, 5};
    ts3sim::QueryServer server(script, options);
    TKestrinTS3 client("127.0.0.1", server.port(), false);
    client.SetReadTimeout(300);
    std::this_thread::sleep_for(300ms);  // all of the banner has arrived
    // The client looks for waiting input before it sends. It finds a reply that belongs to no
    // command, so the stop stays unsent and the server's list of commands is empty.
    EXPECT_THROW(client.ServerStop(4), TNetworkError);
    EXPECT_FALSE(client.Connected());
    EXPECT_TRUE(server.commands().empty());
}

// A connect timeout too long to count bounds nothing: a greeting that takes a while is waited
// for, not taken for one that came too late.
TEST(Greeting, AConnectTimeoutTooLongToCountWaitsForTheGreeting) {
    auto script = std::make_shared<ts3sim::ScriptedHandler>();
    script->thenBytes("version=3\n\r" + Ok);
    ts3sim::ServerOptions serverOptions;
    // The pause must be longer than nothing, but may be short: a deadline that has wrapped round
    // lies in the past, so even 200 ms would count as too late.
    serverOptions.bannerFault = Fault{FaultKind::Delay, "", 200ms, 0};
    ts3sim::QueryServer server(script, serverOptions);
    TConnectOptions options;
    // Added to the present time, this value overflows the clock's range, so the client has to
    // treat it as no deadline.
    options.Timeout = std::chrono::milliseconds::max();
    TKestrinTS3 client("127.0.0.1", server.port(), options);
    EXPECT_EQ(client.Execute(TCommand("version")).at(0).Get("version"), "3");
}

TEST_F(Exchange, SplitsRepliesIntoLines) {
    // What the rows fix: an empty line between two others is kept, "ERROR" in capitals ends a
    // reply when it is the first line, and bytes are checked as UTF-8. The four-byte character
    // passes unchanged, while the lone 0xC3, the start of a sequence that does not go on, becomes
    // U+FFFD.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {Ok, {"error id=0 msg=ok"}},
        {"a=1 b=2\n\r" + Ok, {"a=1 b=2", "error id=0 msg=ok"}},
        {"a\n\r\n\rerror id=0\n\r", {"a", "", "error id=0"}},
        {"ERROR id=0\n\r", {"ERROR id=0"}},
        {"n=\xF0\x9F\x98\x80 bad=\xC3\n\r" + Ok, {"n=😀 bad=\xEF\xBF\xBD", "error id=0 msg=ok"}},
    };
    auto client = Connect();
    // Without this first exchange, "TS3" would head the first row's lines and no row could be
    // compared exactly.
    script->thenBytes(Ok);
    client->SendRaw("x", true, true);  // the greeting stands before the first reply only
    EXPECT_EQ(client->ResponseLines(), (std::vector<std::string>{"TS3", "error id=0 msg=ok"}));
    for (const auto& [reply, lines] : cases) {
        script->thenBytes(reply);
        client->SendRaw("x", true, true);
        EXPECT_EQ(client->ResponseLines(), lines);
        // Once a reply is complete the client must be free for the next command.
        EXPECT_FALSE(client->Busy());
    }
}

TEST_F(Exchange, RecordsTheFirstWordOfEachCommand) {
    // The word ends at the first blank, so a line that begins with a blank has an empty first
    // word: " x" gives "", not "x".
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"serverlist -uid", "serverlist"}, {"quit", "quit"}, {" x", ""}, {"use sid=1", "use"}};
    auto client = Connect();
    for (const auto& [command, word] : cases) {
        script->thenBytes(Ok);
        client->SendRaw(command, true, true);
        EXPECT_EQ(client->LastCommand(), word);
    }
}

TEST_F(Exchange, RepliesSplitIntoSinglePacketsAreReassembled) {
    // With one byte per packet, the error line and even the LF CR pair are spread over several
    // reads. The search for the end of a reply must therefore carry on from what is already in the
    // buffer.
    script->then(
        ts3sim::withFault(Reply::data("virtualserver_id=1 virtualserver_status=online"),
                          Fault{FaultKind::SingleBytes, "", std::chrono::milliseconds(1), 0}));
    auto client = Connect();
    const auto list = client->ServerList(false, false, false);
    EXPECT_EQ(list.Id, std::vector<int64_t>{1});
    EXPECT_EQ(list.Status, std::vector<std::string>{"online"});
}

// Big replies are received straight into their own memory, which the next reply reuses: each
// reply shows its own bytes, however the sizes go up and down, never those of one before; and
// bytes after a reply's end in the same read are the next reply's. A reply cut off shows the
// bytes it had.
TEST_F(Exchange, EachReplyShowsItsOwnBytesWhileTheirMemoryIsReused) {
    // The sizes fall and rise on purpose: 700 KiB, 3 bytes, 300 KiB, 70 KiB, no data line, 2 MiB.
    // A short reply after a long one would show old bytes if the length were not reset, and the
    // last must outgrow the memory kept so far.
    const std::vector<std::string> dataLines = {
        "a=" + std::string(700 * 1024, 'a'), "b=1", "c=" + std::string(300 * 1024, 'c'),
        "d=" + std::string(70 * 1024, 'd'),  "",    "e=" + std::string(2 << 20, 'e')};
    script->thenBytes(Ok);
    auto client = Connect();
    // The 300 ms set by Connect could be too short for megabytes on a busy machine.
    client->SetReadTimeout(5000);
    client->SendRaw("x", true, true);  // takes the greeting
    for (const std::string& line : dataLines) {
        script->thenBytes(line.empty() ? Ok : line + "\n\r" + Ok);
        client->SendRaw("x", true, true);
        // For the empty entry the server sends the error line alone. The data line must then be
        // "", not the one left from the reply before.
        EXPECT_EQ(client->GetDataLine(), line);
        // The line end adds 2 bytes: "b=1" gives 3 + 2 + 19 = 24, and a reply without data gives
        // 19.
        EXPECT_EQ(client->ReceiveBuffer().size(),
                  line.empty() ? Ok.size() : line.size() + 2 + Ok.size());
    }
    // This is 2 + 204800 bytes. The server closes after exactly that many, just before the line
    // end, so the reply has neither a complete data line nor an error line.
    const std::string cut = "f=" + std::string(200 * 1024, 'f');
    script->then(ts3sim::withFault(Reply::raw(cut + "\n\r" + Ok),
                                   Fault(FaultKind::CloseMidReply, {}, {}, cut.size())));
    EXPECT_THROW(client->SendRaw("x", true, true), TTimeoutError);
    // The raw buffer and the parsed lines part ways here: the buffer shows what arrived of the
    // failed reply, while the lines are replaced by a complete reply alone and still hold the 2
    // MiB line of the last one.
    EXPECT_EQ(client->ReceiveBuffer(), cut);
    EXPECT_EQ(client->GetDataLine(), dataLines.back());
}

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the LF CR pairs as they are. A file that cannot be opened reads as an
    // empty string, so a missing log fails the comparison instead of throwing.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(Exchange, TrafficLogHoldsEveryByteInOrderWithThePasswordMasked) {
    script->thenBytes(Ok).thenBytes("x=1\n\r" + Ok).thenBytes(Ok);
    // Kept in a variable because the file is read after the client, which lives in the block
    // below, is gone.
    const std::string log = LogPath();
    {
        // The log is read once this client is destroyed, so nothing it still holds back can be
        // missing from the comparison.
        auto client = Connect(true);
        client->Login("serveradmin", "geh eim");
        client->Use(1, false);
        client->SendRaw("clientupdate client_nickname=\xC3\xBC", true, true);
    }
    // The mask is for the log alone: the server receives the real password, its blank escaped as
    // \s.
    EXPECT_EQ(server.commands()[0],
              "login client_login_name=serveradmin client_login_password=geh\\seim");
    // The order is that of sending and reading. The greeting reached the client before the login
    // went out, yet it stands behind it, because it is read together with the first reply.
    EXPECT_EQ(ReadFile(log),
              "login client_login_name=serveradmin client_login_password=***\n\r"
              "TS3\n\r" +
                  Ok + "use sid=1\n\rx=1\n\r" + Ok + "clientupdate client_nickname=\xC3\xBC\n\r" +
                  Ok);
    std::remove(log.c_str());
}

// A log is a regular file, so one that takes no byte more is made by the limit on the size of
// the files this process writes: each write to it fails (EFBIG) instead of raising SIGXFSZ.
class FullFiles {
  public:
    // The signal is ignored before the limit falls. By default SIGXFSZ ends the process, so with
    // the steps swapped a write in between would end the whole test run.
    FullFiles() : FHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &FBefore);
        // Only the soft limit is lowered. A process may raise that one again up to its hard limit
        // without privileges, and the destructor depends on this.
        rlimit none = FBefore;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // Undoes the constructor in reverse: the limit goes back first, so no write can still hit it
    // once the old signal handler is in place. The limit holds for the whole process, so an object
    // of this class should live no longer than the one call it is meant for.
    ~FullFiles() {
        ::setrlimit(RLIMIT_FSIZE, &FBefore);
        std::signal(SIGXFSZ, FHandler);
    }

  private:
    // The handler that was in place before, so that nested or later users of the signal find it
    // unchanged.
    void (*FHandler)(int);
    rlimit FBefore{};
};

// A log that cannot be written is told once, after the exchange; the connection and the reply
// do not suffer for it.
TEST_F(Exchange, LogThatFailsLeavesTheConnectionAlone) {
    // The data line of the first reply serves as proof below that the exchange was finished before
    // the log error was thrown.
    script->thenBytes("x=1\n\r" + Ok).thenBytes(Ok);
    TConnectOptions options;
    options.LogTraffic = true;
    options.LogPath = LogPath();
    TKestrinTS3 client("127.0.0.1", server.port(), options);
    client.SetReadTimeout(300);
    {
        // The inner block ends the limit right after the one command, before the checks and the
        // second command.
        const FullFiles full;
        EXPECT_THROW(client.SendRaw("version", true, true), TFileError);
    }
    EXPECT_TRUE(client.Connected());
    // SendRaw threw, but the command had gone out and its reply was read. A caller that takes
    // TFileError for a failed command and repeats it would run the command twice.
    EXPECT_EQ(client.GetDataLine(), "x=1");
    EXPECT_NO_THROW(client.Use(1, false));
    // Each command arrived once, so the failing log led to neither a dropped nor a repeated line.
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"version", "use sid=1"}));
}

TEST_F(Exchange, SendsTheLineEndOnlyWhenAsked) {
    auto client = Connect(true);
    const std::string log = LogPath();
    // The second argument says whether to wait for the reply, the third whether to add the line
    // end. Without a line end the server has no complete command yet.
    client->SendRaw("use sid=1", false, false);
    client->SendRaw("", false, true);  // completes the line on the server's side
    // Nothing was waited for on the client's side, so the test has to wait until the server has
    // put the two sends together before it looks at its list.
    ASSERT_TRUE(server.waitForCommands(1, Wait));
    EXPECT_EQ(server.commands(), std::vector<std::string>{"use sid=1"});
    // Destroys the client before its log is read.
    client.reset();
    // Two sends make one line in the log, with no break between them. The greeting is absent,
    // because this client has read no reply.
    EXPECT_EQ(ReadFile(log), "use sid=1\n\r");
    std::remove(log.c_str());
}

TEST_F(Exchange, ReplyThatDoesNotArriveRaisesTimeoutAndClosesTheConnection) {
    // A reply ends with an error line that is followed by LF CR. With CR LF that pair does not
    // occur, "error" without a blank after it does not count as an error line, and "ERROR" counts
    // as the first line but not as a later one. In each of these rows the client goes on waiting
    // until its read timeout or the end of the connection.
    const std::vector<std::pair<std::string, Reply>> cases = {
        {"silence", Reply::silence()},
        {"closed mid-reply",
         ts3sim::withFault(Reply::data("a=1"), Fault{FaultKind::CloseMidReply, "", {}, 3})},
        {"closed without reply", Reply::closeConnection()},
        {"CR LF framing", Reply::raw("a\r\nerror id=0 msg=ok\r\n")},
        {"later ERROR in capitals", Reply::raw("a\n\rERROR id=0\n\r")},
        {"first line without blank", Reply::raw("error\n\r")},
    };
    for (const auto& [name, reply] : cases) {
        SCOPED_TRACE(name);
        // The first reply gives the client something to keep, so the checks after the failure can
        // tell "unchanged" from "empty".
        script->thenBytes("before=1\n\r" + Ok).then(reply);
        auto client = Connect();
        client->SendRaw("first", true, true);
        EXPECT_THROW(client->SendRaw("second", true, true), TTimeoutError);
        EXPECT_FALSE(client->Busy());
        EXPECT_FALSE(client->Connected());
        EXPECT_EQ(client->GetDataLine(), "before=1");  // the previous reply is still in place
        // "second" was sent, so it is the last command even though its reply never came. "third"
        // is turned down before it is sent, and therefore does not replace it.
        EXPECT_EQ(client->LastCommand(), "second");
        // A late reply can never be taken for the reply of a later command.
        EXPECT_THROW(client->SendRaw("third", true, true), TNetworkError);
        EXPECT_EQ(client->LastCommand(), "second");
    }
}

// A zero in maxBytes or timeLimitMs means no such limit: the rows with a zero that expect to pass
// show this for both.
struct LimitCase {
    std::string name;
    Reply reply;
    int64_t maxBytes;
    int64_t timeLimitMs;
    std::string said;  // part of the message; empty: the reply passes
};

TEST_F(Exchange, ReplyBeyondItsLimitsEndsTheConnection) {
    // The size is 2 + 100 + 2 + 19 = 123 bytes. A limit of 122 is broken and one of 123 is kept,
    // so the limit itself is still allowed.
    const std::string exact = "a=" + std::string(100, 'x') + "\n\r" + Ok;
    const std::string tooLarge = "Die Antwort auf „second“ ist größer als ";
    // In the trickle row the 123 bytes would take about 12 s, one each 100 ms. No single wait
    // comes near the read timeout of 5 s, so it is the limit of 500 ms on the whole reply that
    // ends it. In the last row the limit is too big to add to the present time and must count as
    // none.
    const std::vector<LimitCase> cases = {
        {"endless", ts3sim::withFault(Reply::ok(), Fault{FaultKind::Endless}), 4096, 0,
         tooLarge + "4096 Bytes; die Verbindung wurde getrennt."},
        {"one byte too many", Reply::raw(exact), int64_t(exact.size()) - 1, 0,
         tooLarge + std::to_string(exact.size() - 1) + " Bytes"},
        {"exactly at the size limit", Reply::raw(exact), int64_t(exact.size()), 0, ""},
        {"trickle", ts3sim::withFault(Reply::raw(exact), Fault{FaultKind::Trickle, "", 100ms, 1}),
         0, 500, "„second“ war nach 500 Millisekunden nicht vollständig"},
        // A wait for more bytes ends at the limit, well before the read timeout of 5 s.
        {"silence", Reply::silence(), 0, 1000, "„second“ war nach 1 Sekunde nicht vollständig"},
        {"in time and size", Reply::raw(exact), 1 << 20, 5000, ""},
        {"a time limit too long to count", Reply::raw(exact), 0,
         std::numeric_limits<int64_t>::max(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script->thenBytes(Ok).then(c.reply);
        TConnectOptions options;
        options.MaxReplyBytes = c.maxBytes;
        options.ReplyTimeLimit = std::chrono::milliseconds(c.timeLimitMs);
        auto client = Connect(options);
        client->SetReadTimeout(5000);
        client->SendRaw("first", true, true);  // takes the greeting
        // Kept to show that a reply which breaks a limit leaves the parsed lines of the one before
        // in place.
        const std::vector<std::string> before = client->ResponseLines();
        const auto started = std::chrono::steady_clock::now();
        try {
            client->SendRaw("second", true, true);
            // Reached if no limit was broken, which is right only for rows with an empty text.
            EXPECT_EQ(c.said, "");
            EXPECT_EQ(client->ReceiveBuffer(), exact);
            continue;
        } catch (const TReplyLimitError& e) {
            EXPECT_NE(e.Message().find(c.said), std::string::npos) << e.Message();
            // The class is checked by name, because a catch by reference would take a derived
            // class as well.
            EXPECT_STREQ(e.ClassName(), "TReplyLimitError");
        }
        EXPECT_NE(c.said, "");
        // Below the read timeout of 5 s, so the limit, not the read timeout, ended the wait.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
        EXPECT_FALSE(client->Connected());
        EXPECT_EQ(client->ResponseLines(), before);
    }
}

TEST_F(Exchange, AReplyNoCommandAskedForEndsTheConnection) {
    // The server answers twice: taken on, every later command would read the reply of the
    // command before it, and a refused stop would pass for a done one. Behind a big reply, the
    // second copy comes in the last read of the first, past the end of its bytes.
    const std::string big = "a=" + std::string(300 * 1024, 'a') + "\n\r";
    // The short row puts both copies in the client's reach in one small read. The long one is over
    // 300 KiB, so the second copy follows a reply that takes many reads.
    for (const std::string& first : {Ok, big + Ok}) {
        SCOPED_TRACE(first.size());
        // Each row needs its own script: the refusal queued for the stop is never drawn when the
        // test passes, and would otherwise answer the next row's first command.
        auto rowScript = std::make_shared<ts3sim::ScriptedHandler>();
        ts3sim::QueryServer rowServer(rowScript, BareGreeting());
        // One command draws both copies of "ok". The refusal behind them is the real answer to the
        // stop, so a stop that reports success must have read the second copy.
        rowScript->thenBytes(first + Ok).then(Reply::permissionDenied(11));
        TKestrinTS3 client("127.0.0.1", rowServer.port(), false);
        client.SetReadTimeout(5000);
        // Takes the first copy and succeeds. The surplus is noticed when the next command is about
        // to go out, not here.
        client.Use(1, false);
        try {
            client.ServerStop(1);
            ADD_FAILURE() << "the stop passed on the previous command's reply";
        } catch (const TNetworkError& e) {
            EXPECT_NE(e.Message().find("„serverstop“ nicht gesendet"), std::string::npos)
                << e.Message();
        }
        EXPECT_FALSE(client.Connected());
        // Still "use", since a command that is held back is not recorded as sent.
        EXPECT_EQ(client.LastCommand(), "use");
        EXPECT_EQ(rowServer.commands(), std::vector<std::string>{"use sid=1"});
    }
}

// The second copy comes in packets of its own, after the first reply was read: it is waiting
// on the socket, wholly or in part, not in the client's buffer, when the next command is about
// to go out. A packet may end anywhere in it: its first bytes already in the client's buffer
// do not hide the rest.
TEST_F(Exchange, ALateReplyNoCommandAskedForEndsTheConnection) {
    // With 19 bytes to a packet, the second copy comes whole in the second packet. With 24, the
    // first packet also brings "error", the first 5 bytes of the copy, and the other 14 follow. In
    // that row the client holds a fragment that is no reply yet and must look at the socket as
    // well.
    for (const size_t packet : {Ok.size(), Ok.size() + 5}) {
        SCOPED_TRACE(packet);
        auto rowScript = std::make_shared<ts3sim::ScriptedHandler>();
        ts3sim::QueryServer rowServer(rowScript, BareGreeting());
        rowScript
            ->then(
                ts3sim::withFault(Reply::raw(Ok + Ok), Fault(FaultKind::Trickle, {}, 20ms, packet)))
            .then(Reply::permissionDenied(11));
        TKestrinTS3 client("127.0.0.1", rowServer.port(), false);
        client.SetReadTimeout(300);
        client.Use(1, false);
        // The second packet leaves 20 ms after the first, so by now it is waiting on the socket.
        std::this_thread::sleep_for(100ms);
        EXPECT_THROW(client.ServerStop(1), TNetworkError);
        EXPECT_FALSE(client.Connected());
        EXPECT_EQ(rowServer.commands(), std::vector<std::string>{"use sid=1"});
    }
}

TEST_F(Exchange, ReplyOfACommandSentWithoutWaitingGoesToTheNextOne) {
    // The server answers in the order of the lines, so "first=1" belongs to "one" and "second=2"
    // to "two".
    script->thenBytes("first=1\n\r" + Ok).thenBytes("second=2\n\r" + Ok);
    auto client = Connect();
    client->SendRaw("one", false, true);
    // A raw line may go out while a reply is owed. It then reads the oldest reply, here that of
    // "one", and its own becomes the one that is owed.
    client->SendRaw("two", true, true);
    EXPECT_EQ(client->GetDataLine(), "first=1");
    // The client keeps count of replies still to come. That is how it tells this waiting reply,
    // which is expected, from a surplus one, which would end the connection.
    client->SendRaw("three", true, true);  // the reply of "two" was waiting: it was owed
    EXPECT_EQ(client->GetDataLine(), "second=2");
}

// A typed command never takes the reply owed to a line sent without waiting for its own: the
// stop would pass on the reply of the line before it, and its refusal be left for the next.
TEST_F(Exchange, ACommandDoesNotGoOutWhileAReplyIsOwed) {
    // The "ok" belongs to the raw line and the refusal to the stop. If the first stop went out and
    // took the "ok", it would pass.
    script->then(Reply::ok()).then(Reply::error(1033, "server is not running"));
    auto client = Connect();
    client->SendRaw("use sid=1", false, true);
    try {
        client->ServerStop(1);
        FAIL() << "the stop went out and took the reply owed to the line before";
    } catch (const TCommandError& e) {
        // Nothing was sent, so the connection stays in step and can still be used once the owed
        // reply has been read.
        EXPECT_FALSE(e.ClosesConnection());
        EXPECT_NE(e.Message().find("„serverstop“ wurde nicht gesendet"), std::string::npos)
            << e.Message();
    }
    // Execute is held back by the same check as the named method, so neither way gets past an owed
    // reply.
    EXPECT_THROW(client->Execute(TCommand("serverstop").Param("sid", 1)), TCommandError);
    client->ReceiveResponse();  // the owed reply is still there for its line
    TError error;
    // Judges the reply just read. It belongs to "use", as LastCommand confirms, because the stops
    // held back left no trace there.
    client->CheckError(error);
    EXPECT_EQ(client->LastCommand(), "use");
    // With nothing owed, the same call goes out and meets its own refusal.
    EXPECT_THROW(client->ServerStop(1), TTS3Error);
    // Three tries to stop the server, but one line: the two that were turned down never reached
    // it.
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"use sid=1", "serverstop sid=1"}));
}

TEST_F(Exchange, CommandOnAClosedConnectionIsAnErrorNotASuccess) {
    script->then(Reply::closeConnection());
    auto client = Connect();
    // A peer that closes instead of answering is reported as a timeout, and the client then knows
    // that the connection is gone.
    EXPECT_THROW(client->Use(1, false), TTimeoutError);
    try {
        client->ServerStop(1);
        FAIL() << "serverstop on a closed connection passed";
    } catch (const TNetworkError& e) {
        // The exact class matters, as a derived one would be caught here too: this is the plain
        // network error, not the timeout of the first command.
        EXPECT_STREQ(e.ClassName(), "TNetworkError");
        EXPECT_NE(e.Message().find("„serverstop“ wurde nicht gesendet"), std::string::npos)
            << e.Message();
    }
}

// In failedPermId, -1 stands for an error line without that key and -3 for a value that is no
// number.
struct CheckCase {
    std::string errorLine;
    bool ignoreEmptyResult;
    bool raises;
    int64_t id;
    std::string msg;
    int64_t failedPermId;
};

TEST_F(Exchange, CheckErrorReadsOnlyTheErrorLine) {
    // The id alone decides: 0 passes whatever msg or failed_permid say. With ignoreEmptyResult
    // 1281 passes too, but 1282 does not. Keys may come in any order, leading zeros are accepted
    // (0007 is 7), \s and \p are decoded to a blank and a bar, and the largest 64-bit value is
    // still read exactly.
    const std::vector<CheckCase> cases = {
        {"error id=0 msg=ok", false, false, 0, "ok", -1},
        {"error id=0 msg=okay", false, false, 0, "okay", -1},
        {"error id=0 msg=ok failed_permid=3", false, false, 0, "ok", 3},
        {"error id=1281 msg=x", false, true, 1281, "x", -1},
        {"error id=1281 msg=x", true, false, 1281, "x", -1},
        {"error id=1282 msg=x", true, true, 1282, "x", -1},
        {"error msg=x id=7", false, true, 7, "x", -1},
        {"error id=0007 msg=x", false, true, 7, "x", -1},
        {"error id=7 msg=a\\sb\\pc", false, true, 7, "a b|c", -1},
        {"error id=7 msg=x failed_permid=0", false, true, 7, "x", 0},
        {"error id=7 msg=x failed_permid=abc", false, true, 7, "x", -3},
        {"error id=9223372036854775807 msg=x", false, true, INT64_MAX, "x", -1},
    };
    auto client = Connect();
    // With the lookup on, a refusal with a failed_permid could send a permget, which would draw a
    // reply meant for the next step and upset the count at the end.
    client->SetResolvePermissionNames(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errorLine);
        client->SetIgnoreEmptyResult(c.ignoreEmptyResult);
        // The data line has the same keys with other values, so reading the wrong line would show
        // at once as id 99 or permission 5.
        script->thenBytes("id=99 msg=data failed_permid=5\n\r" + c.errorLine + "\n\r");
        client->SendRaw("serverstop sid=4", true, true);
        TError error;
        try {
            client->CheckError(error);
            EXPECT_FALSE(c.raises);
        } catch (const TTS3Error& e) {
            EXPECT_TRUE(c.raises);
            EXPECT_EQ(e.Error.Id, c.id);
            EXPECT_EQ(e.Error.MissingPermission, "");
            // Zero counts as a permission id as well: just the negative values, key absent or
            // unreadable, lead to the general wording.
            EXPECT_TRUE(e.Message().starts_with(
                c.failedPermId < 0 ? "Die Abfrage konnte nicht ausgeführt werden.\r\n"
                                   : "Die Abfrage konnte nicht ausgeführt werden, da du"));
        }
        // The record is filled in before the decision to throw, so it is complete whether
        // CheckError returns or throws.
        EXPECT_EQ(error.Id, c.id);
        EXPECT_EQ(error.Msg, c.msg);
        EXPECT_EQ(error.Command, "serverstop");
        EXPECT_EQ(error.FailedPermId, c.failedPermId);

        // A typed command reads the id alone unless it is refused: it must judge alike.
        script->thenBytes("id=99 msg=data failed_permid=5\n\r" + c.errorLine + "\n\r");
        try {
            client->ServerStop(4);
            EXPECT_FALSE(c.raises);
        } catch (const TTS3Error& e) {
            EXPECT_TRUE(c.raises);
            EXPECT_EQ(e.Error.Id, c.id);
            EXPECT_EQ(e.Error.Msg, c.msg);
            EXPECT_EQ(e.Error.FailedPermId, c.failedPermId);
        }
    }
    // 12 rows with two commands each make 24 lines; a lookup would add to them.
    EXPECT_EQ(server.commands().size(),
              2 * cases.size());  // no lookups with ResolvePermissionNames off
}

// An error line whose id is not a plain decimal number of 0 or above cannot say whether the
// command succeeded. It is never taken for success, by any path that judges a reply, and the
// connection ends: what follows it cannot be trusted to belong to its command.
TEST_F(Exchange, ErrorLineWithoutAReadableIdEndsTheConnection) {
    // Most of these would pass for 0 or some other number with a lenient reader: "+0" and "0x0"
    // have a sign or prefix, and twenty nines do not fit into 64 bits. In "2568msg=" the blank is
    // missing. The last line ends in "id=0", but as part of failed_permid, so a mere search for
    // that text would find a success.
    const std::vector<std::string> lines = {
        "error msg=ok",        "error id= msg=ok",
        "error id=abc msg=ok", "error id=-5 msg=ok",
        "error id=+0 msg=ok",  "error id=2568msg=insufficient\\sclient\\spermissions",
        "error id=0x0 msg=ok", "error id=99999999999999999999 msg=ok",
        "error msg=ok id=abc", "error failed_permid=0 msg=ok",
    };
    struct Path {
        std::string name;
        std::string command;  // the first word of its line
        std::function<void(TKestrinTS3&)> run;
    };
    // Four ways to a verdict, from the raw line with a separate check up to a call that returns a
    // list. A new way of judging replies belongs in this table.
    const std::vector<Path> paths = {
        {"CheckError", "serverstop",
         [](TKestrinTS3& client) {
             client.SendRaw("serverstop sid=4", true, true);
             TError error;
             client.CheckError(error);
         }},
        {"ServerStop", "serverstop", [](TKestrinTS3& client) { client.ServerStop(4); }},
        {"Execute", "serverstop",
         [](TKestrinTS3& client) { client.Execute(TCommand("serverstop").Param("sid", 4)); }},
        {"ServerList", "serverlist",
         [](TKestrinTS3& client) { client.ServerList(false, false, false); }},
    };
    for (const auto& line : lines) {
        for (const Path& path : paths) {
            SCOPED_TRACE(line + " via " + path.name);
            script->thenBytes(line + "\n\r");
            TConnectOptions options;
            // With waiting on, a reply is also examined for a flood refusal, so that step too has
            // to cope with an id it cannot read.
            options.WaitOnFlood = true;
            // A new client for each pair of line and path, because each of them ends its
            // connection.
            auto client = Connect(options);
            try {
                path.run(*client);
                ADD_FAILURE() << "taken for success";
            } catch (const TProtocolError& e) {
                EXPECT_NE(e.Message().find("„" + path.command + "“"), std::string::npos)
                    << e.Message();
                EXPECT_NE(e.Message().find("die Verbindung wurde getrennt"), std::string::npos);
            } catch (const Exception& e) {
                ADD_FAILURE() << e.ClassName() << ": " << e.Message();
            }
            EXPECT_FALSE(client->Connected());
        }
    }
}

TEST_F(Exchange, ErrorTextCannotForgeLinesOrSteerTheTerminal) {
    // The CR and LF are sent in escaped form and decoded by the client; the escape byte is sent
    // raw. Both kinds must be harmless in the message.
    script->thenBytes("error id=7 msg=a\\r\\nFertig\x1b[2J\n\r");
    auto client = Connect();
    try {
        client->Use(1, false);
        FAIL() << "no exception";
    } catch (const TTS3Error& e) {
        EXPECT_EQ(e.Error.Msg, "a\r\nFertig\x1b[2J");  // the record keeps the text as sent
        const std::string& message = e.Message();
        // The message has four lines of its own (what happened, command, text, code) and so three
        // line breaks. A fourth would come from the server's text.
        EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 3) << message;
        EXPECT_EQ(std::count(message.begin(), message.end(), '\r'), 3) << message;
        EXPECT_EQ(message.find('\x1b'), std::string::npos) << message;
        EXPECT_NE(message.find("Fehlertext: a\\r\\nFertig\\e[2J\r\n"), std::string::npos)
            << message;
    }
}

// The extra part goes behind msg in the same line and must bring its own leading blank. An empty
// one gives a refusal that states no wait.
std::string Flood(std::string_view extra) {
    return "error id=524 msg=client\\sis\\sflooding" + std::string(extra) + "\n\r";
}

// The length of replies is also the number of times the line must be sent, the first try included.
struct FloodCase {
    std::string name;
    bool waitOnFlood;
    int retries;
    int32_t budgetMs;
    std::vector<std::string> replies;
    bool raises;
    std::chrono::milliseconds slept;  // at least
};

TEST_F(Exchange, FloodRefusalIsWaitedOutWithinItsLimits) {
    const std::string second = Flood(" extra_msg=please\\swait\\s1\\sseconds");
    // Two retries mean three sends: refused, wait 1 s, refused, wait 1 s, refused and thrown. With
    // a budget of 1500 ms the first second leaves 500 ms, too little for another, so the second
    // refusal is thrown. A stated wait of 61 s is over the 60 s budget at once, and no time is
    // spent.
    const std::vector<FloodCase> cases = {
        {"recovers", true, 5, 60000, {second, second, Ok}, false, 2s},
        {"not asked to wait", false, 5, 60000, {second}, true, 0s},
        {"retries exhausted", true, 2, 60000, {second, second, second}, true, 2s},
        {"budget spent", true, 5, 1500, {second, second}, true, 1s},
        {"stated wait beyond the budget",
         true,
         5,
         60000,
         {Flood(" extra_msg=please\\swait\\s61\\sseconds")},
         true,
         0s},
        {"no number, or 0: one second each",
         true,
         5,
         60000,
         {Flood(""), Flood(" extra_msg=please\\swait\\s0\\sseconds"), Ok},
         false,
         2s},
    };
    const std::string line = "serverstop sid=1";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearCommands();
        for (const std::string& reply : c.replies) script->thenBytes(reply);
        TConnectOptions options;
        options.WaitOnFlood = c.waitOnFlood;
        options.FloodRetriesPerCommand = c.retries;
        options.FloodWaitBudget = std::chrono::milliseconds(c.budgetMs);
        // A new client for each row, so that one row starts with its full budget.
        auto client = Connect(options);
        const auto started = std::chrono::steady_clock::now();
        try {
            client->ServerStop(1);
            EXPECT_FALSE(c.raises);
        } catch (const TTS3Error& e) {
            EXPECT_TRUE(c.raises);
            EXPECT_EQ(e.Error.Id, 524);
        }
        const auto took = std::chrono::steady_clock::now() - started;
        // The lower bound shows that the stated waits were kept, the upper one that no further
        // wait was added. The 3 s of slack are for slow machines.
        EXPECT_GE(took, c.slept);
        EXPECT_LT(took, c.slept + 3s);  // no wait beyond those granted
        // Each retry sends the same line again, and the number of sends matches the number of
        // replies.
        EXPECT_EQ(server.commands(), std::vector<std::string>(c.replies.size(), line));
        EXPECT_EQ(script->pending(), 0u);
    }
}

TEST_F(Exchange, NulInAReplyDoesNotHideItsErrorLine) {
    // Kept as an array so that its length is known. A string made from the plain pointer would end
    // at the NUL, after "a=", and the test would send no error line at all.
    static constexpr char Reply[] = "a=\0x\n\rerror id=5 msg=bad\n\r";
    script->thenBytes(std::string(Reply, sizeof Reply - 1));
    auto client = Connect();
    // The refusal must be seen behind the NUL; code that treats the reply as a C string would lose
    // it.
    EXPECT_THROW(client->Use(1, false), TTS3Error);
}

TEST_F(Exchange, CheckErrorWithoutAnyReplyRaises) {
    auto client = Connect();
    // The greeting has been looked at, but it is no reply. The list of lines is empty, and asking
    // for the error line raises instead of leaving a record that looks like success.
    TError error;
    EXPECT_THROW(client->CheckError(error), TListIndexError);
}

struct LookupCase {
    std::string name;
    std::vector<Reply> replies;  // the refused command's reply first
    std::vector<std::string> commands;
    std::string missing;
};

TEST_F(Exchange, RefusedCommandNamesTheMissingPermission) {
    // How the name is formed: the server's answer is shown as it is, and a question mark marks a
    // name taken from the client's own table after a failed lookup. If the table has no entry the
    // number stands alone, as in "#42". A lookup that succeeds without a data line gives an empty
    // name, "#10 ()", and the table is not asked.
    const std::vector<LookupCase> cases = {
        {"looked up",
         {Reply::permissionDenied(11),
          Reply::data("permid=11 permsid=b_virtualserver_stop_any permvalue=1")},
         {"serverstop sid=5", "permget permid=11"},
         "#11 (b_virtualserver_stop_any)"},
        {"lookup refused for a permission of its own",
         {Reply::permissionDenied(11), Reply::permissionDenied(4)},
         {"serverstop sid=5", "permget permid=11"},
         "#11 (b_virtualserver_stop_any?)"},
        {"lookup fails, id not in the table",
         {Reply::permissionDenied(42), Reply::error(1024, "x")},
         {"serverstop sid=5", "permget permid=42"},
         "#42"},
        {"lookup reply without data line",
         {Reply::permissionDenied(10), Reply::ok()},
         {"serverstop sid=5", "permget permid=10"},
         "#10 ()"},
        {"lookup times out",
         {Reply::permissionDenied(4621), Reply::silence()},
         {"serverstop sid=5", "permget permid=4621"},
         "#4621 (b_virtualserver_change_template?)"},
        {"connection closed after the refusal",
         {ts3sim::Reply{Reply::permissionDenied(13).bytes, {}, true}},
         {"serverstop sid=5"},
         "#13 (b_virtualserver_change_template?)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.clearCommands();
        for (const Reply& reply : c.replies) script->then(reply);
        auto client = Connect();
        try {
            client->ServerStop(5);
            FAIL() << "no exception";
        } catch (const TTS3Error& e) {
            EXPECT_EQ(e.Error.Command, "serverstop");
            // The error stays that of the stop. A lookup that is refused, fails or times out
            // changes the permission's name, not the id or command that are reported.
            EXPECT_EQ(e.Error.Id, 2568);
            EXPECT_EQ(e.Error.MissingPermission, c.missing);
            EXPECT_TRUE(e.Message().ends_with("\r\nFehlendes Recht: " + c.missing)) << e.Message();
        }
        client.reset();
        // In the last row the server closes behind the refusal, so the lookup cannot reach it and
        // the stop is the one line in the list.
        EXPECT_EQ(server.commands(), c.commands);
    }
}

TEST_F(Exchange, RefusedLookupIsNotLookedUpAgain) {
    // One reply for one line: if the refused permget were looked up with another permget, that
    // would find nothing queued.
    script->then(Reply::permissionDenied(4));
    auto client = Connect();
    try {
        client->PermGet(10);
        FAIL() << "no exception";
    } catch (const TTS3Error& e) {
        EXPECT_EQ(e.Error.MissingPermission, "#4 (b_serverinstance_virtualserver_list?)");
    }
    // The command word is compared exactly: a lookup in capitals is an ordinary command.
    script->then(Reply::permissionDenied(4)).then(Reply::data("permsid=b_x"));
    try {
        client->SendCommand("PERMGET", {"permid"}, {"10"});
        FAIL() << "no exception";
    } catch (const TTS3Error& e) {
        EXPECT_EQ(e.Error.MissingPermission, "#4 (b_x)");
    }
    // Three lines for two calls: the first call has no lookup behind it, the second has one.
    EXPECT_EQ(server.commands(), (std::vector<std::string>{"permget permid=10", "PERMGET permid=10",
                                                           "permget permid=4"}));
}

TEST_F(Exchange, CommandsBuildTheirLines) {
    // Values are escaped: blank as \s, bar as \p, slash as \/ and backslash as \\, while "ä"
    // passes as it is. Flags that are false leave no trace in the line. If there are more values
    // than keys the rest is dropped, and a key without a value is still sent, with nothing behind
    // the equals sign.
    const std::vector<std::pair<std::function<void(TKestrinTS3&)>, std::string>> cases = {
        {[](auto& c) { c.Login("server admin", "p|w/\\"); },
         "login client_login_name=server\\sadmin client_login_password=p\\pw\\/\\\\"},
        {[](auto& c) { c.Use(7, false); }, "use sid=7"},
        {[](auto& c) { c.Use(7, true); }, "use sid=7 -virtual"},
        {[](auto& c) { c.Use(-3, false); }, "use sid=-3"},
        {[](auto& c) { c.ServerList(false, false, false); }, "serverlist"},
        {[](auto& c) { c.ServerList(true, true, false); }, "serverlist -uid -short"},
        {[](auto& c) { c.ServerList(true, true, true); }, "serverlist -uid -short -onlyoffline"},
        {[](auto& c) { c.ServerStop(7); }, "serverstop sid=7"},
        // The full id goes out: its low 32 bits would name another server.
        {[](auto& c) { c.ServerStop(4294967297); }, "serverstop sid=4294967297"},
        {[](auto& c) { c.SendTextMessage(3, 0, "Good bye"); },
         "sendtextmessage targetmode=3 target=0 msg=Good\\sbye"},
        {[](auto& c) { c.SendTextMessage(255, -1, "ä"); },
         "sendtextmessage targetmode=255 target=-1 msg=ä"},
        {[](auto& c) { c.ClientUpdate("client_nickname", "Mr X"); },
         "clientupdate client_nickname=Mr\\sX"},
        {[](auto& c) { c.PermGet(10); }, "permget permid=10"},
        {[](auto& c) { c.SendCommand("version", {}, {}); }, "version"},
        {[](auto& c) {
             c.SendCommand("a", {"k1", "k2"}, {"v 1", "v2", "ignored"});
         },
         "a k1=v\\s1 k2=v2"},
        {[](auto& c) {
             c.SendCommand("a", {"k1", "k2"}, {"v1"});
         },
         "a k1=v1 k2="},
        {[](auto& c) { c.SendCommandParam("clientupdate", "client_nickname", ""); },
         "clientupdate client_nickname="},
    };
    // A fixed answer for any line, so the rows need no queue and a new row needs no reply of its
    // own.
    script->respondWith([](const std::string&) { return Reply::ok(); });
    auto client = Connect();
    for (const auto& [call, line] : cases) {
        // Cleared for each row, so the comparison also shows that a call sends exactly one line.
        server.clearCommands();
        call(*client);
        EXPECT_EQ(server.commands(), std::vector<std::string>{line});
    }
}

// Every command's line is made one way: a name or key that would end the line, or start a
// parameter or a group, is refused before anything goes out, by the typed commands as by Execute.
TEST_F(Exchange, TypedCommandsRefuseNamesAndKeysThatWouldChangeTheLine) {
    // Sent as it stands, this would end the current line and start a second command.
    const std::string injected = "\n\rserverstop sid=1";
    // Values are escaped and may hold anything, but names and keys are not, so they have to be
    // checked. Besides line breaks the rows cover a blank, which starts a new parameter, a bar,
    // which starts a new group, and an empty key.
    const std::vector<std::pair<std::string, std::function<void(TKestrinTS3&)>>> cases = {
        {"ClientUpdate", [&](auto& c) { c.ClientUpdate(injected, "x"); }},
        {"SendCommandParam", [&](auto& c) { c.SendCommandParam("clientupdate", injected, "x"); }},
        {"SendCommand",
         [&](auto& c) {
             c.SendCommand("clientupdate", {"a", injected}, {"1", "2"});
         }},
        {"key with a blank", [](auto& c) { c.SendCommand("clientupdate", {"a b"}, {"x"}); }},
        {"key with a bar", [](auto& c) { c.SendCommandParam("clientkick", "clid=1|clid", "2"); }},
        {"empty key", [](auto& c) { c.SendCommandParam("clientupdate", "", "x"); }},
        {"name with a line break", [&](auto& c) { c.SendCommand("use" + injected, {}, {}); }},
        {"name with parameters", [](auto& c) { c.SendCommandParam("serverstop sid=1", "a", "b"); }},
    };
    // The server would accept any line, so a bad name can be stopped by the client alone.
    script->respondWith([](const std::string&) { return Reply::ok(); });
    auto client = Connect();
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        try {
            call(*client);
            ADD_FAILURE() << "the line went out";
        } catch (const TCommandError& e) {
            EXPECT_FALSE(e.ClosesConnection());
            // The message names the rejected text, so its line break must not come through raw.
            EXPECT_EQ(e.Message().find_first_of("\r\n"), std::string::npos) << e.Message();
        }
    }
    // Checked after the last row, on the one client they share: no row sent anything, and none
    // cost the connection.
    EXPECT_TRUE(server.commands().empty());
    EXPECT_TRUE(client->Connected());
}

struct TimeoutCase {
    int32_t readTimeoutMs;
    std::string firstLine;
};

// The message names the read timeout in force, the default one in the words every user of the
// client has seen from the start.
TEST_F(Exchange, TimeoutMessageNamesTheReadTimeoutInForce) {
    // Whole seconds are named in seconds, in the singular for one, fractions with a decimal comma,
    // and times under a second in milliseconds.
    const std::vector<TimeoutCase> cases = {
        {300, "Die Abfrage wurde nicht innerhalb von 300 Millisekunden erfüllt.\r\n"},
        {1000, "Die Abfrage wurde nicht innerhalb von 1 Sekunde erfüllt.\r\n"},
        {1500, "Die Abfrage wurde nicht innerhalb von 1,5 Sekunden erfüllt.\r\n"},
    };
    for (const TimeoutCase& c : cases) {
        SCOPED_TRACE(c.readTimeoutMs);
        // The first reply takes the greeting; the silence then lets the second command run into
        // the timeout.
        script->thenBytes(Ok).then(Reply::silence());
        auto client = Connect();
        client->SetReadTimeout(c.readTimeoutMs);
        client->SendRaw("first", true, true);
        try {
            client->SendRaw("second", true, true);
            ADD_FAILURE() << "a silent server answered";
        } catch (const TTimeoutError& e) {
            EXPECT_TRUE(e.Message().starts_with(c.firstLine)) << e.Message();
            EXPECT_TRUE(e.Message().ends_with("erhöhe die „Befehle bis Flood“.")) << e.Message();
            // The caller can tell from this that a new connection is needed before the next
            // command.
            EXPECT_TRUE(e.ClosesConnection());
        }
    }
}

struct LanguageCase {
    std::string name;
    std::function<void(TKestrinTS3&)> run;
    std::string message;  // how the English message begins
};

// A caller that chooses English gets every message of the library in English: refusals,
// timeouts, limits, lines that cannot be made, and a connection that is closed.
TEST_F(Exchange, MessagesAreInTheLanguageTheCallerChose) {
    const std::vector<LanguageCase> cases = {
        {"refusal", [](auto& c) { c.ServerStop(1); },
         "The query could not be carried out.\r\nCommand: serverstop\r\nError text: stopped\r\n"
         "Error code: 1033"},
        {"missing permission", [](auto& c) { c.Use(1, false); },
         "The query could not be carried out because you lack the permission it needs.\r\n"
         "Command: use\r\nError text: insufficient client permissions\r\nError code: 2568\r\n"
         "Missing permission: #4 (b_serverinstance_virtualserver_list?)"},
        {"timeout", [](auto& c) { c.SendRaw("silent", true, true); },
         "The query was not answered within 300 milliseconds.\r\nEither the connection was lost"},
        {"line that cannot be made", [](auto& c) { c.Execute(TCommand("client list")); },
         "The command “client list” was not sent: “client list” cannot stand as a name"},
        {"reply too large", [](auto& c) { c.SendRaw("large", true, true); },
         "The reply to “large” is larger than 80 bytes; the connection was closed."},
    };
    // Answers by line rather than from a queue, because the rows differ in how many lines they
    // send. The permget is refused too, so the name in the second row comes from the client's
    // table and has a question mark.
    script->respondWith([](const std::string& line) -> std::optional<Reply> {
        if (line == "serverstop sid=1") return Reply::error(1033, "stopped");
        if (line == "use sid=1") return Reply::permissionDenied(4);
        if (line == "permget permid=4") return Reply::permissionDenied(4);
        if (line == "silent") return Reply::silence();
        // With 2 + 100 + 2 + 19 = 123 bytes this is over the limit of 80 set below, while the
        // short replies of the other rows fit.
        if (line == "large") return Reply::raw("a=" + std::string(100, 'x') + "\n\r" + Ok);
        return Reply::ok();
    });
    for (const LanguageCase& c : cases) {
        SCOPED_TRACE(c.name);
        TConnectOptions options;
        options.Language = TLanguage::English;
        options.MaxReplyBytes = 80;
        auto client = Connect(options);
        // The greeting stands before the first reply, so it is taken here and does not mix with
        // the row's own exchange.
        client->SendRaw("first", true, true);  // takes the greeting
        try {
            c.run(*client);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_TRUE(e.Message().starts_with(c.message)) << e.Message();
        }
        // The timeout and the oversized reply end the connection, and those rows go on to check
        // the message about a closed one. The refusals and the line that cannot be made leave it
        // open and stop here.
        if (client->Connected()) continue;
        try {
            client->Use(2, false);
            ADD_FAILURE() << "a command went out on a closed connection";
        } catch (const TNetworkError& e) {
            EXPECT_EQ(e.Message(),
                      "The connection to the server is closed; the command “use” was not sent.");
        }
    }
}

TEST_F(Exchange, ResultsComeFromTheDataLine) {
    // A bar separates the records. The second has an id alone, which shows what becomes of missing
    // values.
    script
        ->then(Reply::data(
            "virtualserver_id=1 virtualserver_port=9987 virtualserver_status=online "
            "virtualserver_uptime=84600 virtualserver_name=My\\sServer|virtualserver_id=2"))
        .then(Reply::data("permid=10 permsid=b_virtualserver_start_any"))
        .then(Reply::error(1281, "database empty result set"));
    auto client = Connect();
    const auto list = client->ServerList(false, false, false);
    EXPECT_EQ(list.Id, (std::vector<int64_t>{1, 2}));
    // The lists run in parallel: the entries at one index belong to one server. A missing number
    // is filled in as -1 and a missing text as "", so that the positions still match.
    EXPECT_EQ(list.Port, (std::vector<int64_t>{9987, -1}));
    EXPECT_EQ(list.Uptime, (std::vector<int64_t>{84600, -1}));
    EXPECT_EQ(list.Name, (std::vector<std::string>{"My Server", ""}));
    // This list has no entries at all, not even empty ones, as the call did not ask for the unique
    // ids. Its length must be checked before it is indexed together with Id.
    EXPECT_TRUE(list.UniqueIdentifier.empty());

    // Asks for 99 while the server answers 10, so the check on PermId can tell the value read from
    // the one passed in.
    const auto permission = client->PermGet(99);
    EXPECT_EQ(permission.PermSid, "b_virtualserver_start_any");
    EXPECT_EQ(permission.PermId, 10);  // read back from the reply
    EXPECT_EQ(permission.PermValue, -1);

    client->SetIgnoreEmptyResult(true);
    // Error 1281 is now an empty list rather than an exception.
    EXPECT_EQ(client->ServerList(true, false, false).Id.size(), 0u);
}

TEST_F(Exchange, ConcurrentCommandsTakeTurns) {
    // The lines differ and their order is open, so the answer is built from the line. The first 5
    // characters are "echo ".
    script->respondWith(
        [](const std::string& line) { return Reply::data("echo=" + line.substr(5)); });
    auto client = Connect();
    client->SetReadTimeout(5000);
    auto send = [&](char who) {
        for (int i = 0; i < 40; ++i) {
            // A letter and a number make each line distinct, and waiting for the reply makes each
            // call a full exchange.
            client->SendRaw("echo " + std::string(1, who) + std::to_string(i), true, true);
        }
    };
    std::thread a(send, 'a'), b(send, 'b');
    a.join();
    b.join();
    // Two threads with 40 lines each. If the bytes of two lines were mixed, either the count or
    // the start of a line would be off.
    EXPECT_EQ(server.commands().size(), 80u);
    for (const auto& line : server.commands()) EXPECT_TRUE(line.starts_with("echo ")) << line;
}

// A whole operation belongs to one thread: its line, its reply, the error check and the result.
// A reply read by the other thread shows as a refused stop that passes, a stop refused with
// another stop's text, or a lookup that fails or names another permission.
TEST_F(Exchange, OperationsOfTwoThreadsNeverShareAReply) {
    // Makes each refusal over 3000 bytes. The exact comparison of the text below shows if any part
    // of it went to the other thread.
    const std::string padding(3000, 'x');
    script->respondWith([&](const std::string& line) -> std::optional<Reply> {
        if (line.starts_with("serverstop sid="))
            return Reply::raw("error id=1033 msg=refused\\s" + line.substr(15) + "\\s" + padding +
                              "\n\r");
        if (line.starts_with("permget permid="))
            return Reply::raw("permid=" + line.substr(15) + " permsid=p permvalue=1\n\r" + Ok);
        return std::nullopt;
    });
    auto client = Connect();
    client->SetReadTimeout(5000);
    constexpr int Rounds = 150;
    // Both threads count here, hence the atomic. The expectation is checked once, after the join.
    std::atomic<int> wrong{0};
    std::thread stopper([&] {
        for (int i = 1; i <= Rounds; ++i) {
            try {
                client->ServerStop(i);
                // No stop is ever accepted by this server, so a call that returns has read a reply
                // of the other thread.
                ++wrong;
            } catch (const TTS3Error& e) {
                if (e.Error.Msg != "refused " + std::to_string(i) + " " + padding) ++wrong;
            } catch (...) {
                ++wrong;
            }
        }
    });
    for (int i = 1; i <= Rounds; ++i) {
        try {
            if (client->PermGet(i).PermId != i) ++wrong;
        } catch (...) {
            ++wrong;
        }
    }
    // The loop above catches everything, so this join is reached; a joinable thread that is
    // destroyed would end the process.
    stopper.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(client->Connected());
}

TEST_F(Exchange, CloseSendsNothing) {
    auto client = Connect();
    std::unique_ptr<TKestrinTS3> none;
    // Closing an empty pointer is allowed and does nothing.
    TKestrinTS3::Close(none);
    TKestrinTS3::Close(client);
    // Close takes the pointer by reference and empties it, so the caller cannot go on using the
    // closed client.
    EXPECT_EQ(client, nullptr);
    EXPECT_TRUE(server.waitForConnectionsEnded(1, Wait));
    // No farewell command is sent; the server sees the connection end and nothing else.
    EXPECT_TRUE(server.commands().empty());
}

TEST_F(Exchange, PortUsesItsLow16Bits) {
    // Adding 65536 leaves the low 16 bits as they are, so the connection reaches the same server.
    // The port is a 64-bit number up to this point, and the sum does not overflow.
    TKestrinTS3 client("127.0.0.1", int64_t{server.port()} + 65536, false);
    EXPECT_TRUE(client.Connected());
}

struct OutcomeCase {
    std::string name;
    std::vector<Reply> replies;             // in the order the commands draw them
    std::function<void(TKestrinTS3&)> run;  // what fails comes last
    bool unknown;                           // the line went out, its outcome is unknown
};

// A caller must tell "refused" or "not sent" from "sent, and nobody knows what became of it":
// only the last may have stopped the server.
TEST_F(Exchange, FailuresSayWhetherTheCommandsOutcomeIsUnknown) {
    const auto stop = [](TKestrinTS3& client) { client.ServerStop(1); };
    // The first stop ends the connection and its own outcome is unknown. The second is never sent,
    // and it is the second one's exception that the row judges.
    const auto stopTwice = [](TKestrinTS3& client) {
        EXPECT_ANY_THROW(client.ServerStop(1));
        client.ServerStop(1);
    };
    // The reply is complete and the connection ends behind it, so the command itself succeeds and
    // the next one meets a closed peer.
    Reply closedAfterOk = Reply::ok();
    closedAfterOk.closeAfter = true;
    // The flag follows one question: did the line go out without a readable verdict? A refusal is
    // a verdict, even if the permission lookup after it gets no reply. A reply that is missing,
    // cut off, too large or without an id is none.
    const std::vector<OutcomeCase> cases = {
        {"no reply within the read timeout", {Reply::silence()}, stop, true},
        {"closed after the line", {Reply::closeConnection()}, stop, true},
        {"reply cut off",
         {ts3sim::withFault(Reply::data("a=1"), Fault{FaultKind::CloseMidReply, "", {}, 3})},
         stop,
         true},
        {"error line without id", {Reply::raw("error msg=ok\n\r")}, stop, true},
        {"error line without id, found by CheckError",
         {Reply::raw("error msg=ok\n\r")},
         [](TKestrinTS3& client) {
             // The raw call already throws on the error line without an id. The line is kept, so
             // CheckError can judge it afterwards and must come to the same answer.
             EXPECT_ANY_THROW(client.SendRaw("serverstop sid=1", true, true));
             TError error;
             client.CheckError(error);
         },
         true},
        {"reply beyond the size limit",
         {ts3sim::withFault(Reply::ok(), Fault{FaultKind::Endless})},
         [](TKestrinTS3& client) { client.Execute(TCommand("serverstop").Param("sid", 1)); },
         true},
        {"reply of a line sent without waiting",
         {Reply::silence()},
         [](TKestrinTS3& client) {
             client.SendRaw("serverstop sid=1", false, true);
             // The line went out with the earlier call, so a failure while its reply is fetched
             // also leaves the outcome unknown.
             client.ReceiveResponse();
         },
         true},
        {"refused", {Reply::error(1033, "server is not running")}, stop, false},
        {"refused, its permission lookup without reply",
         {Reply::permissionDenied(11), Reply::silence()},
         stop,
         false},
        {"not sent: the connection closed before", {Reply::closeConnection()}, stopTwice, false},
        {"not sent: the peer closed after the reply before",
         {closedAfterOk},
         [](TKestrinTS3& client) {
             client.Execute(TCommand("version"));
             std::this_thread::sleep_for(100ms);  // the close has arrived
             client.ServerStop(1);
         },
         false},
        {"not sent: a line that cannot be made",
         {},
         [](TKestrinTS3& client) { client.Execute(TCommand("server stop")); },
         false},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Reply& reply : c.replies) script->then(reply);
        TConnectOptions options;
        // Needed for the endless reply, which would otherwise have no size at which to stop; the
        // other replies are far shorter.
        options.MaxReplyBytes = 4096;
        auto client = Connect(options);
        try {
            c.run(*client);
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_EQ(e.OutcomeUnknown(), c.unknown) << e.ClassName() << ": " << e.Message();
        }
        client.reset();
        // Leftover replies would answer the next row's commands, so each row has to use up its
        // own.
        EXPECT_EQ(script->pending(), 0u);
    }
    uint16_t closedPort;
    {
        // The server is destroyed at the end of the block, which frees its port.
        ts3sim::QueryServer probe(std::make_shared<ts3sim::ScriptedHandler>());
        closedPort = probe.port();
    }
    try {
        TKestrinTS3 client("127.0.0.1", closedPort, TConnectOptions{});
        ADD_FAILURE() << "connected to a closed port";
    } catch (const Exception& e) {
        // Nothing can have been sent without a connection, so the outcome is known.
        EXPECT_FALSE(e.OutcomeUnknown()) << e.Message();
    }
}

TEST(Connect, FailuresNameHostPortAndReason) {
    uint16_t closedPort;
    {
        // A port that was just free: nothing listens there any more.
        ts3sim::QueryServer probe(std::make_shared<ts3sim::ScriptedHandler>());
        closedPort = probe.port();
    }
    // The log that the constructor's bool form writes when no path is given: it lies beside the
    // test program, not in the temporary directory, so TearDown of the fixture does not cover it
    // and the test removes it itself.
    const std::string log = platform::ExecutableDirectory() + "KestrinTS3.log";
    {
        // The block closes the stream, so the old content is in the file before the client may
        // open it.
        std::ofstream old(log);
        old << "old content";
    }
    try {
        TKestrinTS3 client("127.0.0.1", closedPort, true);
        FAIL() << "connected to a closed port";
    } catch (const TNetworkError& e) {
        // The message names what was tried, since the same error can come from a wrong host as
        // well as a wrong port.
        EXPECT_NE(e.Message().find("„127.0.0.1“, Port " + std::to_string(closedPort)),
                  std::string::npos)
            << e.Message();
    }
    EXPECT_EQ(ReadFile(log), "old content");  // appended to, never emptied
    std::remove(log.c_str());

    // An empty name, an IPv6 address without brackets, and a name under .invalid, a domain
    // reserved so that it never resolves. Each must end as TNetworkError, whatever step it fails
    // in.
    for (const std::string host : {"", "::1", "no-such-host.invalid"}) {
        SCOPED_TRACE(host);
        EXPECT_THROW(TKestrinTS3(host, closedPort, false), TNetworkError);
    }

    TConnectOptions english;
    // The language applies to the constructor's own errors too, before there is a client object to
    // ask.
    english.Language = TLanguage::English;
    try {
        TKestrinTS3 client("127.0.0.1", closedPort, english);
        FAIL() << "connected to a closed port";
    } catch (const TNetworkError& e) {
        EXPECT_TRUE(e.Message().starts_with("The connection to “127.0.0.1”, port " +
                                            std::to_string(closedPort) + ", could not be made: "))
            << e.Message();
    }
}

TEST_F(Exchange, EmptyHostConnectsNowhere) {
    // Some resolvers take an empty name for the local machine, where the server listens.
    for (const std::string host : {"", "[]"}) {
        SCOPED_TRACE(host);
        EXPECT_THROW(TKestrinTS3(host, server.port(), false), TNetworkError);
    }
}

TEST(Connect, BracketedHostConnectsOverIpv6) {
    ts3sim::ServerOptions options;
    options.host = "::1";
    std::unique_ptr<ts3sim::QueryServer> server;
    // On a machine without IPv6 the server cannot listen on ::1 and its constructor throws. The
    // test is then skipped, so a missing address is not counted as an error of the client.
    try {
        server = std::make_unique<ts3sim::QueryServer>(std::make_shared<ts3sim::ScriptedHandler>(),
                                                       options);
    } catch (const std::exception&) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    // The brackets are part of how the address is written, not of the address, so the client has
    // to take them off before it connects.
    TKestrinTS3 client("[::1]", server->port(), false);
    EXPECT_TRUE(client.Connected());
}

}  // namespace
