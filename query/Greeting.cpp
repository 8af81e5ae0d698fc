#include "query/Greeting.h"

#include "query/Messages.h"
#include "query/ShownLine.h"
#include "query/TcpClient.h"
#include "query/Transport.h"

namespace kestrin {

namespace {

using messages::Message;

// A first line this long without a line end is not the greeting, whatever follows.
constexpr size_t JudgeAfterBytes = 256;

[[noreturn]] void Refuse(Transport& client, std::string_view line, const std::string& host,
                         uint16_t port, TLanguage language) {
    client.Close();
    std::string message = messages::Format(language, Message::NotServerQuery,
                                           {host, std::to_string(port), ShownLine(line)});
    if (line.starts_with("SSH-")) message += messages::Text(language, Message::SshHint);
    throw TNetworkError(message);
}

}  // namespace

void AwaitGreeting(Transport& client, const std::string& host, uint16_t port,
                   std::chrono::milliseconds timeout, TLanguage language) {
    // A peer that trickles its first line must not hold the connect beyond its bound.
    const auto deadline = platform::DeadlineAfter(timeout);
    platform::ReceiveStatus status;
    for (;;) {
        const std::string_view received = client.Buffered();
        const size_t lf = received.find('\n');
        if (lf != std::string_view::npos || received.size() >= JudgeAfterBytes) {
            std::string_view line = received.substr(0, lf);
            if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
            if (line == GreetingLine) return;
            Refuse(client, line, host, port, language);
        }
        status = client.Receive(deadline);
        if (status != platform::ReceiveStatus::Received) break;
    }
    // The peer stopped (Receive closed the connection). What it sent may still be the start of
    // a greeting that never ended: that is a server too slow to answer, not a foreign one.
    const std::string_view received = client.Buffered();
    const bool greetingBegun = std::string_view("TS3\r").starts_with(received);
    if (greetingBegun) throw TTimeoutError(CauseOf(status), timeout, language);
    Refuse(client, received, host, port, language);
}

}  // namespace kestrin
