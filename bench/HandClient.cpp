/*
 * Fetches a server list over a plain blocking socket and parses it by hand. The constructor
 * swallows the greeting, so that Fetch can write a command and collect bytes until the reply ends
 * with the ok line. ServerList cuts that line off, splits the rest at the bars and has ParseRecord
 * add one entry per record to the parallel arrays. Socket errors surface as exceptions from asio.
 */
#include "bench/HandClient.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "bench/ServerListReply.h"

namespace kestrin::bench {

namespace {

// Each escape is consumed as a pair from left to right, so an escaped backslash followed by an s
// stays a backslash and an s and does not become a blank. An unknown escape yields its second
// character, and a lone backslash at the end is kept.
std::string Unescape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\' && i + 1 < text.size()) {
            switch (text[++i]) {
                case 's':
                    c = ' ';
                    break;
                case 'p':
                    c = '|';
                    break;
                case '/':
                    c = '/';
                    break;
                case '\\':
                    c = '\\';
                    break;
                case 'n':
                    c = '\n';
                    break;
                case 'r':
                    c = '\r';
                    break;
                case 't':
                    c = '\t';
                    break;
                case 'a':
                    c = '\a';
                    break;
                case 'b':
                    c = '\b';
                    break;
                case 'f':
                    c = '\f';
                    break;
                case 'v':
                    c = '\v';
                    break;
                default:
                    c = text[i];
                    break;
            }
        }
        out += c;
    }
    return out;
}

// from_chars leaves value alone when it finds no digits or the number does not fit, so both give
// -1; text after the digits is ignored.
std::int64_t Number(std::string_view text) {
    std::int64_t value = -1;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// The fields start as -1 or empty and are pushed whether or not their key occurred, so that one
// index means the same server in all ten arrays.
void ParseRecord(std::string_view record, TServerListResponse& list) {
    std::int64_t id = -1, port = -1, clients = -1, queryClients = -1, maxClients = -1, uptime = -1,
                 autostart = -1;
    std::string status, name, machineId;
    while (!record.empty()) {
        const std::size_t blank = std::min(record.find(' '), record.size());
        const std::string_view word = record.substr(0, blank);
        // Steps over the blank too, but not past the end: "a=1 b=2" loses 4 characters, then the
        // remaining 3.
        record.remove_prefix(std::min(blank + 1, record.size()));
        // The word is split at its first equals sign; later ones belong to the value.
        const std::size_t eq = word.find('=');
        // A key sent without a value leaves its field at the default.
        if (eq == std::string_view::npos) continue;
        const std::string_view key = word.substr(0, eq);
        const std::string_view value = word.substr(eq + 1);
        if (key == "virtualserver_id")
            id = Number(value);
        else if (key == "virtualserver_port")
            port = Number(value);
        else if (key == "virtualserver_status")
            status = Unescape(value);
        else if (key == "virtualserver_clientsonline")
            clients = Number(value);
        else if (key == "virtualserver_queryclientsonline")
            queryClients = Number(value);
        else if (key == "virtualserver_maxclients")
            maxClients = Number(value);
        else if (key == "virtualserver_uptime")
            uptime = Number(value);
        else if (key == "virtualserver_name")
            name = Unescape(value);
        else if (key == "virtualserver_autostart")
            autostart = Number(value);
        else if (key == "virtualserver_machine_id")
            machineId = Unescape(value);
    }
    list.Id.push_back(id);
    list.Port.push_back(port);
    list.Status.push_back(std::move(status));
    list.ClientsOnline.push_back(clients);
    list.QueryClientsOnline.push_back(queryClients);
    list.MaxClients.push_back(maxClients);
    list.Uptime.push_back(uptime);
    list.Name.push_back(std::move(name));
    list.Autostart.push_back(autostart);
    list.MachineId.push_back(std::move(machineId));
}

void Reserve(TServerListResponse& list, std::size_t n) {
    list.Id.reserve(n);
    list.Port.reserve(n);
    list.Status.reserve(n);
    list.ClientsOnline.reserve(n);
    list.QueryClientsOnline.reserve(n);
    list.MaxClients.reserve(n);
    list.Uptime.reserve(n);
    list.Name.reserve(n);
    list.Autostart.reserve(n);
    list.MachineId.reserve(n);
}

}  // namespace

HandClient::HandClient(std::uint16_t port) {
    FSocket.connect({asio::ip::address_v4::loopback(), port});
    FSocket.set_option(asio::ip::tcp::no_delay(true));
    // The greeting line and its LF CR, so that the first reply starts with its own bytes.
    char byte = 0;
    while (byte != '\n') asio::read(FSocket, asio::buffer(&byte, 1));
    asio::read(FSocket, asio::buffer(&byte, 1));
}

std::string_view HandClient::Fetch(std::string_view command) {
    asio::write(FSocket, asio::buffer(command.data(), command.size()));
    FReply.clear();
    char chunk[64 * 1024];
    // The ok line may arrive split over several reads, so the end of the whole reply is tested,
    // not that of the chunk.
    while (!std::string_view(FReply).ends_with(kOkLine)) {
        const std::size_t n = FSocket.read_some(asio::buffer(chunk));
        FReply.append(chunk, n);
    }
    return FReply;
}

TServerListResponse HandClient::ServerList() {
    std::string_view data = Fetch("serverlist\n\r");
    data.remove_suffix(std::min(data.size(), kOkLine.size() + 2));  // LF CR, then the ok line
    TServerListResponse list;
    if (data.empty()) return list;
    // Bars separate the records, so two bars mean three records; a bar inside a name travels as \p
    // and is not counted.
    Reserve(list, static_cast<std::size_t>(std::count(data.begin(), data.end(), '|')) + 1);
    for (;;) {
        const std::size_t bar = data.find('|');
        // After the last bar the search gives npos, and substr then takes all that is left as the
        // final record.
        ParseRecord(data.substr(0, bar), list);
        if (bar == std::string_view::npos) break;
        data.remove_prefix(bar + 1);
    }
    return list;
}

}  // namespace kestrin::bench
