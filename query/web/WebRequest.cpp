/*
 * Turns a command into the method, path and JSON body of an HTTP request. The overloads of
 * MakeWebRequest meet in the one that takes a TWebCommand: raw text gets there through
 * ParseCommandLine, a TCommand through CommandOf. That overload checks the words, then whether the
 * command is offered, then builds the path, and last has Members regroup the parameters by key for
 * the body. A refusal leaves as a thrown FailureCarrier, so the caller gets a complete request or
 * none. No state is kept between calls.
 */
#include "query/web/WebRequest.h"

#include <algorithm>
#include <array>
#include <optional>

#include "query/core/Failure.h"
#include "query/core/TextCodec.h"
#include "query/session/CommandWord.h"
#include "text/Utf8.h"

namespace kestrin {

namespace {

using Kind = Failure::Kind;
using Reason = Failure::Reason;

// Why WebQuery lacks a command; nothing for one it offers.
std::optional<Reason> Unavailable(std::string_view name) {
    if (name == "login" || name == "logout") return Reason::WebNoLogin;
    if (name == "use") return Reason::WebNoUse;
    if (name == "quit") return Reason::WebNoSession;
    if (name == "servernotifyregister" || name == "servernotifyunregister")
        return Reason::WebNoEvents;
    // A test of the prefix, not of a list: whatever begins with "ft" counts as file transfer.
    if (name.starts_with("ft")) return Reason::WebNoFileTransfer;
    return std::nullopt;
}

// Never returns, so a check can call it as its last step. An empty key means that the command as a
// whole is refused, not one parameter.
[[noreturn]] void Refuse(Kind what, const TWebCommand& command, std::string_view key,
                         Reason why = Reason::None) {
    Failure failure = FailureOf(what, why);
    failure.Word = command.Name;
    failure.Part = key;
    throw FailureCarrier{std::move(failure)};
}

// The same checks of name, keys and flags as for a command line.
void CheckWords(const TWebCommand& command) {
    CheckCommandWord(command.Name, command.Name);
    for (const TWebCommand::TGroup& group : command.Groups) {
        // Only the key is checked here; the value may be free text and is tested for UTF-8 in
        // Members.
        for (const auto& param : group) CheckCommandWord(command.Name, param.first);
    }
    for (const std::string& flag : command.Flags) CheckCommandWord(command.Name, flag);
}

// One parameter word of a line, "key=value" or "key", into group.
void AddParam(TWebCommand::TGroup& group, std::string_view word) {
    // Only the first "=" separates, so "a=b=c" gives the key "a" and the value "b=c". The value
    // alone is unescaped; the key stays as written.
    const size_t equals = word.find('=');
    if (equals == std::string_view::npos) {
        group.emplace_back(std::string(word), std::string());
        return;
    }
    group.emplace_back(std::string(word.substr(0, equals)),
                       codec::Unescape(word.substr(equals + 1)));
}

// A word after the name: a flag, or parameters of which each "|" starts the next group.
void AddWord(TWebCommand& command, std::string_view word) {
    // The first character decides for the whole word, and a flag is not split at "|".
    if (word.starts_with('-')) {
        command.Flags.emplace_back(word.substr(1));
        return;
    }
    // Needs an open group in Groups, which ParseCommandLine provides. "clid=1|clid=2" puts clid=1
    // into the open group, then opens another for clid=2.
    for (bool first = true;; first = false) {
        const size_t bar = word.find('|');
        const std::string_view piece = word.substr(0, bar);
        // A group is opened only after one with content, so "a=1||b=2" gives two groups, not
        // three. After "a=1|" the new group stays empty and takes the next word's parameters.
        if (!first && !command.Groups.back().empty()) command.Groups.emplace_back();
        if (!piece.empty()) AddParam(command.Groups.back(), piece);
        if (bar == std::string_view::npos) return;
        word.remove_prefix(bar + 1);
    }
}

// One JSON member per key, in the order the keys first appear: its value, or its values when
// the key is given in more than one group.
struct Member {
    // Key and Values are views into the strings of the TWebCommand, which must outlive them
    // unchanged.
    std::string_view Key;
    std::vector<std::string_view> Values;
};

// inGroup starts anew with each group: that tells a key repeated within one group, which is
// refused, from one repeated across groups, whose values are collected.
std::vector<Member> Members(const TWebCommand& command) {
    std::vector<Member> members;
    for (const TWebCommand::TGroup& group : command.Groups) {
        std::vector<std::string_view> inGroup;
        for (const auto& param : group) {
            const std::string_view key = param.first;
            const std::string_view value = param.second;
            // Has to happen before the body is built, since AppendJsonString copies bytes from
            // 0x20 up without looking at their encoding.
            if (!IsWellFormedUtf8(value)) Refuse(Kind::WebValueNotUtf8, command, key);
            if (std::find(inGroup.begin(), inGroup.end(), key) != inGroup.end())
                Refuse(Kind::WebKeyTwice, command, key);
            inGroup.push_back(key);
            auto member = std::find_if(members.begin(), members.end(),
                                       [&](const Member& m) { return m.Key == key; });
            // The insert may move the vector's elements, so the iterator it returns replaces the
            // old one.
            if (member == members.end()) member = members.insert(members.end(), {key, {}});
            member->Values.push_back(value);
        }
    }
    return members;
}

}  // namespace

TWebCommand ParseCommandLine(std::string_view line) {
    TWebCommand command;
    command.Groups.emplace_back();
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ') {
            ++at;
            continue;
        }
        // The last word has no blank after it; find then gives npos, which min turns into the
        // line's length.
        const size_t end = std::min(line.find(' ', at), line.size());
        const std::string_view word = line.substr(at, end - at);
        if (command.Name.empty())
            command.Name = word;
        else
            AddWord(command, word);
        at = end;
    }
    // Empty when the line had no parameters or ended in "|". No earlier group can be empty,
    // because AddWord opens one only after a filled one.
    if (command.Groups.back().empty()) command.Groups.pop_back();
    return command;
}

