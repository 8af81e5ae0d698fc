/*
 * Plays a query server in memory: it runs command lines against a scenario's servers, accounts,
 * rules and permissions and logs notable actions as events. A line enters through handle() or
 * handleWeb(), and respond() takes it through the idle check, flood protection and rule matching
 * to dispatch(), which calls the method for its command. Sessions are kept per connection number,
 * while servers, rule counters, bans and events are shared by all connections. The public methods
 * lock mutex_ and the private ones rely on that lock being held; as the mutex is not recursive, a
 * private method must not call a public one.
 */
#include "sim/Simulator.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <variant>

#include "sim/QueryText.h"

namespace ts3sim {

// Bundles what a command method needs. The session is a reference into sessions_, so changes such
// as a login or a selection last beyond the command; a Call must not outlive the lock under which
// respond() builds it.
struct Simulator::Call {
    std::size_t connection;
    Command command;
    Session& session;
};

namespace {

Reply notFound() {
    return Reply::error(256, "command not found");
}
Reply parameterMissing() {
    return Reply::error(1539, "parameter not found");
}
Reply invalidServer() {
    return Reply::error(1024, "invalid serverID");
}
Reply notRunning() {
    return Reply::error(1033, "server is not running");
}

// A numeric parameter, or the error a real server gives when it is missing or no number.
std::variant<std::int64_t, Reply> numberParam(const Command& command, std::string_view key) {
    auto text = command.value(key);
    if (!text) return parameterMissing();
    std::int64_t value{};
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    // The whole text has to be a number: "12x" stops at the x and gives 1540, as do an empty value
    // and one too large for 64 bits. "-5" passes, so callers check ranges themselves.
    if (ec != std::errc() || end != text->data() + text->size() || text->empty())
        return Reply::error(1540, "convert error");
    return value;
}

// Adds nothing at all for an absent value, which is how optional properties vanish from a record.
// The separating space depends on the record being non-empty, so the first pair gets none.
void appendPair(std::string& record, std::string_view key,
                const std::optional<std::string>& value) {
    if (!value) return;
    if (!record.empty()) record += ' ';
    record += key;
    // A real server writes a key with an empty value as the bare key.
    if (!value->empty()) record += '=' + escape(*value);
}

std::string listRecord(const VirtualServer& s, bool uid, bool shortList) {
    std::string record;
    appendPair(record, "virtualserver_id", s.id);
    appendPair(record, "virtualserver_port", s.port);
    appendPair(record, "virtualserver_status", s.status);
    // The short form ends here, so the uid flag has no effect when both are given.
    if (shortList) return record;
    // An offline server has no clients and no uptime to report.
    const bool running = s.status != "offline";
    if (running) appendPair(record, "virtualserver_clientsonline", s.clientsOnline);
    if (running) appendPair(record, "virtualserver_queryclientsonline", s.queryClientsOnline);
    appendPair(record, "virtualserver_maxclients", s.maxClients);
    if (running) appendPair(record, "virtualserver_uptime", s.uptime);
    appendPair(record, "virtualserver_name", s.name);
    appendPair(record, "virtualserver_autostart", s.autostart);
    appendPair(record, "virtualserver_machine_id", s.machineId);
    if (uid) appendPair(record, "virtualserver_unique_identifier", s.uniqueId);
    return record;
}

}  // namespace

// The rule counters are sized from the member scenario_, as the parameter has already been moved
// from. This relies on scenario_ being declared before ruleCounts_ in the class.
Simulator::Simulator(Scenario scenario)
    : scenario_(std::move(scenario)), ruleCounts_(scenario_.rules.size(), 0) {}

// Returns a copy made under the lock, so the caller's list does not follow later stops, starts or
// edits.
std::vector<VirtualServer> Simulator::servers() const {
    std::lock_guard lock(mutex_);
    return scenario_.servers;
}

std::vector<Event> Simulator::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::string Simulator::summary() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& e : events_) {
        const std::string server = e.sid ? "server " + std::to_string(*e.sid) : "no server";
        switch (e.kind) {
            case Event::Kind::LoginAccepted:
                out += "login " + e.text + " accepted\n";
                break;
            case Event::Kind::LoginRefused:
                out += "login " + e.text + " refused\n";
                break;
            case Event::Kind::NicknameSet:
                out += "nickname set to " + e.text + " on " + server + "\n";
                break;
            case Event::Kind::MessageSent:
                out += "message to " + server + ": " + e.text + "\n";
                break;
            case Event::Kind::ServerStopped: {
                // A stop event holds no port, so it is looked up among the servers as they are
                // now: a port changed after the stop shows up here. The "?" stays when no server
                // with that id has a port.
                std::string port = "?";
                for (const auto& s : scenario_.servers)
                    if (s.numericId() == e.sid && s.port) port = *s.port;
                out += server + " stopped (port " + port + ")\n";
                break;
            }
        }
    }
    return out;
}

