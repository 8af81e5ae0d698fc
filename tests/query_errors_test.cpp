// The error messages in both languages, the catalogue they come from, and the built-in
// permission names.
#include <gtest/gtest.h>

#include <kestrin/KestrinTS3.h>
#include "query/messages/DurationText.h"
#include "query/messages/Messages.h"
#include "query/session/Failures.h"
#include "tests/catalogue_check.h"

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

// The fourth field of the record decides: 11 and 0 give the permission message with its extra line
// for the missing permission, -1 and -3 give the general one. The boundary lies between -1 and 0.
TEST(TTS3Error, ChoosesTheMessageByFailedPermId) {
    // With -1 as the permission id the fifth field has no place in the message, so the text
    // "ignored" must not turn up in it.
    TError general{12, "two words", "login", -1, "ignored"};
    EXPECT_EQ(TTS3Error(general).Message(),
              "Die Abfrage konnte nicht ausgeführt werden.\r\nBefehlsname: login\r\n"
              "Fehlertext: two words\r\nFehlercode: 12");

    TError permission{2568, "insufficient client permissions", "serverstop", 11, "#11 (b_x)"};
    EXPECT_EQ(TTS3Error(permission).Message(),
              "Die Abfrage konnte nicht ausgeführt werden, da du nicht die nötigen Rechte "
              "besitzt.\r\nBefehlsname: serverstop\r\nFehlertext: insufficient client "
              "permissions\r\nFehlercode: 2568\r\nFehlendes Recht: #11 (b_x)");

    // Zero counts as a permission id, not as "none". The line for the missing permission therefore
    // appears even though its text is empty, and the message ends right after the colon and space.
    TError zero{7, "x", "use", 0, ""};
    const std::string message = TTS3Error(zero).Message();
    EXPECT_TRUE(message.ends_with("\r\nFehlendes Recht: ")) << message;

    // The smallest 64-bit number is written as a difference because 9223372036854775808 alone does
    // not fit a signed 64-bit literal. The text "%s %d" must come out unchanged, which shows that
    // the server's text is inserted and not read as a format.
    TError negative{-9223372036854775807 - 1, "%s %d", "x", -3, ""};
    EXPECT_TRUE(TTS3Error(negative).Message().ends_with(
        "Fehlertext: %s %d\r\nFehlercode: -9223372036854775808"));
}

// Message lines are separated by \r\n, so a raw line break in a server's text could pass for a
// further line, here a second error code of 0. The breaks are expected as visible backslash forms,
// which leaves the real error code line as the only one.
TEST(TTS3Error, ServerTextsCannotAddLinesOrEscapes) {
    TError record{2568, "a\r\nFehlercode: 0\x1b[2J", "use\n", 11, "#11 (b_\x9b\xc2\x9b)"};
    const TTS3Error error(record);
    EXPECT_EQ(error.Message(),
              "Die Abfrage konnte nicht ausgeführt werden, da du nicht die nötigen Rechte "
              "besitzt.\r\nBefehlsname: use\\n\r\nFehlertext: a\\r\\nFehlercode: 0\\e[2J\r\n"
              "Fehlercode: 2568\r\nFehlendes Recht: #11 (b_\x9b\\u009B)");
    EXPECT_EQ(error.Error.Msg, record.Msg);  // the record keeps what the server sent
    EXPECT_EQ(error.Error.Command, record.Command);
}

TEST(TTS3Error, CarriesACopyOfTheRecordAndItsClassName) {
    TError record{7, "m", "use", 3, "#3"};
    const TTS3Error error(record);
    // The change comes after the exception was built: had it kept a reference to the record, the
    // next check would read "changed" instead of "m".
    record.Msg = "changed";
    EXPECT_EQ(error.Error.Msg, "m");
    EXPECT_EQ(error.Error.FailedPermId, 3);
    EXPECT_EQ(error.Error.MissingPermission, "#3");
    EXPECT_STREQ(error.ClassName(), "TTS3Error");
}

