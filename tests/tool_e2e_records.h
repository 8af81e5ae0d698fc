// Server lists whose record for the due server 1 (port 9987) gives a key twice, for the runs
// over the raw protocol and over WebQuery alike: each list as the one rule of the test server
// that sends it, in the protocol's own form.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kestrin::tool::e2e {

struct RepeatedKeyCase {
    std::string name;
    // Server 1's record as the raw protocol writes it, blanks between the fields.
    std::string record;
    // The key the run decides by that the record gives twice; empty: none, the run acts.
    std::string key;
    int listing;  // 1: the first list; 2: the list that confirms the stop
};

inline std::vector<RepeatedKeyCase> RepeatedKeyCases() {
    const std::string id = "virtualserver_id=1 ";
    const std::string port = "virtualserver_port=9987 ";
    const std::string online = "virtualserver_status=online ";
    const std::string uptime = "virtualserver_uptime=100000";
    return {
        // Offline first: the first value alone would spare the server, or confirm its stop.
        {"StatusOfflineThenOnline",
         id + port + "virtualserver_status=offline virtualserver_status=online " + uptime,
         "virtualserver_status", 1},
        {"StatusOnlineThenOffline", id + port + online + "virtualserver_status=offline " + uptime,
         "virtualserver_status", 1},
        {"UptimeShortThenLong", id + port + online + "virtualserver_uptime=5 " + uptime,
         "virtualserver_uptime", 1},
        {"PortTwice", id + port + "virtualserver_port=9988 " + online + uptime,
         "virtualserver_port", 1},
        {"IdTwice", id + "virtualserver_id=2 " + port + online + uptime, "virtualserver_id", 1},
        {"StatusThrice",
         id + port + online + "virtualserver_status=offline virtualserver_status=online " + uptime,
         "virtualserver_status", 1},
        {"ConfirmedOfflineThenOnline",
         id + port + "virtualserver_status=offline virtualserver_status=online",
         "virtualserver_status", 2},
        {"ConfirmedWithUptimeTwice",
         id + port + "virtualserver_status=offline virtualserver_uptime=0 virtualserver_uptime=7",
         "virtualserver_uptime", 2},
        // A key the run does not decide by changes nothing: the server is stopped.
        {"NameTwiceIsNoMatter",
         id + port + online + uptime + " virtualserver_name=a virtualserver_name=b", "", 1},
    };
}

// The rule that answers the listing-th "serverlist" over the raw protocol with the record.
inline std::string RawListRule(const RepeatedKeyCase& c) {
    std::string payload;
    for (const char ch : c.record + "\n\rerror id=0 msg=ok\n\r") {
        payload += ch == ' ' ? "\\s" : ch == '\n' ? "\\n" : ch == '\r' ? "\\r" : std::string(1, ch);
    }
    return "on serverlist nth=" + std::to_string(c.listing) + " fault garbage payload=" + payload +
           "\n";
}

// The same over WebQuery: the record as one JSON object, every field in its order, so that the
// reply's object names a key twice.
inline std::string JsonListRule(const RepeatedKeyCase& c) {
    std::string fields;
    std::size_t start = 0;
    while (start < c.record.size()) {
        std::size_t end = c.record.find(' ', start);
        if (end == std::string::npos) end = c.record.size();
        const std::string pair = c.record.substr(start, end - start);
        const std::size_t eq = pair.find('=');
        fields += (fields.empty() ? "\"" : ",\"") + pair.substr(0, eq) + "\":\"" +
                  pair.substr(eq + 1) + "\"";
        start = end + 1;
    }
    return "on serverlist nth=" + std::to_string(c.listing) +
           " fault json-shape payload={\"body\":[{" + fields +
           "}],\"status\":{\"code\":0,\"message\":\"ok\"}}\n";
}

// What the run shows after the list that holds the record, when it refuses that record.
inline std::string RepeatedKeyReport(const RepeatedKeyCase& c) {
    const std::string broken =
        "TServerListError: Die Serverliste ist unbrauchbar: Eintrag 1 von 1 "
        "(Server 1, Port 9987) nennt " +
        c.key + " mehr als einmal; welcher Wert gilt, bliebe geraten.";
    if (c.listing == 1)
        return "Hole Serverliste..." + broken + " Es wurde kein Server angefasst.\r\n";
    return "TConfirmationError: Server 1 (Port 9987) ist nicht als beendet bestätigt.\r\nDie "
           "Serverliste nach dem Beenden schlug fehl: " +
           broken + "\r\n";
}

}  // namespace kestrin::tool::e2e
