/*
 * Starts a program with posix_spawnp, gathers its two output streams through pipes and reports how
 * it ended. RunChild drives RunOnce, which spawns the child, collects until it exits or the
 * deadline passes, and turns the wait status into a ChildResult. Before collecting, RunOnce must
 * close the parent's write ends and make the read ends non-blocking. The launcher prefix is the
 * one piece of state kept between runs, so SetLauncher has to come before the runs it concerns.
 */
#include "tool_e2e_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

extern char** environ;

namespace kestrin::tool::e2e {

namespace {

// Both ends are close-on-exec, so the child keeps only the copies that Spawn puts on descriptors 1
// and 2.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        read = fds[0];
        write = fds[1];
    }
};

// Resets the descriptor to -1, so a second call does nothing; RunOnce relies on this when the
// output limit has already closed out.read.
void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The caller's environment with each "NAME=VALUE" of settings in place of the same name's.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& settings) {
    std::vector<std::string> variables(settings);
    for (char** variable = environ; *variable; ++variable) {
        const std::string_view entry = *variable;
        // The "=" stays in the name, so a setting "PATHEXT=x" does not displace the caller's
        // "PATH=/bin".
        const std::string_view name = entry.substr(0, entry.find('=') + 1);
        const auto setsName = [&](const std::string& set) { return set.starts_with(name); };
        if (std::none_of(settings.begin(), settings.end(), setsName)) variables.emplace_back(entry);
    }
    return variables;
}

pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& directory, Pipe& out,
            Pipe& err, const std::vector<std::string>& environment) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, 1);
    posix_spawn_file_actions_adddup2(&actions, err.write, 2);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // envp points into these strings, so they must stay alive and unchanged until posix_spawnp
    // returns.
    std::vector<std::string> variables = ChildEnvironment(environment);
    std::vector<char*> envp;
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
    return pid;
}

// Appends what the pipe holds now; false once it is closed at the far end.
bool ReadAvailable(int fd, std::string& sink) {
    // Ends only at end of file or an error, so the descriptor must be non-blocking: on an empty
    // open pipe read then gives EAGAIN, and the result is true.
    for (;;) {
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            sink.append(buffer, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return n < 0 && errno == EAGAIN;
        }
    }
}

// Collects output until the child has exited, then takes what is left in the pipes. Waiting
// for the pipes to close instead would hang on a grandchild that keeps them open (a launcher's
// own server process, say).
bool CollectUntilExit(pid_t pid, int& outFd, int errFd, ChildResult& result, int& status,
                      std::chrono::steady_clock::time_point deadline, std::size_t outputLimit) {
    std::array<pollfd, 2> fds{pollfd{outFd, POLLIN, 0}, pollfd{errFd, POLLIN, 0}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    for (;;) {
        // Asked before the deadline check, so a child that is already gone at the deadline still
        // counts as finished.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // The 20 ms cap bounds how long an exit goes unnoticed while the pipes are quiet; with
        // both descriptors at -1 the call is just a pause.
        poll(fds.data(), fds.size(), 20);
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if (fds[i].fd >= 0 && fds[i].revents != 0 && !ReadAvailable(fds[i].fd, *sinks[i])) {
                fds[i].fd = -1;  // closed: poll skips negative descriptors
            }
        }
        // A read can overshoot: with a limit of 10 and 25 bytes read, 10 are kept. fds holds its
        // own copy of the descriptor, so that entry must be cleared too.
        if (outFd >= 0 && result.out.size() >= outputLimit) {
            result.out.resize(outputLimit);
            CloseFd(outFd);
            fds[0].fd = -1;
        }
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (fds[i].fd >= 0) ReadAvailable(fds[i].fd, *sinks[i]);
    }
    return true;
}

std::vector<std::string>& Launcher() {
    static std::vector<std::string> launcher;
    return launcher;
}

bool StartsWithLauncher(const std::vector<std::string>& argv) {
    const std::vector<std::string>& launcher = Launcher();
    // argv must be longer than the prefix: {"wine"} alone does not match, {"wine", "a.exe"} does.
    // The size test also keeps std::equal inside argv.
    return !launcher.empty() && argv.size() > launcher.size() &&
           std::equal(launcher.begin(), launcher.end(), argv.begin());
}

bool LauncherFailedToStart(const ChildResult& result) {
    // A silent run with status 53 counts as the launcher's failure, a silent one with status 1
    // does not.
    const bool ownStatus = result.exitStatus >= 0 && result.exitStatus <= 3;
    return !result.timedOut && result.out.empty() && result.err.empty() &&
           (result.signal != 0 || !ownStatus);
}

ChildResult RunOnce(const std::vector<std::string>& argv,
                    const std::filesystem::path& workingDirectory, std::chrono::milliseconds limit,
                    std::size_t outputLimit, const std::vector<std::string>& environment) {
    Pipe out;
    Pipe err;
    const pid_t pid = Spawn(argv, workingDirectory, out, err, environment);
    // While the parent holds a write end, the pipe would never report end of file.
    CloseFd(out.write);
    CloseFd(err.write);

    fcntl(out.read, F_SETFL, O_NONBLOCK);
    fcntl(err.read, F_SETFL, O_NONBLOCK);

    ChildResult result;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    if (!CollectUntilExit(pid, out.read, err.read, result, status, deadline, outputLimit)) {
        result.timedOut = true;
        kill(pid, SIGKILL);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    CloseFd(out.read);
    CloseFd(err.read);
    // After a timeout exitStatus stays -1 and signal 0, because the SIGKILL came from here.
    if (!result.timedOut && WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
    if (!result.timedOut && WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
        result.coreDumped = WCOREDUMP(status);
    }
    return result;
}

}  // namespace

void SetLauncher(std::vector<std::string> launcher) {
    Launcher() = std::move(launcher);
}

std::string Ending(const ChildResult& result) {
    std::string ending = result.timedOut      ? "timed out"
                         : result.signal != 0 ? "signal " + std::to_string(result.signal)
                                              : "exit status " + std::to_string(result.exitStatus);
    if (result.launcherRestarts > 0)
        ending += ", after " + std::to_string(result.launcherRestarts) + " launcher restart(s)";
    return ending;
}

ChildResult RunChild(const std::vector<std::string>& argv,
                     const std::filesystem::path& workingDirectory, std::chrono::milliseconds limit,
                     std::size_t outputLimit, const std::vector<std::string>& environment) {
    ChildResult result = RunOnce(argv, workingDirectory, limit, outputLimit, environment);
    // Up to three runs in all, each with the full time limit. The count is written after RunOnce,
    // whose fresh result starts at 0.
    for (int restarts = 1;
         restarts <= 2 && StartsWithLauncher(argv) && LauncherFailedToStart(result); ++restarts) {
        result = RunOnce(argv, workingDirectory, limit, outputLimit, environment);
        result.launcherRestarts = restarts;
    }
    return result;
}

}  // namespace kestrin::tool::e2e
