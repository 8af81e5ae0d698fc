// One run of the real dornick against a simulated instance that may misbehave, with what a
// robustness check needs: console bytes, exit status, wall time, the command lines the server
// received and what the instance did.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/Simulator.h"
#include "tool_e2e_child.h"

namespace kestrin::tool::e2e {

struct FaultRun {
    ChildResult result;
    std::chrono::milliseconds elapsed{0};
    std::vector<std::string> commands;  // as the server received them
    std::vector<ts3sim::Event> events;  // what the instance did
};

// Starts the instance (scenario text) on a loopback port, writes the settings file beside a
// fresh copy of the executable ("{port}" in settings is the server's port) and runs it once,
// killed after limit.
FaultRun RunDornick(const std::string& instance, const std::string& settings,
                    std::chrono::milliseconds limit);

// The ids of the virtual servers that the instance stopped.
std::vector<int64_t> StoppedServers(const std::vector<ts3sim::Event>& events);

// Console bytes made readable in a failure message: CR and LF shown, NUL and other control
// bytes as \xNN.
std::string Printable(const std::string& bytes);

// Extra wall time a run may take beyond its read-timeout waits; DORNICK_FAULT_MARGIN_MS
// overrides it for slow runners such as valgrind.
std::chrono::milliseconds TimeMargin();

}  // namespace kestrin::tool::e2e
