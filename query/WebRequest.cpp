/*
 * Turns a command into the path and JSON body of a web request. MakeWebRequest first rejects what
 * cannot be sent, then builds the path from the target and the command name, and last the body
 * from parameters and flags. Members regroups the parameters by key, and AppendJsonString quotes
 * each key and value. A refusal is raised as TCommandError, so the caller never gets a half-built
 * request.
 */
#include "query/WebRequest.h"

#include <algorithm>
#include <array>
#include <optional>

#include "query/Messages.h"
#include "text/Utf8.h"

namespace kestrin {

namespace {

// Why WebQuery lacks a command; nothing for one it offers.
std::optional<std::string_view> Unavailable(std::string_view name) {
    if (name == "login" || name == "logout") return messages::WebNoLogin;
    if (name == "use") return messages::WebNoUse;
    if (name == "quit") return messages::WebNoSession;
    if (name == "servernotifyregister" || name == "servernotifyunregister")
        return messages::WebNoEvents;
    // A prefix test: every command name beginning with "ft" is refused here.
    if (name.starts_with("ft")) return messages::WebNoFileTransfer;
    return std::nullopt;
}

std::string Refusal(std::string_view pattern, const TCommand& command, std::string_view detail) {
    return messages::Format(pattern,
                            {VisibleText(command.Name()), VisibleText(std::string(detail))});
}

// One JSON member per key, in the order the keys first appear: its value, or its values when
// the key is given in more than one group.
struct Member {
    // The views own no text, so the strings they point into must outlive the Member.
    std::string_view Key;
    std::vector<std::string_view> Values;
};

// The groups {clid=1} and {clid=2} give one member clid with the values 1 and 2, in group order. A
// group that lacks a key leaves no gap in that key's values.
std::vector<Member> Members(const TCommand& command) {
    std::vector<Member> members;
    for (const TCommand::TGroup& group : command.Groups()) {
        std::vector<std::string_view> inGroup;
        for (const auto& param : group) {
            const std::string_view key = param.first;
            const std::string_view value = param.second;
            // Checked here because AppendJsonString copies bytes from 0x80 up unchanged and would
            // pass malformed text into the JSON.
            if (!IsWellFormedUtf8(value))
                throw TCommandError(Refusal(messages::WebValueNotUtf8, command, key));
            // Within one group a repeated key is refused, since its values would look just like
            // those of two groups.
            if (std::find(inGroup.begin(), inGroup.end(), key) != inGroup.end())
                throw TCommandError(Refusal(messages::WebKeyTwice, command, key));
            inGroup.push_back(key);
            auto member = std::find_if(members.begin(), members.end(),
                                       [&](const Member& m) { return m.Key == key; });
            // insert may move the elements, so the iterator it returns has to replace the old one
            // before it is used.
            if (member == members.end()) member = members.insert(members.end(), {key, {}});
            member->Values.push_back(value);
        }
    }
    return members;
}

}  // namespace

bool IsInstanceCommand(std::string_view name) {
    // The size has to match the list: a larger number would leave empty entries, which match an
    // empty name.
    static constexpr std::array<std::string_view, 13> Instance{
        "serverlist", "servercreate",      "serverdelete",      "serverstart",
        "serverstop", "serverprocessstop", "serveridgetbyport", "version",
        "hostinfo",   "instanceinfo",      "instanceedit",      "bindinglist",
        "gm"};
    for (const std::string_view command : Instance) {
        if (name == command) return true;
    }
    return false;
}

void AppendJsonString(std::string& out, std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative; without the cast they would pass
        // the test below 0x20 and index Hex out of range.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += Hex[byte >> 4];
            out += Hex[byte & 15];
        } else {
            out += c;
        }
    }
    out += '"';
}

TWebRequest MakeWebRequest(const TCommand& command, const TWebTarget& target) {
    (void)command.Line();  // the same checks of name, keys and flags as for a command line
    if (const auto reason = Unavailable(command.Name()))
        throw TCommandError(messages::Format(messages::WebUnavailable,
                                             {VisibleText(command.Name()), std::string(*reason)}));

    TWebRequest request;
    // For clientlist, server id 3 gives "/3/clientlist" and port 9000 gives
    // "/byport/9000/clientlist". An instance command gets just "/" and its name, whatever the
    // target says.
    if (!IsInstanceCommand(command.Name())) {
        switch (target.Kind) {
            case TWebTarget::TKind::ServerId:
                request.Path = '/';
                request.Path += std::to_string(target.Number);
                break;
            case TWebTarget::TKind::ServerPort:
                request.Path = "/byport/";
                request.Path += std::to_string(target.Number);
                break;
            case TWebTarget::TKind::Instance:
                break;
        }
    }
    request.Path += '/';
    request.Path += command.Name();

    const std::vector<Member> members = Members(command);
    // With nothing to send, Body stays empty and Post is not set.
    if (members.empty() && command.Flags().empty()) return request;
    request.Post = true;
    request.Body.assign(1, '{');
    for (const Member& member : members) {
        // A size of 1 means only the opening brace is there, so the first member gets no comma;
        // the flags below use the same test.
        if (request.Body.size() > 1) request.Body += ',';
        AppendJsonString(request.Body, member.Key);
        request.Body += ':';
        // One value goes out as a plain string, several as an array: "clid":"1" against
        // "clid":["1","2"]. Numbers are quoted as well.
        if (member.Values.size() == 1) {
            AppendJsonString(request.Body, member.Values.front());
            continue;
        }
        request.Body += '[';
        for (size_t i = 0; i < member.Values.size(); ++i) {
            if (i > 0) request.Body += ',';
            AppendJsonString(request.Body, member.Values[i]);
        }
        request.Body += ']';
    }
    const auto& flags = command.Flags();
    for (auto flag = flags.begin(); flag != flags.end(); ++flag) {
        // A flag given twice means what it means once; JSON cannot hold the key twice.
        if (std::find(flags.begin(), flag, *flag) != flag) continue;
        if (request.Body.size() > 1) request.Body += ',';
        // A flag uid becomes the member "-uid" with an empty string as its value.
        AppendJsonString(request.Body, '-' + *flag);
        request.Body += ":\"\"";
    }
    request.Body += '}';
    return request;
}

}  // namespace kestrin