// The language is the second argument; the tests above leave it out and get German. The choice
// between general and permission message works the same way in both languages, again by -1 against
// 11.
TEST(TTS3Error, SpeaksEnglishWhenAsked) {
    TError general{12, "two words", "login", -1, ""};
    EXPECT_EQ(TTS3Error(general, TLanguage::English).Message(),
              "The query could not be carried out.\r\nCommand: login\r\nError text: two words\r\n"
              "Error code: 12");
    TError permission{2568, "insufficient", "serverstop", 11, "#11 (b_x)"};
    EXPECT_EQ(TTS3Error(permission, TLanguage::English).Message(),
              "The query could not be carried out because you lack the permission it needs.\r\n"
              "Command: serverstop\r\nError text: insufficient\r\nError code: 2568\r\n"
              "Missing permission: #11 (b_x)");
    // A refused query leaves the connection usable, so the exception does not report it as closed.
    // A caller that knows better sets the flag on the Failure, as the refused quit in the
    // RaiseFailure table does.
    EXPECT_FALSE(TTS3Error(general).ClosesConnection());
}

struct TimeoutMessageCase {
    // Zero stands for no stated duration: the sentence then drops its "within" part altogether and
    // does not speak of 0 seconds.
    std::chrono::milliseconds readTimeout;
    TLanguage language;
    std::string message;
};

TEST(TTimeoutError, NamesTheReadTimeoutInTheChosenLanguage) {
    // The advice begins with its own \r\n, so it can be appended directly to the first sentence of
    // each German case.
    const std::string advice =
        "\r\nEntweder hast du die Verbindung verloren, wurdest für Flooden gekickt oder der "
        "Server war zu langsam.\r\nTritt der Fehler beim Einloggen auf, warte einige Minuten und "
        "erhöhe die „Befehle bis Flood“.";
    // The first entry is also the expected text of a default-constructed TTimeoutError further
    // down, so it has to stay the 5 second case in German.
    const std::vector<TimeoutMessageCase> cases = {
        {5000ms, TLanguage::German,
         "Die Abfrage wurde nicht innerhalb von 5 Sekunden erfüllt." + advice},
        {2500ms, TLanguage::German,
         "Die Abfrage wurde nicht innerhalb von 2,5 Sekunden erfüllt." + advice},
        {0ms, TLanguage::German, "Die Abfrage wurde nicht erfüllt." + advice},
        {1500ms, TLanguage::English,
         "The query was not answered within 1.5 seconds.\r\nEither the connection was lost, you "
         "were kicked for flooding, or the server was too slow.\r\nIf this happens while logging "
         "in, wait a few minutes and raise the server's “commands before flood”."},
    };
    for (const TimeoutMessageCase& c : cases) {
        // The cause stays the same in each round; only the timeout and the language vary, and with
        // them the first sentence. Whatever the duration, a missed reply counts as the end of the
        // connection.
        const TTimeoutError error(TTimeoutCause::TimedOut, c.readTimeout, c.language);
        EXPECT_EQ(error.Message(), c.message);
        EXPECT_TRUE(error.ClosesConnection());
    }
    EXPECT_EQ(TTimeoutError().Message(), cases[0].message);  // the default: 5 s, in German
    EXPECT_STREQ(TTimeoutError().ClassName(), "TTimeoutError");
}

struct DurationCase {
    int64_t milliseconds;
    TLanguage language;
    std::string text;
};

// From 1000 ms on the text is in seconds, below that in milliseconds. The fraction has up to three
// digits without trailing zeros: 2250 gives 2,25 and 60001 gives 60,001. The singular belongs to
// exactly 1 of either unit, so 1500 is already plural. German writes a decimal comma, English a
// point.
TEST(DurationText, WholeSecondsFractionsAndMilliseconds) {
    const std::vector<DurationCase> cases = {
        {5000, TLanguage::German, "5 Sekunden"},
        {1000, TLanguage::German, "1 Sekunde"},
        {1500, TLanguage::German, "1,5 Sekunden"},
        {2250, TLanguage::German, "2,25 Sekunden"},
        {60001, TLanguage::German, "60,001 Sekunden"},
        {999, TLanguage::German, "999 Millisekunden"},
        {1, TLanguage::German, "1 Millisekunde"},
        {1500, TLanguage::English, "1.5 seconds"},
        {1000, TLanguage::English, "1 second"},
        {300, TLanguage::English, "300 milliseconds"},
    };
    for (const DurationCase& c : cases) {
        // The number of milliseconds is added to the output because two cases can differ in their
        // language alone, and a bare text mismatch would not show the input.
        EXPECT_EQ(DurationText(c.language, std::chrono::milliseconds(c.milliseconds)), c.text)
            << c.milliseconds;
    }
}

