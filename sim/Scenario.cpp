/*
 * Turns scenario text into a Scenario in one pass. parseScenario() runs a fresh Parser, which cuts
 * the text into lines and each line into words; the first word picks the method that checks the
 * rest and adds to the shared scenario_. Words are views into the caller's text, which must
 * outlive the parse. The first mistake found throws ScenarioError with the current line number, so
 * a caller gets a complete scenario or none. loadScenario() only puts reading the file in front.
 */
#include "sim/Scenario.h"

#include <charconv>
#include <utility>

#include "platform/File.h"
#include "sim/QueryText.h"

namespace ts3sim {
namespace {

using Field = std::optional<std::string> VirtualServer::*;

// Ties a key of the "server" line to the member it fills, so parseServer() needs no branch per key
// and a new key is one more row.
struct ServerKey {
    std::string_view name;
    Field field;
};

constexpr ServerKey kServerKeys[] = {
    {"id", &VirtualServer::id},
    {"port", &VirtualServer::port},
    {"status", &VirtualServer::status},
    {"clients", &VirtualServer::clientsOnline},
    {"queryclients", &VirtualServer::queryClientsOnline},
    {"maxclients", &VirtualServer::maxClients},
    {"uptime", &VirtualServer::uptime},
    {"name", &VirtualServer::name},
    {"autostart", &VirtualServer::autostart},
    {"machine_id", &VirtualServer::machineId},
    {"uid", &VirtualServer::uniqueId},
};

// Splits at runs of blanks and tabs. No word is ever empty, which parseLine() relies on when it
// looks at the first character; a blank line gives an empty list.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        std::size_t end = line.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = line.size();
        out.push_back(line.substr(start, end - start));
        at = end;
    }
    return out;
}

// Cuts at the first '=', so name=a=b keeps a=b as its value. "key" and "key=" both come back with
// an empty value; callers cannot tell them apart.
std::pair<std::string_view, std::string_view> splitPair(std::string_view word) {
    std::size_t eq = word.find('=');
    if (eq == std::string_view::npos) return {word, {}};
    return {word.substr(0, eq), word.substr(eq + 1)};
}

// Reads one file line by line and reports faults with the line's number.
class Parser {
  public:
    Scenario parse(std::string_view text) {
        std::size_t start = 0;
        // The <= lets the empty rest after a final LF count as a line. The loop still ends,
        // because on the last line end is text.size() and start becomes one more.
        while (start <= text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            ++lineNumber_;
            parseLine(text.substr(start, end - start));
            start = end + 1;
        }
        return std::move(scenario_);
    }

  private:
    // Callers count on this never returning: parseServer(), for one, dereferences its pointer
    // right after the check.
    [[noreturn]] void fail(const std::string& message) const {
        throw ScenarioError(lineNumber_, message);
    }

