#include "query/TcpClient.h"

#include <asio.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "platform/SocketDuplicate.h"
#include "platform/SocketRead.h"
#include "platform/SocketWrite.h"
#include "platform/SystemText.h"
#include "query/Messages.h"
#include "query/ReadBuffer.h"

namespace kestrin {

namespace {

std::string StripBrackets(const std::string& host) {
    std::string name = host;
    if (!name.empty() && name.front() == '[') name.erase(0, 1);
    if (!name.empty() && name.back() == ']') name.pop_back();
    return name;
}

using Clock = std::chrono::steady_clock;
using Endpoints = std::vector<asio::ip::tcp::endpoint>;

Clock::time_point Deadline(std::chrono::milliseconds timeout) {
    return timeout.count() > 0 ? Clock::now() + timeout : Clock::time_point::max();
}

// The system resolver cannot be interrupted, so it runs on a thread of its own that the
// caller stops waiting for at the deadline; the thread ends when the resolver returns.
Endpoints Resolve(const std::string& host, const std::string& name, uint16_t port, bool ipv6,
                  Clock::time_point deadline) {
    asio::error_code ec;
    const asio::ip::address address = asio::ip::make_address(name, ec);
    // A numeric address of the asked-for family needs no lookup.
    if (!ec && address.is_v6() == ipv6) return {asio::ip::tcp::endpoint(address, port)};

    struct Lookup {
        std::mutex Mutex;
        std::condition_variable Done;
        bool Finished = false;
        asio::error_code Error;
        Endpoints Found;
    };
    auto lookup = std::make_shared<Lookup>();
    std::thread([lookup, name, port, ipv6] {
        asio::io_context io;
        asio::ip::tcp::resolver resolver(io);
        asio::error_code error;
        const auto results =
            resolver.resolve(ipv6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4(), name,
                             std::to_string(port), asio::ip::resolver_base::numeric_service, error);
        const std::lock_guard lock(lookup->Mutex);
        for (const auto& entry : results) lookup->Found.push_back(entry.endpoint());
        lookup->Error = error;
        lookup->Finished = true;
        lookup->Done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->Mutex);
    if (!lookup->Done.wait_until(lock, deadline, [&] { return lookup->Finished; }))
        throw TNetworkError(
            messages::Format(messages::ResolveFailed, {host, std::string(messages::TimedOut)}));
    if (lookup->Error || lookup->Found.empty()) {
        const std::string reason = lookup->Error
                                       ? platform::SystemTextToUtf8(lookup->Error.message())
                                       : "keine Adresse gefunden";
        throw TNetworkError(messages::Format(messages::ResolveFailed, {host, reason}));
    }
    return lookup->Found;
}

// Tries the addresses in order until one accepts, all within the deadline.
void Connect(asio::io_context& io, asio::ip::tcp::socket& socket, const Endpoints& endpoints,
             Clock::time_point deadline, const std::string& host, uint16_t port) {
    asio::error_code result = asio::error::would_block;
    asio::async_connect(
        socket, endpoints,
        [&](const asio::error_code& error, const asio::ip::tcp::endpoint&) { result = error; });
    io.restart();
    if (deadline == Clock::time_point::max())
        io.run();
    else
        io.run_until(deadline);
    if (result == asio::error::would_block) {
        asio::error_code ignored;
        socket.close(ignored);
        io.restart();
        io.run();  // lets the cancelled connect finish before the socket goes
        throw TNetworkError(
            messages::Format(messages::ConnectFailed,
                             {host, std::to_string(port), std::string(messages::TimedOut)}));
    }
    if (result) {
        throw TNetworkError(messages::Format(
            messages::ConnectFailed,
            {host, std::to_string(port), platform::SystemTextToUtf8(result.message())}));
    }
}

}  // namespace

struct TcpClient::Impl {
    asio::io_context Io;
    asio::ip::tcp::socket Socket{Io};
    ReadBuffer Buffer;
};

TcpClient::TcpClient(const std::string& host, uint16_t port, bool ipv6,
                     std::chrono::milliseconds connectTimeout) {
    // The system resolver takes an empty name for the local machine; a host left empty in the
    // settings must not connect anywhere.
    const std::string name = ipv6 ? StripBrackets(host) : host;
    if (name.empty()) {
        throw TNetworkError(
            messages::Format(messages::ResolveFailed, {host, "kein Hostname angegeben"}));
    }
    try {
        FImpl = std::make_unique<Impl>();
        const auto deadline = Deadline(connectTimeout);
        const auto endpoints = Resolve(host, name, port, ipv6, deadline);
        Connect(FImpl->Io, FImpl->Socket, endpoints, deadline, host, port);
    } catch (const std::system_error& e) {
        // The system refused a resource (a descriptor, a thread) before any connection.
        throw TNetworkError(
            messages::Format(messages::ConnectFailed,
                             {host, std::to_string(port), platform::SystemTextToUtf8(e.what())}));
    }
    asio::error_code ec;
    FImpl->Socket.set_option(asio::ip::tcp::no_delay(true), ec);  // command lines are small
    FImpl->Socket.native_non_blocking(false, ec);  // reads block, bounded by the receive timeout
}

TcpClient::~TcpClient() {
    if (FImpl) Close();
}

bool TcpClient::Connected() const noexcept {
    return FImpl->Socket.is_open();
}

void TcpClient::SetReadTimeout(int32_t milliseconds) noexcept {
    FReadTimeout = milliseconds <= 0 ? -2 : milliseconds;
    // A socket that refuses the setting cannot bound its reads: it is of no use to the client.
    if (Connected() && !platform::SetReceiveTimeout(Handle(), FReadTimeout)) Close();
}

void TcpClient::Write(std::string_view bytes, std::string_view what) {
    const auto result = platform::SendAll(Handle(), bytes.data(), bytes.size(), FReadTimeout);
    if (result.Status == platform::SendStatus::Sent) return;
    Close();
    const std::string reason =
        result.Status == platform::SendStatus::TimedOut
            ? messages::Format(messages::WriteTimedOut, {std::to_string(FReadTimeout)})
            : platform::SystemTextToUtf8(
                  asio::error_code(result.Error, asio::error::get_system_category()).message());
    throw TNetworkError(messages::Format(messages::WriteFailed, {std::string(what), reason}));
}

std::string_view TcpClient::Buffered() const noexcept {
    return FImpl->Buffer.Buffered();
}

void TcpClient::Consume(size_t count) noexcept {
    FImpl->Buffer.Consume(count);
}

void TcpClient::TakeWaiting() {
    ReadBuffer& buffer = FImpl->Buffer;
    while (Connected()) {
        char* space = buffer.Space();
        const auto result = platform::ReceiveAvailable(Handle(), space, buffer.SpaceSize());
        // A close or a failure shows to the next read; here only the bytes matter.
        if (result.Status != platform::ReceiveStatus::Received) return;
        buffer.Commit(result.Count);
    }
}

platform::ReceiveStatus TcpClient::Receive(int32_t waitLimitMs, OnTimeout onTimeout) {
    if (!Connected()) return platform::ReceiveStatus::Closed;
    ReadBuffer& buffer = FImpl->Buffer;
    char* space = buffer.Space();
    const bool shortened = waitLimitMs > 0 && (FReadTimeout <= 0 || waitLimitMs < FReadTimeout);
    if (shortened && !platform::SetReceiveTimeout(Handle(), waitLimitMs)) {
        Close();
        return platform::ReceiveStatus::Failed;
    }
    const auto result = platform::ReceiveSome(Handle(), space, buffer.SpaceSize(),
                                              shortened ? waitLimitMs : FReadTimeout);
    if (shortened && !platform::SetReceiveTimeout(Handle(), FReadTimeout)) Close();
    if (result.Status != platform::ReceiveStatus::Received) {
        if (result.Status != platform::ReceiveStatus::TimedOut || onTimeout == OnTimeout::Close)
            Close();
        return result.Status;
    }
    buffer.Commit(result.Count);
    return platform::ReceiveStatus::Received;
}

TTimeoutCause CauseOf(platform::ReceiveStatus status) noexcept {
    switch (status) {
        case platform::ReceiveStatus::TimedOut:
            return TTimeoutCause::TimedOut;
        case platform::ReceiveStatus::Closed:
            return TTimeoutCause::PeerClosed;
        case platform::ReceiveStatus::Failed:
            return TTimeoutCause::SocketError;
        case platform::ReceiveStatus::Received:
            break;
    }
    return TTimeoutCause::Other;
}

std::intptr_t TcpClient::Release() {
    // A copy of the handle, and the original closed without a shutdown, which would end the
    // connection for the copy too. (Asio's own release is not to be had on every Windows.)
    const std::intptr_t copy = platform::DuplicateSocket(Handle());
    asio::error_code ignored;
    FImpl->Socket.close(ignored);
    FImpl->Buffer = ReadBuffer();
    return copy;
}

std::intptr_t TcpClient::Handle() const noexcept {
    return static_cast<std::intptr_t>(FImpl->Socket.native_handle());
}

void TcpClient::Close() noexcept {
    asio::error_code ignored;
    FImpl->Socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    FImpl->Socket.close(ignored);
}

}  // namespace kestrin
