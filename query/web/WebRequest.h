// A ServerQuery command as a WebQuery request: the HTTP method, the path that names the
// command and the virtual server it is for, and the parameters as a JSON object. Knows nothing
// of sockets or HTTP beyond that.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// The virtual server a request is for: none (the instance), one by its id ("/{sid}/..."), or
// one by its port ("/byport/{port}/...").
struct TWebTarget {
    enum class TKind { Instance, ServerId, ServerPort };
    TKind Kind = TKind::Instance;
    int64_t Number = 0;
};

// A command's parts, values unescaped: what TCommand was given.
struct TWebCommand {
    using TGroup = std::vector<std::pair<std::string, std::string>>;
    std::string Name;
    std::vector<TGroup> Groups;      // without empty ones
    std::vector<std::string> Flags;  // without their "-"
};

// The inverse of TCommand::Line, for a raw line the caller sends with SendRaw: words are
// split at blanks, a word that begins with "-" is a flag, "|" starts the next group, and a
// parameter without "=" has an empty value. Nothing is checked here.
TWebCommand ParseCommandLine(std::string_view line);

struct TWebRequest {
    bool Post = false;
    std::string Path;  // from "/", no query string
    std::string Body;  // the JSON object for a POST; empty for a GET
};

// The request for the command, sent to target: an instance command (serverlist,
// serverstop, version, ...) always goes to "/{command}", whatever the target. A command without
// parameters and flags is a GET; any other a POST whose body is a JSON object of its parameters,
// every value a string, a flag a key that begins with "-" and has an empty value; a key given in
// more than one group becomes an array of its values in the groups' order. Nothing goes into the
// query string, so no parameter ends up in a server's access log. Throws its failure, before
// anything is sent, for a command that cannot be made (NotAWord, as TCommand::Line checks it),
// one that WebQuery does not offer (WebUnavailable: login, logout, use, quit,
// servernotifyregister and servernotifyunregister, the ft* file transfer), a key twice in one
// group (WebKeyTwice), or a value that is not UTF-8 (WebValueNotUtf8).
TWebRequest MakeWebRequest(const TWebCommand& command, const TWebTarget& target);
// The same from the command's own parts; from a line (SendRaw's, the one place a request is
// made from text) read back with ParseCommandLine.
TWebRequest MakeWebRequest(const TCommand& command, const TWebTarget& target);
TWebRequest MakeWebRequest(std::string_view line, const TWebTarget& target);

// A command's parts as the request reads them: a parameter that starts a group starts one.
TWebCommand CommandOf(const TCommand& command);

// Whether the command belongs to the instance rather than to a virtual server.
bool IsInstanceCommand(std::string_view name);

// The text as a JSON string, quotes included (well-formed UTF-8 expected).
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace kestrin
