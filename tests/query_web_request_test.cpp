// ServerQuery commands as WebQuery requests: method, path and JSON body, and the commands
// refused before anything is sent.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "query/web/WebRequest.h"
#include "raised_failure.h"

namespace {

using kestrin::MakeWebRequest;
using kestrin::TCommand;
using kestrin::TWebTarget;
using Kind = TWebTarget::TKind;

// Checks how ServerQuery commands turn into WebQuery requests, without sending any. Each row of a
// table pairs a command and a target with the expected method, path and body, and a parameterized
// test makes the request twice, from the command object and from its rendered line, so both
// readings have to agree. A second test goes through commands that must be turned down and looks
// for a German phrase in the error raised.
struct RequestCase {
    const char* Name;
    // Called in the test body, so the command is built when its row runs and not when the suite is
    // registered.
    std::function<TCommand()> Command;
    TWebTarget Target;
    // In the rows below, false goes with an empty body, and a single flag or parameter is enough
    // to expect true.
    bool Post;
    std::string Path;
    std::string Body;
};

class WebRequestMaps : public testing::TestWithParam<RequestCase> {};

// From the command's parts, and from its line as a raw line sent by the caller is read: the
// same request.
TEST_P(WebRequestMaps, MethodPathAndBody) {
    const TCommand command = GetParam().Command();
    // Kept in a local because the view passed below refers to its characters and the trace message
    // prints it too.
    const std::string line = command.Line();
    // The explicit view picks the overload that reads a line. Both requests are made before the
    // first comparison, so a failure raised by either ends the row.
    for (const auto& request : {MakeWebRequest(command, GetParam().Target),
                                MakeWebRequest(std::string_view(line), GetParam().Target)}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(request.Post, GetParam().Post);
        EXPECT_EQ(request.Path, GetParam().Path);
        EXPECT_EQ(request.Body, GetParam().Body);
    }
}

// The default target names no server, so its rows expect the bare command as path, even for
// "whoami".
const TWebTarget kInstance{};
// The kind decides how the number enters the path: id 7 gives "/7/clientkick", port 9987 gives
// "/byport/9987/clientlist".
const TWebTarget kServer7{Kind::ServerId, 7};
const TWebTarget kPort9987{Kind::ServerPort, 9987};

// Each Name becomes part of a test name, so it must be unique in this list and hold only
// characters GoogleTest accepts there. "serverlist" and "serverstop" expect no server in the path
// even when server 7 is chosen; "serverstop" names its server in "sid".
INSTANTIATE_TEST_SUITE_P(
    Commands, WebRequestMaps,
    testing::Values(
        RequestCase{"BareInstanceCommand", [] { return TCommand("serverlist"); }, kInstance, false,
                    "/serverlist", ""},
        RequestCase{"InstanceCommandWhileAServerIsChosen", [] { return TCommand("serverlist"); },
                    kServer7, false, "/serverlist", ""},
        RequestCase{"Flags", [] { return TCommand("serverlist").Flag("uid").Flag("-short"); },
                    kInstance, true, "/serverlist", R"({"-uid":"","-short":""})"},
        RequestCase{"FlagTwice", [] { return TCommand("serverlist").Flag("uid").Flag("uid"); },
                    kInstance, true, "/serverlist", R"({"-uid":""})"},
        RequestCase{"StopWithReason",
                    [] { return TCommand("serverstop").Param("sid", 3).Param("reasonmsg", "Bye"); },
                    kServer7, true, "/serverstop", R"({"sid":"3","reasonmsg":"Bye"})"},
        RequestCase{"ServerCommandById",
                    [] {
                        // Numbers reach the JSON as strings, so 3 becomes "3". The 7 in the path
                        // comes from the target, not from the parameter "target", which is only
                        // another key in the body.
                        return TCommand("sendtextmessage")
                            .Param("targetmode", 3)
                            .Param("target", 7)
                            .Param("msg", "Server wird neu gestartet");
                    },
                    kServer7, true, "/7/sendtextmessage",
                    R"({"targetmode":"3","target":"7","msg":"Server wird neu gestartet"})"},
        RequestCase{"ServerCommandByPort", [] { return TCommand("clientlist").Flag("uid"); },
                    kPort9987, true, "/byport/9987/clientlist", R"({"-uid":""})"},
        RequestCase{"ServerCommandWithoutServer", [] { return TCommand("whoami"); }, kInstance,
                    false, "/whoami", ""},
        RequestCase{"EveryCharacterAValueMayHold",
                    [] {
                        return TCommand("clientupdate")
                            .Param("client_nickname", "a \"b\" \\ / | = \n\r\t\x01\x1f\x7f é 😀");
                    },
                    kServer7, true, "/7/clientupdate",
                    "{\"client_nickname\":\"a \\\"b\\\" \\\\ / | = \\u000a\\u000d\\u0009\\u0001"
                    "\\u001f\x7f é 😀\"}"},
        RequestCase{"Groups",
                    [] {
                        // "clid" occurs in two groups and becomes an array in group order, while
                        // "reasonid" occurs once and stays a plain string. The closing NextGroup
                        // adds no empty entry.
                        return TCommand("clientkick")
                            .Param("clid", 1)
                            .NextGroup()
                            .Param("clid", 2)
                            .Param("reasonid", 5)
                            .NextGroup();
                    },
                    kServer7, true, "/7/clientkick", R"({"clid":["1","2"],"reasonid":"5"})"},
        RequestCase{"ThreeGroupsTwoKeys",
                    [] {
                        // "sgid" stands in the first group only and is not repeated for the
                        // others. The flag, set in the third group, still ends up as one key of
                        // the whole body.
                        return TCommand("servergroupaddperm")
                            .Param("sgid", 6)
                            .Param("permsid", "a")
                            .NextGroup()
                            .Param("permsid", "b")
                            .NextGroup()
                            .Param("permsid", "c")
                            .Flag("continueonerror");
                    },
                    kServer7, true, "/7/servergroupaddperm",
                    R"({"sgid":"6","permsid":["a","b","c"],"-continueonerror":""})"},
        // Groups left empty (at the start, twice in a row) are none.
        RequestCase{"EmptyGroups",
                    [] {
                        return TCommand("clientkick")
                            .NextGroup()
                            .Param("clid", 1)
                            .NextGroup()
                            .NextGroup()
                            .Param("clid", 2);
                    },
                    kServer7, true, "/7/clientkick", R"({"clid":["1","2"]})"},
        // A value holding what separates words, groups and keys in a line stays one value.
        RequestCase{"SeparatorsInValues",
                    [] {
                        // Unescaped in a line, this value would read as a flag, a group break and
                        // a key. The request made from the line shows that escaping and reading
                        // undo each other, down to the trailing space.
                        return TCommand("clientupdate")
                            .Param("client_nickname", "-uid a|b=c ")
                            .Param("client_description", "|");
                    },
                    kServer7, true, "/7/clientupdate",
                    R"({"client_nickname":"-uid a|b=c ","client_description":"|"})"},
        RequestCase{"EmptyValue",
                    [] { return TCommand("serveredit").Param("virtualserver_name", ""); }, kServer7,
                    true, "/7/serveredit", R"({"virtualserver_name":""})"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(WebRequest, RefusesWhatWebQueryLacksOrJsonCannotHold) {
    // "clid" twice within one group is refused, unlike the same key in separate groups or a
    // repeated flag, which the table above accepts. The byte 0xFC on its own is not valid UTF-8,
    // so JSON cannot carry the name.
    const std::vector<std::pair<TCommand, std::string>> refused = {
        {TCommand("login").Param("client_login_name", "serveradmin"), "Anmeldung"},
        {TCommand("logout"), "Anmeldung"},
        {TCommand("use").Param("sid", 1), "Pfad"},
        {TCommand("quit"), "Sitzung"},
        {TCommand("servernotifyregister").Param("event", "server"), "Ereignisse"},
        {TCommand("servernotifyunregister"), "Ereignisse"},
        {TCommand("ftinitupload").Param("clientftfid", 1), "Dateiübertragung"},
        {TCommand("ftgetfilelist").Param("cid", 1), "Dateiübertragung"},
        {TCommand("clientkick").Param("clid", 1).Param("clid", 2), "zweimal"},
        {TCommand("clientupdate").Param("client_nickname", "M\xFCller"), "kein gültiges UTF-8"},
        // Whatever would change the path or the line is refused as for a command line.
        {TCommand("../serverstop"), "kann als Name"},
        {TCommand("serverlist?api-key=x"), "kann als Name"},
        {TCommand("serverstop").Param("sid\"", 1), "kann als Name"},
        {TCommand("serverlist").Flag("uid\":\"\",\"x"), "kann als Name"},
        {TCommand(""), "kann als Name"},
    };
    for (const auto& [command, reason] : refused) {
        // Raised turns a carried failure into the exception caught here. An exception of another
        // type leaves the loop and fails the test.
        try {
            (void)testing_support::Raised([&] { return MakeWebRequest(command, kServer7); });
            // Reached only when nothing was raised; the failure is recorded and the remaining
            // commands are still tried.
            ADD_FAILURE() << command.Name() << " was made";
        } catch (const kestrin::TCommandError& e) {
            // The row's phrase tells the reasons apart, while the second phrase has to be in every
            // refusal.
            EXPECT_NE(e.Message().find(reason), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("nicht gesendet"), std::string::npos) << e.Message();
        }
    }
}

}  // namespace
