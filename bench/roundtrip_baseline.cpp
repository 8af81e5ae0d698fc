// The yardstick for a whole dornick run: a plain program doing the same work. It logs in, lists
// the servers and, for every listed id, sends use, clientupdate, sendtextmessage and serverstop,
// one at a time, then lists the servers once more (as dornick confirms its stops) and ends the
// session with quit, reading on until the server closes, checking
// nothing beyond "the reply ends with an ok line". Given SETTINGS, it
// also does what the program's run asks of any implementation: the same console lines (a
// progress text flushed at once, then " OK"), and a look at the settings file (a stat) at each
// of the five reads per server: Goodbye and Nickname twice each, StopReason once.
// With --take-waiting, it also takes what the socket holds before each line it writes, without
// waiting, and stops at a reply that no line asked for: the check the library makes against a
// server that answers one line twice.
//
//   roundtrip_baseline [--take-waiting] PORT USER PASSWORD NICKNAME GOODBYE [SETTINGS]
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <asio.hpp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string Escape(std::string_view value) {
    std::string out;
    for (const char c : value) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '/':
                out += "\\/";
                break;
            case ' ':
                out += "\\s";
                break;
            case '|':
                out += "\\p";
                break;
            default:
                out += c;
        }
    }
    return out;
}

class Connection {
  public:
    Connection(unsigned short port, bool takeWaiting) : FTakeWaiting(takeWaiting) {
        FSocket.connect({asio::ip::address_v4::loopback(), port});
        FSocket.set_option(asio::ip::tcp::no_delay(true));
    }

    // Sends one line and returns the reply, up to the LF CR of the line that starts with
    // "error"; lines before the first reply (the greeting) come with it.
    const std::string& Exchange(const std::string& line) {
        const std::string bytes = line + "\n\r";
        FReply.clear();
        if (FTakeWaiting) TakeWaiting(line);
        asio::write(FSocket, asio::buffer(bytes));
        char chunk[4096];
        while (!Complete()) FReply.append(chunk, FSocket.read_some(asio::buffer(chunk)));
        if (FReply.find("error id=0 ", LastLineStart()) != LastLineStart()) {
            std::fprintf(stderr, "refused: %s -> %s", line.c_str(), FReply.c_str());
            std::exit(1);
        }
        return FReply;
    }

    // "quit", its reply, and then nothing but the server's close.
    void Quit() {
        Exchange("quit");
        char byte;
        asio::error_code error;
        if (FSocket.read_some(asio::buffer(&byte, 1), error) > 0 || error != asio::error::eof) {
            std::fprintf(stderr, "the server did not end the session after quit\n");
            std::exit(1);
        }
    }

  private:
    // What has arrived is kept (the greeting comes before the first reply), but a complete
    // reply among it was asked for by no line.
    void TakeWaiting(const std::string& line) {
        char chunk[4096];
        ssize_t got;
        while ((got = ::recv(FSocket.native_handle(), chunk, sizeof chunk, MSG_DONTWAIT)) > 0)
            FReply.append(chunk, static_cast<std::size_t>(got));
        if (Complete()) {
            std::fprintf(stderr, "a reply nobody asked for before: %s\n", line.c_str());
            std::exit(1);
        }
    }

    std::size_t LastLineStart() const {
        const std::size_t end = FReply.rfind("\n\r", FReply.size() - 3);
        return end == std::string::npos ? 0 : end + 2;
    }

    bool Complete() const {
        return FReply.size() >= 2 && FReply.ends_with("\n\r") &&
               FReply.compare(LastLineStart(), 5, "error") == 0;
    }

    bool FTakeWaiting;
    asio::io_context FIo;
    asio::ip::tcp::socket FSocket{FIo};
    std::string FReply;
};

// The console and the settings file, when asked for; otherwise nothing.
struct Chores {
    const char* Settings = nullptr;

    void Progress(const char* text) const {
        if (!Settings) return;
        std::fputs(text, stdout);
        std::fflush(stdout);
    }
    void Line(const char* text) const {
        if (Settings) std::fputs(text, stdout), std::fputs("\r\n", stdout);
    }
    void LookAtSettings(int times) const {
        struct stat info {};
        for (int i = 0; Settings && i < times; ++i) ::stat(Settings, &info);
    }
};

struct Listed {
    std::string Id;
    std::string Port;
};

std::string ValueOf(std::string_view record, std::string_view key) {
    std::size_t at = record.find(key);
    if (at == std::string_view::npos) return {};
    at += key.size();
    return std::string(record.substr(at, record.find(' ', at) - at));
}

// Each record's id and port from the reply's data line, in the order the server lists them.
std::vector<Listed> ListedServers(std::string_view reply) {
    const std::string_view data = reply.substr(0, reply.find("\n\r"));
    std::vector<Listed> servers;
    for (std::size_t begin = 0; begin < data.size();) {
        const std::size_t end = std::min(data.find('|', begin), data.size());
        const std::string_view record = data.substr(begin, end - begin);
        servers.push_back(
            {ValueOf(record, "virtualserver_id="), ValueOf(record, "virtualserver_port=")});
        begin = end + 1;
    }
    return servers;
}

}  // namespace

int main(int argc, char** argv) {
    const bool takeWaiting = argc > 1 && std::string_view(argv[1]) == "--take-waiting";
    if (takeWaiting) --argc, ++argv;
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "usage: roundtrip_baseline [--take-waiting] PORT USER PASSWORD NICKNAME "
                     "GOODBYE [SETTINGS]\n");
        return 2;
    }
    const Chores chores{argc == 7 ? argv[6] : nullptr};
    chores.Progress("Verbinden...");
    Connection server(static_cast<unsigned short>(std::atoi(argv[1])), takeWaiting);
    chores.Line(" OK");
    chores.Progress("Einloggen...");
    server.Exchange("login client_login_name=" + Escape(argv[2]) +
                    " client_login_password=" + Escape(argv[3]));
    chores.Line(" OK");
    chores.Progress("Hole Serverliste...");
    const std::vector<Listed> servers = ListedServers(server.Exchange("serverlist"));
    chores.Line(" OK");
    const std::string rename = "clientupdate client_nickname=" + Escape(argv[4]);
    const std::string message = "sendtextmessage targetmode=3 target=0 msg=" + Escape(argv[5]);
    for (const auto& [id, port] : servers) {
        chores.Progress(("Betrete Server auf Port " + port + "...").c_str());
        server.Exchange("use sid=" + id);
        chores.Line(" OK");
        chores.LookAtSettings(4);
        chores.Progress("Benenne mich um...");
        server.Exchange(rename);
        chores.Line(" OK");
        chores.Progress("Sende Abschiedsnachricht...");
        server.Exchange(message);
        chores.Line(" OK");
        chores.LookAtSettings(1);
        chores.Progress("Beende Server...");
        server.Exchange("serverstop sid=" + id);
        chores.Line(" OK");
    }
    if (!servers.empty()) server.Exchange("serverlist");
    server.Quit();
    chores.Line("Fertig");
    if (!chores.Settings) std::printf("%zu servers stopped\n", servers.size());
    return 0;
}
