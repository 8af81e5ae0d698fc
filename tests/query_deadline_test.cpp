// Every wait of the client has an end: reads despite signals, writes to a peer that takes
// nothing, connects that get no answer; and a system that refuses a resource gives the
// client's own exception. POSIX only: signals, backlogs and descriptor limits are the tools.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "periodic_signal.h"

using namespace kestrin;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// A loopback listener of plain sockets, so that the peer can do what no proper server does.
class RawPeer {
  public:
    explicit RawPeer(int backlog = 8) {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(FListener, backlog) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        FPort = ntohs(address.sin_port);
    }
    ~RawPeer() {
        CloseConnections();
        ::close(FListener);
    }

    void CloseConnections() {
        if (FServing.joinable()) FServing.join();
        for (const int fd : FOpen) ::close(fd);
        FOpen.clear();
    }

    uint16_t Port() const { return FPort; }

    // Accepts one connection, sends the greeting and then neither reads nor sends.
    void GreetAndIgnore() {
        FServing = std::thread([this] {
            const int fd = ::accept(FListener, nullptr, nullptr);
            if (fd < 0) return;
            ::send(fd, "TS3\n\r", 5, MSG_NOSIGNAL);
            FOpen.push_back(fd);
        });
    }

    // Accepts one connection, sends the greeting, answers its first line and then streams event
    // lines as fast as they are taken, until the client closes or 10 s have passed.
    void AnswerThenStreamEvents() {
        FServing = std::thread([this] {
            const int fd = ::accept(FListener, nullptr, nullptr);
            if (fd < 0) return;
            FOpen.push_back(fd);
            ::send(fd, "TS3\n\r", 5, MSG_NOSIGNAL);
            for (char byte = 0; byte != '\n';) {
                if (::recv(fd, &byte, 1, 0) != 1) return;
            }
            const std::string ok = "error id=0 msg=ok\n\r";
            ::send(fd, ok.data(), ok.size(), MSG_NOSIGNAL);
            std::string events;
            while (events.size() < 64 * 1024) events += "notifyserveredited reasonid=10\n\r";
            const auto stop = Clock::now() + 10s;
            while (Clock::now() < stop &&
                   ::send(fd, events.data(), events.size(), MSG_NOSIGNAL) > 0) {
            }
        });
    }

    // Connections that stand in the accept queue, never accepted, so that it is full.
    void FillBacklog() {
        for (int i = 0; i < 8; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(FPort);
            ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
            FOpen.push_back(fd);
        }
        std::this_thread::sleep_for(50ms);
    }

  private:
    int FListener = -1;
    uint16_t FPort = 0;
    std::thread FServing;
    std::vector<int> FOpen;
};

TEST(Deadlines, ReadTimeoutHoldsUnderAPeriodicSignal) {
    RawPeer peer;
    peer.GreetAndIgnore();
    TKestrinTS3 client("127.0.0.1", peer.Port(), false);
    client.SetReadTimeout(500ms);
    PeriodicSignal timer(100ms);
    const auto start = Clock::now();
    try {
        client.SendRaw("version", true, true);
        FAIL() << "a silent server answered";
    } catch (const TTimeoutError& e) {
        EXPECT_EQ(e.Cause, TTimeoutCause::TimedOut);
    }
    EXPECT_GT(PeriodicSignal::Ticks.load(), 2);
    // Started over at every signal, the wait would never end.
    EXPECT_LT(Clock::now() - start, 3s);
}

TEST(Deadlines, WriteToAPeerThatTakesNothingEndsTheConnection) {
    RawPeer peer;
    peer.GreetAndIgnore();
    TKestrinTS3 client("127.0.0.1", peer.Port(), false);
    client.SetReadTimeout(300ms);
    // Far more than the loopback buffers hold, so the peer must take some of it.
    const std::string huge(32 << 20, 'x');
    const auto start = Clock::now();
    try {
        client.SendRaw("version " + huge, false, true);
        FAIL() << "32 MiB went to a peer that reads nothing";
    } catch (const TNetworkError& e) {
        EXPECT_NE(e.Message().find("„version“"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(client.Connected());
    // Copying the line is slow under the sanitizers; without a bound the write never ends.
    EXPECT_LT(Clock::now() - start, 20s);
}

// After quit's reply only events may come, and the close is awaited within the read timeout:
// events that keep coming, each read well within it, must not stretch that wait.
TEST(Deadlines, QuitAwaitsTheCloseWithinTheReadTimeoutWhileEventsKeepComing) {
    RawPeer peer;
    peer.AnswerThenStreamEvents();
    TKestrinTS3 client("127.0.0.1", peer.Port(), false);
    client.SetReadTimeout(300ms);
    const auto start = Clock::now();
    client.Quit();
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_FALSE(client.Connected());
}

TEST(Deadlines, ConnectWithoutAnswerEndsAtTheTimeout) {
    RawPeer peer(0);
    peer.FillBacklog();
    TConnectOptions options;
    options.Timeout = 500ms;
    const auto start = Clock::now();
    try {
        TKestrinTS3 client("127.0.0.1", peer.Port(), options);
        FAIL() << "connected to a listener whose queue is full";
    } catch (const TNetworkError& e) {
        EXPECT_NE(e.Message().find("Zeitüberschreitung"), std::string::npos) << e.Message();
    } catch (const TTimeoutError&) {
        // Some kernels complete the handshake and leave the greeting unsent: bounded as well.
    }
    EXPECT_LT(Clock::now() - start, 3s);
}

TEST(Deadlines, PeerThatClosesIsToldApartFromATimeout) {
    RawPeer peer;
    peer.GreetAndIgnore();
    TKestrinTS3 client("127.0.0.1", peer.Port(), false);
    client.SetReadTimeout(2000ms);
    peer.CloseConnections();
    try {
        client.SendRaw("version", true, true);
        FAIL() << "a closed connection answered";
    } catch (const TTimeoutError& e) {
        EXPECT_EQ(e.Cause, TTimeoutCause::PeerClosed);
    } catch (const TNetworkError&) {
        // The close may already show when the line is written.
    }
}

// With no descriptor left, the system refuses the client its resources before any
// connection: that must be the client's own exception, not a std::system_error.
[[noreturn]] void ConnectWithoutDescriptors() {
    const int next = ::dup(0);  // the lowest free descriptor: all below it are taken
    ::close(next);
    const rlimit limit{static_cast<rlim_t>(next), static_cast<rlim_t>(next)};
    ::setrlimit(RLIMIT_NOFILE, &limit);
    try {
        TKestrinTS3 client("127.0.0.1", 9, false);
    } catch (const TNetworkError&) {
        std::_Exit(0);
    } catch (const std::exception&) {
        std::_Exit(1);
    }
    std::_Exit(2);
}

TEST(DeadlinesDeathTest, RefusedResourcesGiveTheClientsException) {
#if defined(__SANITIZE_ADDRESS__)
    // Asio's clean-up after its reactor failed to start is undefined behaviour of its own (a
    // service destroyed that was never made), which UBSan reports; the client's part is the
    // same in the other builds.
    GTEST_SKIP() << "Asio's failed start is not clean under the sanitizers";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ConnectWithoutDescriptors(), testing::ExitedWithCode(0), "");
}

}  // namespace
