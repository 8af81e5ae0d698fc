// Lists the clients of a virtual server with the library's generic call.
//
//   list_clients HOST PORT USER PASSWORD SERVER_ID [--ssh FINGERPRINT]
//
// With --ssh, the connection is ServerQuery over SSH (port 10022 by default on a real
// instance), and the server's host key must have the fingerprint given ("SHA256:...").
#include <cstdlib>
#include <iostream>
#include <string>

#include <kestrin/KestrinTS3.h>

int main(int argc, char** argv) {
    if (argc != 6 && !(argc == 8 && std::string(argv[6]) == "--ssh")) {
        std::cerr << "usage: list_clients HOST PORT USER PASSWORD SERVER_ID [--ssh FINGERPRINT]\n";
        return 2;
    }
    try {
        kestrin::TConnectOptions options;
        if (argc == 8) {
            options.Protocol = kestrin::TProtocol::Ssh;
            options.HostKey = argv[7];
        }
        kestrin::TKestrinTS3 client(argv[1], std::atoi(argv[2]), options);
        client.Login(argv[3], argv[4]);
        client.Use(std::atoll(argv[5]), false);
        const auto clients = client.Execute(kestrin::TCommand("clientlist").Flag("away"));
        for (const kestrin::TRecord& record : clients) {
            // Query clients (client_type=1) are the other admin tools; people are type 0.
            if (record.GetInt64("client_type") == 1) continue;
            std::cout << record.GetInt64("clid").value_or(0) << '\t'
                      << record.Get("client_nickname").value_or("?")
                      << (record.GetInt64("client_away") == 1 ? "\t(away)" : "") << '\n';
        }
        client.Quit();
    } catch (const kestrin::Exception& e) {
        std::cerr << e.ClassName() << ": " << e.Message() << '\n';
        return 1;
    }
    return 0;
}
