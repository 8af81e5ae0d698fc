// Whole runs of dornick over WebQuery (HTTP and HTTPS) against the test server's endpoints:
// the run of the raw protocol without its login, the API key as the only credential, checked
// certificates before the key leaves, and the settings WebQuery cannot honour refused before
// anything is sent.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "tool_e2e_child.h"
#include "tool_e2e_config.h"
#include "tool_e2e_console.h"
#include "tool_e2e_instance.h"
#include "tool_e2e_outcome_schema.h"
#include "tool_e2e_records.h"
#include "tool_e2e_redirect.h"
#include "web_fixture.h"

namespace kestrin::tool::e2e {
namespace {

namespace fs = std::filesystem;

using kestrin::testing_web::Fingerprint;
using kestrin::testing_web::kFixtures;
using kestrin::testing_web::WebServerOptions;
const std::string kKey = "Kx7pQ2mZ9vTLw4";

// The file name dornick loads libcurl by; none where libcurl is linked in.
#ifdef KESTRIN_LIBCURL_SONAME
const char* const kLibcurl = KESTRIN_LIBCURL_SONAME;
#else
const char* const kLibcurl = nullptr;
#endif
// A libcurl that forwards to the real one, but refuses an option or reports another version.
#ifdef KESTRIN_LIBCURL_STANDIN
const char* const kLibcurlStandIn = KESTRIN_LIBCURL_STANDIN;
#else
const char* const kLibcurlStandIn = nullptr;
#endif

// The settings of a run over http or https ("{protocol}"); the password of the common start
// must never leave. The host is a name: Windows' CA check matches DNS names alone.
std::string WebSettings(const std::string& more, const std::string& key = kKey) {
    // The texts are joined as they are, so every setting in more must bring its own "\r\n".
    // "{protocol}" stays open because one run serves both http and https;
    // PinOverPlainHttpSendsNothing replaces "Protocol={protocol}" before that, so its line must
    // keep this exact form.
    return Settings("Protocol={protocol}\r\nUser=serveradmin\r\nApiKey=" + key + "\r\n" + more,
                    "localhost");
}
// The test CA for https; plain http takes no certificate setting at all.
const std::string kTrustTestCa = "{trust}";

// The limit the dry run prints is 23 h 30 min, or 84600 seconds. Server 1 with 100000 and server 3
// with 90000 are over it, server 2 with 1000 is not; so runs that expect only server 1 to stop
// must exclude 3. The second key can read the list but not stop a server, which lets a run get
// past "serverlist" and fail at "serverstop". Each line ends with "\n" so that runs can append
// faults.
const std::string kInstance = "apikey " + kKey + " scope=manage\napikey READKEY scope=read\n" +
                              Server(1, 9987, "online", 100000) + Server(2, 9988, "online", 1000) +
                              Server(3, 9989, "online", 90000);

struct WebRun {
    std::string name;
    std::string settings;  // "{protocol}" is http or https
    std::string instance;
    std::string console;  // "{port}" is the port of the run's endpoint
    int exitStatus;
    std::vector<std::string> commands{};
    std::vector<std::string> args{};
    bool keyMaySend = true;  // false: no request may reach the server
    bool httpsOnly = false;
    // The system's CA store decides: under Wine, whose TLS leaves the chain unchecked where
    // Windows' own checks it, the run is skipped.
    bool systemStore = false;
    // libcurl cannot be loaded, as on a machine without it (Linux only, as the stand-ins).
    bool withoutLibcurl = false;
    // libcurl refuses this option, as one older than the code refuses an option it does not
    // know; or it reports this version (Linux only: a stand-in that forwards to libcurl).
    CURLoption refusedOption = CURLoption{};
    std::string libcurlVersion{};
    // libcurl cannot wait for its sockets (a stand-in as above).
    bool pollFails = false;
    bool standIn() const {
        return refusedOption != CURLoption{} || !libcurlVersion.empty() || pollFails;
    }
    // When given, the run is also made with --json, whose document must give each listed
    // server this action, in the list's order.
    std::optional<std::vector<std::string>> actions{};
};

// Fits only runs that set Goodbye: without it the farewell line is not printed, as
// RefusalNamesTheMissingPermission shows. There is no login line, unlike in the SSH table.
const std::string kStopOne = Lines({kConnected, kListed, "Betrete Server auf Port 9987... OK",
                                    "Sende Abschiedsnachricht... OK", kStopped, "Fertig"});

// The report of a libcurl that refused an option, in German.
std::string RefusedOption(const std::string& option) {
    return "Die HTTP-Bibliothek lehnt die Einstellung " + option +
           " ab (An unknown option was passed in to libcurl); die Verbindung zu „localhost“, "
           "Port {port}, wurde getrennt, bevor etwas gesendet wurde.\r\n";
}

std::vector<WebRun> Runs() {
    const std::string sentNothing = " Es wurde nichts gesendet.\r\n";
    return {
        // The list, the goodbye to that server, the stop with its reason, the list again; no
        // login, no "use" on the wire, no quit.
        {.name = "StopsTheDueServers",
         .settings = WebSettings(kTrustTestCa + "Exclude=3\r\nGoodbye=Tschüss \"alle\" | 😀\r\n"
                                                "StopReason=Wartung\r\n"),
         .instance = kInstance,
         .console = kStopOne,
         .exitStatus = 0,
         .commands = {"serverlist",
                      "sendtextmessage targetmode=3 target=0 msg=Tschüss\\s\"alle\"\\s\\p\\s😀",
                      "serverstop sid=1 reasonmsg=Wartung", "serverlist"},
         .actions = {{"stopped", "kept", "kept"}}},
        {.name = "ExcludedServersStay",
         .settings = WebSettings(kTrustTestCa + "Exclude=1,3\r\n"),
         .instance = kInstance,
         .console = Lines({kConnected, kListed, "Fertig"}),
         .exitStatus = 0,
         .commands = {"serverlist"}},
        {.name = "DryRunStopsNothing",
         .settings = WebSettings(kTrustTestCa + "Exclude=3\r\n"),
         .instance = kInstance,
         .console =
             Lines({kConnected, kListed,
                    "Server 1 (Port 9987): würde beendet – läuft seit 1 T 3 Std 46 Min 40 Sek, "
                    "Grenze 23 Std 30 Min",
                    "Server 2 (Port 9988): bleibt – läuft seit 16 Min 40 Sek, unter der "
                    "Grenze 23 Std 30 Min",
                    "Server 3 (Port 9989): bleibt – ausgeschlossen",
                    "Probelauf: 1 von 3 Servern würde beendet.", "Fertig"}),
         .exitStatus = 0,
         .commands = {"serverlist"},
         .args = {"--dry-run"},
         .actions = {{"would-stop", "kept", "kept"}}},
        {.name = "EmptyListIsNoFailure",
         .settings = WebSettings(kTrustTestCa),
         .instance = "apikey " + kKey + " scope=manage\noption empty_list=error\n",
         .console = Lines({kConnected, kListed, "Fertig"}),
         .exitStatus = 0,
         .commands = {"serverlist"}},
        {.name = "RefusalNamesTheMissingPermission",
         .settings = WebSettings(kTrustTestCa + "Exclude=3\r\n"),
         .instance =
             kInstance + "permission 11 b_virtualserver_stop_any\non serverstop refuse 11\n",
         .console = Lines({kConnected, kListed, "Betrete Server auf Port 9987... OK",
                           "Beende Server...TTS3Error: Die Abfrage konnte nicht ausgeführt werden, "
                           "da du nicht die nötigen Rechte besitzt.\r\nBefehlsname: serverstop\r\n"
                           "Fehlertext: insufficient client permissions\r\nFehlercode: 2568\r\n"
                           "Fehlendes Recht: #11 (b_virtualserver_stop_any)"}),
         .exitStatus = 1,
         .commands = {"serverlist", "serverstop sid=1", "permget permid=11"},
         .actions = {{"refused", "kept", "kept"}}},
        {.name = "UnknownKeyEndsTheRun",
         .settings = WebSettings(kTrustTestCa, "NichtDerSchluessel"),
         .instance = kInstance,
         .console = kConnected +
                    "\r\nHole Serverliste...TLoginError: Der Server „localhost“, Port {port}, hat "
                    "den API-Schlüssel für „serverlist“ abgelehnt (HTTP 401){*}.\r\n",
         .exitStatus = 1},
        {.name = "KeyWithTooSmallAScopeEndsTheRun",
         .settings = WebSettings(kTrustTestCa + "Exclude=3\r\n", "READKEY"),
         .instance = kInstance,
         .console = Lines({kConnected, kListed, "Betrete Server auf Port 9987... OK"}) +
                    "Beende Server...TLoginError: Der Server „localhost“, Port {port}, hat den "
                    "API-Schlüssel für „serverstop“ abgelehnt (HTTP 403){*}.\r\n",
         .exitStatus = 1,
         .commands = {"serverlist"},
         .actions = {{"refused", "kept", "kept"}}},
        {.name = "NicknameIsRefusedBeforeAnythingIsSent",
         .settings = WebSettings(kTrustTestCa + "Goodbye=Bye\r\nNickname=Wartung\r\n"),
         .instance = kInstance,
         .console = "Verbinden...TSettingsError: Nickname ist gesetzt, aber mit "
                    "Protocol={protocol} gibt es keine Sitzung, die sich umbenennen ließe "
                    "(WebQuery kennt kein clientupdate des eigenen Namens); Nickname leer lassen "
                    "oder Protocol=raw oder ssh wählen." +
                    sentNothing,
         .exitStatus = 1,
         .keyMaySend = false},
        {.name = "MissingKeyIsRefusedBeforeAnythingIsSent",
         .settings = Replace(WebSettings(kTrustTestCa), "ApiKey=" + kKey, "ApiKey="),
         .instance = kInstance,
         .console = "Verbinden...TSettingsError: ApiKey fehlt; mit Protocol={protocol} ist der "
                    "API-Schlüssel die Anmeldung (apikeyadd scope=manage)." +
                    sentNothing,
         .exitStatus = 1,
         .keyMaySend = false},
        // Plain ServerQuery to a WebQuery port: HTTP and TLS wait for the client, and the
        // report names that likely cause rather than flooding or a slow server.
        {.name = "RawToAWebQueryPortNamesTheCause",
         .settings = "[Settings]\r\nHost=localhost\r\nPort={port}\r\nPass=geheim\r\n",
         .instance = kInstance,
         .console = "Verbinden...TNoGreetingError: Der Server „localhost“, Port {port}, hat "
                    "innerhalb von 5 Sekunden nicht als ServerQuery gegrüßt. Spricht der Port HTTP "
                    "(WebQuery)? Dann Protocol=http einstellen, über TLS Protocol=https.\r\n",
         .exitStatus = 1,
         .keyMaySend = false},
        // The key kept in a file of its own (the fixture's "api-key", beside the settings).
        {.name = "KeyFromAFileOfItsOwn",
         .settings = Replace(WebSettings(kTrustTestCa + "Exclude=3\r\n"), "ApiKey=" + kKey,
                             "ApiKeyFile=api-key"),
         .instance = kInstance,
         .console =
             Lines({kConnected, kListed, "Betrete Server auf Port 9987... OK", kStopped, "Fertig"}),
         .exitStatus = 0,
         .commands = {"serverlist", "serverstop sid=1", "serverlist"}},
        {.name = "KeyGivenBothWaysIsRefusedBeforeAnythingIsSent",
         .settings = WebSettings(kTrustTestCa + "ApiKeyFile=api-key\r\n"),
         .instance = kInstance,
         .console = "Verbinden...TSettingsError: ApiKey und ApiKeyFile sind beide gesetzt; das "
                    "Geheimnis gehört an genau eine Stelle.\r\n",
         .exitStatus = 1,
         .keyMaySend = false},
        // A certificate named for plain http would be ignored and the key sent in clear.
        {.name = "PinOverPlainHttpSendsNothing",
         .settings = Replace(WebSettings("CertFingerprint=" + Fingerprint("server") + "\r\n"),
                             "Protocol={protocol}", "Protocol=http"),
         .instance = kInstance,
         .console = "Verbinden...TNetworkError: Eine Zertifikatsprüfung (CertFingerprint) ist "
                    "verlangt, aber die Verbindung ist reines HTTP, das kein Zertifikat hat: der "
                    "Schlüssel ginge ungeschützt hinaus; es wurde nichts gesendet. HTTPS "
                    "verwenden.\r\n",
         .exitStatus = 1,
         .keyMaySend = false},
        {.name = "SilentServerTimesOut",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance + "on serverlist fault silence\n",
         .console = kConnected + "\r\nHole Serverliste...TTimeoutError: Die Abfrage wurde nicht "
                                 "innerhalb von 5 Sekunden erfüllt.\r\n{**}",
         .exitStatus = 1,
         .commands = {"serverlist"}},
        {.name = "ServerThatClosesMidReplyEndsTheRun",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance + "on serverlist fault close-mid-reply count=40\n",
         .console = kConnected + "\r\nHole Serverliste...TTimeoutError: Die Abfrage wurde nicht "
                                 "innerhalb von 5 Sekunden erfüllt.\r\n{**}",
         .exitStatus = 1,
         .commands = {"serverlist"}},
        {.name = "EndlessReplyIsBounded",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance + "on serverlist fault endless count=20000000\n",
         .console = kConnected + "\r\nHole Serverliste...TReplyLimitError: Die Antwort auf "
                                 "„serverlist“ ist größer als 16777216 Bytes; die Verbindung "
                                 "wurde getrennt.\r\n",
         .exitStatus = 1,
         .commands = {"serverlist"}},
        {.name = "ReplyThatIsNoJsonEndsTheRun",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance + "on serverlist fault not-json\n",
         .console = kConnected + "\r\nHole Serverliste...TProtocolError: Die Antwort auf "
                                 "„serverlist“ ist keine WebQuery-Antwort: sie ist kein gültiges "
                                 "JSON (Fehler bei Byte {*}); die Verbindung wurde getrennt.\r\n",
         .exitStatus = 1,
         .commands = {"serverlist"}},
        {.name = "RedirectIsNotFollowed",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance + "on serverlist fault redirect\n",
         .console = kConnected + "\r\nHole Serverliste...TNetworkError: Der Server hat "
                                 "„serverlist“ mit HTTP 302 nach „{*}“ umgeleitet; dem wurde nicht "
                                 "gefolgt, der API-Schlüssel ging nirgendwo anders hin.\r\n",
         .exitStatus = 1,
         .commands = {"serverlist"}},
        // libcurl is loaded for an HTTP(S) connection only: where it is missing, a run over
        // WebQuery says what is missing, in the caller's language, before anything is sent.
        {.name = "WithoutLibcurlAWebRunNamesTheLibrary",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance,
         .console = "Verbinden...TNetworkError: Die Verbindung zu „localhost“, Port {port}, "
                    "konnte nicht hergestellt werden: die HTTP-Bibliothek kann nicht geladen "
                    "werden ({libcurl}: {*})\r\n",
         .exitStatus = 1,
         .keyMaySend = false,
         .withoutLibcurl = true},
        {.name = "WithoutLibcurlTheReportIsInTheCallersLanguage",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance,
         .console = "Connecting...TNetworkError: The connection to “localhost”, port {port}, "
                    "could not be made: the HTTP library cannot be loaded ({libcurl}: {*})\r\n",
         .exitStatus = 1,
         .args = {"--lang", "en"},
         .keyMaySend = false,
         .withoutLibcurl = true},
        // A libcurl that refuses an option (an older one does not know it) would leave out the
        // check or the bound it sets: the pin's check and the reply's deadline
        // (PREREQFUNCTION), the scheme (PROTOCOLS_STR), the request itself (URL). Nothing is
        // sent. One older than the code is refused at once, naming both versions.
        {.name = "LibcurlThatRefusesThePinCheckSendsNothing",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance,
         .console = kConnected + "\r\nHole Serverliste...TNetworkError: " +
                    RefusedOption("CURLOPT_PREREQFUNCTION"),
         .exitStatus = 1,
         .keyMaySend = false,
         .refusedOption = CURLOPT_PREREQFUNCTION},
        {.name = "LibcurlThatRefusesTheSchemeSendsNothing",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance,
         .console = kConnected + "\r\nHole Serverliste...TNetworkError: " +
                    RefusedOption("CURLOPT_PROTOCOLS_STR"),
         .exitStatus = 1,
         .keyMaySend = false,
         .refusedOption = CURLOPT_PROTOCOLS_STR},
        {.name = "LibcurlThatRefusesTheUrlSendsNothing",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance,
         .console =
             kConnected + "\r\nHole Serverliste...TNetworkError: " + RefusedOption("CURLOPT_URL"),
         .exitStatus = 1,
         .keyMaySend = false,
         .refusedOption = CURLOPT_URL},
        // A wait that libcurl cannot make ends the request at once, with libcurl's words:
        // passed over, the loop would spin without waiting.
        {.name = "LibcurlThatCannotWaitEndsTheRequest",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance,
         .console = kConnected +
                    "\r\nHole Serverliste...TNetworkError: Die Verbindung zu „localhost“, Port "
                    "{port}, konnte nicht hergestellt werden: Internal error\r\n",
         .exitStatus = 1,
         .keyMaySend = false,
         .pollFails = true},
        {.name = "LibcurlOlderThanTheCodeIsRefused",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance,
         .console = "Verbinden...TNetworkError: Die Verbindung zu „localhost“, Port {port}, "
                    "konnte nicht hergestellt werden: die HTTP-Bibliothek {libcurl} ist zu alt: "
                    "Version 7.84.0, gebraucht wird 7.85.0 oder neuer\r\n",
         .exitStatus = 1,
         .keyMaySend = false,
         .libcurlVersion = "7.84.0"},
        {.name = "LibcurlOlderThanTheCodeIsRefusedInTheCallersLanguage",
         .settings = WebSettings(kTrustTestCa),
         .instance = kInstance,
         .console = "Connecting...TNetworkError: The connection to “localhost”, port {port}, "
                    "could not be made: the HTTP library {libcurl} is too old: version 7.79.1, "
                    "7.85.0 or newer is needed\r\n",
         .exitStatus = 1,
         .args = {"--lang", "en"},
         .keyMaySend = false,
         .libcurlVersion = "7.79.1"},
        // HTTPS: the certificate is checked before the key leaves.
        {.name = "PinnedFingerprintAsOpensslPrintsIt",
         .settings = WebSettings("CertFingerprint=" + Fingerprint("server") +
                                 "\r\nExclude=3\r\nGoodbye=Tschüss \"alle\" | 😀\r\n"),
         .instance = kInstance,
         .console = kStopOne,
         .exitStatus = 0,
         .commands = {"serverlist",
                      "sendtextmessage targetmode=3 target=0 msg=Tschüss\\s\"alle\"\\s\\p\\s😀",
                      "serverstop sid=1", "serverlist"},
         .httpsOnly = true},
        {.name = "OtherFingerprintGetsNoKey",
         .settings = WebSettings("CertFingerprint=" + Fingerprint("other") + "\r\n"),
         .instance = kInstance,
         .console = kConnected +
                    "\r\nHole Serverliste...TNetworkError: Der Server „localhost“, "
                    "Port {port}, wies sich mit dem Zertifikat " +
                    Fingerprint("server").substr(19) + " aus, erwartet war " +
                    Fingerprint("other").substr(19) +
                    "; die Verbindung wurde getrennt, ohne den API-Schlüssel zu senden.\r\n",
         .exitStatus = 1,
         .keyMaySend = false,
         .httpsOnly = true},
        {.name = "UntrustedCertificateGetsNoKey",
         .settings = WebSettings(""),
         .instance = kInstance,
         .console = kConnected + "\r\nHole Serverliste...TNetworkError: Die HTTPS-Verbindung zu "
                                 "„localhost“, Port {port}, wurde abgelehnt: {*}; der "
                                 "API-Schlüssel wurde nicht gesendet.\r\n",
         .exitStatus = 1,
         .keyMaySend = false,
         .httpsOnly = true,
         .systemStore = true},
    };
}

// Holds its own copy of the run, since the table Runs() returns is gone once Cases() is done.
struct WebCase {
    WebRun run;
    bool https;
};

// A record that gives a key the run decides by twice, in either list, as one JSON object that
// names the key twice: the run reports the record, naming the server, and ends.
std::vector<WebRun> RepeatedKeyRuns() {
    const std::string stopped =
        Lines({kConnected, kListed, "Betrete Server auf Port 9987... OK", kStopped});
    std::vector<WebRun> runs;
    for (const RepeatedKeyCase& c : RepeatedKeyCases()) {
        WebRun run{.name = "Repeated" + c.name,
                   .settings = WebSettings(kTrustTestCa),
                   .instance = "apikey " + kKey + " scope=manage\n" +
                               Server(1, 9987, "online", 100000) + JsonListRule(c),
                   .console = stopped + "Fertig\r\n",
                   .exitStatus = 0,
                   .commands = {"serverlist", "serverstop sid=1", "serverlist"}};
        if (!c.key.empty()) {
            // Found in the list after the stop, the record leaves that stop unconfirmed.
            run.exitStatus = c.listing == 1 ? 1 : 3;
            run.console = c.listing == 1 ? Lines({kConnected}) + RepeatedKeyReport(c)
                                         : stopped + RepeatedKeyReport(c);
            if (c.listing == 1) run.commands = {"serverlist"};
        }
        runs.push_back(std::move(run));
    }
    return runs;
}

std::vector<WebCase> Cases() {
    std::vector<WebCase> cases;
    std::vector<WebRun> runs = Runs();
    for (WebRun& run : RepeatedKeyRuns()) runs.push_back(std::move(run));
    for (const WebRun& run : runs) {
        if (!run.httpsOnly) cases.push_back({run, false});
        cases.push_back({run, true});
    }
    return cases;
}

// gtest finds this by the type of its argument, so it must stay in the namespace of WebCase;
// without it a failure would show the bytes of the struct.
void PrintTo(const WebCase& c, std::ostream* out) {
    *out << c.run.name << (c.https ? " over https" : " over http");
}

class DornickOverWeb : public ::testing::TestWithParam<WebCase> {
  protected:
    void SetUp() override {
        if (!TheConfig().web) GTEST_SKIP() << "the dornick under test has no WebQuery";
        if (GetParam().run.systemStore && !TheConfig().launcher.empty())
            GTEST_SKIP() << "Wine's Schannel does not check a chain against the system store";
        if (GetParam().run.withoutLibcurl && (!kFileRedirect || !TheConfig().launcher.empty()))
            GTEST_SKIP() << "no stand-ins for the system's files here";
        if (GetParam().run.withoutLibcurl && !kLibcurl) GTEST_SKIP() << "libcurl is linked in";
        if (GetParam().run.standIn() && (!kLibcurlStandIn || !TheConfig().launcher.empty()))
            GTEST_SKIP() << "no stand-in for libcurl here";
        FScratch.emplace("web-" + GetParam().run.name + (GetParam().https ? "-s" : ""));
        FRoot = FScratch->Path();
    }
    std::optional<ScratchFolder> FScratch;
    fs::path FRoot;
};

// Binary mode keeps the bytes as dornick wrote them. A file that cannot be opened gives an empty
// string, not an exception.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The trusted CAs under a name beyond ASCII, as the settings give it in UTF-8: a library that
// takes it for the ANSI code page finds no such file.
const std::string kCaFile = "Zertifizierungsstellen-\xc3\xbc.pem";

// What a run over WebQuery gave, and what the server saw of it.
struct WebOutcome {
    ChildResult result;
    std::vector<std::string> commands{};
    std::string log{};
    std::vector<ts3sim::WebRequestRecord> requests{};
    std::size_t connections = 0;
    std::string console{};  // the run's expected console, encoded, "{port}" filled in
};

// Runs dornick over http or https against a server of its own, with more arguments after the
// run's own; nullopt (the reason in skip) when the test server cannot listen.
std::optional<WebOutcome> RunOverWeb(const WebRun& run, bool https, const fs::path& root,
                                     const std::vector<std::string>& more, std::string& skip) {
    const ts3sim::ServerOptions options = WebServerOptions();
    std::unique_ptr<ts3sim::QueryServer> server;
    try {
        server = std::make_unique<ts3sim::QueryServer>(
            std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(run.instance)), options);
    } catch (const std::system_error& e) {
        skip = std::string("cannot listen: ") + e.what();
        return std::nullopt;
    }
    const ts3sim::WebEndpoint& web = *server->web();
    const uint16_t port = https ? web.httpsPort() : web.httpPort();
    const auto fill = [&](std::string text) {
        text = Replace(text, "{protocol}", https ? "https" : "http");
        text = Replace(text, "{trust}", https ? "CaFile=" + kCaFile + "\r\n" : "");
        if (kLibcurl) text = Replace(text, "{libcurl}", kLibcurl);
        return Replace(text, "{port}", std::to_string(port));
    };
    const fs::path executable = InstallExecutable(root / "bin");
    fs::copy_file(kFixtures + "/ca.pem", root / "bin" / kCaFile);
    WriteFile(root / "bin" / "dornick.ini", fill(run.settings));
    WriteFile(root / "bin" / "api-key", kKey + "\r\n");
    std::vector<std::string> argv = TheConfig().launcher;
    argv.push_back(executable.string());
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    argv.push_back("--log");
    argv.push_back((root / "traffic.log").string());
    argv.insert(argv.end(), more.begin(), more.end());