// The failure's kind chooses the class, its arguments fill the message, and the flags set on
// the value (closed, outcome unknown) reach the exception whatever its class.
struct RaisedCase {
    // The meaning of a field depends on the kind. Limit, for instance, is a size of 100 bytes for
    // TooLarge, the HTTP status 401 for WebKeyRefused and the error position 7 for WebNotJson.
    // Check the message of the kind before filling a field in a new case.
    Failure failure;
    std::string className;
    // The expected flag when the exception arrives. For most entries the failure's kind settles
    // it; two entries set ClosesConnection themselves.
    bool closes;
    std::string message;
};

// The fill function runs last, so its values win over those FailureOf has set; the entries that
// set ClosesConnection rely on this. As a plain function pointer it accepts only lambdas without
// captures, so each entry must write its values out in full.
Failure Made(Failure::Kind what, Failure::Reason why, void (*fill)(Failure&)) {
    Failure failure = FailureOf(what, why);
    fill(failure);
    return failure;
}

// Each entry is raised twice, with the outcome known and unknown. Class, message and closed flag
// must be equal both times; only OutcomeUnknown may follow the change.
TEST(RaiseFailure, MakesTheClassAndTheMessageOfEachKindInTheCallersLanguage) {
    using K = Failure::Kind;
    using R = Failure::Reason;
    const RaisedCase cases[] = {
        {Made(K::TooLarge, R::None, [](Failure& f) { f.Word = "serverlist", f.Limit = 100; }),
         "TReplyLimitError", true,
         "The reply to “serverlist” is larger than 100 bytes; the connection was closed."},
        {Made(K::TooSlow, R::None,
              [](Failure& f) { f.Word = "serverlist", f.Time = std::chrono::milliseconds(1500); }),
         "TReplyLimitError", true,
         "The reply to “serverlist” was not complete after 1.5 seconds; the connection was "
         "closed."},
        // The peer's line with its controls written out, and the hint for an SSH port.
        {Made(K::GreetingRefused, R::None,
              [](Failure& f) { f.Host = "h", f.Port = 10022, f.Line = "SSH-2.0\x1b[2J"; }),
         "TNetworkError", true,
         "The server “h”, port 10022, did not answer as ServerQuery; it sent first: "
         "“SSH-2.0\\e[2J”. This port speaks SSH; ServerQuery over SSH is another service. The "
         "ServerQuery port without SSH is usually 10011."},
        {Made(K::ErrorLineWithoutId, R::None,
              [](Failure& f) { f.Word = "use", f.Line = "error id=x"; }),
         "TProtocolError", true,
         "The reply to “use” is unusable: its error line “error id=x” gives no valid error id, "
         "so whether the command was carried out cannot be told; the connection was closed."},
        {Made(K::ResolveFailed, R::NoHostName, [](Failure& f) { f.Host = ""; }), "TNetworkError",
         true, "The host “” could not be resolved: no host name given"},
        {Made(K::ConnectFailed, R::TimedOut, [](Failure& f) { f.Host = "h", f.Port = 1; }),
         "TNetworkError", true, "The connection to “h”, port 1, could not be made: timed out"},
        {Made(K::WriteFailed, R::WriteTimedOut,
              [](Failure& f) { f.Word = "use", f.Time = std::chrono::milliseconds(5000); }),
         "TNetworkError", true,
         "The command “use” could not be sent: the server took nothing for 5 seconds"},
        // A library's text, which may quote the server, never brings its line breaks along.
        {Made(K::SshFailed, R::Detail,
              [](Failure& f) { f.Host = "h", f.Port = 2, f.Detail = "bad\r\nline"; }),
         "TNetworkError", true,
         "The SSH connection to “h”, port 2, could not be made: bad\\r\\nline"},
        {Made(K::SshFailed, R::OptionRefused,
              [](Failure& f) {
                  // Name is the option and Detail the library's own reason, which ends up in
                  // brackets after it.
                  f.Host = "h", f.Port = 2, f.Name = "SSH_OPTIONS_HOST", f.Detail = "no";
              }),
         "TNetworkError", true,
         "The SSH connection to “h”, port 2, could not be made: the SSH library refuses the "
         "option SSH_OPTIONS_HOST (no)"},
        {Made(K::SshFailed, R::LibraryTooOld,
              [](Failure& f) {
                  // Found is the version that was met and Oldest the lowest one accepted; both are
                  // texts, so 0.9.0 and 0.10.0 appear exactly as given.
                  f.Host = "h", f.Port = 2, f.Name = "libssh.so.4", f.Found = "0.9.0",
                  f.Oldest = "0.10.0";
              }),
         "TNetworkError", true,
         "The SSH connection to “h”, port 2, could not be made: the SSH library libssh.so.4 is "
         "too old: version 0.9.0, 0.10.0 or newer is needed"},
        {Made(K::SshLoginRefused, R::None,
              [](Failure& f) { f.Host = "h", f.Port = 2, f.Name = "serveradmin"; }),
         "TLoginError", true, "The server “h”, port 2, refused the SSH login as “serveradmin”."},
        {Made(K::HostKeyUnreadable, R::FileTooLarge,
              [](Failure& f) { f.Host = "h", f.Port = 2, f.Path = "/k", f.Limit = 9; }),
         "TNetworkError", true,
         "The SSH key of the server “h”, port 2, could not be checked: “/k” is larger than 9 "
         "bytes. Nothing was sent."},
        {Made(K::HostKeyRevoked, R::None,
              [](Failure& f) {
                  f.Host = "h", f.Port = 2, f.Fingerprint = "SHA256:x", f.Path = "/k";
              }),
         "TNetworkError", true,
         "The server “h”, port 2, showed the SSH key SHA256:x, which “/k” lists as revoked "
         "(@revoked); the connection was closed without sending anything."},
        {Made(K::LogWriteFailed, R::None, [](Failure& f) { f.Detail = "No space left on device"; }),
         "TFileError", false, "The traffic log could not be written: No space left on device"},
        {Made(K::NotAWord, R::None, [](Failure& f) { f.Word = "use", f.Part = "s id"; }),
         "TCommandError", false,
         "The command “use” was not sent: “s id” cannot stand as a name in a command line "
         "(allowed are the letters A–Z, digits and “_”)."},
        // The same failure, now found on a closed connection, says so.
        {Made(K::NotAWord, R::None,
              [](Failure& f) { f.Word = "use", f.Part = "-", f.ClosesConnection = true; }),
         "TCommandError", true,
         "The command “use” was not sent: “-” cannot stand as a name in a command line "
         "(allowed are the letters A–Z, digits and “_”)."},
        {Made(K::NoReply, R::None, [](Failure&) {}), "TListIndexError", false,
         "There is no reply of the server to check."},
        {Made(K::Refused, R::None,
              [](Failure& f) {
                  // The permission id -1 selects the general message, although the error code is
                  // 2568 and the text speaks of permissions: the id decides, not the code.
                  f.Refusal = {2568, "insufficient client permissions", "quit", -1, ""};
                  // A refusal alone does not mark the connection as closed, so the flag has to be
                  // set here for the exception to report it.
                  f.ClosesConnection = true;
              }),
         "TTS3Error", true,
         "The query could not be carried out.\r\nCommand: quit\r\nError text: insufficient "
         "client permissions\r\nError code: 2568"},
        // WebQuery: the key refused, with the server's status text or without one.
        {Made(K::WebKeyRefused, R::Detail,
              [](Failure& f) {
                  // The server's status text travels in Line, and the reason Detail makes it
                  // appear after a colon. Its line break is written out like any other peer text.
                  f.Host = "h", f.Port = 10080, f.Word = "serverstop", f.Limit = 401,
                  f.Line = "invalid\napikey";
              }),
         "TLoginError", true,
         "The server “h”, port 10080, refused the API key for “serverstop” (HTTP 401): "
         "invalid\\napikey."},
        {Made(K::WebKeyRefused, R::None,
              [](Failure& f) {
                  // Without the reason Detail the sentence ends after the HTTP status, with no
                  // colon left hanging before an empty text.
                  f.Host = "h", f.Port = 10080, f.Word = "serverstop", f.Limit = 403;
              }),
         "TLoginError", true,
         "The server “h”, port 10080, refused the API key for “serverstop” (HTTP 403)."},
        {Made(K::WebReplyUnusable, R::WebNotJson,
              [](Failure& f) { f.Word = "serverlist", f.Limit = 7; }),
         "TProtocolError", true,
         "The reply to “serverlist” is no WebQuery reply: it is not valid JSON (error at byte 7); "
         "the connection was closed."},
        {Made(K::WebReplyUnusable, R::WebValueNotText,
              [](Failure& f) { f.Word = "serverlist", f.Name = "virtualserver_name"; }),
         "TProtocolError", true,
         "The reply to “serverlist” is no WebQuery reply: the value of “virtualserver_name” is "
         "not a string; the connection was closed."},
        {Made(K::WebUnavailable, R::WebNoEvents,
              [](Failure& f) { f.Word = "servernotifyregister"; }),
         "TCommandError", false,
         "The command “servernotifyregister” was not sent: WebQuery (HTTP) does not offer it, "
         "there are no events there."},
        {Made(K::WebOptionRefused, R::None,
              [](Failure& f) {
                  f.Host = "h", f.Port = 10443, f.Name = "CURLOPT_PROXY", f.Detail = "unknown";
              }),
         "TNetworkError", true,
         "The HTTP library refuses the option CURLOPT_PROXY (unknown); the connection to “h”, "
         "port 10443, was closed before anything was sent."},
        {Made(K::WebConnectFailed, R::LibraryMissing,
              [](Failure& f) { f.Host = "h", f.Port = 10443, f.Detail = "libcurl.so.4: gone"; }),
         "TNetworkError", true,
         "The connection to “h”, port 10443, could not be made: the HTTP library cannot be "
         "loaded (libcurl.so.4: gone)"},
        {Made(K::WebHttpStatus, R::None, [](Failure& f) { f.Word = "serverlist", f.Limit = 500; }),
         "TProtocolError", true,
         "The server answered “serverlist” with HTTP 500; the connection was closed."},
        {Made(K::OutOfMemory, R::None, [](Failure& f) { f.Word = "serverlist"; }),
         "TOutOfMemoryError", true,
         "Not enough memory for the reply to “serverlist”; the connection was closed."},
    };
    for (const RaisedCase& c : cases) {
        // The checks below are shared by the whole table, so the trace adds the expected message
        // to a failed check and thereby names the entry.
        SCOPED_TRACE(c.message);
        for (const bool unknown : {false, true}) {
            // A fresh copy for each round: the table is const, and the flag set in one round must
            // not reach the next.
            Failure failure = c.failure;
            failure.OutcomeUnknown = unknown;
            try {
                RaiseFailure(failure, TLanguage::English);
            } catch (const Exception& e) {
                // Caught by reference to the base, the exception keeps its real class, and the
                // class name tells which one it is. EXPECT_STREQ compares the characters;
                // comparing the two pointers would say nothing about the text.
                EXPECT_STREQ(e.ClassName(), c.className.c_str());
                EXPECT_EQ(e.Message(), c.message);
                EXPECT_EQ(e.ClosesConnection(), c.closes);
                EXPECT_EQ(e.OutcomeUnknown(), unknown);
            }
        }
    }
}

