#include "query/Greeting.h"

#include <string_view>

#include <kestrin/KestrinTS3.h>
#include "query/Messages.h"
#include "query/TcpClient.h"
#include "query/Transport.h"
#include "text/Utf8.h"

namespace kestrin {

namespace {

constexpr std::string_view Greeting = "TS3";
// A first line this long without a line end is not the greeting, whatever follows.
constexpr size_t JudgeAfterBytes = 256;
constexpr size_t ShownCharacters = 100;

// The peer's first line as the message shows it: at most ShownCharacters characters, valid
// UTF-8, every control character written out.
std::string Shown(std::string_view line) {
    size_t end = 0;
    size_t characters = 0;
    for (; end < line.size(); ++end) {
        const bool starts = (static_cast<unsigned char>(line[end]) & 0xC0) != 0x80;
        if (starts && characters++ == ShownCharacters) break;
    }
    std::string text(line.substr(0, end));
    RepairUtf8(text);
    text = VisibleText(text);
    if (end < line.size()) text += "…";
    return text;
}

[[noreturn]] void Refuse(Transport& client, std::string_view line, const std::string& host,
                         uint16_t port) {
    client.Close();
    std::string message =
        messages::Format(messages::NotServerQuery, {host, std::to_string(port), Shown(line)});
    if (line.starts_with("SSH-")) message += messages::SshHint;
    throw TNetworkError(message);
}

}  // namespace

void AwaitGreeting(Transport& client, const std::string& host, uint16_t port) {
    platform::ReceiveStatus status;
    for (;;) {
        const std::string_view received = client.Buffered();
        const size_t lf = received.find('\n');
        if (lf != std::string_view::npos || received.size() >= JudgeAfterBytes) {
            std::string_view line = received.substr(0, lf);
            if (lf != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
            if (line == Greeting) return;
            Refuse(client, line, host, port);
        }
        status = client.Receive();
        if (status != platform::ReceiveStatus::Received) break;
    }
    // The peer stopped (Receive closed the connection). What it sent may still be the start of
    // a greeting that never ended: that is a server too slow to answer, not a foreign one.
    const std::string_view received = client.Buffered();
    const bool greetingBegun = std::string_view("TS3\r").starts_with(received);
    if (greetingBegun) throw TTimeoutError(CauseOf(status));
    Refuse(client, received, host, port);
}

}  // namespace kestrin
