// What a running dornick keeps from others: a run that is killed leaves no core file with the
// password in it, and other processes of its account cannot attach to it or read its memory.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "tool_e2e_child.h"
#include "tool_e2e_config.h"
#include "tool_e2e_instance.h"

namespace kestrin::tool::e2e {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The process whose command line names the executable, which lies in a folder of this test's
// own. /proc/PID/cmdline stays readable to everyone when the process is not dumpable.
std::optional<pid_t> ProcessRunning(const fs::path& executable) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string command = ReadText(entry.path() / "cmdline");
        if (command.find(executable.string() + '\0') != std::string::npos)
            return static_cast<pid_t>(std::stol(name));
    }
    return std::nullopt;
}

// What the system tells others about the running child, read while it waits for a reply.
struct Seen {
    bool found = false;
    std::string limits;  // the "Max core file size" line of /proc/PID/limits
    uid_t owner = 0;     // of /proc/PID: root once the process is not dumpable
    uid_t account = 0;   // the real user id the child runs as
};

Seen Inspect(pid_t pid) {
    Seen seen;
    seen.found = true;
    const fs::path folder = "/proc/" + std::to_string(pid);
    const std::string limits = ReadText(folder / "limits");
    const std::size_t at = limits.find("Max core file size");
    if (at != std::string::npos) seen.limits = limits.substr(at, limits.find('\n', at) - at);
    struct stat info {};
    if (::stat((folder / "mem").c_str(), &info) == 0) seen.owner = info.st_uid;
    const std::string status = ReadText(folder / "status");
    const std::size_t uid = status.find("\nUid:");
    if (uid != std::string::npos)
        seen.account = static_cast<uid_t>(std::stoul(status.substr(uid + 5)));
    return seen;
}

// Killed by SIGABRT while it waits for the server's list, with every limit open that would
// let the system write a core: none is written, the child had shut the core off itself and
// was not dumpable. Run as root, the child is started under another account, since /proc
// shows the difference only for a child that is not root's.
TEST(DornickProcess, LeavesNoCoreAndAdmitsNoOtherProcess) {
    if (!TheConfig().launcher.empty()) GTEST_SKIP() << "a Linux process's limits and /proc";
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &before), 0);
    if (before.rlim_max == 0) GTEST_SKIP() << "this account may not have core files at all";
    // The child inherits it; the tests after this one get the limit back.
    const rlimit open{before.rlim_max, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &open), 0);
    const std::unique_ptr<const rlimit, void (*)(const rlimit*)> restore(
        &before, [](const rlimit* limit) { ::setrlimit(RLIMIT_CORE, limit); });

    const ScratchFolder scratch("NoCore");
    const fs::path& root = scratch.Path();
    const fs::path executable = InstallExecutable(root / "bin");
    Seen seen;
    auto inner = std::make_shared<ts3sim::Simulator>(
        ts3sim::parseScenario(kAccount + Server(1, 9987, "online", 100000)));
    ts3sim::QueryServer server(std::make_shared<BeforeCommand>(inner, "serverlist", [&] {
        if (const auto pid = ProcessRunning(executable)) {
            seen = Inspect(*pid);
            ::kill(*pid, SIGABRT);
        }
    }));
    WriteFile(root / "bin" / "dornick.ini",
              Replace(Settings(), "{port}", std::to_string(server.port())));
    std::vector<std::string> argv;
    if (::geteuid() == 0) {
        // Where the other account can reach the program, its settings and a writable working
        // folder, in which a core file named "core" would land.
        fs::permissions(root,
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(root / "work", fs::perms::all);
        argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    argv.push_back(executable.string());
    const ChildResult result = RunChild(argv, root / "work", std::chrono::seconds(60));

    ASSERT_TRUE(seen.found) << "no child seen: " << result.out << result.err;
    EXPECT_EQ(result.signal, SIGABRT) << result.out << result.err;
    EXPECT_FALSE(result.coreDumped);
    EXPECT_TRUE(fs::is_empty(root / "work"));
    EXPECT_NE(seen.limits.find(" 0 "), std::string::npos) << seen.limits;
    ASSERT_NE(seen.account, 0u);
    EXPECT_EQ(seen.owner, 0u) << "the child's memory file is its own account's: it is dumpable";
}

}  // namespace
}  // namespace kestrin::tool::e2e
