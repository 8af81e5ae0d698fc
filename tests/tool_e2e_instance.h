// What the end-to-end tests of dornick share: the simulated instance and its settings file,
// the console lines of a run, and a hook that changes the world in the middle of a run.
#pragma once

#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/QueryHandler.h"
#include "temp_folder.h"

namespace kestrin::tool::e2e {

// The start every settings file shares; the password must never reach the console.
inline std::string Settings(const std::string& more = "", const std::string& host = "127.0.0.1") {
    return "[Settings]\r\nHost=" + host + "\r\nPort={port}\r\nPass=geheim\r\n" + more;
}

inline const std::string kAccount = "login serveradmin geheim\n";
inline const std::string kLogin =
    "login client_login_name=serveradmin client_login_password=geheim";

// One virtual server of the simulated instance; no uptime leaves the key out of the list.
inline std::string Server(int64_t id, int port, const std::string& status,
                          std::optional<int64_t> uptime) {
    return "server id=" + std::to_string(id) + " port=" + std::to_string(port) +
           " status=" + status + " clients=0 queryclients=0 maxclients=32" +
           (uptime ? " uptime=" + std::to_string(*uptime) : "") + " name=Server\\s" +
           std::to_string(id) + " autostart=1 machine_id\n";
}

inline std::string Lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

inline const std::string kConnected = "Verbinden... OK";
inline const std::string kLoggedIn = "Einloggen... OK";
inline const std::string kListed = "Hole Serverliste... OK";
inline const std::string kStopped = "Beende Server... OK";

// A loopback port on which nothing listens, at least right after this returns.
inline uint16_t ClosedPort() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::address_v4::loopback(), 0});
    return acceptor.local_endpoint().port();
}

// The complete example, over either protocol: one server due, one not, a rename and a
// goodbye before the stop, and the list once more to confirm it. The commands follow the
// login.
struct Example {
    std::string settings;  // the lines after the common start
    std::string instance;
    std::string console;
    std::vector<std::string> commands;
};

inline Example CompleteExample() {
    return {"Goodbye=Bye\r\nNickname=Bot\r\n",
            kAccount + Server(1, 9987, "online", 84600) + Server(2, 9988, "online", 1000),
            Lines({kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK",
                   "Benenne mich um... OK", "Sende Abschiedsnachricht... OK", kStopped, "Fertig"}),
            {"serverlist", "use sid=1", "clientupdate client_nickname=Bot",
             "sendtextmessage targetmode=3 target=0 msg=Bye", "serverstop sid=1", "serverlist"}};
}

// Rules of the simulated instance that send events nobody registered for behind the replies:
// at once, in a packet of their own after a pause, two in one packet, and after quit's reply.
// None of them is a reply: the complete example runs as without them.
inline const std::string kUnaskedEvents =
    "on use fault trailing-lines\n"
    "on clientupdate fault trailing-lines pause=30\n"
    "on sendtextmessage fault trailing-lines "
    "payload=notifytextmessage\\stargetmode=3\\smsg=Bye\\n\\rnotifyclientleftview\\sclid=7\\n\\r\n"
    "on serverstop fault trailing-lines\n"
    "on quit fault trailing-lines\n";

inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

inline void WriteFile(const std::filesystem::path& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
}

inline std::string Printable(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n\n";
        else
            out += c;
    }
    return out;
}

// Does something to the world before a command with the given first word is answered.
class BeforeCommand : public ts3sim::QueryHandler {
  public:
    BeforeCommand(std::shared_ptr<ts3sim::QueryHandler> inner, std::string word,
                  std::function<void()> action)
        : FInner(std::move(inner)), FWord(std::move(word)), FAction(std::move(action)) {}
    void connectionOpened(std::size_t connection) override { FInner->connectionOpened(connection); }
    ts3sim::Reply handle(std::size_t connection, const std::string& line) override {
        if (line.substr(0, line.find(' ')) == FWord) FAction();
        return FInner->handle(connection, line);
    }
    void connectionClosed(std::size_t connection) override { FInner->connectionClosed(connection); }

  private:
    std::shared_ptr<ts3sim::QueryHandler> FInner;
    std::string FWord;
    std::function<void()> FAction;
};

// A fresh folder of its own for one case, with the empty working folder "work" in it, where
// the program is started; removed when the case ends, however it ends.
class ScratchFolder : public testing_support::TempFolder {
  public:
    explicit ScratchFolder(const std::string& name) : TempFolder("e2e-" + name) {
        std::filesystem::create_directory(Path() / "work");
    }
};

}  // namespace kestrin::tool::e2e
