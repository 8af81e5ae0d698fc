// The first thing a ServerQuery server sends on every connection: the line "TS3", then welcome
// lines. Nothing is sent to a peer that does not greet so.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

class Transport;

inline constexpr std::string_view GreetingLine = "TS3";
inline constexpr std::string_view WelcomeWord = "Welcome";

// Waits for the peer's first line, all of it within timeout (0 or less: each wait within the
// transport's read timeout alone), and returns when it is "TS3". The greeting stays buffered:
// it is read with the first reply, as ever. Nothing received, or the greeting begun and not
// ended, raises TTimeoutError; any other first line raises TNetworkError naming it. The
// connection is closed on failure.
void AwaitGreeting(Transport& client, const std::string& host, uint16_t port,
                   std::chrono::milliseconds timeout, TLanguage language);

}  // namespace kestrin