void Simulator::connectionOpened(std::size_t connection) {
    std::lock_guard lock(mutex_);
    // Starts from a blank session even if the number was used before. The idle time has to run
    // from the connect: a default time point could lie so far back that the first command would
    // count as too late.
    sessions_[connection] = Session{};
    sessions_[connection].lastHeard = std::chrono::steady_clock::now();
}

namespace {

// Used both when a ban begins and when a banned host connects again. In either case the line is
// the last thing sent, as closeAfter ends the connection.
Reply banned(std::chrono::seconds left) {
    Reply reply = Reply::raw(
        "error id=3329 msg=connection\\sfailed,\\syou\\sare\\sbanned "
        "extra_msg=you\\smay\\sretry\\sin\\s" +
        std::to_string(left.count()) + "\\sseconds" + std::string(kLineEnd));
    reply.closeAfter = true;
    return reply;
}

// Whole seconds, rounded up: the server never names a wait shorter than the one it means.
std::chrono::seconds secondsUp(std::chrono::steady_clock::duration d) {
    // 2.1 seconds become 3, and a remainder of zero is still given as 1.
    return std::max(std::chrono::ceil<std::chrono::seconds>(d), std::chrono::seconds(1));
}

}  // namespace

std::optional<Reply> Simulator::admit(std::size_t connection, const std::string& host) {
    std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // Bans are kept by host, not by connection, so reconnecting does not lift one. An expired
    // entry is removed when its host next connects; at the exact end of the ban the host is let
    // in.
    if (auto ban = bannedUntil_.find(host); ban != bannedUntil_.end()) {
        if (now < ban->second) return banned(secondsUp(ban->second - now));
        bannedUntil_.erase(ban);
    }
    // Storing the host is what switches flood counting on for this connection. connectionOpened()
    // replaces the whole session, so it has to run before this or the host would be lost.
    sessions_[connection].host = host;
    return std::nullopt;
}

// Login, selection, flood count and warning go with the session. A ban stays, since it is held in
// bannedUntil_.
void Simulator::connectionClosed(std::size_t connection) {
    std::lock_guard lock(mutex_);
    sessions_.erase(connection);
}

// A scenario without logins accepts any name and password; otherwise both have to match the same
// entry.
bool Simulator::accountMatches(const std::string& name, const std::string& password) const {
    bool accepted = scenario_.logins.empty();
    for (const auto& login : scenario_.logins)
        accepted = accepted || (login.name == name && login.password == password);
    return accepted;
}

// Only a refusal is recorded here. The accepted login is recorded by connectionAuthenticated(),
// which knows the connection number, so a success does not appear twice.
bool Simulator::acceptsLogin(const std::string& user, const std::string& password) {
    std::lock_guard lock(mutex_);
    const bool accepted = accountMatches(user, password);
    // Refused before any connection exists: recorded without one.
    if (!accepted) events_.push_back({Event::Kind::LoginRefused, 0, std::nullopt, user});
    return accepted;
}

// Has to follow connectionOpened() for the same connection, as that would reset loggedIn.
void Simulator::connectionAuthenticated(std::size_t connection, const std::string& user) {
    std::lock_guard lock(mutex_);
    sessions_[connection].loggedIn = true;
    events_.push_back({Event::Kind::LoginAccepted, connection, std::nullopt, user});
}

// The lock is held for the whole command, so commands from several connections run one after
// another and each sees the finished effects of the one before.
Reply Simulator::handle(std::size_t connection, const std::string& line) {
    std::lock_guard lock(mutex_);
    return respond(connection, sessions_[connection], line);
}

