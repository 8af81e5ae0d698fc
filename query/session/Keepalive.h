// The keepalive's thread: it sleeps until the time the client names, then lets the client send
// a keepalive if one is due. The exchange itself, and what is due, are the client's.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/Deadline.h"

namespace kestrin {

class Keepalive {
  public:
    // Sends a keepalive when one is due (under the client's operation lock); returns when to
    // look again, or nothing to end the thread.
    using SendIfDue = std::function<std::optional<platform::Clock::time_point>()>;

    explicit Keepalive(SendIfDue sendIfDue) : FSendIfDue(std::move(sendIfDue)) {}
    ~Keepalive() { Stop(); }
    Keepalive(const Keepalive&) = delete;
    Keepalive& operator=(const Keepalive&) = delete;

    // The caller keeps Start and Stop to one thread at a time. Start raises std::system_error
    // when the system gives no thread.
    void Start();
    void Stop() noexcept;

  private:
    void Run();

    SendIfDue FSendIfDue;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FStopping = false;
    std::thread FThread;
};

}  // namespace kestrin
