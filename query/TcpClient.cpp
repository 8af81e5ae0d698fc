#include "query/TcpClient.h"

#include <asio.hpp>
#include <vector>

#include "platform/SocketRead.h"
#include "platform/SystemText.h"
#include "query/KestrinTS3.h"
#include "query/Messages.h"

namespace kestrin {

namespace {

constexpr size_t ReadChunk = 64 * 1024;

std::string StripBrackets(const std::string& host) {
    std::string name = host;
    if (!name.empty() && name.front() == '[') name.erase(0, 1);
    if (!name.empty() && name.back() == ']') name.pop_back();
    return name;
}

}  // namespace

struct TcpClient::Impl {
    asio::io_context Io;
    asio::ip::tcp::socket Socket{Io};
    std::vector<char> Buffer = std::vector<char>(ReadChunk);
    size_t Begin = 0;
    size_t End = 0;

    void MakeRoom() {
        if (Begin == End) Begin = End = 0;
        if (Buffer.size() - End >= ReadChunk / 2) return;
        if (Begin > 0) {
            std::copy(Buffer.begin() + static_cast<std::ptrdiff_t>(Begin),
                      Buffer.begin() + static_cast<std::ptrdiff_t>(End), Buffer.begin());
            End -= Begin;
            Begin = 0;
        }
        if (Buffer.size() - End < ReadChunk / 2) Buffer.resize(Buffer.size() + ReadChunk);
    }
};

TcpClient::TcpClient(const std::string& host, uint16_t port, bool ipv6) : FImpl(new Impl) {
    const std::string name = ipv6 ? StripBrackets(host) : host;
    const auto protocol = ipv6 ? asio::ip::tcp::v6() : asio::ip::tcp::v4();
    asio::error_code ec;
    // The system resolver takes an empty name for the local machine; a host left empty in the
    // settings must not connect anywhere.
    if (name.empty()) {
        throw TNetworkError(
            messages::Format(messages::ResolveFailed, {host, "kein Hostname angegeben"}));
    }
    asio::ip::tcp::resolver resolver(FImpl->Io);
    const auto endpoints = resolver.resolve(protocol, name, std::to_string(port),
                                            asio::ip::resolver_base::numeric_service, ec);
    if (ec || endpoints.empty()) {
        const std::string reason =
            ec ? platform::SystemTextToUtf8(ec.message()) : "keine Adresse gefunden";
        throw TNetworkError(messages::Format(messages::ResolveFailed, {host, reason}));
    }
    asio::connect(FImpl->Socket, endpoints, ec);
    if (ec) {
        throw TNetworkError(messages::Format(
            messages::ConnectFailed,
            {host, std::to_string(port), platform::SystemTextToUtf8(ec.message())}));
    }
    FImpl->Socket.set_option(asio::ip::tcp::no_delay(true), ec);  // command lines are small
    FImpl->Socket.native_non_blocking(false, ec);  // reads block, bounded by the receive timeout
}

TcpClient::~TcpClient() {
    Close();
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
    asio::error_code ec;
    asio::write(FImpl->Socket, asio::buffer(bytes.data(), bytes.size()), ec);
    if (ec) {
        Close();
        throw TNetworkError(messages::Format(
            messages::WriteFailed, {std::string(what), platform::SystemTextToUtf8(ec.message())}));
    }
}

std::string_view TcpClient::Buffered() const noexcept {
    return {FImpl->Buffer.data() + FImpl->Begin, FImpl->End - FImpl->Begin};
}

void TcpClient::Consume(size_t count) noexcept {
    FImpl->Begin += std::min(count, FImpl->End - FImpl->Begin);
}

bool TcpClient::Receive(int32_t waitLimitMs) {
    if (!Connected()) return false;
    Impl& s = *FImpl;
    s.MakeRoom();
    const bool shortened = waitLimitMs > 0 && (FReadTimeout <= 0 || waitLimitMs < FReadTimeout);
    if (shortened && !platform::SetReceiveTimeout(Handle(), waitLimitMs)) {
        Close();
        return false;
    }
    const auto result =
        platform::ReceiveSome(Handle(), s.Buffer.data() + s.End, s.Buffer.size() - s.End);
    if (shortened && !platform::SetReceiveTimeout(Handle(), FReadTimeout)) Close();
    if (result.Status != platform::ReceiveStatus::Received) {
        Close();
        return false;
    }
    s.End += result.Count;
    return true;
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