namespace {

// The scope a command needs over WebQuery: reading, changing a virtual server, or managing
// the instance.
KeyScope scopeNeeded(const std::string& command) {
    static const std::string_view reading[] = {"serverlist", "whoami",   "clientlist", "permget",
                                               "version",    "hostinfo", "serverinfo"};
    static const std::string_view managing[] = {"serverstop", "serverstart", "servercreate",
                                                "serverdelete", "instanceedit"};
    for (auto c : reading)
        if (command == c) return KeyScope::Read;
    for (auto c : managing)
        if (command == c) return KeyScope::Manage;
    // Whatever is in neither list needs Write, for example sendtextmessage, instanceinfo or an
    // unknown word. A new command that only reads has to be added above to be open to Read keys.
    return KeyScope::Write;
}

}  // namespace

KeyCheck Simulator::checkApiKey(const std::string& key, const std::string& command) {
    std::lock_guard lock(mutex_);
    // With no keys in the scenario any non-empty key passes, whatever the command.
    if (scenario_.apiKeys.empty()) return key.empty() ? KeyCheck::Unknown : KeyCheck::Accepted;
    for (const ApiKey& known : scenario_.apiKeys) {
        if (known.key != key) continue;
        // The comparison needs the KeyScope values to rise from Read through Write to Manage. A
        // Write key then passes for serverlist and clientupdate but is Insufficient for
        // serverstop. The first entry with the same key decides.
        return known.scope >= scopeNeeded(command) ? KeyCheck::Accepted : KeyCheck::Insufficient;
    }
    return KeyCheck::Unknown;
}

Reply Simulator::handleWeb(std::size_t connection, const WebTarget& target,
                           const std::string& line) {
    std::lock_guard lock(mutex_);
    Session& session = sessions_[connection];
    session.loggedIn = true;
    // Each request starts with no server selected, so a selection made by an earlier request on
    // the same connection does not carry over.
    session.selected.reset();
    if (target.kind != WebTarget::Kind::Instance) {
        VirtualServer* server = nullptr;
        // Ids and ports are held as text, so the number from the path is turned into text for the
        // comparison.
        const std::string number = std::to_string(target.number);
        for (auto& s : scenario_.servers) {
            const auto& key = target.kind == WebTarget::Kind::ServerId ? s.id : s.port;
            if (key == number) server = &s;
        }
        // These refusals come before respond(), so such a request advances no rule counter and is
        // not counted as a command against flooding.
        if (!server) return invalidServer();
        if (!server->online()) return notRunning();
        session.selected = server->numericId();
    }
    return respond(connection, session, line);
}

Reply Simulator::respond(std::size_t connection, Session& session, const std::string& line) {
    // A real instance drops a query client that stayed silent too long; the client learns it
    // with its next command.
    const auto now = std::chrono::steady_clock::now();
    if (scenario_.idleTimeout && now - session.lastHeard > *scenario_.idleTimeout) {
        session = Session{};
        return Reply::closeConnection();
    }
    // Set before the flood check, so a line refused for flooding still keeps the session from
    // going idle.
    session.lastHeard = now;
    // A refused line goes no further: it is not parsed, advances no rule counter and changes no
    // server.
    if (auto refusal = floodRefusal(session, now)) return std::move(*refusal);
    Call call{connection, parseCommand(line), session};
    // Matched before the command runs, because "use" changes the selection that a rule's sid is
    // compared with.
    const Rule* rule = matchRule(call);
    // An error line replaces the command: dispatch() is not called, so nothing changes and no
    // event is recorded.
    if (rule && rule->errorLine)
        return Reply::raw("error " + *rule->errorLine + std::string(kLineEnd));
    // With a fault instead of an error line the command really runs. A serverstop whose reply is
    // then withheld has still stopped the server, and the event is there to prove it.
    Reply reply = dispatch(call);
    return rule ? withFault(std::move(reply), rule->fault) : reply;
}

