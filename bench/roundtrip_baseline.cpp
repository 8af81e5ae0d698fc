// The yardstick for a whole dornick run: a plain program doing the same work. It logs in, lists
// the servers and, for every listed id, sends use, clientupdate, sendtextmessage and serverstop,
// one at a time, checking nothing beyond "the reply ends with an ok line". Given SETTINGS, it
// also does what the program's run asks of any implementation: the same console lines (a
// progress text flushed at once, then " OK"), and a look at the settings file (a stat) at each
// of the five reads per server: Goodbye and Nickname twice each, StopReason once.
//
//   roundtrip_baseline PORT USER PASSWORD NICKNAME GOODBYE [SETTINGS]
#include <sys/stat.h>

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
    explicit Connection(unsigned short port) {
        FSocket.connect({asio::ip::address_v4::loopback(), port});
        FSocket.set_option(asio::ip::tcp::no_delay(true));
    }

    // Sends one line and returns the reply, up to the LF CR of the line that starts with
    // "error"; lines before the first reply (the greeting) come with it.
    const std::string& Exchange(const std::string& line) {
        const std::string bytes = line + "\n\r";
        asio::write(FSocket, asio::buffer(bytes));
        FReply.clear();
        char chunk[4096];
        while (!Complete()) FReply.append(chunk, FSocket.read_some(asio::buffer(chunk)));
        if (FReply.find("error id=0 ", LastLineStart()) != LastLineStart()) {
            std::fprintf(stderr, "refused: %s -> %s", line.c_str(), FReply.c_str());
            std::exit(1);
        }
        return FReply;
    }

  private:
    std::size_t LastLineStart() const {
        const std::size_t end = FReply.rfind("\n\r", FReply.size() - 3);
        return end == std::string::npos ? 0 : end + 2;
    }

    bool Complete() const {
        return FReply.size() >= 2 && FReply.ends_with("\n\r") &&
               FReply.compare(LastLineStart(), 5, "error") == 0;
    }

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

std::vector<std::string> ListedIds(const std::string& reply) {
    static constexpr std::string_view kKey = "virtualserver_id=";
    std::vector<std::string> ids;
    for (std::size_t at = reply.find(kKey); at != std::string::npos; at = reply.find(kKey, at)) {
        at += kKey.size();
        ids.push_back(reply.substr(at, reply.find_first_of(" |\n", at) - at));
    }
    return ids;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "usage: roundtrip_baseline PORT USER PASSWORD NICKNAME GOODBYE [SETTINGS]\n");
        return 2;
    }
    const Chores chores{argc == 7 ? argv[6] : nullptr};
    chores.Progress("Verbinden...");
    Connection server(static_cast<unsigned short>(std::atoi(argv[1])));
    chores.Line(" OK");
    chores.Progress("Einloggen...");
    server.Exchange("login client_login_name=" + Escape(argv[2]) +
                    " client_login_password=" + Escape(argv[3]));
    chores.Line(" OK");
    chores.Progress("Hole Serverliste...");
    const std::vector<std::string> ids = ListedIds(server.Exchange("serverlist"));
    chores.Line(" OK");
    const std::string rename = "clientupdate client_nickname=" + Escape(argv[4]);
    const std::string message = "sendtextmessage targetmode=3 target=0 msg=" + Escape(argv[5]);
    for (const std::string& id : ids) {
        chores.Progress("Betrete Server auf Port ...");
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
    chores.Line("Fertig");
    if (!chores.Settings) std::printf("%zu servers stopped\n", ids.size());
    return 0;
}