bool IsInstanceCommand(std::string_view name) {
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

TWebRequest MakeWebRequest(std::string_view line, const TWebTarget& target) {
    return MakeWebRequest(ParseCommandLine(line), target);
}

TWebRequest MakeWebRequest(const TCommand& command, const TWebTarget& target) {
    return MakeWebRequest(CommandOf(command), target);
}

TWebCommand CommandOf(const TCommand& command) {
    TWebCommand parts;
    parts.Name = command.Name();
    CommandParts::Visit(
        command,
        [&](const std::string& key, const std::string& value, bool startsGroup) {
            // The first parameter opens a group even when it is not marked as starting one, so
            // back() has something to refer to.
            if (startsGroup || parts.Groups.empty()) parts.Groups.emplace_back();
            parts.Groups.back().emplace_back(key, value);
        },
        [&](const std::string& flag) { parts.Flags.push_back(flag); });
    return parts;
}

TWebRequest MakeWebRequest(const TWebCommand& command, const TWebTarget& target) {
    // The name goes into the path as it stands, so the words are checked before anything is built
    // from them.
    CheckWords(command);
    if (const auto reason = Unavailable(command.Name))
        Refuse(Kind::WebUnavailable, command, {}, *reason);

    TWebRequest request;
    // For clientlist, server id 1 gives "/1/clientlist" and port 9987 gives
    // "/byport/9987/clientlist"; without a server, or for an instance command such as version, the
    // path is just "/version".
    if (!IsInstanceCommand(command.Name)) {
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
    request.Path += command.Name;

    const std::vector<Member> members = Members(command);
    if (members.empty() && command.Flags.empty()) return request;
    request.Post = true;
    request.Body.assign(1, '{');
    for (const Member& member : members) {
        // More than the opening brace means that a member precedes. The flags below use the same
        // test, so the first flag after a parameter gets its comma too.
        if (request.Body.size() > 1) request.Body += ',';
        AppendJsonString(request.Body, member.Key);
        request.Body += ':';
        // The number of values decides, not the number of groups: "a=1 b=2|a=3" becomes
        // {"a":["1","3"],"b":"2"}.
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
    const auto& flags = command.Flags;
    // The search ends just before the flag itself, so getting flag back means that no equal one
    // came earlier.
    for (auto flag = flags.begin(); flag != flags.end(); ++flag) {
        // A flag given twice means what it means once; JSON cannot hold the key twice.
        if (std::find(flags.begin(), flag, *flag) != flag) continue;
        if (request.Body.size() > 1) request.Body += ',';
        AppendJsonString(request.Body, '-' + *flag);
        request.Body += ":\"\"";
    }
    request.Body += '}';
    return request;
}

}  // namespace kestrin
