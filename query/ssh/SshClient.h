// ServerQuery inside SSH (port 10022 of a server since 3.3, the only query of the next server
// generation): the TCP connection made as TcpClient makes it, then the SSH handshake and the
// host-key check; the SSH login and the query session (a shell without PTY) come with
// Authenticate. libssh runs non-blocking, and every wait is the client's own on the socket,
// bounded as TcpClient's are.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <libssh/libssh.h>

#include "platform/SocketWait.h"
#include "query/core/Failure.h"
#include "query/ssh/KnownHosts.h"
#include "query/ssh/SshHandles.h"
#include "query/transport/Transport.h"

namespace kestrin {

struct SshEndpoint {
    std::string Host;  // as the caller wrote it; IPv6 in brackets
    uint16_t Port = 0;
    std::string HostKey;         // the expected fingerprint; empty: known_hosts decides
    std::string KnownHostsPath;  // OpenSSH known_hosts; empty: the account's own
};

class SshClient final : public Transport {
  public:
    // Connects, makes the handshake and checks the host key, all within connectTimeout (0 or
    // less: no limit). Throws its failure (SshFailed, HostKey...); nothing is sent to a server
    // whose key fails. The
    // known_hosts file is read first (when no fingerprint is given), and only that one.
    SshClient(const SshEndpoint& endpoint, std::chrono::milliseconds connectTimeout);
    ~SshClient() override;
    SshClient(const SshClient&) = delete;
    SshClient& operator=(const SshClient&) = delete;

    void SetReadTimeout(int32_t milliseconds) noexcept override;
    WriteResult WriteAll(std::string_view bytes) override;
    // libssh's channel reads straight into room.
    platform::ReceiveResult ReadSome(std::span<char> room,
                                     platform::Clock::time_point deadline) override;
    std::intptr_t WaitHandle() const noexcept override;
    // The SSH password login (keyboard-interactive with one prompt when the server offers no
    // password method), then a session channel with a shell and no PTY. A refused login throws
    // the failure SshLoginRefused naming the user; each step waits at most the read timeout.
    bool Authenticate(const std::string& user, const std::string& password) override;
    void Close() noexcept override;

  private:
    using Clock = std::chrono::steady_clock;
    // The known_hosts entries the key is checked against; none when a fingerprint decides.
    std::optional<KnownHosts> ReadTrustedKeys(const std::string& host);
    // Each option checked: a failure ends the connection with libssh's reason.
    template <class Value>
    void SetOption(ssh_options_e option, const char* name, const Value* value);
    void SetOptions(const std::string& host, const std::optional<KnownHosts>& knownHosts);
    Clock::time_point StepDeadline() const;
    // Repeats a non-blocking libssh step while it answers `again`, waiting on the socket in
    // between until deadline; gives back the step's last answer, or `again` when time ran out.
    template <class Step>
    int Drive(Step step, int again, Clock::time_point deadline);
    platform::WaitStatus Await(Clock::time_point deadline);
    bool Wait(Clock::time_point deadline);
    int PasswordLogin(const std::string& user, const std::string& password,
                      Clock::time_point deadline);
    int InteractiveLogin(const std::string& user, const std::string& password,
                         Clock::time_point deadline);
    void OpenSession(Clock::time_point deadline);
    int ReadAvailable(std::span<char> room);
    bool ChannelEnded() const;
    // Closes, then throws the failure of kind what for the reason why (libssh's words when
    // it is Detail).
    [[noreturn]] void Fail(Failure::Kind what, Failure::Reason why);
    [[noreturn]] void Fail(Failure failure);

    SshEndpoint FEndpoint;
    SshSession FSession;
    SshChannel FChannel;  // freed before its session
    int32_t FReadTimeout = platform::NoLimit;
};

}  // namespace kestrin