// Every line of a counted connection counts while it has room in the window; a refused one
// has no effect and does not count.
std::optional<Reply> Simulator::floodRefusal(Session& session,
                                             std::chrono::steady_clock::time_point now) {
    const FloodProtection& flood = scenario_.flood;
    // The host is known only after admit(), so connections that did not pass through it are not
    // counted.
    if (!flood.enforced || !session.host) return std::nullopt;
    for (const std::string& allowed : flood.allowlist)
        if (allowed == *session.host) return std::nullopt;
    // Times are added in order, so the oldest is in front and the loop can stop at the first one
    // still inside the window.
    while (!session.counted.empty() && now - session.counted.front() >= flood.time)
        session.counted.pop_front();
    // With 3 commands per 3 seconds, lines at 0, 1 and 2 s pass. One at 2.5 s is refused with a
    // wait of 1 second. Another at 2.8 s brings the ban, whereas one at 3.0 s passes, because the
    // first has left the window, and clears the warning.
    if (session.counted.size() < flood.commands) {
        session.warned = false;
        session.counted.push_back(now);
        return std::nullopt;
    }
    if (session.warned) {
        // The ban is read by admit(), so it turns away the host's later connections; this one ends
        // through the reply.
        bannedUntil_[*session.host] = now + flood.banTime;
        return banned(flood.banTime);
    }
    session.warned = true;
    // The oldest counted line is the first to leave the window, so it determines how long the
    // client has to wait.
    const auto wait = secondsUp(session.counted.front() + flood.time - now);
    return Reply::raw("error id=524 msg=client\\sis\\sflooding extra_msg=please\\swait\\s" +
                      std::to_string(wait.count()) + "\\sseconds" + std::string(kLineEnd));
}

// The instance's settings, the flood protection's with the real server's keys.
Reply Simulator::instanceInfo() const {
    const FloodProtection& flood = scenario_.flood;
    return Reply::data(
        "serverinstance_database_version=26 serverinstance_filetransfer_port=30033 "
        "serverinstance_serverquery_flood_commands=" +
        std::to_string(flood.commands) +
        " serverinstance_serverquery_flood_time=" + std::to_string(flood.time.count()) +
        " serverinstance_serverquery_ban_time=" + std::to_string(flood.banTime.count()) +
        " serverinstance_guest_serverquery_group=1 serverinstance_permissions_version=19");
}

const Rule* Simulator::matchRule(const Call& call) {
    std::optional<std::int64_t> sid = call.session.selected;
    // A sid in the command takes precedence over the selected server, so a rule for server 3
    // applies to "serverstop sid=3" whatever is selected. A missing or malformed sid leaves the
    // selection in force.
    if (auto given = numberParam(call.command, "sid"); std::holds_alternative<std::int64_t>(given))
        sid = std::get<std::int64_t>(given);
    const Rule* chosen = nullptr;
    for (std::size_t i = 0; i < scenario_.rules.size(); ++i) {
        const Rule& rule = scenario_.rules[i];
        if (rule.command != call.command.word || (rule.sid && rule.sid != sid)) continue;
        // Counts even when an earlier rule has been chosen, which is why the loop does not stop
        // there. With one rule for the 2nd and another for the 3rd serverstop, both counters stand
        // at 3 on the third command and the second rule applies. A rule without nth applies each
        // time; among several that fit, the first wins.
        ++ruleCounts_[i];
        if (!chosen && (!rule.nth || *rule.nth == ruleCounts_[i])) chosen = &rule;
    }
    return chosen;
}

Reply Simulator::dispatch(Call& call) {
    const std::string& word = call.command.word;
    // Handled ahead of the login check, like login below, so that both work on a fresh connection.
    if (word == "quit") {
        Reply bye = Reply::ok();
        bye.closeAfter = true;
        return bye;
    }
    if (word == "login") return login(call);
    if (word.empty()) return notFound();
    if (!call.session.loggedIn) {
        // Everything but login and quit needs a login; a real server knows its commands first.
        static const std::string_view known[] = {
            "serverlist",      "use",          "serverstop",  "serverstart", "serveredit",
            "permget",         "logout",       "clientlist",  "whoami",      "servernotifyregister",
            "sendtextmessage", "clientupdate", "instanceinfo"};
        // A command added to the chain below belongs in this list too, or a client that is not
        // logged in gets "command not found" for it instead of 518.
        for (auto k : known)
            if (word == k) return Reply::error(518, "not logged in");
        return notFound();
    }
    if (word == "serverlist") return serverList(call);
    if (word == "use") return use(call);
    if (word == "serverstop") return serverStop(call);
    if (word == "serverstart") return serverStart(call);
    if (word == "serveredit") return serverEdit(call);
    if (word == "sendtextmessage") return sendTextMessage(call);
    if (word == "clientupdate") return clientUpdate(call);
    if (word == "permget") return permGet(call);
    if (word == "instanceinfo") return instanceInfo();
    if (word == "whoami") {
        // 0 stands for no selection. The status tells only whether a server is selected and does
        // not look at the server itself.
        const std::int64_t sid = call.session.selected.value_or(0);
        return Reply::data("virtualserver_status=" + std::string(sid ? "online" : "unknown") +
                           " virtualserver_id=" + std::to_string(sid) +
                           " client_id=1 client_nickname=serveradmin");
    }
    if (word == "clientlist") {
        if (!call.session.selected) return Reply::error(1024, "invalid serverID");
        std::string line;
        // The scenario's client records are joined as they are, so they have to be escaped
        // already.
        for (const std::string& client : scenario_.clients)
            line += (line.empty() ? "" : "|") + client;
        return Reply::data(line);
    }
    if (word == "servernotifyregister") {
        // The events follow the reply at once, each in its own line.
        Reply reply = Reply::ok();
        for (const std::string& event : scenario_.events)
            reply.bytes += event + std::string(kLineEnd);
        return reply;
    }
    if (word == "logout") {
        call.session = Session{};
        return Reply::ok();
    }
    return notFound();
}

