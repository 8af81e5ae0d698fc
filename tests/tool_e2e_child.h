// Runs a program as a child process, without a shell, and captures what it writes.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace kestrin::tool::e2e {

struct ChildResult {
    std::string out;           // standard output, byte for byte
    std::string err;           // standard error, for diagnostics only
    int exitStatus = -1;       // -1 when the child did not exit normally
    bool timedOut = false;     // killed after the time limit
    int signal = 0;            // the signal that ended the child, 0 when it exited
    bool coreDumped = false;   // the system wrote a core file for it
    int launcherRestarts = 0;  // starts again after the launcher's own start failed
};

// argv[0] is looked up in PATH when it holds no "/". The child starts in workingDirectory with
// standard input closed to it and the caller's environment, where each "NAME=VALUE" of
// environment is set. Once outputLimit bytes of its standard output have been read, the pipe
// is closed, as "| head -c N" does.
// A launcher (Wine) whose own start fails leaves a run with no byte on either stream that
// ended by a signal or with a status the program never gives (0 to 3 are its own); such a run
// is started again, twice at most, when argv begins with the launcher set here. The program's
// own failures always say something, so they are never hidden by this.
void SetLauncher(std::vector<std::string> launcher);

// How the run ended, for a failure's message: "exit status 1", "signal 11", with any restarts.
std::string Ending(const ChildResult& result);

ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::filesystem::path& workingDirectory, std::chrono::milliseconds limit,
                     std::size_t outputLimit = static_cast<std::size_t>(-1),
                     const std::vector<std::string>& environment = {});

}  // namespace kestrin::tool::e2e
