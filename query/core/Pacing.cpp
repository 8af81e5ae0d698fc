#include "query/core/Pacing.h"

#include <algorithm>

#include "query/core/TextCodec.h"
#include "text/Integer.h"

namespace kestrin {

namespace {

// Windows beyond this are taken as this: far from where a time point plus the window overflows,
// and longer than any flood window a server would name.
constexpr std::chrono::milliseconds LongestWindow = std::chrono::hours(24);
// Limits beyond this are taken as this, so that the send times kept stay few; pacing to fewer
// commands than allowed is never wrong.
constexpr int64_t MostCommands = 100000;

std::size_t CommandsOf(const PacingLimit& limit) {
    if (limit.Commands <= 0 || limit.Window.count() <= 0) return 0;
    return static_cast<std::size_t>(std::min(limit.Commands, MostCommands));
}

std::optional<int64_t> PositiveValue(std::string_view key, std::string_view line) {
    int64_t value = 0;
    if (!ParseInt64(codec::GetValue(key, line), value) || value <= 0) return std::nullopt;
    return value;
}

}  // namespace

PacingLimit PacingLimitOf(const TPacing& pacing) noexcept {
    if (pacing.Mode == TPacingMode::Off) return {0, std::chrono::milliseconds(0)};
    if (pacing.Mode == TPacingMode::Automatic) return FallbackPacingLimit;
    return {pacing.Commands, pacing.Window};
}

std::optional<PacingLimit> FloodLimitOf(std::string_view instanceInfo) {
    const auto commands = PositiveValue("serverinstance_serverquery_flood_commands", instanceInfo);
    const auto seconds = PositiveValue("serverinstance_serverquery_flood_time", instanceInfo);
    if (!commands || !seconds) return std::nullopt;
    // Seconds past a day are a day, as any window is: the count cannot overflow.
    const auto window = std::chrono::seconds(std::min<int64_t>(*seconds, 24 * 3600));
    return PacingLimit{*commands, window};
}

Pacing::Pacing(PacingLimit limit) noexcept
    : FCommands(CommandsOf(limit)),
      // Clamped in milliseconds: a longer window in nanoseconds would overflow.
      FWindow(std::min(limit.Window, LongestWindow)) {}

void Pacing::Change(PacingLimit limit) {
    const Pacing changed(limit);
    FCommands = changed.FCommands;
    FWindow = changed.FWindow;
    while (FSent.size() > FCommands) FSent.pop_front();
}

// A time that ran backwards moves the sends kept back with it: they count as sent now, so no
// wait is ever longer than one window.
void Pacing::Forget(TimePoint now) {
    for (auto it = FSent.rbegin(); it != FSent.rend() && *it > now; ++it) *it = now;
    while (!FSent.empty() && now - FSent.front() >= FWindow) FSent.pop_front();
}

std::chrono::nanoseconds Pacing::WaitBefore(TimePoint now) {
    if (FCommands == 0) return std::chrono::nanoseconds(0);
    Forget(now);
    if (FSent.size() < FCommands) return std::chrono::nanoseconds(0);
    // The line may go once the oldest send that would still be among the last ones has left.
    return FSent[FSent.size() - FCommands] + FWindow - now;
}

void Pacing::Sent(TimePoint now) {
    if (FCommands == 0) return;
    Forget(now);
    FSent.push_back(now);
    if (FSent.size() > FCommands) FSent.pop_front();
}

}  // namespace kestrin