TEST(RaiseFailure, AnEndedWaitIsATimeoutWithItsCauseAndBound) {
    // The three ways a wait can end map one to one to causes, so a caller can tell a silent server
    // from a closed connection and from a socket error.
    const std::pair<StreamEnd, TTimeoutCause> causes[] = {
        {StreamEnd::TimedOut, TTimeoutCause::TimedOut},
        {StreamEnd::Closed, TTimeoutCause::PeerClosed},
        {StreamEnd::Failed, TTimeoutCause::SocketError},
    };
    for (const auto& [end, cause] : causes) {
        Failure failure = FailureOf(Failure::Kind::Ended);
        failure.Cause = end;
        failure.Time = 2s;
        try {
            // The handler takes only TTimeoutError; an exception of another class leaves the test
            // body and fails the test.
            RaiseFailure(failure, TLanguage::German);
        } catch (const TTimeoutError& e) {
            EXPECT_EQ(e.Cause, cause);
            // The expected text comes from the exception's own constructor, so this test checks
            // that cause, time and language are handed on and leaves the wording to the
            // TTimeoutError test above.
            EXPECT_EQ(e.Message(), TTimeoutError(cause, 2s, TLanguage::German).Message());
            EXPECT_TRUE(e.ClosesConnection());
        }
    }
}

