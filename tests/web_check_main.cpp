// web_check: WebQuery requests through the client's HTTP(S) connection, one per argument after
// "--", each reported on a line of its own; for checking the Windows build under Wine.
//
//   web_check [--https] --host H --port P --key K [--ca-file F] [--fingerprint FP] -- COMMAND...
//
// A COMMAND is a command word with key=value parameters, blank-separated
// ("serverstop sid=1"), optionally after "@SID " for a virtual server's command. Each gives
// "ok CODE RECORDS" or "error CLASS", and a last line "sockets N" tells the connections made.
// Exit status 0, or 2 for a call that is wrong.
#include <iostream>
#include <string>
#include <string_view>

#include "query/web/WebClient.h"
#include "raised_failure.h"

namespace {

using namespace kestrin;

class Counter final : public WebRecordSink {
  public:
    void BeginRecord() override { ++Records; }
    void Field(std::string_view, std::string_view) override {}
    size_t Records = 0;
};

TCommand Parse(std::string_view text, TWebTarget& target) {
    if (text.starts_with('@')) {
        const size_t blank = text.find(' ');
        target = {TWebTarget::TKind::ServerId, std::stoll(std::string(text.substr(1, blank - 1)))};
        text.remove_prefix(blank + 1);
    }
    size_t blank = text.find(' ');
    TCommand command{std::string(text.substr(0, blank))};
    while (blank != std::string_view::npos) {
        text.remove_prefix(blank + 1);
        blank = text.find(' ');
        const std::string_view pair = text.substr(0, blank);
        const size_t equals = pair.find('=');
        command.Param(std::string(pair.substr(0, equals)), std::string(pair.substr(equals + 1)));
    }
    return command;
}

}  // namespace

int main(int argc, char** argv) {
    TWebClientOptions options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--") break;
        if (option == "--https") {
            options.Https = true;
            continue;
        }
        if (i + 1 >= argc) return 2;
        const std::string value = argv[++i];
        if (option == "--host")
            options.Host = value;
        else if (option == "--port")
            options.Port = static_cast<uint16_t>(std::stoi(value));
        else if (option == "--key")
            options.ApiKey = value;
        else if (option == "--ca-file")
            options.CaFile = value;
        else if (option == "--fingerprint")
            options.CertFingerprint = value;
        else
            return 2;
    }
    try {
        WebClient client = testing_support::Raised([&] { return WebClient(options); });
        for (++i; i < argc; ++i) {
            TWebTarget target;
            const TCommand command = Parse(argv[i], target);
            Counter records;
            try {
                const TWebStatus status = testing_support::Raised([&] {
                    return client.Execute(MakeWebRequest(command, target), command.Name(), records);
                });
                std::cout << "ok " << status.Code << " " << records.Records << std::endl;
            } catch (const Exception& e) {
                std::cout << "error " << e.ClassName() << std::endl;
                std::cerr << e.Message() << std::endl;
            }
        }
        std::cout << "sockets " << client.SocketsOpened() << std::endl;
    } catch (const Exception& e) {
        std::cout << "error " << e.ClassName() << std::endl;
        std::cerr << e.Message() << std::endl;
    }
    return 0;
}