    std::vector<std::string> environment;
    if (run.withoutLibcurl)
        environment = RedirectEnvironment(std::string(kLibcurl) + "=" +
                                          (root / "no-libcurl.so").string() + "\n");
    if (run.standIn()) {
        environment = RedirectEnvironment(std::string(kLibcurl) + "=" + kLibcurlStandIn + "\n");
        environment.push_back("KESTRIN_STANDIN_REFUSE=" +
                              std::to_string(static_cast<long>(run.refusedOption)));
        if (!run.libcurlVersion.empty())
            environment.push_back("KESTRIN_STANDIN_VERSION=" + run.libcurlVersion);
        if (run.pollFails) environment.push_back("KESTRIN_STANDIN_POLL_FAILS=1");
    }

    WebOutcome outcome{.result = RunChild(argv, root / "work", std::chrono::seconds(60),
                                          static_cast<size_t>(-1), environment)};
    outcome.commands = server->commands();
    outcome.log = ReadAll(root / "traffic.log");
    outcome.requests = web.requests();
    outcome.connections = https ? web.httpsConnections() : web.httpConnections();
    outcome.console = EncodeForConsole(fill(run.console), TheConfig().encoding);
    return outcome;
}

// The key and the password nowhere but in the key's header (not on either stream, in the
// traffic log, a URL or a body), and no request at all where the key may not leave.
void ExpectNoSecretLeft(const WebRun& run, const WebOutcome& outcome) {
    for (const std::string& secret : {kKey, std::string("geheim")}) {
        EXPECT_EQ(outcome.result.out.find(secret), std::string::npos) << secret;
        EXPECT_EQ(outcome.result.err.find(secret), std::string::npos) << secret;
        EXPECT_EQ(outcome.log.find(secret), std::string::npos) << secret;
    }
    for (const auto& request : outcome.requests) {
        EXPECT_FALSE(request.keyInUrl) << request.target;
        EXPECT_TRUE(request.keyHeader) << request.target;
        EXPECT_EQ(request.body.find("geheim"), std::string::npos) << request.body;
    }
    if (!run.keyMaySend) {
        EXPECT_TRUE(outcome.requests.empty());
    }
}

// The console, the exit status and the commands the server carried out, and no secret left.
TEST_P(DornickOverWeb, ConsoleExitStatusAndRequests) {
    const WebRun& run = GetParam().run;
    std::string skip;
    const auto outcome = RunOverWeb(run, GetParam().https, FRoot, {}, skip);
    if (!outcome) GTEST_SKIP() << skip;
    const ChildResult& result = outcome->result;

    ASSERT_FALSE(result.timedOut) << "output so far:\n" << Printable(result.out);
    EXPECT_TRUE(ConsoleMatches(result.out, outcome->console))
        << "console:\n"
        << Printable(result.out) << "\nexpected:\n"
        << Printable(outcome->console) << "\nstandard error:\n"
        << result.err;
    EXPECT_EQ(result.exitStatus, run.exitStatus);
    EXPECT_EQ(outcome->commands, run.commands);
    ExpectNoSecretLeft(run, *outcome);
    // A whole run is one connection.
    EXPECT_LE(outcome->connections, 1u);
}

// With --json the same run gives the same texts on standard error, the same commands and
// status, and a document of the shipped schema that names the protocol and each action; the
// key is in none of it.
class DornickOverWebWithJson : public DornickOverWeb {};

TEST_P(DornickOverWebWithJson, DocumentTellsTheSameRun) {
    const WebRun& run = GetParam().run;
    const bool https = GetParam().https;
    std::string skip;
    const auto outcome = RunOverWeb(run, https, FRoot, {"--json"}, skip);
    if (!outcome) GTEST_SKIP() << skip;

    EXPECT_TRUE(ConsoleMatches(outcome->result.err, outcome->console)) << outcome->result.err;
    EXPECT_EQ(outcome->result.exitStatus, run.exitStatus);
    EXPECT_EQ(outcome->commands, run.commands);
    ExpectNoSecretLeft(run, *outcome);
    Json document;
    ASSERT_NO_THROW(document = Json::parse(outcome->result.out)) << outcome->result.out;
    std::vector<std::string> faults;
    Validate(ShippedSchema(), document, "$", faults);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    const Json& instance = document["instances"][0];
    EXPECT_EQ(instance["protocol"], https ? "https" : "http");
    EXPECT_EQ(instance["host"], "localhost");
    EXPECT_EQ(document["exit"], run.exitStatus);
    std::vector<std::string> actions;
    for (const Json& server : instance["servers"]) actions.push_back(server["action"]);
    EXPECT_EQ(actions, *run.actions);
}

// The suffix makes the names of a run's two cases differ, as gtest demands: StopsTheDueServersHttp
// and StopsTheDueServersHttps.
INSTANTIATE_TEST_SUITE_P(Runs, DornickOverWeb, ::testing::ValuesIn(Cases()), [](const auto& info) {
    return info.param.run.name + (info.param.https ? "Https" : "Http");
});

std::vector<WebCase> CasesWithActions() {
    std::vector<WebCase> chosen;
    for (const WebCase& c : Cases()) {
        if (c.run.actions) chosen.push_back(c);
    }
    return chosen;
}

INSTANTIATE_TEST_SUITE_P(Runs, DornickOverWebWithJson, ::testing::ValuesIn(CasesWithActions()),
                         [](const auto& info) {
                             return info.param.run.name + (info.param.https ? "Https" : "Http");
                         });

}  // namespace
}  // namespace kestrin::tool::e2e
