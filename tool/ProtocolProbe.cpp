#include "tool/ProtocolProbe.h"

#include <asio.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace kestrin::tool {

namespace {

using Clock = std::chrono::steady_clock;
using Tcp = asio::ip::tcp;

// A port that speaks first does so at once; one that waits has this long to stay silent.
constexpr auto kFirstLineWait = std::chrono::milliseconds(1000);
// Enough for every kind's first line, and no more of a stranger's bytes than a line shows.
constexpr std::size_t kLongestLine = 80;
constexpr std::string_view kHttpRequest = "HEAD / HTTP/1.0\r\n\r\n";
// The start of a TLS ClientHello, cut short: a TLS server answers it with an alert, which a
// plain request need not get (OpenSSL closes on one without a byte).
constexpr std::string_view kTlsHello{"\x16\x03\x01\x00\x04\x01\x00\x00\x00", 9};

// The addresses of host within the deadline, or none. The lookup runs on a thread of its own,
// left behind when it takes too long: the system's resolver cannot be cut short.
Tcp::resolver::results_type Resolve(const std::string& host, uint16_t port,
                                    Clock::time_point deadline) {
    struct Lookup {
        std::mutex Mutex;
        std::condition_variable Done;
        bool Finished = false;
        Tcp::resolver::results_type Found;
    };
    const auto lookup = std::make_shared<Lookup>();
    // As the client connects: an address in brackets over IPv6, any other over IPv4.
    const bool ipv6 = host.starts_with('[');
    std::string name = host;
    if (ipv6) name = name.substr(1, name.size() - (name.ends_with(']') ? 2 : 1));
    if (name.empty()) return {};
    std::thread([lookup, name, port, ipv6] {
        asio::io_context io;
        Tcp::resolver resolver(io);
        asio::error_code error;
        auto found = resolver.resolve(ipv6 ? Tcp::v6() : Tcp::v4(), name, std::to_string(port),
                                      Tcp::resolver::numeric_service, error);
        const std::lock_guard lock(lookup->Mutex);
        if (!error) lookup->Found = std::move(found);
        lookup->Finished = true;
        lookup->Done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->Mutex);
    if (!lookup->Done.wait_until(lock, deadline, [&] { return lookup->Finished; })) return {};
    return lookup->Found;
}

// One connection of the probe; every wait ends by its deadline.
class TProbeConnection {
  public:
    bool Connect(const Tcp::resolver::results_type& endpoints, Clock::time_point deadline) {
        asio::error_code result = asio::error::would_block;
        asio::async_connect(
            FSocket, endpoints,
            [&](const asio::error_code& error, const Tcp::endpoint&) { result = error; });
        // Closed at the deadline: a connect only cancelled goes on to the next address, and that
        // attempt would run without a deadline.
        RunUntil(
            deadline, [&] { return result != asio::error::would_block; }, true);
        return !result;
    }

    void Send(std::string_view bytes, Clock::time_point deadline) {
        bool sent = false;
        asio::async_write(FSocket, asio::buffer(bytes.data(), bytes.size()),
                          [&](const asio::error_code&, std::size_t) { sent = true; });
        RunUntil(deadline, [&] { return sent; });
    }

    // What arrives before the deadline, up to the first line's end; closed: the peer hung up
    // before it sent a line.
    std::string FirstBytes(Clock::time_point deadline, bool& closed) {
        std::string bytes;
        char room[kLongestLine];
        bool waiting = true;
        while (waiting && bytes.size() < kLongestLine && bytes.find('\n') == std::string::npos) {
            bool done = false;
            FSocket.async_read_some(asio::buffer(room, kLongestLine - bytes.size()),
                                    [&](const asio::error_code& error, std::size_t count) {
                                        bytes.append(room, count);
                                        // Cut short at the deadline: still open.
                                        closed = closed ||
                                                 (error && error != asio::error::operation_aborted);
                                        waiting = !error;
                                        done = true;
                                    });
            if (!RunUntil(deadline, [&] { return done; })) break;
        }
        return bytes;
    }

  private:
    // Runs the pending work until finished() or the deadline; false at the deadline, with the
    // work cancelled and done, the socket still open for what follows unless close.
    template <class Finished>
    bool RunUntil(Clock::time_point deadline, Finished finished, bool close = false) {
        FIo.restart();
        while (!finished() && Clock::now() < deadline) {
            if (FIo.run_one_until(deadline) == 0 && FIo.stopped()) break;
        }
        if (finished()) return true;
        asio::error_code ignored;
        if (close) {
            FSocket.close(ignored);
        } else {
            FSocket.cancel(ignored);
        }
        FIo.restart();
        FIo.run();
        return false;
    }

    asio::io_context FIo;
    Tcp::socket FSocket{FIo};
};

TPortSpeech SpeechOf(std::string_view bytes) {
    // A ServerQuery port that refuses this host (a ban for flooding) says its error line in
    // place of the greeting; the client's own attempt then tells the refusal.
    if (bytes.starts_with("TS3") || bytes.starts_with("error id=")) return TPortSpeech::Raw;
    if (bytes.starts_with("SSH-")) return TPortSpeech::Ssh;
    if (bytes.starts_with("HTTP/")) return TPortSpeech::Http;
    if (bytes.size() >= 2 && (bytes[0] == '\x15' || bytes[0] == '\x16') && bytes[1] == '\x03')
        return TPortSpeech::Tls;
    return TPortSpeech::Other;
}

std::string FirstLineOf(std::string bytes) {
    bytes = bytes.substr(0, bytes.find('\n'));
    if (bytes.ends_with('\r')) bytes.pop_back();
    return bytes;
}

}  // namespace

TProbeFinding ProbePort(const std::string& host, uint16_t port, std::chrono::milliseconds timeout) {
    const auto after = [&](std::chrono::milliseconds wait) { return Clock::now() + wait; };
    // One deadline for both, as the client's own connect has.
    const auto reached = after(timeout);
    const auto endpoints = Resolve(host, port, reached);
    TProbeConnection first;
    if (endpoints.empty() || !first.Connect(endpoints, reached)) return {};
    bool closed = false;
    std::string bytes = first.FirstBytes(after(kFirstLineWait), closed);
    // A port that waits for the client gets one plain request.
    if (bytes.empty() && !closed) {
        first.Send(kHttpRequest, after(timeout));
        bytes = first.FirstBytes(after(timeout), closed);
    }
    // The answer to a TLS hello on a connection of its own.
    const auto tlsAnswer = [&](Clock::time_point deadline, bool& hungUp) {
        TProbeConnection second;
        if (!second.Connect(endpoints, deadline)) return std::string();
        second.Send(kTlsHello, deadline);
        return second.FirstBytes(deadline, hungUp);
    };
    // Closed without a byte: perhaps a TLS port that takes the request for a broken handshake.
    if (bytes.empty() && closed) bytes = tlsAnswer(after(timeout), closed);
    // A port that resets at once is no silent one: nothing waited for its greeting.
    if (bytes.empty()) return {closed ? TPortSpeech::HungUp : TPortSpeech::Silent, {}};
    const TPortSpeech speech = SpeechOf(bytes);
    // A TLS port may answer a plain request in plain HTTP (a proxy's 400): taken for HTTP, the
    // key would go out unencrypted. A TLS server answers a hello at once; HTTP's waits for more.
    bool ignored = false;
    if (speech == TPortSpeech::Http &&
        SpeechOf(tlsAnswer(after(kFirstLineWait), ignored)) == TPortSpeech::Tls)
        return {TPortSpeech::Tls, {}};
    return {speech, speech == TPortSpeech::Tls ? std::string() : FirstLineOf(bytes)};
}

}  // namespace kestrin::tool
