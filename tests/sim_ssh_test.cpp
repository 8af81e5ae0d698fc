// The test server's SSH endpoint, seen through a bare libssh client: the login, the shell with
// and without PTY, and the same query and faults as on the raw port.
#include <gtest/gtest.h>

#include <libssh/libssh.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "sim/QueryServer.h"
#include "sim/ScriptedHandler.h"
#include "sim/Simulator.h"

namespace {

using ts3sim::FaultKind;
using ts3sim::QueryServer;
using ts3sim::Reply;

// Each test gets its port from server.ssh(), so the options must carry SshOptions even when
// nothing is set in them; the default argument does that, and HostKeyFromAFile passes a key file
// instead.
ts3sim::ServerOptions withSsh(ts3sim::SshOptions ssh = {}) {
    ts3sim::ServerOptions options;
    options.ssh = std::move(ssh);
    return options;
}

// A blocking libssh client with a 5-second bound on every wait; it trusts any host key.
class SshClient {
  public:
    explicit SshClient(std::uint16_t port) : session_(ssh_new()) {
        const long timeout = 5;
        const int no = 0;
        // libssh reads the port through an unsigned int pointer, so the 16-bit value is widened
        // first; the address of port itself would make it read past the variable.
        const unsigned int p = port;
        ssh_options_set(session_, SSH_OPTIONS_HOST, "127.0.0.1");
        ssh_options_set(session_, SSH_OPTIONS_PORT, &p);
        ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeout);
        // Keeps ssh_connect from applying the OpenSSH configuration of the user or the machine,
        // which could change host, port or algorithms from one machine to the next.
        ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &no);
        // EXPECT, because gtest's ASSERT macros return from the function and so cannot stand in a
        // constructor. After a failed connection the test goes on and fails again at the login.
        EXPECT_EQ(ssh_connect(session_), SSH_OK) << ssh_get_error(session_);
    }
    ~SshClient() {
        // The channel belongs to the session and has to go before it. It is still null in a test
        // that only logs in.
        if (channel_) ssh_channel_free(channel_);
        ssh_disconnect(session_);
        ssh_free(session_);
    }

    // Hands back libssh's own code, so a test can expect SSH_AUTH_DENIED and try again on the same
    // session.
    int login(const std::string& user, const std::string& password) {
        return ssh_userauth_password(session_, user.c_str(), password.c_str());
    }
    // Needs a successful login first. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void openShell(bool pty) {
        channel_ = ssh_channel_new(session_);
        ASSERT_EQ(ssh_channel_open_session(channel_), SSH_OK) << ssh_get_error(session_);
        // The PTY is requested before the shell, so the server already knows whether there is one
        // when the shell starts.
        if (pty) {
            ASSERT_EQ(ssh_channel_request_pty(channel_), SSH_OK);
        }
        ASSERT_EQ(ssh_channel_request_shell(channel_), SSH_OK);
    }
    void write(const std::string& bytes) {
        // libssh returns the number of bytes written or a negative error, so one comparison
        // catches both a short write and a failure.
        ASSERT_EQ(ssh_channel_write(channel_, bytes.data(), static_cast<uint32_t>(bytes.size())),
                  static_cast<int>(bytes.size()));
    }
    // Reads until `count` bytes have come, the channel ends or 5 s pass.
    std::string read(std::size_t count) {
        std::string bytes;
        char buffer[4096];
        // A reply may arrive in several pieces. One read can also bring more than count bytes;
        // they are kept, so surplus text makes the caller's comparison fail.
        while (bytes.size() < count) {
            // The 0 picks standard output rather than the error stream. The 5000 ms hold for each
            // wait anew; a timeout, the end and an error all return what has come so far.
            const int n = ssh_channel_read_timeout(channel_, buffer, sizeof buffer, 0, 5000);
            if (n <= 0) break;
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }
    // Reflects what libssh has learned from packets it has already handled, so ask only after a
    // read has run into the end.
    bool ended() { return ssh_channel_is_eof(channel_) || ssh_channel_is_closed(channel_); }

  private:
    ssh_session session_;
    ssh_channel channel_ = nullptr;
};

const std::string kBanner(ts3sim::kStandardBanner);
const std::string kOk = "error id=0 msg=ok\n\r";

