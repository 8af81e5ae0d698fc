// A bot on three instances at once, from one thread: it registers for each virtual server's text
// messages, answers every message it sees with an echo, and keeps each session alive, for a
// while. Each line it prints names the instance and the message it answered.
//
//   answer_bot USER PASSWORD SERVER_ID SECONDS HOST:PORT HOST:PORT HOST:PORT
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include <kestrin/AsyncClient.h>

namespace {

using Clock = std::chrono::steady_clock;

struct Instance {
    std::string Host;
    uint16_t Port = 0;
    std::string Name() const { return Host + ":" + std::to_string(Port); }
};

Instance InstanceOf(const std::string& text) {
    const auto colon = text.rfind(':');
    return {text.substr(0, colon), static_cast<uint16_t>(std::atoi(text.c_str() + colon + 1))};
}

struct Settings {
    std::string User;
    std::string Password;
    int64_t ServerId = 0;
    Clock::time_point End;
};

asio::awaitable<void> Watch(Instance instance, const Settings& settings, int& failures) {
    try {
        kestrin::TAsyncClient client = co_await kestrin::TAsyncClient::Connect(
            co_await asio::this_coro::executor, instance.Host, instance.Port);
        co_await client.Login(settings.User, settings.Password);
        co_await client.Use(settings.ServerId);
        co_await client.Execute(
            kestrin::TCommand("servernotifyregister").Param("event", "textserver"));
        // An instance drops a query client that stays silent for 300 s.
        client.SetKeepalive(std::chrono::seconds(240));
        while (Clock::now() < settings.End) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(settings.End - Clock::now());
            const std::optional<kestrin::TEvent> event = co_await client.NextEvent(left);
            if (!event) break;
            if (event->Name != "notifytextmessage" || event->Records.empty()) continue;
            const std::string message = event->Records[0].Get("msg").value_or("");
            co_await client.SendTextMessage(kestrin::TTargetMode::Server, settings.ServerId,
                                            "Echo: " + message);
            std::cout << instance.Name() << ' ' << kestrin::VisibleText(message) << '\n';
        }
        co_await client.Quit();
    } catch (const kestrin::Exception& e) {
        std::cerr << instance.Name() << ": " << e.ClassName() << ": " << e.what() << '\n';
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 8) {
        std::cerr << "usage: answer_bot USER PASSWORD SERVER_ID SECONDS HOST:PORT HOST:PORT"
                     " HOST:PORT\n";
        return 2;
    }
    const Settings settings{argv[1], argv[2], std::atoll(argv[3]),
                            Clock::now() + std::chrono::seconds(std::atoi(argv[4]))};
    asio::io_context io;
    int failures = 0;
    for (int i = 5; i < 8; ++i)
        asio::co_spawn(io, Watch(InstanceOf(argv[i]), settings, failures), asio::detached);
    io.run();
    return failures == 0 ? 0 : 1;
}
