#include "query/transport/TcpClient.h"

#include <asio.hpp>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Deadline.h"
#include "platform/SocketDuplicate.h"
#include "platform/SocketRead.h"
#include "platform/SocketWrite.h"
#include "platform/SystemText.h"
#include "query/core/Failure.h"
#include "query/transport/HostName.h"

namespace kestrin {

namespace {

using platform::Clock;
using Endpoints = std::vector<asio::ip::tcp::endpoint>;

// The system resolver cannot be interrupted, so it runs on a thread of its own that the
// caller stops waiting for at the deadline; the thread ends when the resolver returns.
[[noreturn]] void Fail(Failure::Kind what, const std::string& host, uint16_t port,
                       Failure::Reason why, std::string detail = {}) {
    Failure failure = FailureOf(what, why);
    failure.Host = host;
    failure.Port = port;
    failure.Detail = std::move(detail);
    throw FailureCarrier{std::move(failure)};
}

Endpoints Resolve(const std::string& host, uint16_t port, Clock::time_point deadline) {
    const std::string name = Unbracketed(host);
    const bool ipv6 = IsIpv6Host(host);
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
    const auto unresolved = [&](Failure::Reason why, std::string detail = {}) {
        Fail(Failure::Kind::ResolveFailed, host, port, why, std::move(detail));
    };
    if (!lookup->Done.wait_until(lock, deadline, [&] { return lookup->Finished; }))
        unresolved(Failure::Reason::TimedOut);
    if (lookup->Error)
        unresolved(Failure::Reason::Detail, platform::SystemTextToUtf8(lookup->Error.message()));
    if (lookup->Found.empty()) unresolved(Failure::Reason::NoAddressFound);
    return lookup->Found;
}

// Tries the addresses in order until one accepts, all within the deadline.
void Connect(asio::io_context& io, asio::ip::tcp::socket& socket, const Endpoints& endpoints,
             Clock::time_point deadline, const std::string& host, uint16_t port) {
    const auto failed = [&](Failure::Reason why, std::string detail = {}) {
        Fail(Failure::Kind::ConnectFailed, host, port, why, std::move(detail));
    };
    asio::error_code result = asio::error::would_block;
    asio::async_connect(
        socket, endpoints,
        [&](const asio::error_code& error, const asio::ip::tcp::endpoint&) { result = error; });
    io.restart();
    if (deadline == platform::NoDeadline)
        io.run();
    else
        io.run_until(deadline);
    if (result == asio::error::would_block) {
        asio::error_code ignored;
        socket.close(ignored);
        io.restart();
        io.run();  // lets the cancelled connect finish before the socket goes
        failed(Failure::Reason::TimedOut);
    }
    if (result) failed(Failure::Reason::Detail, platform::SystemTextToUtf8(result.message()));
}

}  // namespace

struct TcpClient::AsioSocket {
    asio::io_context Io;
    asio::ip::tcp::socket Socket{Io};
};

TcpClient::TcpClient(const std::string& host, uint16_t port,
                     std::chrono::milliseconds connectTimeout) {
    // The system resolver takes an empty name for the local machine; a host left empty in the
    // settings must not connect anywhere.
    if (Unbracketed(host).empty())
        Fail(Failure::Kind::ResolveFailed, host, port, Failure::Reason::NoHostName);
    try {
        FSocket = std::make_unique<AsioSocket>();
        const auto deadline = platform::DeadlineAfter(connectTimeout);
        const auto endpoints = Resolve(host, port, deadline);
        Connect(FSocket->Io, FSocket->Socket, endpoints, deadline, host, port);
    } catch (const std::system_error& e) {
        // The system refused a resource (a descriptor, a thread) before any connection.
        Fail(Failure::Kind::ConnectFailed, host, port, Failure::Reason::Detail,
             platform::SystemTextToUtf8(e.what()));
    }
    asio::error_code ec;
    FSocket->Socket.set_option(asio::ip::tcp::no_delay(true), ec);  // command lines are small
    FSocket->Socket.native_non_blocking(false, ec);  // reads block, bounded by the receive timeout
    MarkOpen(Handle());
}

TcpClient::~TcpClient() {
    if (FSocket) Close();
}

void TcpClient::SetReadTimeout(int32_t milliseconds) noexcept {
    FReadTimeout = milliseconds <= 0 ? platform::NoLimit : milliseconds;
    // A socket that refuses the setting cannot bound its reads: it is of no use to the client.
    if (Connected() && !platform::SetReceiveTimeout(Handle(), FReadTimeout)) Close();
}

WriteResult TcpClient::WriteAll(std::string_view bytes) {
    const auto result = platform::SendAll(Handle(), bytes.data(), bytes.size(), FReadTimeout);
    switch (result.Status) {
        case platform::SendStatus::Sent:
            return {};
        case platform::SendStatus::TimedOut:
            return {WriteStatus::TimedOut, {}};
        default:
            return {
                WriteStatus::Failed,
                platform::SystemTextToUtf8(
                    asio::error_code(result.Error, asio::error::get_system_category()).message())};
    }
}

platform::ReceiveResult TcpClient::ReadSome(std::span<char> room,
                                            platform::Clock::time_point deadline) {
    if (!Connected()) return {platform::ReceiveStatus::Closed, 0};
    if (deadline == Immediately)
        return platform::ReceiveAvailable(Handle(), room.data(), room.size());
    // A deadline sooner than the read timeout shortens this wait; one just passed still grants
    // 1 ms, since 0 would mean no limit. One within a millisecond of the read timeout is the
    // read timeout's own: the socket's setting stays.
    int32_t waitLimitMs = platform::MillisecondsLeft(deadline);
    if (waitLimitMs == 0) waitLimitMs = 1;
    const bool shortened =
        waitLimitMs > 0 && (FReadTimeout <= 0 || int64_t{waitLimitMs} + 1 < FReadTimeout);
    if (shortened && !platform::SetReceiveTimeout(Handle(), waitLimitMs))
        return {platform::ReceiveStatus::Failed, 0};
    const auto result = platform::ReceiveSome(Handle(), room.data(), room.size(),
                                              shortened ? waitLimitMs : FReadTimeout);
    // A socket that cannot bound its reads again is of no use any more.
    if (shortened && !platform::SetReceiveTimeout(Handle(), FReadTimeout)) Close();
    return result;
}

std::intptr_t TcpClient::Release() {
    // A copy of the handle, and the original closed without a shutdown, which would end the
    // connection for the copy too. (Asio's own release is not to be had on every Windows.)
    const std::intptr_t copy = platform::DuplicateSocket(Handle());
    MarkClosed();
    asio::error_code ignored;
    FSocket->Socket.close(ignored);
    return copy;
}

std::intptr_t TcpClient::WaitHandle() const noexcept {
    return Handle();
}

std::intptr_t TcpClient::Handle() const noexcept {
    return static_cast<std::intptr_t>(FSocket->Socket.native_handle());
}

void TcpClient::Close() noexcept {
    MarkClosed();
    asio::error_code ignored;
    FSocket->Socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    FSocket->Socket.close(ignored);
}

}  // namespace kestrin