    // Accepts the text only when from_chars uses all of it. "12x", an empty value, a leading '+'
    // and a number too large for the type all fail, and so does "-1" where Number is unsigned, as
    // for nth and count.
    template <class Number>
    Number number(std::string_view text, std::string_view what) const {
        Number value{};
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty())
            fail(std::string(what) + " is not a number: \"" + std::string(text) + "\"");
        return value;
    }

    void parseLine(std::string_view line) {
        // Files with CR LF line ends leave the CR here; it would otherwise stick to the last word.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        auto w = words(line);
        if (w.empty() || w.front().front() == '#') return;
        if (w[0] == "server") return parseServer(w);
        if (w[0] == "login") return parseLogin(w);
        if (w[0] == "apikey") return parseApiKey(w);
        if (w[0] == "permission") return parsePermission(w);
        if (w[0] == "option") return parseOption(w);
        if (w[0] == "on") return parseRule(line, w);
        if (w[0] == "client" || w[0] == "event") return parseWireLine(line, w);
        fail("unknown directive \"" + std::string(w[0]) +
             "\" (expected server, login, apikey, permission, option, on, client or event)");
    }

    // "client KEY=VALUE ..." and "event notifyNAME KEY=VALUE ...": the rest of the line as it
    // goes out.
    void parseWireLine(std::string_view line, const std::vector<std::string_view>& w) {
        if (w.size() < 2) fail(std::string(w[0]) + " needs the line to send");
        const std::string_view rest = line.substr(line.find(w[1]));
        if (w[0] == "event") {
            if (!w[1].starts_with("notify")) fail("an event line begins with notify");
            scenario_.events.emplace_back(rest);
        } else {
            scenario_.clients.emplace_back(rest);
        }
    }

    void parseServer(const std::vector<std::string_view>& w) {
        VirtualServer server;
        for (std::size_t i = 1; i < w.size(); ++i) {
            auto [key, value] = splitPair(w[i]);
            const ServerKey* known = nullptr;
            for (const auto& k : kServerKeys)
                if (k.name == key) known = &k;
            if (!known) fail("unknown server key \"" + std::string(key) + "\"");
            // A field already set means a repeated key, even if its first value was empty: "name="
            // stores an empty string, not a missing one.
            if (server.*(known->field)) fail("server key \"" + std::string(key) + "\" given twice");
            server.*(known->field) = unescape(value);
        }
        scenario_.servers.push_back(std::move(server));
    }

    void parseLogin(const std::vector<std::string_view>& w) {
        if (w.size() < 2 || w.size() > 3) fail("login needs a name and optionally a password");
        scenario_.logins.push_back({unescape(w[1]), w.size() == 3 ? unescape(w[2]) : ""});
    }

    // "apikey KEY scope=read|write|manage" (scope left out: manage).
    void parseApiKey(const std::vector<std::string_view>& w) {
        if (w.size() < 2 || w.size() > 3) fail("apikey needs a key and optionally scope=...");
        // The key is stored as written, without unescape(), unlike login names and passwords.
        ApiKey key{std::string(w[1]), KeyScope::Manage};
        if (w.size() == 3) {
            auto [name, value] = splitPair(w[2]);
            if (name != "scope") fail("apikey takes scope=read|write|manage");
            if (value == "read")
                key.scope = KeyScope::Read;
            else if (value == "write")
                key.scope = KeyScope::Write;
            else if (value != "manage")
                fail("scope is read, write or manage");
        }
        scenario_.apiKeys.push_back(std::move(key));
    }

    void parsePermission(const std::vector<std::string_view>& w) {
        if (w.size() != 3) fail("permission needs an id and a name");
        // The same id given again replaces the earlier name.
        scenario_.permissions[number<std::int64_t>(w[1], "permission id")] = unescape(w[2]);
    }

    // A later line for the same option replaces the earlier value, except flood_allowlist, which
    // adds one host per line.
    void parseOption(const std::vector<std::string_view>& w) {
        if (w.size() != 2) fail("option needs one name=value");
        auto [name, value] = splitPair(w[1]);
        if (name == "empty_list") {
            if (value == "error")
                scenario_.emptyList = EmptyList::Error1281;
            else if (value == "empty_line")
                scenario_.emptyList = EmptyList::EmptyLine;
            else if (value == "no_line")
                scenario_.emptyList = EmptyList::NoLine;
            else
                fail("empty_list is error, empty_line or no_line");
        } else if (name == "idle_timeout") {
            // The file gives seconds: idle_timeout=5 is stored as 5000 ms.
            scenario_.idleTimeout =
                std::chrono::milliseconds(number<std::int64_t>(value, "idle_timeout") * 1000);
        } else if (name == "flood") {
            if (value != "on" && value != "off") fail("flood is on or off");
            scenario_.flood.enforced = value == "on";
        } else if (name == "flood_commands") {
            scenario_.flood.commands = number<std::size_t>(value, "flood_commands");
            if (scenario_.flood.commands == 0) fail("flood_commands counts from 1");
        } else if (name == "flood_time") {
            scenario_.flood.time = std::chrono::seconds(number<std::int64_t>(value, "flood_time"));
            // The value is signed, so negatives get past number() and are turned away here with
            // zero; flood_commands is unsigned and needs only the zero test.
            if (scenario_.flood.time.count() <= 0) fail("flood_time counts from 1");
        } else if (name == "ban_time") {
            scenario_.flood.banTime = std::chrono::seconds(number<std::int64_t>(value, "ban_time"));
        } else if (name == "flood_allowlist") {
            if (value.empty()) fail("flood_allowlist needs a host");
            scenario_.flood.allowlist.emplace_back(value);
        } else if (name == "banner") {
            if (value != "on" && value != "off") fail("banner is on or off");
            scenario_.banner = value == "on";
        } else {
            fail("unknown option \"" + std::string(name) + "\"");
        }
    }

    // Reads the command word, then any sid= and nth= conditions, then the action. The loop stops
    // at the first word that is neither, so conditions must come before the action. For "on
    // serverlist nth=2 fault silence" nth becomes 2, i stops at 3 and fault() reads from word 4,
    // counting from 0.
    void parseRule(std::string_view line, const std::vector<std::string_view>& w) {
        if (w.size() < 3) fail("on needs a command word and an action");
        Rule rule;
        rule.command = std::string(w[1]);
        std::size_t i = 2;
        for (; i < w.size(); ++i) {
            auto [key, value] = splitPair(w[i]);
            if (key == "sid")
                rule.sid = number<std::int64_t>(value, "sid");
            else if (key == "nth")
                rule.nth = number<std::size_t>(value, "nth");
            else
                break;
        }
        // Compares the optional itself: with no nth given it is empty, which is not equal to 0, so
        // the rule passes.
        if (rule.nth == std::size_t{0}) fail("nth counts from 1");
        if (i == w.size()) fail("on needs an action: error, refuse, flood or fault");
        if (w[i] == "error")
            rule.errorLine = errorText(line, w[i]);
        else if (w[i] == "refuse")
            rule.errorLine = refusal(w, i + 1);
        else if (w[i] == "flood")
            rule.errorLine = flooding(w, i + 1);
        else if (w[i] == "fault")
            rule.fault = fault(w, i + 1);
        else
            fail("unknown action \"" + std::string(w[i]) +
                 "\" (expected error, refuse, flood or fault)");
        scenario_.rules.push_back(std::move(rule));
    }

    // The rest of the line after the word "error", sent as it stands.
    std::string errorText(std::string_view line, std::string_view errorWord) const {
        // errorWord must be one of the views words() cut from this line; its address gives its
        // place. Searching for the text "error" could stop at an earlier one, as in "on error
        // error id=1 msg=x".
        std::size_t after =
            static_cast<std::size_t>(errorWord.data() - line.data()) + errorWord.size();
        std::string_view rest = line.substr(after);
        std::size_t start = rest.find_first_not_of(" \t");
        if (start == std::string_view::npos) fail("error needs the text of the error line");
        // Inner spacing and escapes are kept, so the file must hold the wire form.
        return std::string(rest.substr(start));
    }

    // i is the word after "refuse" and may equal w.size(). The text leaves out the leading
    // "error", as Rule::errorLine expects, and is already escaped. "refuse 7" ends in
    // failed_permid=7; without a number that key is left out.
    std::string refusal(const std::vector<std::string_view>& w, std::size_t i) const {
        if (w.size() > i + 1) fail("refuse takes at most a permission id");
        std::string text = "id=2568 msg=insufficient\\sclient\\spermissions";
        if (i < w.size())
            text += " failed_permid=" + std::to_string(number<std::int64_t>(w[i], "permission id"));
        return text;
    }

    // What a real server answers a client that sends too fast, naming the seconds to wait.
    std::string flooding(const std::vector<std::string_view>& w, std::size_t i) const {
        if (w.size() > i + 1) fail("flood takes at most a number of seconds");
        // Without a number the client is told to wait 1; "flood 3" gives please\swait\s3\sseconds.
        const auto seconds = i < w.size() ? number<std::size_t>(w[i], "seconds") : 1;
        return "id=524 msg=client\\sis\\sflooding extra_msg=please\\swait\\s" +
               std::to_string(seconds) + "\\sseconds";
    }

    Fault fault(const std::vector<std::string_view>& w, std::size_t i) const {
        if (i == w.size()) fail("fault needs a name");
        auto kind = faultByName(w[i]);
        if (!kind || *kind == FaultKind::None) fail("unknown fault \"" + std::string(w[i]) + "\"");
        // Settings not given stay zero or empty, which stands for the kind's default. "fault
        // trickle count=4 pause=50" asks for 4 bytes per packet and 50 ms after each. Words are
        // split at blanks, so a payload writes a blank as \s.
        Fault f(*kind);
        for (++i; i < w.size(); ++i) {
            auto [key, value] = splitPair(w[i]);
            if (key == "pause")
                f.pause = std::chrono::milliseconds(number<std::int64_t>(value, "pause"));
            else if (key == "count")
                f.count = number<std::size_t>(value, "count");
            else if (key == "payload")
                f.payload = unescape(value);
            else
                fail("unknown fault setting \"" + std::string(key) +
                     "\" (pause, count or payload)");
        }
        return f;
    }

    Scenario scenario_;
    std::size_t lineNumber_ = 0;
};

}  // namespace

// The whole text must be a number: "12" gives 12, while "12x", "abc" and an empty id give nullopt.
std::optional<std::int64_t> VirtualServer::numericId() const {
    if (!id) return std::nullopt;
    std::int64_t value{};
    auto [end, ec] = std::from_chars(id->data(), id->data() + id->size(), value);
    if (ec != std::errc() || end != id->data() + id->size()) return std::nullopt;
    return value;
}

ScenarioError::ScenarioError(std::size_t line, const std::string& message)
    : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + message : message),
      line_(line) {}

Scenario parseScenario(std::string_view text) {
    return Parser().parse(text);
}

Scenario loadScenario(const std::string& utf8Path) {
    std::string text;
    if (!kestrin::platform::ReadWholeFile(utf8Path, text))
        throw ScenarioError(0, "cannot read scenario file \"" + utf8Path + "\"");
    return parseScenario(text);
}

}  // namespace ts3sim
