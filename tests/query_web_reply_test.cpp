// Reading WebQuery replies: JSON text in, records and status out, and every reply of another
// shape refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "query/core/Records.h"
#include "query/core/Reply.h"
#include "query/core/ServerListReader.h"
#include "query/web/WebReply.h"
#include "raised_failure.h"

namespace {

using kestrin::ReadWebReply;
using kestrin::TError;
using kestrin::TProtocolError;
using kestrin::TRecord;

using Fields = std::vector<std::pair<std::string, std::string>>;

// Wraps a body in the reply of a command that went well: Ok("[]") gives
// {"body":[],"status":{"code":0,"message":"ok"}}. The body goes in as it stands, neither escaped
// nor checked, so the refusal cases below can also pass broken JSON, bytes that are not UTF-8 or a
// value that is no list, and the status around it stays good.
std::string Ok(const std::string& body) {
    return R"({"body":)" + body + R"(,"status":{"code":0,"message":"ok"}})";
}

// One reply and the records it must give. Fields is a vector of pairs and not a map, so the order
// of the keys and a key given twice count in the comparison. Name becomes the end of the test's
// name, so gtest needs it unique within the instantiation and made of letters, digits and
// underscores.
struct ReadCase {
    const char* Name;
    std::string Json;
    std::vector<Fields> Records;
};

class WebReplyReads : public testing::TestWithParam<ReadCase> {};

// Runs the overload of ReadWebReply that returns records and status together; a reply that it
// refuses throws and so fails the case.
TEST_P(WebReplyReads, TheRecordsAsSent) {
    const auto reply = ReadWebReply(GetParam().Json, "serverlist");
    // An ASSERT, since the loop indexes both vectors by the count that was read: with more records
    // read than expected it would run past the end of the expected ones.
    ASSERT_EQ(reply.Records.size(), GetParam().Records.size());
    for (size_t i = 0; i < reply.Records.size(); ++i)
        EXPECT_EQ(reply.Records[i].Fields, GetParam().Records[i]) << "record " << i;
    // The cases share one status, code 0 and "ok", wherever it stands in the object and whatever
    // unknown members stand beside it, so it is checked here and not kept in the case.
    EXPECT_EQ(reply.Status.Code, 0);
    EXPECT_EQ(reply.Status.Message, "ok");
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, WebReplyReads,
    testing::Values(
        ReadCase{"Two",
                 Ok(R"([{"a":"1","b":"x"},{"a":"2"}])"),
                 {{{"a", "1"}, {"b", "x"}}, {{"a", "2"}}}},
        ReadCase{"EmptyList", Ok("[]"), {}},
        ReadCase{"NoBody", R"({"status":{"code":0,"message":"ok"}})", {}},
        ReadCase{"EmptyRecordAndValue", Ok(R"([{},{"k":""}])"), {{}, {{"k", ""}}}},
        ReadCase{"StatusFirst",
                 R"({"status":{"message":"ok","code":0},"body":[{"a":"1"}]})",
                 {{{"a", "1"}}}},
        ReadCase{"EveryEscape",
                 Ok(R"([{"v":"\" \\ \/ \b \f \n \r \t"}])"),
                 {{{"v", "\" \\ / \b \f \n \r \t"}}}},
        ReadCase{"UnicodeEscapes",
                 Ok(R"([{"v":"\u0041\u00e9\u20AC\ud83d\ude00"}])"),
                 {{{"v", "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"}}}},
        ReadCase{"NulEscape", Ok(R"([{"v":"a\u0000b"}])"), {{{"v", std::string("a\0b", 3)}}}},
        ReadCase{"RawUtf8",
                 Ok("[{\"v\":\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF\"}]"),
                 {{{"v", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBF\xBF"}}}},
        ReadCase{"EscapedKey", Ok(R"([{"a\u0062":"1"}])"), {{{"ab", "1"}}}},
        ReadCase{
            "DuplicateFieldsKeptInOrder", Ok(R"([{"a":"1","a":"2"}])"), {{{"a", "1"}, {"a", "2"}}}},
        ReadCase{
            "ValuesThatLookLikeProtocol", Ok(R"([{"a":"x|y z=1\\s"}])"), {{{"a", "x|y z=1\\s"}}}},
        ReadCase{"UnknownMembersPassedOver",
                 R"({"meta":{"x":[1,{"y":null}],"z":true},"body":[{"a":"1"}],)"
                 R"("status":{"code":0,"message":"ok","time":[1.5,{}]},"more":[[]]})",
                 {{{"a", "1"}}}},
        ReadCase{"Whitespace",
                 " \r\n\t{ \"body\" : [ { \"a\" : \"1\" } ] , \"status\" : "
                 "{ \"code\" : 0 , \"message\" : \"ok\" } } \n",
                 {{{"a", "1"}}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A status with a code other than 0 is still a reply that was read: ReadWebReply returns it and
// throws nothing, and judging the code is left to the caller. Members the status lacks come back
// as the empty text for the extra message and as -1 for the permission.
TEST(WebReplyStatus, IsTheErrorLineOfTheRawProtocol) {
    struct Case {
        std::string Json;
        int64_t Code;
        std::string Message, Extra;
        // -1 where the status names no permission.
        int64_t PermId;
    };
    // The permission id is taken as a JSON number (11) and as text ("4353"). The last code is the
    // largest an int64_t holds; one more is refused, see CodeTooBig below.
    const std::vector<Case> cases = {
        {R"({"status":{"code":1281,"message":"database empty result set"}})", 1281,
         "database empty result set", "", -1},
        {R"({"body":[],"status":{"code":2568,"message":"insufficient client permissions",)"
         R"("failed_permid":11}})",
         2568, "insufficient client permissions", "", 11},
        {R"({"status":{"code":2568,"message":"m","failed_permid":"4353"}})", 2568, "m", "", 4353},
        {R"({"status":{"code":524,"message":"client is flooding",)"
         R"("extra_message":"please wait 2 seconds"}})",
         524, "client is flooding", "please wait 2 seconds", -1},
        {R"({"status":{"code":9223372036854775807,"message":"\u00fc\n"}})", INT64_MAX, "\xC3\xBC\n",
         "", -1},
    };
    // The cases share one test, so each check prints its JSON; without it a failure would not tell
    // which case it belongs to.
    for (const Case& c : cases) {
        const auto reply = ReadWebReply(c.Json, "cmd");
        EXPECT_EQ(reply.Status.Code, c.Code) << c.Json;
        EXPECT_EQ(reply.Status.Message, c.Message) << c.Json;
        EXPECT_EQ(reply.Status.ExtraMessage, c.Extra) << c.Json;
        EXPECT_EQ(reply.Status.FailedPermId, c.PermId) << c.Json;
        // No records from a reply without a body, and none from one whose body is an empty list.
        EXPECT_TRUE(reply.Records.empty());
    }
}

// A reply that must not be read, and why. Reason is searched for within the message, so it has to
// be specific enough to tell this refusal from the others: "kein JSON-Objekt" is about the whole
// document, "ist kein Objekt" about an entry or the status.
struct RefusedCase {
    const char* Name;
    std::string Json;
    std::string Reason;  // a piece of the message
};

// One fixture for three instantiations: text that is not JSON, bytes that are not UTF-8, and good
// JSON of another shape.
class WebReplyRefuses : public testing::TestWithParam<RefusedCase> {};

// Passes only on a TProtocolError: another exception leaves the test body, which gtest counts as a
// failure. The message must name the command as well as the reason, so that whoever reads it knows
// which request drew the bad reply.
TEST_P(WebReplyRefuses, WithTheReasonAndTheCommand) {
    try {
        (void)testing_support::Raised([&] { return ReadWebReply(GetParam().Json, "serverstop"); });
        // Reached when the reply was read without an exception. FAIL() records the failure and
        // returns; it throws nothing that the handler below could take for the refusal.
        FAIL() << "read as a reply";
    } catch (const TProtocolError& e) {
        EXPECT_NE(e.Message().find("„serverstop“"), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(GetParam().Reason), std::string::npos) << e.Message();
    }
}

// Pieces of the reader's German messages, compared byte for byte: whoever rewords a message there
// has to change it here too.
const std::string kNotJson = "kein gültiges JSON";
const std::string kNotUtf8 = "kein gültiges UTF-8";
// Matches whichever key the message names before it; the case ValueNumber spells out the key as
// well, to show that it is named.
const std::string kNotText = "ist kein Text";

// The reader has to take the whole text as exactly one JSON document: text after it, a second
// object or a comment before it is refused even where the rest is a good reply. NulAfterTheObject
// gives its length, 2, because a plain "\0x" would append nothing and leave a valid reply. Half of
// a surrogate pair counts as broken JSON, since it stands for no character and has no UTF-8 form.
INSTANTIATE_TEST_SUITE_P(
    NotJson, WebReplyRefuses,
    testing::Values(RefusedCase{"Empty", "", kNotJson},
                    RefusedCase{"Html", "<html>502</html>", kNotJson},
                    RefusedCase{"Cut", R"({"body":[{"a":"1"})", kNotJson},
                    RefusedCase{"TrailingText", Ok("[]") + "x", kNotJson},
                    RefusedCase{"SecondDocument", Ok("[]") + Ok("[]"), kNotJson},
                    RefusedCase{"SingleQuotes", "{'status':{'code':0,'message':'ok'}}", kNotJson},
                    RefusedCase{"TrailingComma", Ok(R"([{"a":"1"},])"), kNotJson},
                    RefusedCase{"RawControlInString", Ok("[{\"a\":\"x\x01y\"}]"), kNotJson},
                    RefusedCase{"RawLineBreakInString", Ok("[{\"a\":\"x\ny\"}]"), kNotJson},
                    RefusedCase{"UnknownEscape", Ok(R"([{"a":"\x41"}])"), kNotJson},
                    RefusedCase{"ShortUnicodeEscape", Ok(R"([{"a":"\u12"}])"), kNotJson},
                    RefusedCase{"LoneHighSurrogate", Ok(R"([{"a":"\ud800"}])"), kNotJson},
                    RefusedCase{"LoneLowSurrogate", Ok(R"([{"a":"\udc00"}])"), kNotJson},
                    RefusedCase{"HighSurrogateThenLetter", Ok(R"([{"a":"\ud83dx"}])"), kNotJson},
                    RefusedCase{"Comment", "/*x*/" + Ok("[]"), kNotJson},
                    RefusedCase{"NulAfterTheObject", Ok("[]") + std::string("\0x", 2), kNotJson},
                    RefusedCase{"NulInAString", Ok("[{\"a\":\"x") + std::string("\0", 1) + "y\"}]",
                                kNotJson}),
    [](const auto& info) { return std::string(info.param.Name); });

// Bytes that look like UTF-8 but are not: C0 AF is "/" spread over two bytes, ED A0 80 is the
// surrogate U+D800, F4 90 80 80 is U+110000, one past the last code point, and E2 82 is the euro
// sign without its third byte. The rule holds for keys and for bytes outside strings too, and
// there the message still speaks of UTF-8 and not of JSON.
INSTANTIATE_TEST_SUITE_P(
    NotUtf8, WebReplyRefuses,
    testing::Values(RefusedCase{"Latin1", Ok("[{\"a\":\"M\xFCller\"}]"), kNotUtf8},
                    RefusedCase{"Overlong", Ok("[{\"a\":\"\xC0\xAF\"}]"), kNotUtf8},
                    RefusedCase{"EncodedSurrogate", Ok("[{\"a\":\"\xED\xA0\x80\"}]"), kNotUtf8},
                    RefusedCase{"AboveUnicode", Ok("[{\"a\":\"\xF4\x90\x80\x80\"}]"), kNotUtf8},
                    RefusedCase{"LoneContinuation", Ok("[{\"a\":\"\x80\"}]"), kNotUtf8},
                    RefusedCase{"CutSequence", Ok("[{\"a\":\"\xE2\x82\"}]"), kNotUtf8},
                    RefusedCase{"InKey", Ok("[{\"\xFF\":\"1\"}]"), kNotUtf8},
                    RefusedCase{"OutsideStrings", "\xFF" + Ok("[]"), kNotUtf8}),
    [](const auto& info) { return std::string(info.param.Name); });

// Valid JSON that is no WebQuery reply. Nothing is converted: record values must be text, so 1,
// null and true are refused, and the code must be a whole number from 0 to 9223372036854775807, so
// "0", 0.0 and 0e0 are refused although they amount to zero. A status, body, code or message given
// twice is refused as well: in TwoStatus the first says 1 and the second 0, and picking either
// would decide between failure and success. Keys repeated within a record are kept instead, see
// DuplicateFieldsKeptInOrder.
INSTANTIATE_TEST_SUITE_P(
    OtherShape, WebReplyRefuses,
    testing::Values(
        RefusedCase{"Array", R"([{"status":{"code":0,"message":"ok"}}])", "kein JSON-Objekt"},
        RefusedCase{"String", R"("ok")", "kein JSON-Objekt"},
        RefusedCase{"Number", "0", "kein JSON-Objekt"},
        RefusedCase{"BodyObject", Ok(R"({"a":"1"})"), "„body“ ist keine Liste"},
        RefusedCase{"BodyNull", Ok("null"), "„body“ ist keine Liste"},
        RefusedCase{"BodyString", Ok(R"("a=1")"), "„body“ ist keine Liste"},
        RefusedCase{"EntryString", Ok(R"(["a=1"])"), "ist kein Objekt"},
        RefusedCase{"EntryArray", Ok(R"([["a","1"]])"), "ist kein Objekt"},
        RefusedCase{"EntryNull", Ok(R"([null])"), "ist kein Objekt"},
        RefusedCase{"ValueNumber", Ok(R"([{"virtualserver_id":1}])"),
                    "„virtualserver_id“ ist kein Text"},
        RefusedCase{"ValueNull", Ok(R"([{"a":null}])"), kNotText},
        RefusedCase{"ValueBoolean", Ok(R"([{"a":true}])"), kNotText},
        RefusedCase{"ValueObject", Ok(R"([{"a":{}}])"), kNotText},
        RefusedCase{"ValueArray", Ok(R"([{"a":["1"]}])"), kNotText},
        RefusedCase{"NoStatus", R"({"body":[]})", "„status“ fehlt"},
        RefusedCase{"EmptyObject", "{}", "„status“ fehlt"},
        RefusedCase{"OtherNames", R"({"data":[],"result":{"code":0,"message":"ok"}})",
                    "„status“ fehlt"},
        RefusedCase{"StatusArray", R"({"status":[0,"ok"]})", "„status“ ist kein Objekt"},
        RefusedCase{"StatusString", R"({"status":"ok"})", "„status“ ist kein Objekt"},
        RefusedCase{"NoCode", R"({"status":{"message":"ok"}})", "keinen „code“"},
        RefusedCase{"CodeString", R"({"status":{"code":"0","message":"ok"}})", "keine ganze Zahl"},
        RefusedCase{"CodeFraction", R"({"status":{"code":0.0,"message":"ok"}})",
                    "keine ganze Zahl"},
        RefusedCase{"CodeExponent", R"({"status":{"code":0e0,"message":"ok"}})",
                    "keine ganze Zahl"},
        RefusedCase{"CodeNegative", R"({"status":{"code":-1,"message":"ok"}})", "keine ganze Zahl"},
        RefusedCase{"CodeTooBig", R"({"status":{"code":9223372036854775808,"message":"ok"}})",
                    "keine ganze Zahl"},
        RefusedCase{"CodeNull", R"({"status":{"code":null,"message":"ok"}})", "keine ganze Zahl"},
        RefusedCase{"CodeBoolean", R"({"status":{"code":false,"message":"ok"}})",
                    "keine ganze Zahl"},
        RefusedCase{"CodeObject", R"({"status":{"code":{},"message":"ok"}})", "keine ganze Zahl"},
        RefusedCase{"NoMessage", R"({"status":{"code":0}})", "keine „message“"},
        RefusedCase{"MessageNumber", R"({"status":{"code":0,"message":0}})",
                    "„message“ ist kein Text"},
        RefusedCase{"PermIdText", R"({"status":{"code":2568,"message":"m","failed_permid":"11a"}})",
                    "„failed_permid“"},
        RefusedCase{"PermIdNegative",
                    R"({"status":{"code":2568,"message":"m","failed_permid":-1}})",
                    "„failed_permid“"},
        RefusedCase{"TwoStatus",
                    R"({"status":{"code":1,"message":"x"},"status":{"code":0,"message":"ok"}})",
                    "„status“ steht zweimal"},
        RefusedCase{"TwoBodies",
                    R"({"body":[],"body":[{"a":"1"}],"status":{"code":0,"message":"ok"}})",
                    "„body“ steht zweimal"},
        RefusedCase{"TwoCodes", R"({"status":{"code":1,"code":0,"message":"ok"}})",
                    "„code“ steht zweimal"},
        RefusedCase{"TwoMessages", R"({"status":{"code":0,"message":"a","message":"ok"}})",
                    "„message“ steht zweimal"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The list the JSON body's records give, through the same reader as a raw data line.
kestrin::TServerListResponse WebList(const std::string& json, bool uid, bool shortList) {
    // The sink writes into this set, so the set is declared first and outlives it; this overload
    // of ReadWebReply returns only the status.
    kestrin::RecordSet records;
    kestrin::RecordSetSink sink(records);
    // EXPECT and not ASSERT: gtest's ASSERT returns without a value, which does not compile in a
    // function that returns a list.
    EXPECT_EQ(ReadWebReply(json, "serverlist", sink).Code, 0) << json;
    return kestrin::ReadServerList(records, uid, shortList);
}

// The response holds one array per field, with a server's values at the same index in each, so the
// arrays are compared whole: a value missing from one of them would shift the servers after it.
void ExpectSameList(const kestrin::TServerListResponse& web,
                    const kestrin::TServerListResponse& raw) {
    EXPECT_EQ(web.Id, raw.Id);
    EXPECT_EQ(web.Port, raw.Port);
    EXPECT_EQ(web.Status, raw.Status);
    EXPECT_EQ(web.ClientsOnline, raw.ClientsOnline);
    EXPECT_EQ(web.QueryClientsOnline, raw.QueryClientsOnline);
    EXPECT_EQ(web.MaxClients, raw.MaxClients);
    EXPECT_EQ(web.Uptime, raw.Uptime);
    EXPECT_EQ(web.Name, raw.Name);
    EXPECT_EQ(web.Autostart, raw.Autostart);
    EXPECT_EQ(web.MachineId, raw.MachineId);
    EXPECT_EQ(web.UniqueIdentifier, raw.UniqueIdentifier);
    // Leaves only this function when the counts differ, not the test that called it; it guards the
    // indexing below.
    ASSERT_EQ(web.RepeatedKeys.size(), raw.RepeatedKeys.size());
    for (size_t i = 0; i < web.RepeatedKeys.size(); ++i) {
        EXPECT_EQ(web.RepeatedKeys[i].Record, raw.RepeatedKeys[i].Record);
        EXPECT_EQ(web.RepeatedKeys[i].Key, raw.RepeatedKeys[i].Key);
    }
}

// The same servers written twice, once per protocol. Both texts have to be changed together, and
// Body is only the list: the test puts the status around it.
struct SameListCase {
    const char* Name;
    std::string Body;  // the JSON body's records
    std::string Line;  // the raw data line of the same servers
};

// A list read from a JSON body holds what the raw reply's data line gives for the same
// servers, with every flag's choice of arrays.
class WebServerListSame : public testing::TestWithParam<SameListCase> {};

// Each case runs with all four pairs of flags, since they choose which arrays are filled; the keys
// are in both texts whether or not the flags ask for them.
TEST_P(WebServerListSame, AsTheRawDataLine) {
    for (const bool uid : {false, true}) {
        for (const bool shortList : {false, true}) {
            // The checks sit in a helper that all four rounds share, so without this a failure
            // would not show the flags it came from.
            SCOPED_TRACE(testing::Message() << "uid " << uid << " short " << shortList);
            ExpectSameList(WebList(Ok(GetParam().Body), uid, shortList),
                           kestrin::ReadServerList(GetParam().Line, uid, shortList));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lists, WebServerListSame,
    testing::Values(
        SameListCase{"None", "[]", ""},
        SameListCase{
            "Full",
            R"([{"virtualserver_id":"1","virtualserver_port":"9987","virtualserver_status":"online",)"
            R"("virtualserver_clientsonline":"3","virtualserver_queryclientsonline":"1",)"
            R"("virtualserver_maxclients":"32","virtualserver_uptime":"84600",)"
            R"("virtualserver_name":"My Server","virtualserver_autostart":"1",)"
            R"("virtualserver_machine_id":"m1","virtualserver_unique_identifier":"abc="}])",
            "virtualserver_id=1 virtualserver_port=9987 virtualserver_status=online "
            "virtualserver_clientsonline=3 virtualserver_queryclientsonline=1 "
            "virtualserver_maxclients=32 virtualserver_uptime=84600 "
            "virtualserver_name=My\\sServer virtualserver_autostart=1 "
            "virtualserver_machine_id=m1 virtualserver_unique_identifier=abc="},
        // Every escape of the raw line against the plain text of JSON.
        SameListCase{
            "Escapes",
            R"([{"virtualserver_id":"1","virtualserver_name":"a|b c/d\\e\tf\ng\rh\u000bi\fj\u0007",)"
            R"("virtualserver_unique_identifier":"x/=="}])",
            "virtualserver_id=1 virtualserver_name=a\\pb\\sc\\/d\\\\e\\tf\\ng\\rh\\vi\\fj\\a "
            "virtualserver_unique_identifier=x\\/=="},
        SameListCase{"NonAscii",
                     R"([{"virtualserver_id":"2","virtualserver_name":"Grüße 😀 ✓",)"
                     R"("virtualserver_machine_id":"日本"}])",
                     "virtualserver_id=2 virtualserver_name=Grüße\\s😀\\s✓ "
                     "virtualserver_machine_id=日本"},
        // Absent keys, an empty record, a key given without "=" in the raw line (no value: the
        // same as an empty text), keys the list does not read, and the largest id.
        SameListCase{
            "Absent",
            R"([{"virtualserver_port":"1"},{},{"virtualserver_id":"9223372036854775807",)"
            R"("xvirtualserver_uptime":"9","virtualserver_machine_id":""}])",
            "virtualserver_port=1||virtualserver_id=9223372036854775807 xvirtualserver_uptime=9 "
            "virtualserver_machine_id"},
        // A key given twice counts with its first value and is noted, in the order of the keys.
        SameListCase{
            "Repeated",
            R"([{"virtualserver_id":"2","virtualserver_status":"x","virtualserver_id":"5"},)"
            R"({"virtualserver_uptime":"1","virtualserver_port":"5","virtualserver_uptime":"2",)"
            R"("virtualserver_port":"6","virtualserver_uptime":"3","virtualserver_id":"3"}])",
            "virtualserver_id=2 virtualserver_status=x virtualserver_id=5|virtualserver_uptime=1 "
            "virtualserver_port=5 virtualserver_uptime=2 virtualserver_port=6 "
            "virtualserver_uptime=3 virtualserver_id=3"},
        // A value that is not a number, at the record's end: the same marker.
        SameListCase{"NotANumberLast", R"([{"virtualserver_name":"n","virtualserver_id":"7x"}])",
                     "virtualserver_name=n virtualserver_id=7x"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A key a record gives twice counts with its first value in both readers, and both note it:
// the caller that decides by it must be able to tell.
TEST(WebServerList, NotesRepeatedKeysAsTheRawDataLine) {
    using Notes = std::vector<std::pair<std::size_t, std::string>>;
    // One line serves both readers: the raw reader takes it as it is, and the test makes the JSON
    // from it. Notes are pairs of the record's index, from 0, and the key; a key is noted once
    // however often it repeats, as the three uptimes in the second case show. A record without a
    // status still has its place in statuses, as an empty text.
    struct RepeatedCase {
        std::string line;  // the records, fields without blanks or escapes in their values
        Notes notes;
        std::vector<std::string> statuses;
    };
    // In the second case uptime is the first key to repeat, yet the notes come as id, port,
    // uptime: their order is that of the list's keys, not that of the line.
    const RepeatedCase cases[] = {
        {"virtualserver_id=1 virtualserver_status=offline virtualserver_status=online",
         {{0, "virtualserver_status"}},
         {"offline"}},
        {"virtualserver_id=1 virtualserver_status=online|virtualserver_id=2 "
         "virtualserver_uptime=1 virtualserver_port=5 virtualserver_uptime=2 virtualserver_port=6 "
         "virtualserver_uptime=3 virtualserver_id=3",
         {{1, "virtualserver_id"}, {1, "virtualserver_port"}, {1, "virtualserver_uptime"}},
         {"online", ""}},
        {"virtualserver_name=a virtualserver_name=b|virtualserver_id=4 virtualserver_status=x",
         {{0, "virtualserver_name"}},
         {"", "x"}},
        // Keys the list does not read are not its concern; neither is a key in two records.
        {"virtualserver_id=5 other=1 other=2|virtualserver_id=5", {}, {"", ""}},
    };
    for (const RepeatedCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Opens the list, the first record and the quote of its first key; the line after the loop
        // closes the last value, the record and the list.
        std::string json = "[{\"";
        for (const char ch : c.line) {
            // Turns each separator into the JSON that ends one text and begins the next: a=1
            // b=2|c=3 becomes [{"a":"1","b":"2"},{"c":"3"}]. Each field therefore needs exactly
            // one "=", and a blank, bar or equals sign within a value would split it.
            json += ch == ' '   ? std::string("\",\"")
                    : ch == '=' ? std::string("\":\"")
                    : ch == '|' ? std::string("\"},{\"")
                                : std::string(1, ch);
        }
        json += "\"}]";
        // The raw reader's list comes first, then the one from JSON, both held to the same
        // expectations.
        for (const auto& list :
             {kestrin::ReadServerList(c.line, false, false), WebList(Ok(json), false, false)}) {
            Notes notes;
            for (const auto& note : list.RepeatedKeys) notes.emplace_back(note.Record, note.Key);
            EXPECT_EQ(notes, c.notes);
            EXPECT_EQ(list.Status, c.statuses);
        }
    }
}

// A number that is none is -3 from JSON wherever it stands; a raw line marks one that more of
// its record follows with 0, as its own reader always has.
TEST(WebServerList, ANumberThatIsNoneIsMarked) {
    // Text after the digits, a fraction and a leading blank each make a value no number; the whole
    // text has to be one.
    const auto web = WebList(Ok(R"([{"virtualserver_id":"7x","virtualserver_uptime":"1.5",)"
                                R"("virtualserver_port":" 1","virtualserver_maxclients":"-0"}])"),
                             false, false);
    EXPECT_EQ(web.Id, std::vector<int64_t>{-3});
    EXPECT_EQ(web.Uptime, std::vector<int64_t>{-3});
    EXPECT_EQ(web.Port, std::vector<int64_t>{-3});
    // "-0" is a whole number and reads as 0, so a minus sign alone does not bring the marker.
    EXPECT_EQ(web.MaxClients, std::vector<int64_t>{0});
    // A key the record does not give is -1, apart from the -3 of a key whose value cannot be read.
    EXPECT_EQ(web.ClientsOnline, std::vector<int64_t>{-1});
    // Here 7x is followed by another field and gives 0, while 1.5 ends the record and gives -3.
    // That is why the shared case NotANumberLast has its bad number at the end: only there do the
    // two readers agree.
    const auto raw =
        kestrin::ReadServerList("virtualserver_id=7x virtualserver_uptime=1.5", false, false);
    EXPECT_EQ(raw.Id, std::vector<int64_t>{0});
    EXPECT_EQ(raw.Uptime, std::vector<int64_t>{-3});
}

// One reply in two forms: records and status with plain values, and the same as escaped text. The
// test compares them with each other, so a change to one needs the same change in the other.
struct ValuesCase {
    const char* Name;
    std::vector<Fields> Records;
    kestrin::ReplyStatus Status;
    std::string Text;  // the reply as the raw protocol writes it
};

// The defaults mean "not given": with -1 and the empty text the error line has neither
// failed_permid nor extra_msg. An extra message alone needs the -1 written out, as the permission
// comes before it.
kestrin::ReplyStatus Status(int64_t code, std::string message, int64_t permId = -1,
                            std::string extra = "") {
    kestrin::ReplyStatus status;
    status.Code = code;
    status.Message = std::move(message);
    status.FailedPermId = permId;
    status.ExtraMessage = std::move(extra);
    return status;
}

// A reply that came as values shows what a raw reply of the same text shows: its lines and
// bytes, made when asked for, and its records, error id and error record, read from the values.
class ReplyOfValues : public testing::TestWithParam<ValuesCase> {};

TEST_P(ReplyOfValues, ShowsWhatTheRawReplyShows) {
    const ValuesCase& c = GetParam();
    kestrin::RecordSet records;
    for (const Fields& record : c.Records) {
        // Called for a record without fields too, so that it still counts as a record and shows as
        // nothing between two bars in the text.
        records.BeginRecord();
        for (const auto& [key, value] : record) records.Field(key, value);
    }
    // The set is moved into the reply and not used afterwards; the expectations below come from
    // the case instead.
    const kestrin::Reply values(std::move(records), c.Status);
    const kestrin::Reply raw(c.Text, std::nullopt);

    // Makes sure that this reply is held as values; otherwise the checks below could compare one
    // text with another and prove nothing about values.
    ASSERT_NE(values.Values(), nullptr);
    EXPECT_EQ(values.ErrorId(), raw.ErrorId());
    const TError fromValues = values.ReadError("serverlist");
    const TError fromText = raw.ReadError("serverlist");
    EXPECT_EQ(fromValues.Id, fromText.Id);
    EXPECT_EQ(fromValues.Msg, fromText.Msg);
    EXPECT_EQ(fromValues.FailedPermId, fromText.FailedPermId);
    // Compared with the case's plain values and not with the raw reply's records, so an escape
    // left in place would show.
    const std::vector<TRecord> got = values.Records();
    ASSERT_EQ(got.size(), c.Records.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].Fields, c.Records[i]) << i;
    EXPECT_EQ(values.HasDataLine(), raw.HasDataLine());

    // The text is asked for only from here on, after the error and the records have been read, so
    // those checks do not depend on it having been made.
    EXPECT_EQ(values.Bytes(), c.Text);
    EXPECT_EQ(values.Lines(), raw.Lines());
    EXPECT_EQ(values.DataLine(), raw.DataLine());
    EXPECT_EQ(values.ErrorLine(), raw.ErrorLine());
}

// Each line ends in \n\r, line feed first, and the error line comes last; without records there is
// no data line, not an empty one. Characters beyond ASCII go into the text as they are, while the
// slash and the backslash are escaped. In the Refusal case failed_permid comes before extra_msg,
// and the whole text is compared, so that order counts.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReplyOfValues,
    testing::Values(
        ValuesCase{"StatusAlone", {}, Status(0, "ok"), "error id=0 msg=ok\n\r"},
        ValuesCase{"OneRecord",
                   {{{"permsid", "b_serverinstance_info_view"}, {"permid", "11"}}},
                   Status(0, "ok"),
                   "permsid=b_serverinstance_info_view permid=11\n\rerror id=0 msg=ok\n\r"},
        // Keys and values holding what separates fields, records and lines; an empty record.
        ValuesCase{"Escapes",
                   {{{"a", "x y"}, {"k|", "v\n\r"}}, {}, {{"name", "Grüße/😀\\"}}},
                   Status(0, "ok"),
                   "a=x\\sy k\\p=v\\n\\r||name=Grüße\\/😀\\\\\n\rerror id=0 msg=ok\n\r"},
        // Records that give their keys in other orders, a new key late, one twice.
        ValuesCase{"KeysInOtherOrders",
                   {{{"a", "1"}, {"b", "2"}},
                    {{"b", "3"}, {"a", "4"}, {"c", "5"}},
                    {{"c", "6"}, {"c", "7"}, {"", "8"}}},
                   Status(0, "ok"),
                   "a=1 b=2|b=3 a=4 c=5|c=6 c=7 =8\n\rerror id=0 msg=ok\n\r"},
        ValuesCase{"Refusal",
                   {},
                   Status(2568, "insufficient client permissions", 11, "need: b x"),
                   "error id=2568 msg=insufficient\\sclient\\spermissions failed_permid=11 "
                   "extra_msg=need:\\sb\\sx\n\r"},
        ValuesCase{"RefusalWithoutPermission",
                   {},
                   Status(1281, "database empty result set"),
                   "error id=1281 msg=database\\sempty\\sresult\\sset\n\r"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
