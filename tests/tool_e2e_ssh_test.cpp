// Whole runs of dornick over SSH against the test server's SSH endpoint: the same console and
// query as over raw TCP, the SSH login in place of the "login" line, and host keys that are
// checked before any password leaves.
#include <gtest/gtest.h>
#include <libssh/libssh.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/QueryServer.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "tool_e2e_child.h"
#include "tool_e2e_config.h"
#include "tool_e2e_console.h"
#include "tool_e2e_instance.h"
#include "tool_e2e_redirect.h"
#include "tool_e2e_reports.h"
#include "tool_e2e_session.h"

namespace kestrin::tool::e2e {
namespace {

namespace fs = std::filesystem;

// The file name dornick loads libssh by; none where libssh is linked in.
#ifdef KESTRIN_LIBSSH_SONAME
const char* const kLibssh = KESTRIN_LIBSSH_SONAME;
#else
const char* const kLibssh = nullptr;
#endif
// A libssh that refuses an option or reports another version, the rest its own.
#ifdef KESTRIN_LIBSSH_STANDIN
const char* const kLibsshStandIn = KESTRIN_LIBSSH_STANDIN;
#else
const char* const kLibsshStandIn = nullptr;
#endif

// The account's own known_hosts, as dornick and libssh find it.
std::string AccountKnownHosts() {
    const passwd* account = ::getpwuid(::getuid());
    std::string home = account && account->pw_dir ? account->pw_dir : "";
    if (home.empty() || home.back() != '/') home += '/';
    return home + ".ssh/known_hosts";
}

// A fingerprint no key of the test server has (the SHA-256 of nothing).
const std::string kOtherFingerprint = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";

// The settings of an SSH run: the known_hosts file is always the run's own ("{knownhosts}"),
// never the account's. "{fingerprint}" is the server's key, "{port}" its SSH port,
// "{queryport}" its raw query port.
std::string SshSettings(const std::string& more, const std::string& hostKey = "{fingerprint}",
                        const std::string& protocol = "ssh") {
    return Settings("Protocol=" + protocol + "\r\nHostKey=" + hostKey +
                    "\r\nKnownHosts={knownhosts}\r\n" + more);
}

struct SshRun {
    std::string name;
    std::string settings;
    std::string instance;
    std::string console;  // "{fingerprint}" and "{port}" as in the settings
    int exitStatus;
    std::vector<std::string> commands{};
    // The run's known_hosts; "{entry}" is the server's public key. None: no such file.
    std::optional<std::string> knownHosts{};
    bool passwordMaySend = true;    // false: the server must see no authentication attempt
    bool defaultPort = false;       // the SSH endpoint on 10022, as dornick expects it without Port
    bool knownHostsIsFifo = false;  // the run's known_hosts is a FIFO that no one writes to
    // What /etc/ssh/ssh_known_hosts and the account's own known_hosts ("{accountknownhosts}")
    // list, shown to dornick in place of the real files ("{entry}" as above). Linux only: the
    // run is skipped where no preloaded library can show them.
    std::optional<std::string> globalKnownHosts{};
    std::optional<std::string> accountKnownHosts{};
    // A known_hosts file named "known_hosts" in the working folder the run starts in.
    std::optional<std::string> workingFolderKnownHosts{};
    bool knownHostsBesideSettings = false;  // the run's known_hosts beside dornick.ini
    // libssh cannot be loaded, as on a machine without it (Linux only, as the stand-ins).
    bool withoutLibssh = false;
    // libssh refuses this option, as one older than the code refuses an option it does not
    // know; or it reports this version (Linux only: a stand-in over libssh).
    std::optional<ssh_options_e> refusedOption{};
    std::string libsshVersion{};
    // libssh names no socket for the session (a stand-in as above).
    bool noSocket = false;
    bool libsshStandIn() const { return refusedOption || !libsshVersion.empty() || noSocket; }
};

const std::string kDue = kAccount + Server(1, 9987, "online", 100000);
const std::string kStopOne = Lines(
    {kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987... OK", kStopped, "Fertig"});
// The stop, and the list once more that confirms it.
const std::vector<std::string> kStopOneCommands = {"serverlist", "use sid=1", "serverstop sid=1",
                                                   "serverlist"};

std::string UnknownKeyIn(const std::string& knownHosts) {
    return "Verbinden...TNetworkError: Der SSH-Schlüssel des Servers „127.0.0.1“, Port {port}, "
           "ist unbekannt: {fingerprint} steht nicht in „" +
           knownHosts + "“. Die Verbindung wurde getrennt, ohne etwas zu senden.\r\n";
}

// The known_hosts file the run names is the only one read, or the account's own when it
// names none.
std::vector<SshRun> WhichFileCounts() {
    const std::string accountsOwn =
        Replace(SshSettings("", ""), "KnownHosts={knownhosts}", "KnownHosts=");
    return {
        {.name = "KeyOnlyInTheGlobalAndTheAccountsFileIsUnknown",
         .settings = SshSettings("", ""),
         .instance = kDue,
         .console = UnknownKeyIn("{knownhosts}"),
         .exitStatus = 1,
         .knownHosts = "",
         .passwordMaySend = false,
         .globalKnownHosts = "[127.0.0.1]:{port} {entry}\n",
         .accountKnownHosts = "[127.0.0.1]:{port} {entry}\n"},
        {.name = "KeyOnlyInTheGlobalFileIsUnknownWithoutKnownHosts",
         .settings = accountsOwn,
         .instance = kDue,
         .console = UnknownKeyIn("{accountknownhosts}"),
         .exitStatus = 1,
         .passwordMaySend = false,
         .globalKnownHosts = "[127.0.0.1]:{port} {entry}\n",
         .accountKnownHosts = ""},
        // A name without a folder is the file beside the settings, wherever the run starts:
        // a file in the working folder (/tmp, a shared folder, cron's home) is not trusted.
        {.name = "RelativeNameIsNotReadInTheWorkingFolder",
         .settings = Replace(SshSettings("", ""), "{knownhosts}", "known_hosts"),
         .instance = kDue,
         .console = UnknownKeyIn("{settingsfolder}known_hosts"),
         .exitStatus = 1,
         .passwordMaySend = false,
         .workingFolderKnownHosts = "[127.0.0.1]:{port} {entry}\n"},
        {.name = "RelativeNameIsBesideTheSettings",
         .settings = Replace(SshSettings("", ""), "{knownhosts}", "known_hosts"),
         .instance = kDue,
         .console = kStopOne,
         .exitStatus = 0,
         .commands = kStopOneCommands,
         .knownHosts = "[127.0.0.1]:{port} {entry}\n",
         .knownHostsBesideSettings = true},
        {.name = "AccountsOwnFileWithoutKnownHosts",
         .settings = accountsOwn,
         .instance = kDue,
         .console = kStopOne,
         .exitStatus = 0,
         .commands = kStopOneCommands,
         .globalKnownHosts = "",
         .accountKnownHosts = "[127.0.0.1]:{port} {entry}\n"},
    };
}

// What the lines of the file say, and what kind of file it may be.
std::vector<SshRun> KnownHostsLines() {
    const std::string refused =
        "Verbinden...TNetworkError: Der Server „127.0.0.1“, Port {port}, "
        "wies sich mit dem SSH-Schlüssel {fingerprint} aus, den "
        "„{knownhosts}“ ";
    const std::string nothingSent = "die Verbindung wurde getrennt, ohne etwas zu senden.\r\n";
    return {
        {.name = "RevokedKeyGetsNoPassword",
         .settings = SshSettings("", ""),
         .instance = kDue,
         .console = refused + "als widerrufen (@revoked) führt; " + nothingSent,
         .exitStatus = 1,
         .knownHosts = "[127.0.0.1]:{port} {entry}\n@revoked * {entry}\n",
         .passwordMaySend = false},
        {.name = "CertAuthorityAloneIsNoTrust",
         .settings = SshSettings("", ""),
         .instance = kDue,
         .console = refused +
                    "nur als Zertifizierungsstelle (@cert-authority) nennt, nicht als Schlüssel "
                    "eines Servers; " +
                    nothingSent,
         .exitStatus = 1,
         .knownHosts = "@cert-authority [127.0.0.1]:{port} {entry}\n",
         .passwordMaySend = false},
        {.name = "CrLfLineEnds",
         .settings = SshSettings("", ""),
         .instance = kDue,
         .console = kStopOne,
         .exitStatus = 0,
         .commands = kStopOneCommands,
         .knownHosts = "# the test server\r\n[127.0.0.1]:{port} {entry}\r\n"},
        {.name = "FifoEndsAtConnecting",
         .settings = SshSettings("", ""),
         .instance = kDue,
         .console = "Verbinden...TNetworkError: Der SSH-Schlüssel des Servers „127.0.0.1“, Port "
                    "{port}, konnte nicht geprüft werden: „{knownhosts}“ ist keine gewöhnliche "
                    "Datei. Es wurde nichts gesendet.\r\n",
         .exitStatus = 1,
         .passwordMaySend = false,
         .knownHostsIsFifo = true},
    };
}

std::vector<SshRun> Runs() {
    const Example example = CompleteExample();
    return {
        // No "login" line: the SSH login was the login.
        {.name = "CompleteExample",
         .settings = SshSettings(example.settings),
         .instance = example.instance,
         .console = example.console,
         .exitStatus = 0,
         .commands = example.commands},
        {.name = "EventsNobodyAskedForAreNoReplies",
         .settings = SshSettings(example.settings),
         .instance = example.instance + kUnaskedEvents,
         .console = example.console,
         .exitStatus = 0,
         .commands = example.commands},
        {.name = "RefusedLoginNamesTheUser",
         .settings = Replace(SshSettings(""), "Pass=geheim", "Pass=falsch"),
         .instance = kDue,
         .console = kConnected + "\r\nEinloggen...TLoginError: Der Server „127.0.0.1“, Port "
                                 "{port}, hat die SSH-Anmeldung als „serveradmin“ abgelehnt.\r\n",
         .exitStatus = 1},
        {.name = "HostKeyOtherThanTheSettingGetsNoPassword",
         .settings = SshSettings("", kOtherFingerprint),
         .instance = kDue,
         .console = "Verbinden...TNetworkError: Der Server „127.0.0.1“, Port {port}, wies sich mit "
                    "dem SSH-Schlüssel {fingerprint} aus, erwartet war " +
                    kOtherFingerprint +
                    "; die Verbindung wurde getrennt, ohne etwas zu senden.\r\n",
         .exitStatus = 1,
         .passwordMaySend = false},
        {.name = "UnknownKeyWithoutKnownHostsEntry",
         .settings = SshSettings("", ""),
         .instance = kDue,
         .console = UnknownKeyIn("{knownhosts}"),
         .exitStatus = 1,
         .knownHosts = "[127.0.0.1]:10022 {entry}\n",
         .passwordMaySend = false},
        {.name = "KeyFoundInKnownHostsWithProtocolInCapitals",
         .settings = SshSettings("", "", "SSH"),
         .instance = kDue,
         .console = kStopOne,
         .exitStatus = 0,
         .commands = kStopOneCommands,
         .knownHosts = "# the test server\n[127.0.0.1]:{port} {entry}\n"},
        {.name = "PortDefaultsTo10022",
         .settings = Replace(SshSettings(""), "Port={port}\r\n", ""),
         .instance = kDue,
         .console = kStopOne,
         .exitStatus = 0,
         .commands = kStopOneCommands,
         .defaultPort = true},
        {.name = "BadProtocolSendsNothing",
         .settings = SshSettings("", "{fingerprint}", "telnet"),
         .instance = kDue,
         .console = "Verbinden...TSettingsError: Der Wert von Protocol, „telnet“, ist unbekannt; "
                    "erwartet wird raw, ssh, http oder https.\r\n",
         .exitStatus = 1,
         .passwordMaySend = false},
        {.name = "HostKeyThatIsNoFingerprint",
         .settings = SshSettings("", "ssh-rsa AAAAB3NzaC1yc2E"),
         .instance = kDue,
         .console = "Verbinden...TSettingsError: Der Wert von HostKey, „ssh-rsa AAAAB3NzaC1yc2E“, "
                    "ist kein SSH-Fingerabdruck; erwartet wird „SHA256:…“, wie „ssh-keygen -lf“ "
                    "ihn zeigt.\r\n",
         .exitStatus = 1,
         .passwordMaySend = false},
        // libssh is loaded for an SSH connection only: where it is missing, a raw run goes on
        // as ever, and an SSH run says what is missing before anything is sent.
        {.name = "WithoutLibsshAnSshRunNamesTheLibrary",
         .settings = SshSettings(""),
         .instance = kDue,
         .console = "Verbinden...TNetworkError: Die SSH-Verbindung zu „127.0.0.1“, Port {port}, "
                    "konnte nicht aufgebaut werden: die SSH-Bibliothek kann nicht geladen werden "
                    "({libssh}: {*})\r\n",
         .exitStatus = 1,
         .passwordMaySend = false,
         .withoutLibssh = true},
        // An option refused would leave its setting out (the account's ssh_config, the
        // known_hosts file read): the run ends before the password leaves, naming the option.
        // A libssh older than the code is refused at once, naming both versions.
        {.name = "LibsshThatRefusesAnOptionGetsNoPassword",
         .settings = SshSettings(""),
         .instance = kDue,
         .console = "Verbinden...TNetworkError: Die SSH-Verbindung zu „127.0.0.1“, Port {port}, "
                    "konnte nicht aufgebaut werden: die SSH-Bibliothek lehnt die Einstellung "
                    "SSH_OPTIONS_PROCESS_CONFIG ab ({*})\r\n",
         .exitStatus = 1,
         .passwordMaySend = false,
         .refusedOption = SSH_OPTIONS_PROCESS_CONFIG},
        {.name = "LibsshThatRefusesTheKnownHostsFileGetsNoPassword",
         .settings = SshSettings(""),
         .instance = kDue,
         .console = "Verbinden...TNetworkError: Die SSH-Verbindung zu „127.0.0.1“, Port {port}, "
                    "konnte nicht aufgebaut werden: die SSH-Bibliothek lehnt die Einstellung "
                    "SSH_OPTIONS_GLOBAL_KNOWNHOSTS ab ({*})\r\n",
         .exitStatus = 1,
         .passwordMaySend = false,
         .refusedOption = SSH_OPTIONS_GLOBAL_KNOWNHOSTS},
        // A session whose socket libssh no longer names ends at once: a wait on none would
        // pass for a server too slow to answer, after the whole connect timeout.
        {.name = "LibsshWithoutASocketEndsAtOnce",
         .settings = SshSettings(""),
         .instance = kDue,
         .console = "Verbinden...TNetworkError: Die SSH-Verbindung zu „127.0.0.1“, Port {port}, "
                    "konnte nicht aufgebaut werden: kein Socket für SSH\r\n",
         .exitStatus = 1,
         .passwordMaySend = false,
         .noSocket = true},
        {.name = "LibsshOlderThanTheCodeIsRefused",
         .settings = SshSettings(""),
         .instance = kDue,
         .console = "Verbinden...TNetworkError: Die SSH-Verbindung zu „127.0.0.1“, Port {port}, "
                    "konnte nicht aufgebaut werden: die SSH-Bibliothek {libssh} ist zu alt: "
                    "Version 0.9.8, gebraucht wird 0.10.0 oder neuer\r\n",
         .exitStatus = 1,
         .passwordMaySend = false,
         .libsshVersion = "0.9.8"},
        {.name = "WithoutLibsshARawRunStops",
         .settings = Replace(SshSettings("", "", "raw"), "{port}", "{queryport}"),
         .instance = kDue,
         .console = kStopOne,
         .exitStatus = 0,
         .commands = {kLogin, "serverlist", "use sid=1", "serverstop sid=1", "serverlist"},
         .withoutLibssh = true},
        {.name = "SilentServerTimesOut",
         .settings = SshSettings(""),
         .instance = kDue + "on serverlist fault silence\n",
         .console =
             kConnected + "\r\n" + kLoggedIn + "\r\nHole Serverliste..." + kTimeoutReport + "\r\n",
         .exitStatus = 1,
         .commands = {"serverlist"}},
        {.name = "ServerThatClosesEndsTheRun",
         .settings = SshSettings(""),
         .instance = kDue + "on use fault close\n",
         .console = Lines(
             {kConnected, kLoggedIn, kListed, "Betrete Server auf Port 9987..." + kTimeoutReport}),
         .exitStatus = 1,
         .commands = {"serverlist", "use sid=1"}},
    };
}

void PrintTo(const SshRun& run, std::ostream* out) {
    *out << run.name;
}

class DornickOverSsh : public ::testing::TestWithParam<SshRun> {
  protected:
    void SetUp() override {
        if (!TheConfig().ssh) GTEST_SKIP() << "the dornick under test has no SSH";
        const SshRun& run = GetParam();
        const bool standIns = run.globalKnownHosts || run.accountKnownHosts || run.withoutLibssh;
        if (standIns && (!kFileRedirect || !TheConfig().launcher.empty()))
            GTEST_SKIP() << "no stand-ins for the system's files here";
        if (run.withoutLibssh && !kLibssh) GTEST_SKIP() << "libssh is linked in";
        if (run.libsshStandIn() && (!kLibsshStandIn || !TheConfig().launcher.empty()))
            GTEST_SKIP() << "no stand-in for libssh here";
        FScratch.emplace("ssh-" + GetParam().name);
        FRoot = FScratch->Path();
    }

    // The environment in which dornick opens the run's stand-ins for the global and the
    // account's known_hosts, filled by fill, in place of the real files.
    template <class Fill>
    std::vector<std::string> StandIns(const SshRun& run, const Fill& fill) const {
        std::string redirect;
        const auto standIn = [&](const std::optional<std::string>& text, const std::string& real,
                                 const std::string& name) {
            if (!text) return;
            WriteFile(FRoot / name, fill(*text));
            redirect += real + "=" + (FRoot / name).string() + "\n";
        };
        standIn(run.globalKnownHosts, "/etc/ssh/ssh_known_hosts", "global_known_hosts");
        standIn(run.accountKnownHosts, AccountKnownHosts(), "account_known_hosts");
        if (run.withoutLibssh)
            redirect += std::string(kLibssh) + "=" + (FRoot / "no-libssh.so").string() + "\n";
        if (run.libsshStandIn()) redirect += std::string(kLibssh) + "=" + kLibsshStandIn + "\n";
        if (redirect.empty()) return {};
        std::vector<std::string> environment = RedirectEnvironment(redirect);
        if (run.refusedOption)
            environment.push_back("KESTRIN_STANDIN_REFUSE=" +
                                  std::to_string(static_cast<int>(*run.refusedOption)));
        if (!run.libsshVersion.empty())
            environment.push_back("KESTRIN_STANDIN_VERSION=" + run.libsshVersion);
        if (run.noSocket) environment.push_back("KESTRIN_STANDIN_NO_SOCKET=1");
        return environment;
    }

    // The folder of dornick.ini as the program names it, with its separator: Wine shows the
    // Unix root as drive Z.
    std::string SettingsFolder() const {
        const std::string folder = (FRoot / "bin").string();
        if (TheConfig().launcher.empty()) return folder + "/";
        std::string text = "Z:" + folder + "\\";
        std::replace(text.begin(), text.end(), '/', '\\');
        return text;
    }

    std::optional<ScratchFolder> FScratch;
    fs::path FRoot;
};

TEST_P(DornickOverSsh, ConsoleExitStatusAndCommands) {
    const SshRun& run = GetParam();
    ts3sim::ServerOptions options;
    options.ssh = ts3sim::SshOptions{};
    if (run.defaultPort) options.sshPort = 10022;
    std::unique_ptr<ts3sim::QueryServer> server;
    try {
        server = std::make_unique<ts3sim::QueryServer>(
            std::make_shared<ts3sim::Simulator>(ts3sim::parseScenario(run.instance)), options);
    } catch (const std::system_error& e) {
        GTEST_SKIP() << "cannot listen: " << e.what();
    }
    const ts3sim::SshEndpoint& ssh = *server->ssh();
    const fs::path knownHosts =
        run.knownHostsBesideSettings ? FRoot / "bin" / "known_hosts" : FRoot / "known_hosts";
    const auto fill = [&](std::string text) {
        text = Replace(text, "{port}", std::to_string(ssh.port()));
        text = Replace(text, "{fingerprint}", ssh.fingerprint());
        text = Replace(text, "{entry}", ssh.publicKey());
        text = Replace(text, "{accountknownhosts}", AccountKnownHosts());
        text = Replace(text, "{settingsfolder}", SettingsFolder());
        text = Replace(text, "{queryport}", std::to_string(server->port()));
        if (kLibssh) text = Replace(text, "{libssh}", kLibssh);
        return Replace(text, "{knownhosts}", knownHosts.string());
    };
    if (run.workingFolderKnownHosts)
        WriteFile(FRoot / "work" / "known_hosts", fill(*run.workingFolderKnownHosts));
    const fs::path executable = InstallExecutable(FRoot / "bin");
    if (run.knownHosts) WriteFile(knownHosts, fill(*run.knownHosts));
    if (run.knownHostsIsFifo) {
        ASSERT_EQ(::mkfifo(knownHosts.c_str(), 0600), 0);
    }
    WriteFile(FRoot / "bin" / "dornick.ini", fill(run.settings));
    std::vector<std::string> argv = TheConfig().launcher;
    argv.push_back(executable.string());

    const ChildResult result = RunChild(argv, FRoot / "work", std::chrono::seconds(60),
                                        static_cast<size_t>(-1), StandIns(run, fill));

    ASSERT_FALSE(result.timedOut) << "output so far:\n" << Printable(result.out);
    const std::string expected = EncodeForConsole(fill(run.console), TheConfig().encoding);
    EXPECT_TRUE(ConsoleMatches(result.out, expected))
        << "console:\n"
        << Printable(result.out) << "\nexpected:\n"
        << Printable(expected) << "\nstandard error:\n"
        << result.err;
    EXPECT_EQ(result.exitStatus, run.exitStatus);
    EXPECT_EQ(CommandsBeforeQuit(server->commands(), result.exitStatus), run.commands);
    EXPECT_EQ(ssh.ptyRequests(), 0u);
    if (!run.passwordMaySend) {
        EXPECT_EQ(ssh.authAttempts(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, DornickOverSsh, ::testing::ValuesIn(Runs()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(WhichFileCounts, DornickOverSsh, ::testing::ValuesIn(WhichFileCounts()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(KnownHostsLines, DornickOverSsh, ::testing::ValuesIn(KnownHostsLines()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace kestrin::tool::e2e
