// The first thing a ServerQuery server sends on every connection: the line "TS3".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

class Transport;

// Waits for the peer's first line, each wait bounded by the client's read timeout, and returns
// when it is "TS3". The greeting stays buffered: it is read with the first reply, as ever.
// Nothing received raises TTimeoutError; any other first line raises TNetworkError naming it.
// The connection is closed on failure.
void AwaitGreeting(Transport& client, const std::string& host, uint16_t port);

// How many of the first reply's lines are the greeting: the line "TS3" and the welcome lines
// after it (they begin with "Welcome"), never the reply's last line. Over SSH the welcome line
// may arrive after the first command went out; it is still no data of that command.
size_t GreetingLineCount(const std::vector<std::string_view>& lines);

}  // namespace kestrin