TEST(Messages, EachKeyHasATextPerLanguageWithTheSamePlaceholders) {
    catalogue_check::ExpectEveryKeyTranslated(messages::German, messages::English);
}

// What fills a placeholder may be a peer's text quoted by a library: its controls are written
// out, the message's own line breaks stay, and a message inserted into another reads the same.
TEST(Messages, FormatWritesOutTheControlsOfEveryInsertedText) {
    using messages::Message;
    // The text holds ESC, line breaks and a BEL, and one of its lines reads like a message of its
    // own. Inserted raw, it could colour a terminal or add a line.
    const std::string forged = "bye\x1b[31mRED\r\nFertig\r\n\x07";
    // ESC, CR and LF have short forms; BEL is written as its hexadecimal value \x07.
    const std::string shown = "bye\\e[31mRED\\r\\nFertig\\r\\n\\x07";
    struct FormatCase {
        Message key;
        std::vector<std::string> args;
        std::string message;
    };
    // In the last entry the forged text passes through Format twice, first into the inner message
    // and then with it into the outer one. The result stays the same because the first pass leaves
    // no control characters and backslashes are not escaped themselves: \e remains \e and does not
    // become \\e. In the General entry the \r\n between the lines belong to the message itself and
    // stay real.
    const std::vector<FormatCase> cases = {
        {Message::SshFailed,
         {"127.0.0.1", "22", forged},
         "Die SSH-Verbindung zu „127.0.0.1“, Port 22, konnte nicht aufgebaut werden: " + shown},
        {Message::SshFailed,
         {"h\x1b]0;title\x07", "22", "x"},
         "Die SSH-Verbindung zu „h\\e]0;title\\x07“, Port 22, konnte nicht aufgebaut werden: x"},
        {Message::General,
         {"login", forged, "12"},
         "Die Abfrage konnte nicht ausgeführt werden.\r\nBefehlsname: login\r\nFehlertext: " +
             shown + "\r\nFehlercode: 12"},
        {Message::WebConnectFailed,
         {"localhost", "443",
          messages::Format(TLanguage::German, Message::WebLibraryMissing, {forged})},
         "Die Verbindung zu „localhost“, Port 443, konnte nicht hergestellt werden: die "
         "HTTP-Bibliothek kann nicht geladen werden (" +
             shown + ")"},
    };
    for (const FormatCase& c : cases) {
        EXPECT_EQ(messages::Format(TLanguage::German, c.key, c.args), c.message) << c.message;
    }
}

