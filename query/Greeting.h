// The first thing a ServerQuery server sends on every connection: the line "TS3".
#pragma once

#include <cstdint>
#include <string>

namespace kestrin {

class Transport;

// Waits for the peer's first line, each wait bounded by the client's read timeout, and returns
// when it is "TS3". The greeting stays buffered: it is read with the first reply, as ever.
// Nothing received raises TTimeoutError; any other first line raises TNetworkError naming it.
// The connection is closed on failure.
void AwaitGreeting(Transport& client, const std::string& host, uint16_t port);

}  // namespace kestrin
