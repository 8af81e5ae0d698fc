// dornick's exit statuses, a contract with the schedulers and monitors that read them: they
// keep their meaning from release to release, and the man page lists them.
#pragma once

namespace kestrin::tool::exit_status {

// The run went through (or --check found nothing that would keep a run from starting).
inline constexpr int kDone = 0;
// The run failed before any server was stopped; settings errors too.
inline constexpr int kFailed = 1;
// The call itself was wrong: nothing was read or sent.
inline constexpr int kBadCall = 2;
// The run failed, or could not confirm its stops, after at least one server was stopped (or
// may have been: a stop that got no readable answer): someone should look at the instance.
inline constexpr int kFailedAfterStops = 3;

}  // namespace kestrin::tool::exit_status
