/*
 * Ends a wait through a single UDP socket that serves as both read and write end: Wake sends one
 * byte, which makes the socket readable, and Drain receives until nothing is queued.
 */
#include "Waker.h"

#include <winsock2.h>

#include <system_error>

namespace kestrin::platform {

namespace {

[[noreturn]] void Fail(SOCKET socket) {
    // Read before closesocket, which may overwrite the last error.
    const int error = ::WSAGetLastError();
    if (socket != INVALID_SOCKET) ::closesocket(socket);
    throw std::system_error(error, std::system_category(), "waker socket");
}

}  // namespace

// One datagram socket on loopback, connected to itself: a datagram sent is one to read.
Waker::Waker() {
    const SOCKET socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (socket == INVALID_SOCKET) Fail(socket);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    // With port 0, bind picks a free port; getsockname writes it into address, which connect then
    // needs to aim the socket at itself.
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::ioctlsocket(socket, FIONBIO, &nonBlocking) != 0)
        Fail(socket);
    FRead = static_cast<std::intptr_t>(socket);
    FWrite = FRead;
}

Waker::~Waker() {
    ::closesocket(static_cast<SOCKET>(FRead));
}

void Waker::Wake() noexcept {
    const char byte = 1;
    ::send(static_cast<SOCKET>(FWrite), &byte, 1, 0);
}

void Waker::Drain() noexcept {
    char bytes[64];
    // Ends because the socket is non-blocking: with nothing queued, recv returns SOCKET_ERROR,
    // which is -1.
    while (::recv(static_cast<SOCKET>(FRead), bytes, sizeof bytes, 0) > 0) {
    }
}

std::intptr_t Waker::Handle() const noexcept {
    return FRead;
}

}  // namespace kestrin::platform
