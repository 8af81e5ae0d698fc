#include "query/ssh/SshClient.h"

#include <algorithm>
#include <limits>

#include "platform/Deadline.h"
#include "platform/HomeFolder.h"
#include "platform/SocketWait.h"
#include "query/ssh/HostKeyAlgorithms.h"
#include "query/ssh/HostKeyCheck.h"
#include "query/ssh/Libssh.h"
#include "query/transport/HostName.h"
#include "query/transport/TcpClient.h"

namespace kestrin {

using Kind = Failure::Kind;
using Reason = Failure::Reason;

SshClient::SshClient(const SshEndpoint& endpoint, std::chrono::milliseconds connectTimeout)
    : FEndpoint(endpoint) {
    if (Failure unusable = LibsshState().Unusable(Kind::SshFailed)) Fail(std::move(unusable));
    const auto deadline = platform::DeadlineAfter(connectTimeout);
    const std::string host = Unbracketed(FEndpoint.Host);
    const std::optional<KnownHosts> knownHosts = ReadTrustedKeys(host);

    // Resolving and connecting are TcpClient's, with its deadline and its messages; libssh
    // takes the connected socket over and closes it with the session.
    TcpClient tcp(FEndpoint.Host, FEndpoint.Port, connectTimeout);
    FSession.reset(Libssh().ssh_new());
    if (!FSession) throw std::bad_alloc();
    SetOptions(host, knownHosts);
    const std::intptr_t handle = tcp.Release();
    if (handle == -1) Fail(Kind::SshFailed, Reason::NoSocket);
    socket_t socket = static_cast<socket_t>(handle);
    SetOption(KESTRIN_NAMED(SSH_OPTIONS_FD), &socket);
    Libssh().ssh_set_blocking(FSession.get(), 0);

    const int rc =
        Drive([this] { return Libssh().ssh_connect(FSession.get()); }, SSH_AGAIN, deadline);
    if (rc == SSH_AGAIN) Fail(Kind::SshFailed, Reason::TimedOut);
    if (rc != SSH_OK) Fail(Kind::SshFailed, Reason::Detail);
    try {
        CheckHostKey(FSession.get(), FEndpoint.HostKey, knownHosts, FEndpoint.KnownHostsPath,
                     FEndpoint.Host, FEndpoint.Port);
    } catch (...) {
        Close();
        throw;
    }
    MarkOpen(handle);
}

// Read before connecting, so that a file at fault ends the attempt before anything leaves.
// Without a home folder of the account there is no file of its own; the messages still say
// which file was meant.
std::optional<KnownHosts> SshClient::ReadTrustedKeys(const std::string& host) {
    if (GivesFingerprint(FEndpoint.HostKey)) return std::nullopt;
    FEndpoint.KnownHostsPath = platform::KnownHostsPathOr(FEndpoint.KnownHostsPath);
    if (FEndpoint.KnownHostsPath.empty()) {
        FEndpoint.KnownHostsPath = "~/.ssh/known_hosts";
        return KnownHosts({}, host, FEndpoint.Port);
    }
    return ReadKnownHosts(FEndpoint.KnownHostsPath, host, FEndpoint.Port, FEndpoint.Host);
}

template <class Value>
void SshClient::SetOption(ssh_options_e option, const char* name, const Value* value) {
    if (Libssh().ssh_options_set(FSession.get(), option, value) != SSH_OK) {
        Failure failure = FailureOf(Kind::SshFailed, Reason::OptionRefused);
        failure.Name = name;
        failure.Detail = Libssh().ssh_get_error(FSession.get());
        Fail(std::move(failure));
    }
}

// Neither the account's ssh_config nor a known_hosts file other than the one read here may
// steer the connection: what the caller set is what counts.
void SshClient::SetOptions(const std::string& host, const std::optional<KnownHosts>& knownHosts) {
    const unsigned int port = FEndpoint.Port;
    const int no = 0;
    const int quiet = SSH_LOG_NOLOG;
    SetOption(KESTRIN_NAMED(SSH_OPTIONS_PROCESS_CONFIG), &no);
    SetOption(KESTRIN_NAMED(SSH_OPTIONS_LOG_VERBOSITY), &quiet);
    SetOption(KESTRIN_NAMED(SSH_OPTIONS_HOST), host.c_str());
    SetOption(KESTRIN_NAMED(SSH_OPTIONS_PORT), &port);
    // libssh reads both files to order the host key algorithms even when told which to take,
    // and refuses an empty name: it gets one that no file can have (/dev/null is no folder,
    // and Windows allows no "*" in a name).
    SetOption(KESTRIN_NAMED(SSH_OPTIONS_KNOWNHOSTS), "/dev/null/*");
    SetOption(KESTRIN_NAMED(SSH_OPTIONS_GLOBAL_KNOWNHOSTS), "/dev/null/*");
    if (knownHosts)
        SetOption(KESTRIN_NAMED(SSH_OPTIONS_HOSTKEYS),
                  HostKeyAlgorithms(knownHosts->KeyTypes()).c_str());
}

SshClient::~SshClient() {
    Close();
}

void SshClient::Close() noexcept {
    MarkClosed();
    FChannel.reset();
    FSession.reset();
}

void SshClient::Fail(Kind what, Reason why) {
    Failure failure = FailureOf(what, why);
    if (why == Reason::Detail && FSession) failure.Detail = Libssh().ssh_get_error(FSession.get());
    Fail(std::move(failure));
}

void SshClient::Fail(Failure failure) {
    failure.Host = FEndpoint.Host;
    failure.Port = FEndpoint.Port;
    Close();
    throw FailureCarrier{std::move(failure)};
}

void SshClient::SetReadTimeout(int32_t milliseconds) noexcept {
    FReadTimeout = milliseconds <= 0 ? platform::NoLimit : milliseconds;
}

SshClient::Clock::time_point SshClient::StepDeadline() const {
    return platform::DeadlineAfterMs(FReadTimeout);
}

// Waits until libssh can go on: for room when it holds bytes to send, else for bytes. (Its
// poll flags say "write pending" until its next poll even when all is sent; a non-blocking
// flush tells for sure.)
platform::WaitStatus SshClient::Await(Clock::time_point deadline) {
    const bool sending = Libssh().ssh_blocking_flush(FSession.get(), 0) == SSH_AGAIN;
    // A session without its socket has nothing to wait on: the wait would end only at its
    // deadline, and pass for a server too slow to answer.
    const socket_t socket = Libssh().ssh_get_fd(FSession.get());
    if (socket == SSH_INVALID_SOCKET) Fail(Kind::SshFailed, Reason::NoSocket);
    return platform::WaitForSocket(socket, sending, deadline);
}

bool SshClient::Wait(Clock::time_point deadline) {
    return Await(deadline) == platform::WaitStatus::Ready;
}

template <class Step>
int SshClient::Drive(Step step, int again, Clock::time_point deadline) {
    for (;;) {
        const int rc = step();
        if (rc != again || !Wait(deadline)) return rc;
    }
}

bool SshClient::Authenticate(const std::string& user, const std::string& password) {
    // An SSH session is logged in once, for its whole life.
    if (FChannel) return true;
    if (!Connected()) Fail(Kind::SshFailed, Reason::Closed);
    const auto deadline = StepDeadline();
    int rc = Drive([&] { return Libssh().ssh_userauth_none(FSession.get(), user.c_str()); },
                   SSH_AUTH_AGAIN, deadline);
    if (rc != SSH_AUTH_SUCCESS && rc != SSH_AUTH_ERROR && rc != SSH_AUTH_AGAIN) {
        const int methods = Libssh().ssh_userauth_list(FSession.get(), user.c_str());
        if (methods & SSH_AUTH_METHOD_PASSWORD)
            rc = PasswordLogin(user, password, StepDeadline());
        else if (methods & SSH_AUTH_METHOD_INTERACTIVE)
            rc = InteractiveLogin(user, password, StepDeadline());
    }
    if (rc == SSH_AUTH_AGAIN) Fail(Kind::SshFailed, Reason::TimedOut);
    if (rc == SSH_AUTH_ERROR) Fail(Kind::SshFailed, Reason::Detail);
    if (rc != SSH_AUTH_SUCCESS) {
        Failure failure = FailureOf(Kind::SshLoginRefused);
        failure.Name = user;
        Fail(std::move(failure));
    }
    OpenSession(StepDeadline());
    return true;
}

int SshClient::PasswordLogin(const std::string& user, const std::string& password,
                             Clock::time_point deadline) {
    return Drive(
        [&] {
            return Libssh().ssh_userauth_password(FSession.get(), user.c_str(), password.c_str());
        },
        SSH_AUTH_AGAIN, deadline);
}

// A server may ask for the password through keyboard-interactive; one prompt is taken for
// it, anything else is no password login and counts as refused.
int SshClient::InteractiveLogin(const std::string& user, const std::string& password,
                                Clock::time_point deadline) {
    for (int rounds = 0; rounds < 4; ++rounds) {
        const int rc = Drive(
            [&] { return Libssh().ssh_userauth_kbdint(FSession.get(), user.c_str(), nullptr); },
            SSH_AUTH_AGAIN, deadline);
        if (rc != SSH_AUTH_INFO) return rc;
        const int prompts = Libssh().ssh_userauth_kbdint_getnprompts(FSession.get());
        if (prompts > 1) return SSH_AUTH_DENIED;
        if (prompts == 1 &&
            Libssh().ssh_userauth_kbdint_setanswer(FSession.get(), 0, password.c_str()) != SSH_OK)
            return SSH_AUTH_ERROR;
    }
    return SSH_AUTH_DENIED;
}

// One session channel with a shell and no PTY: with a PTY the server would add a prompt and
// line editing to the plain query.
void SshClient::OpenSession(Clock::time_point deadline) {
    FChannel.reset(Libssh().ssh_channel_new(FSession.get()));
    if (!FChannel) Fail(Kind::SshSessionFailed, Reason::Detail);
    int rc = Drive([this] { return Libssh().ssh_channel_open_session(FChannel.get()); }, SSH_AGAIN,
                   deadline);
    if (rc == SSH_OK)
        rc = Drive([this] { return Libssh().ssh_channel_request_shell(FChannel.get()); }, SSH_AGAIN,
                   deadline);
    if (rc == SSH_AGAIN) Fail(Kind::SshSessionFailed, Reason::TimedOut);
    if (rc != SSH_OK) Fail(Kind::SshSessionFailed, Reason::Detail);
}

WriteResult SshClient::WriteAll(std::string_view bytes) {
    if (!FChannel || !Connected()) return {WriteStatus::NotOpen, {}};
    const auto failed = [this] {
        return WriteResult{WriteStatus::Failed, Libssh().ssh_get_error(FSession.get())};
    };
    auto deadline = StepDeadline();
    while (!bytes.empty()) {
        const auto size = static_cast<uint32_t>(
            std::min<size_t>(bytes.size(), std::numeric_limits<uint32_t>::max()));
        const int n = Libssh().ssh_channel_write(FChannel.get(), bytes.data(), size);
        if (n == SSH_ERROR) return failed();
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            deadline = StepDeadline();  // each wait for room is bounded, as over TCP
            continue;
        }
        // The peer's window is full: wait for it to open (or the socket to drain).
        if (!Wait(deadline)) return {WriteStatus::TimedOut, {}};
        if (Libssh().ssh_channel_poll(FChannel.get(), 0) == SSH_ERROR) return failed();
    }
    for (;;) {
        const int rc = Libssh().ssh_blocking_flush(FSession.get(), 0);
        if (rc == SSH_OK) return {};
        if (rc == SSH_ERROR) return failed();
        if (!Wait(deadline)) return {WriteStatus::TimedOut, {}};
    }
}

