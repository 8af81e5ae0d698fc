// The error messages in both languages, the catalogue they come from, and the built-in
// permission names.
#include <gtest/gtest.h>

#include <kestrin/KestrinTS3.h>
#include "query/DurationText.h"
#include "query/Messages.h"
#include "tests/catalogue_check.h"

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

TEST(TTS3Error, ChoosesTheMessageByFailedPermId) {
    TError general{12, "two words", "login", -1, "ignored"};
    EXPECT_EQ(TTS3Error(general).Message(),
              "Die Abfrage konnte nicht ausgeführt werden.\r\nBefehlsname: login\r\n"
              "Fehlertext: two words\r\nFehlercode: 12");

    TError permission{2568, "insufficient client permissions", "serverstop", 11, "#11 (b_x)"};
    EXPECT_EQ(TTS3Error(permission).Message(),
              "Die Abfrage konnte nicht ausgeführt werden, da du nicht die nötigen Rechte "
              "besitzt.\r\nBefehlsname: serverstop\r\nFehlertext: insufficient client "
              "permissions\r\nFehlercode: 2568\r\nFehlendes Recht: #11 (b_x)");

    TError zero{7, "x", "use", 0, ""};
    const std::string message = TTS3Error(zero).Message();
    EXPECT_TRUE(message.ends_with("\r\nFehlendes Recht: ")) << message;

    TError negative{-9223372036854775807 - 1, "%s %d", "x", -3, ""};
    EXPECT_TRUE(TTS3Error(negative).Message().ends_with(
        "Fehlertext: %s %d\r\nFehlercode: -9223372036854775808"));
}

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
    record.Msg = "changed";
    EXPECT_EQ(error.Error.Msg, "m");
    EXPECT_EQ(error.Error.FailedPermId, 3);
    EXPECT_EQ(error.Error.MissingPermission, "#3");
    EXPECT_STREQ(error.ClassName(), "TTS3Error");
}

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
    EXPECT_FALSE(TTS3Error(general).ClosesConnection());
}

struct TimeoutMessageCase {
    std::chrono::milliseconds readTimeout;
    TLanguage language;
    std::string message;
};

TEST(TTimeoutError, NamesTheReadTimeoutInTheChosenLanguage) {
    const std::string advice =
        "\r\nEntweder hast du die Verbindung verloren, wurdest für Flooden gekickt oder der "
        "Server war zu langsam.\r\nTritt der Fehler beim Einloggen auf, warte einige Minuten und "
        "erhöhe die „Befehle bis Flood“.";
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
        EXPECT_EQ(DurationText(c.language, std::chrono::milliseconds(c.milliseconds)), c.text)
            << c.milliseconds;
    }
}

TEST(Messages, EachKeyHasATextPerLanguageWithTheSamePlaceholders) {
    catalogue_check::ExpectEveryKeyTranslated(messages::German, messages::English);
}

// What fills a placeholder may be a peer's text quoted by a library: its controls are written
// out, the message's own line breaks stay, and a message inserted into another reads the same.
TEST(Messages, FormatWritesOutTheControlsOfEveryInsertedText) {
    using messages::Message;
    const std::string forged = "bye\x1b[31mRED\r\nFertig\r\n\x07";
    const std::string shown = "bye\\e[31mRED\\r\\nFertig\\r\\n\\x07";
    struct FormatCase {
        Message key;
        std::vector<std::string> args;
        std::string message;
    };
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
    for (const auto& [id, name] : cases) EXPECT_EQ(FallbackPermissionName(id), name) << id;
}

}  // namespace