Reply Simulator::login(Call& call) {
    const Command& c = call.command;
    auto name = c.value("client_login_name");
    auto password = c.value("client_login_password");
    // The short form «login NAME PASSWORD» is valid too.
    if (!name && c.params.size() == 2 && !c.params[0].value && !c.params[1].value) {
        // In the short form both words are parsed as keys without values, so they are unescaped
        // here. A first word such as "a=b" has a value and does not qualify, which leads to 1539.
        name = unescape(c.params[0].key);
        password = unescape(c.params[1].key);
    }
    if (!name || !password) return parameterMissing();
    const bool accepted = accountMatches(*name, *password);
    record(accepted ? Event::Kind::LoginAccepted : Event::Kind::LoginRefused, call, std::nullopt,
           *name);
    // A refused login leaves the session as it was: one that is already logged in stays so and
    // keeps its selection.
    if (!accepted) return Reply::error(520, "invalid loginname or password");
    call.session.loggedIn = true;
    return Reply::ok();
}

Reply Simulator::serverList(const Call& call) const {
    const Command& c = call.command;
    std::string line;
    std::size_t listed = 0;
    for (const auto& server : scenario_.servers) {
        // The filter can empty the list although servers exist, so the answer for an empty list
        // below also covers onlyoffline with no server offline.
        if (c.hasFlag("onlyoffline") && server.status != "offline") continue;
        if (listed++ > 0) line += '|';
        line += listRecord(server, c.hasFlag("uid"), c.hasFlag("short"));
    }
    if (listed > 0) return Reply::data(line);
    // The scenario chooses how emptiness looks to the client: an empty data line, a bare ok, or
    // error 1281.
    switch (scenario_.emptyList) {
        case EmptyList::EmptyLine:
            return Reply::data("");
        case EmptyList::NoLine:
            return Reply::ok();
        case EmptyList::Error1281:
            break;
    }
    return Reply::error(1281, "database empty result set");
}

Reply Simulator::use(Call& call) {
    const Command& c = call.command;
    VirtualServer* server = nullptr;
    // A port takes precedence when both port and sid are given. If servers share a port, the last
    // in the list is used, while find() returns the first match for an id.
    if (c.value("port")) {
        auto port = numberParam(c, "port");
        if (auto* error = std::get_if<Reply>(&port)) return *error;
        for (auto& s : scenario_.servers)
            if (s.port == std::to_string(std::get<std::int64_t>(port))) server = &s;
    } else {
        auto sid = numberParam(c, "sid");
        if (auto* error = std::get_if<Reply>(&sid)) return *error;
        server = find(std::get<std::int64_t>(sid));
    }
    if (!server) return invalidServer();
    // The virtual flag allows selecting a server that is not online. Errors return before the
    // selection is written, so a failed "use" keeps the earlier one.
    if (!server->online() && !c.hasFlag("virtual")) return notRunning();
    call.session.selected = server->numericId();
    return Reply::ok();
}

// Works on the sid parameter alone; the selected server plays no part.
Reply Simulator::serverStop(Call& call) {
    auto sid = numberParam(call.command, "sid");
    if (auto* error = std::get_if<Reply>(&sid)) return *error;
    VirtualServer* server = find(std::get<std::int64_t>(sid));
    if (!server) return invalidServer();
    // A second stop gets 1033 and returns before record(), so a stopped server yields one event
    // until it is started again.
    if (!server->online()) return notRunning();
    server->status = "offline";
    record(Event::Kind::ServerStopped, call, std::get<std::int64_t>(sid), "");
    return Reply::ok();
}