// What the channel holds (stdout only: the query never writes to stderr).
int SshClient::ReadAvailable(std::span<char> room) {
    const auto size = static_cast<uint32_t>(std::min<size_t>(room.size(), 1 << 30));
    return Libssh().ssh_channel_read_nonblocking(FChannel.get(), room.data(), size, 0);
}

bool SshClient::ChannelEnded() const {
    return Libssh().ssh_channel_is_eof(FChannel.get()) ||
           Libssh().ssh_channel_is_closed(FChannel.get()) ||
           !Libssh().ssh_is_connected(FSession.get());
}

platform::ReceiveResult SshClient::ReadSome(std::span<char> room, Clock::time_point until) {
    if (!FChannel || !FSession || !Connected()) return {platform::ReceiveStatus::Closed, 0};
    const auto deadline = until == Immediately ? until : std::min(StepDeadline(), until);
    for (;;) {
        const int n = ReadAvailable(room);
        if (n > 0) return {platform::ReceiveStatus::Received, static_cast<size_t>(n)};
        if (n == SSH_ERROR) return {platform::ReceiveStatus::Failed, 0};
        if (ChannelEnded()) return {platform::ReceiveStatus::Closed, 0};
        if (until == Immediately) return {platform::ReceiveStatus::TimedOut, 0};
        switch (Await(deadline)) {
            case platform::WaitStatus::Ready:
                break;
            case platform::WaitStatus::TimedOut:
                return {platform::ReceiveStatus::TimedOut, 0};
            case platform::WaitStatus::Failed:
            case platform::WaitStatus::Woken:
                return {platform::ReceiveStatus::Failed, 0};
        }
    }
}

std::intptr_t SshClient::WaitHandle() const noexcept {
    return FSession ? static_cast<std::intptr_t>(Libssh().ssh_get_fd(FSession.get())) : -1;
}

}  // namespace kestrin
