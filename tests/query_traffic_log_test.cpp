// The traffic log never holds the login password.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <kestrin/KestrinTS3.h>
#include "query/session/Failures.h"
#include "query/transport/TrafficLog.h"
#include "temp_folder.h"

using kestrin::TrafficLog;

namespace {

namespace fs = std::filesystem;

class TrafficLogFile : public testing::Test {
  protected:
    TrafficLogFile()
        : folder("log-" +
                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name())) {}

    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    kestrin::testing_support::TempFolder folder;
};

// Replies can hold secrets (a generated query password, an API key): a log made here is its
// owner's alone, whatever the umask says; a file that exists keeps its permissions.
TEST_F(TrafficLogFile, IsCreatedForItsOwnerAlone) {
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        SCOPED_TRACE(mask);
        const fs::path path = folder / ("log-" + std::to_string(mask));
        const mode_t before = ::umask(mask);
        { TrafficLog log(path.string()); }
        ::umask(before);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0600u);
    }
    const fs::path shared = folder / "shared";
    { std::ofstream(shared) << "x"; }
    fs::permissions(shared, fs::perms(0644));
    { TrafficLog log(shared.string()); }
    EXPECT_EQ(fs::status(shared).permissions(), fs::perms(0644));
}

// A log never destroys what it did not write: a second run's traffic follows the first's.
TEST_F(TrafficLogFile, AppendsToWhatIsThere) {
    const fs::path path = folder / "traffic.log";
    { std::ofstream(path) << "earlier lines\n"; }
    for (const char* line : {"use sid=1", "use sid=2"}) {
        TrafficLog log(path.string());
        log.WriteCommand(line, "\n\r");
        log.Flush();
    }
    EXPECT_EQ(Read(path), "earlier lines\nuse sid=1\n\ruse sid=2\n\r");
}

// Only a regular file is a log: a FIFO nobody reads would hold the run at the open for good,
// one whose reader stops reading at a write, and a device may block as well. Each is refused
// at the open, at once and untouched: not even opened, since the open alone shows the FIFO's
// reader a writer that comes and goes. An entry of the kernel's own file systems says it is a
// regular file, but a write there sets what it names.
TEST_F(TrafficLogFile, WhatIsNoRegularFileIsRefusedAtOnce) {
    const fs::path lonely = folder / "fifo";
    ASSERT_EQ(::mkfifo(lonely.c_str(), 0600), 0);
    const fs::path held = folder / "held";
    ASSERT_EQ(::mkfifo(held.c_str(), 0600), 0);
    const int reader = ::open(held.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    fs::create_directories(folder / "sub");
    std::vector<fs::path> paths{lonely, held, folder / "sub", fs::path("/dev/null")};
#ifdef __linux__
    paths.emplace_back("/proc/self/comm");
#endif
    for (const fs::path& path : paths) {
        SCOPED_TRACE(path.string());
        const auto start = std::chrono::steady_clock::now();
        try {
            TrafficLog log(path.string());
            ADD_FAILURE() << "taken as a log";
        } catch (const kestrin::FailureCarrier& carried) {
            EXPECT_EQ(carried.Value.What, kestrin::Failure::Kind::LogNotAFile);
            try {
                kestrin::RaiseFailure(carried.Value, kestrin::TLanguage::English);
            } catch (const kestrin::TFileError& e) {
                EXPECT_EQ(e.Message(), "The traffic log “" + path.string() +
                                           "” is no regular file (a FIFO, a device, a folder?); "
                                           "a log is written to a file alone.");
                EXPECT_FALSE(e.ClosesConnection());
            }
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
    // A hang-up is seen once a writer has opened the FIFO and closed it again.
    pollfd seen{reader, POLLIN, 0};
    ASSERT_EQ(::poll(&seen, 1, 0), 0) << "the FIFO was opened for writing";
    char byte = 0;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "the FIFO was written to";
    ::close(reader);
}

TEST(TrafficLog, MasksEveryLoginPasswordValue) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"login client_login_name=serveradmin client_login_password=s3cr\\sEt",
         "login client_login_name=serveradmin client_login_password=***"},
        {"login client_login_password=a client_login_name=b",
         "login client_login_password=*** client_login_name=b"},
        {"login client_login_password=", "login client_login_password=***"},
        {"x client_login_password=a client_login_password=b",
         "x client_login_password=*** client_login_password=***"},
        {"x client_login_passwordX=a", "x client_login_passwordX=a"},
        // In a login line everything but the name is masked, a misspelt key included.
        {"login client_login_passwordX=a", "login ***"},
        {"client_login_password=a", "client_login_password=a"},  // the key needs a blank before it
        {"use sid=1", "use sid=1"},
        // The password given by position, and blanks or tabs of any number between the words.
        {"login serveradmin s3cret", "login serveradmin ***"},
        {"LOGIN\tserveradmin\t\ts3cret", "LOGIN\tserveradmin\t\t***"},
        {"login  client_login_name=a   client_login_password=b",
         "login  client_login_name=a   client_login_password=***"},
        {"login\tclient_login_name=a\tclient_login_password=b c",
         "login\tclient_login_name=a\tclient_login_password=*** ***"},
        {"login serveradmin pass=word", "login serveradmin ***"},
        {"login client_login_name=a pass", "login client_login_name=a ***"},
        {"x\tclient_login_password=a", "x\tclient_login_password=***"},
        {"logins a b", "logins a b"},
        {" client_login_password=a", " client_login_password=***"},
    };
    for (const auto& [command, logged] : cases)
        EXPECT_EQ(TrafficLog::MaskPassword(command), logged);
}

}  // namespace