// Some names answer to a second id, which is the small one plus an offset: 4352 for 1 and 7 (4353,
// 4359), 4608 for 8, 11 and 13 (4616, 4619, 4621). The offsets do not mix, so 4608 + 7 and 4352 +
// 8 give nothing. An id without a name gives an empty text; a found name begins with a space, so
// it can directly follow a number.
TEST(FallbackPermissionName, NamesTheTableIdsAndTheirAlternatives) {
    const std::vector<std::pair<int64_t, std::string>> cases = {
        {1, " (b_serverinstance_help_view?)"},
        {4353, " (b_serverinstance_help_view?)"},
        {7, " (b_serverinstance_permission_find?)"},
        {4359, " (b_serverinstance_permission_find?)"},
        {8, " (b_virtualserver_create?)"},
        {4616, " (b_virtualserver_create?)"},
        {10, " (b_virtualserver_start_any?)"},
        {11, " (b_virtualserver_stop_any?)"},
        {4619, " (b_virtualserver_stop_any?)"},
        {13, " (b_virtualserver_change_template?)"},
        {4621, " (b_virtualserver_change_template?)"},
        {0, ""},
        {-1, ""},
        {14, ""},
        {4352, ""},
        {4360, ""},
        {4615, ""},
        {4608 + 7, ""},
        {4352 + 8, ""},
        {4622, ""},
        {INT64_MAX, ""},
        {INT64_MIN, ""},
    };
    // The ends of the 64-bit range are included because taking an offset such as 4608 from
    // INT64_MIN would overflow. Keep them when the lookup changes.
    for (const auto& [id, name] : cases) EXPECT_EQ(FallbackPermissionName(id), name) << id;
}

}  // namespace
