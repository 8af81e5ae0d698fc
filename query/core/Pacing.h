// Keeps a client under the server's flood limit: at most so many lines within any window of
// time. Told the time of each send and asked how long to wait before the next one; it reads no
// clock and waits for nothing itself, so that a blocking and an asynchronous client share it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// Commands 0 or less, or a window of 0 or less: no limit (a host on the instance's allowlist).
struct PacingLimit {
    int64_t Commands = 10;
    std::chrono::milliseconds Window{3000};
};

// What a server that refuses to tell its limits is taken to allow, as a TeamSpeak server does
// unless told otherwise.
inline constexpr PacingLimit FallbackPacingLimit{10, std::chrono::seconds(3)};

// The figures a client starts with: none when off, the fallback when automatic (until the
// instance names its own), the given ones otherwise.
PacingLimit PacingLimitOf(const TPacing& pacing) noexcept;

// The flood figures of an "instanceinfo" data line (serverinstance_serverquery_flood_commands
// and _flood_time, in seconds); nothing when either is missing, no number or not above 0.
std::optional<PacingLimit> FloodLimitOf(std::string_view instanceInfo);

class Pacing {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    explicit Pacing(PacingLimit limit) noexcept;

    // New figures, the sends so far still counted: the lines that told them are in the window.
    void Change(PacingLimit limit);
    // How long from now until a line may go out without passing the limit; zero: at once. Never
    // more than the window, also when the time given runs backwards.
    std::chrono::nanoseconds WaitBefore(TimePoint now);
    // A line went out at this time.
    void Sent(TimePoint now);
    bool Limited() const noexcept { return FCommands > 0; }

  private:
    void Forget(TimePoint now);

    std::size_t FCommands;  // 0: no limit
    std::chrono::nanoseconds FWindow;
    std::deque<TimePoint> FSent;  // the sends still inside the window, oldest first
};

}  // namespace kestrin
