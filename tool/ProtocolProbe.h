// What a port speaks, told from its first bytes: a ServerQuery greeting, an SSH banner, or,
// for a port that waits for the client, its answer to a plain HTTP request (an HTTP reply, or
// a TLS record from a port that wants a handshake). Nothing it sends changes a server's state.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace kestrin::tool {

enum class TPortSpeech {
    Raw,          // "TS3": a raw ServerQuery greeting
    Ssh,          // "SSH-": an SSH banner
    Http,         // "HTTP/": an HTTP reply
    Tls,          // a TLS record (0x15 or 0x16, then 0x03)
    Silent,       // no byte, not even to the request
    HungUp,       // closed without a byte, a TLS hello's connection too
    Other,        // bytes of none of these
    Unreachable,  // no connection within the timeout, or refused
};

struct TProbeFinding {
    TPortSpeech Speech = TPortSpeech::Unreachable;
    // The peer's first line as it came (cut short, without its end), for the console only
    // through the visible-text filter.
    std::string FirstLine;
};

// timeout bounds resolving and connecting together, and each wait for an answer; the wait
// for a first line of a port that speaks first is shorter.
TProbeFinding ProbePort(const std::string& host, uint16_t port, std::chrono::milliseconds timeout);

}  // namespace kestrin::tool
