// Prints the events of a virtual server (clients joining and leaving, text messages, edits)
// for a while, keeping the connection alive meanwhile.
//
//   watch_events HOST PORT USER PASSWORD SERVER_ID SECONDS [--ssh FINGERPRINT]
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>

#include <kestrin/KestrinTS3.h>

int main(int argc, char** argv) {
    if (argc != 7 && !(argc == 9 && std::string(argv[7]) == "--ssh")) {
        std::cerr << "usage: watch_events HOST PORT USER PASSWORD SERVER_ID SECONDS"
                     " [--ssh FINGERPRINT]\n";
        return 2;
    }
    using Clock = std::chrono::steady_clock;
    try {
        kestrin::TConnectOptions options;
        if (argc == 9) {
            options.Protocol = kestrin::TProtocol::Ssh;
            options.HostKey = argv[8];
        }
        kestrin::TKestrinTS3 client(argv[1], std::atoi(argv[2]), options);
        client.Login(argv[3], argv[4]);
        client.Use(std::atoll(argv[5]), false);
        client.Execute(kestrin::TCommand("servernotifyregister").Param("event", "server"));
        client.Execute(kestrin::TCommand("servernotifyregister").Param("event", "textserver"));
        // An instance drops a query client that stays silent for 300 s.
        client.SetKeepalive(std::chrono::seconds(240));
        const auto end = Clock::now() + std::chrono::seconds(std::atoi(argv[6]));
        while (Clock::now() < end) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            const auto event = client.WaitForEvent(left);
            if (!event) break;
            std::cout << event->Name;
            for (const kestrin::TRecord& record : event->Records)
                for (const auto& [key, value] : record.Fields)
                    std::cout << ' ' << key << '=' << value;
            std::cout << '\n';
        }
        client.Quit();
    } catch (const kestrin::Exception& e) {
        std::cerr << e.ClassName() << ": " << e.Message() << '\n';
        return 1;
    }
    return 0;
}