// Started anew: online, up for no time yet.
Reply Simulator::serverStart(Call& call) {
    auto sid = numberParam(call.command, "sid");
    if (auto* error = std::get_if<Reply>(&sid)) return *error;
    VirtualServer* server = find(std::get<std::int64_t>(sid));
    if (!server) return invalidServer();
    // The present status is not checked: a server that is already online also gets ok, with its
    // uptime back at 0.
    server->status = "online";
    server->uptime = "0";
    return Reply::ok();
}

// Only the port of the selected server changes; other properties are taken and ignored.
Reply Simulator::serverEdit(Call& call) {
    if (!call.session.selected) return invalidServer();
    // The session holds an id rather than a pointer, so the server is looked up anew for each
    // edit.
    VirtualServer* server = find(*call.session.selected);
    if (!server) return invalidServer();
    if (auto port = call.command.value("virtualserver_port")) {
        auto number = numberParam(call.command, "virtualserver_port");
        if (auto* error = std::get_if<Reply>(&number)) return *error;
        // Writing the parsed number back normalizes the text: "09987" is stored as "9987", the
        // form that use() and handleWeb() compare with.
        server->port = std::to_string(std::get<std::int64_t>(number));
    }
    return Reply::ok();
}

// The order of the checks decides which error wins: a missing or malformed parameter is reported
// before a bad targetmode, and that before a missing selection. The target has to be a number but
// is otherwise unused.
Reply Simulator::sendTextMessage(Call& call) {
    const Command& c = call.command;
    auto mode = numberParam(c, "targetmode");
    if (auto* error = std::get_if<Reply>(&mode)) return *error;
    auto target = numberParam(c, "target");
    if (auto* error = std::get_if<Reply>(&target)) return *error;
    auto text = c.value("msg");
    if (!text) return parameterMissing();
    const std::int64_t m = std::get<std::int64_t>(mode);
    if (m < 1 || m > 3) return Reply::error(1538, "invalid parameter");
    if (!call.session.selected) return invalidServer();
    // The event names the selected server for all three modes, not the target.
    record(Event::Kind::MessageSent, call, call.session.selected, *text);
    return Reply::ok();
}

Reply Simulator::clientUpdate(Call& call) {
    if (call.command.params.empty()) return parameterMissing();
    if (!call.session.selected) return invalidServer();
    // The nickname is kept only in the event; whoami goes on answering serveradmin. Other
    // parameters are accepted without effect.
    if (auto nickname = call.command.value("client_nickname"))
        record(Event::Kind::NicknameSet, call, call.session.selected, *nickname);
    return Reply::ok();
}

Reply Simulator::permGet(const Call& call) const {
    // By name: the account's own value, none for a permission it lacks.
    if (auto name = call.command.value("permsid")) {
        // The map is keyed by id, so a name needs a scan. An unknown name gives 1281, whereas an
        // unknown id below gives 2562; when both are sent, the name decides.
        for (const auto& [id, known] : scenario_.permissions) {
            if (known == *name)
                return Reply::data("permid=" + std::to_string(id) + " permsid=" + escape(known) +
                                   " permvalue=1");
        }
        return Reply::error(1281, "database empty result set");
    }
    auto id = numberParam(call.command, "permid");
    if (auto* error = std::get_if<Reply>(&id)) return *error;
    auto it = scenario_.permissions.find(std::get<std::int64_t>(id));
    if (it == scenario_.permissions.end()) return Reply::error(2562, "invalid permission ID");
    return Reply::data("permid=" + std::to_string(it->first) + " permsid=" + escape(it->second) +
                       " permvalue=1");
}

// Returns nullptr for an unknown id, which callers have to check. The pointer leads into
// scenario_.servers and is meant for use under the lock only.
VirtualServer* Simulator::find(std::int64_t id) {
    for (auto& s : scenario_.servers)
        if (s.numericId() == id) return &s;
    return nullptr;
}

// Events are appended while the command holds the lock, so their order is the order in which
// commands ran. acceptsLogin() and connectionAuthenticated() append directly, as they have no
// Call.
void Simulator::record(Event::Kind kind, const Call& call, std::optional<std::int64_t> sid,
                       std::string text) {
    events_.push_back({kind, call.connection, sid, std::move(text)});
}

}  // namespace ts3sim
