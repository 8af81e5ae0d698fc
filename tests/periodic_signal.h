// A periodic timer whose signal interrupts blocking calls, as a library user's own timer does
// (POSIX).
#pragma once

#include <signal.h>
#include <sys/time.h>

#include <atomic>
#include <chrono>

class PeriodicSignal {
  public:
    explicit PeriodicSignal(std::chrono::microseconds period) {
        struct sigaction action {};
        action.sa_handler = [](int) { Ticks.fetch_add(1); };
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: waits are cut short
        sigaction(SIGALRM, &action, &FPrevious);
        itimerval timer{};
        timer.it_interval.tv_usec = static_cast<suseconds_t>(period.count());
        timer.it_value = timer.it_interval;
        setitimer(ITIMER_REAL, &timer, nullptr);
    }
    ~PeriodicSignal() {
        itimerval off{};
        setitimer(ITIMER_REAL, &off, nullptr);
        sigaction(SIGALRM, &FPrevious, nullptr);
    }
    PeriodicSignal(const PeriodicSignal&) = delete;
    PeriodicSignal& operator=(const PeriodicSignal&) = delete;
    static inline std::atomic<int> Ticks{0};

  private:
    struct sigaction FPrevious {};
};
