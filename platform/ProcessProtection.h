// Keeps the secrets the process holds (the ServerQuery password, the API key) out of core
// dumps and crash reports, and out of reach of other processes of the same account, as
// ssh-agent does.
#pragma once

namespace kestrin::platform {

// Called once at start, before any secret is read. True when every step held. A system that
// refuses a step (a sandbox that forbids the call, a kernel without it) does not stop the run:
// the caller goes on, since a run that cannot protect itself harder is still the run the admin
// scheduled, and the units set the same limits from outside.
bool ProtectProcessMemory();

}  // namespace kestrin::platform
