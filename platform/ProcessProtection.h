// Keeps the secrets the process holds (the ServerQuery password, the API key) out of core
// dumps and crash reports and, on Linux, out of reach of other processes of the same account,
// as ssh-agent does.
#pragma once

namespace kestrin::platform {

// Called once at start, before any secret is read. A system that refuses a step (a sandbox
// that forbids the call, a kernel without it) does not stop the run, nor is it told: a run
// that cannot protect itself harder is still the run the admin scheduled, and the units set
// the same limits from outside.
void ProtectProcessMemory();

}  // namespace kestrin::platform