TEST(SimSsh, ShellWithoutPtyIsThePlainQuery) {
    auto script = std::make_shared<ts3sim::ScriptedHandler>();
    script->thenBytes("a=1\n\r" + kOk);
    QueryServer server(script, withSsh());
    SshClient client(server.ssh()->port());
    ASSERT_EQ(client.login("serveradmin", "geheim"), SSH_AUTH_SUCCESS);
    client.openShell(false);

    EXPECT_EQ(client.read(kBanner.size()), kBanner);
    client.write("serverlist\n\r");
    // 5 is the length of the row "a=1\n\r"; with the 19 bytes of kOk the read waits for 24.
    EXPECT_EQ(client.read(5 + kOk.size()), "a=1\n\r" + kOk);
    EXPECT_EQ(server.commands(), std::vector<std::string>{"serverlist"});
    EXPECT_EQ(server.ssh()->ptyRequests(), 0u);
}

TEST(SimSsh, PtyGetsAPromptAfterEveryAnswer) {
    QueryServer server(std::make_shared<ts3sim::ScriptedHandler>(), withSsh());
    SshClient client(server.ssh()->port());
    ASSERT_EQ(client.login("serveradmin", "geheim"), SSH_AUTH_SUCCESS);
    client.openShell(true);

    // 13 is the length of "serveradmin> ", the login name and two more characters. No command has
    // been sent, so this prompt follows the banner itself.
    EXPECT_EQ(client.read(kBanner.size() + 13), kBanner + "serveradmin> ");
    EXPECT_EQ(server.ssh()->ptyRequests(), 1u);
}

// The raw port's faults reach the SSH client as they are: here the connection that closes.
TEST(SimSsh, FaultsPassThrough) {
    auto script = std::make_shared<ts3sim::ScriptedHandler>();
    // The 5 is the number of reply bytes let through before the close: "error" out of "error id=0
    // msg=ok".
    script->then(ts3sim::withFault(Reply::ok(), {FaultKind::CloseMidReply, {}, {}, 5}));
    QueryServer server(script, withSsh());
    SshClient client(server.ssh()->port());
    ASSERT_EQ(client.login("serveradmin", "geheim"), SSH_AUTH_SUCCESS);
    client.openShell(false);
    ASSERT_EQ(client.read(kBanner.size()), kBanner);

    client.write("use sid=1\n\r");
    // Asks for all 19 bytes although 5 will come, so that the read runs on into the end of the
    // channel, which ended() then reports.
    EXPECT_EQ(client.read(kOk.size()), "error");
    EXPECT_TRUE(client.ended());
}

// The accounts of the scenario, as for the "login" command; every request is counted.
TEST(SimSsh, LoginAgainstTheScenarioAccounts) {
    auto simulator =
        std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario("login serveradmin geheim\n"));
    QueryServer server(simulator, withSsh());
    SshClient client(server.ssh()->port());
    // A wrong password, an unknown name, then the right pair, all on one session: a denial must
    // leave it open for the next attempt, and denied attempts count too.
    EXPECT_EQ(client.login("serveradmin", "falsch"), SSH_AUTH_DENIED);
    EXPECT_EQ(client.login("admin", "geheim"), SSH_AUTH_DENIED);
    EXPECT_EQ(client.login("serveradmin", "geheim"), SSH_AUTH_SUCCESS);
    EXPECT_EQ(server.ssh()->authAttempts(), 3u);
    EXPECT_EQ(server.connectionsAccepted(), 0u);  // no query before the shell
}

TEST(SimSsh, HostKeyFromAFile) {
    ssh_key key = nullptr;
    ASSERT_EQ(ssh_pki_generate(SSH_KEYTYPE_RSA, 2048, &key), SSH_OK);
    // The process id keeps test processes running at the same time from writing to the same file.
    const auto file =
        std::filesystem::temp_directory_path() / ("ts3sim-host-key-" + std::to_string(::getpid()));
    ASSERT_EQ(ssh_pki_export_privkey_file(key, nullptr, nullptr, nullptr, file.c_str()), SSH_OK);
    char* base64 = nullptr;
    ASSERT_EQ(ssh_pki_export_pubkey_base64(key, &base64), SSH_OK);
    // The form of a public key line: the key type, a space and the base64 text.
    const std::string publicKey = std::string("ssh-rsa ") + base64;
    ssh_string_free_char(base64);
    ssh_key_free(key);

    QueryServer server(std::make_shared<ts3sim::ScriptedHandler>(),
                       withSsh({.hostKeyFile = file.string()}));
    // The file goes before the key is asked for, so the server must have read it while it was
    // being constructed.
    std::filesystem::remove(file);
    EXPECT_EQ(server.ssh()->publicKey(), publicKey);
    EXPECT_TRUE(server.ssh()->fingerprint().starts_with("SHA256:"));
}

}  // namespace
