// dornick: stops the virtual servers of a TeamSpeak 3 instance whose uptime has reached a limit.
// Settings come from "dornick.ini" beside the executable (an installed copy: from the settings
// file of the install, /etc/dornick/dornick.ini for the Debian package), or from the file named
// with --config.
// Its texts are German unless --lang or the setting Language names English (see Texts.h).
// The exit status tells a scheduler whether the run went through (0), failed before it stopped
// anything (1), was a wrong call (2), or failed after it stopped servers (3); see ExitStatus.h.
// --check judges the settings without connecting (0: a run would start, 1: it would not);
// --check --connect then the port and the account too, sending nothing that changes state.
#include <exception>
#include <string>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "platform/CommandLine.h"
#include "platform/Console.h"
#include "platform/ExecutablePath.h"
#include "platform/ProcessProtection.h"
#include "tool/DefaultSettings.h"
#include "tool/ExitStatus.h"
#include "tool/ExpiryRun.h"
#include "tool/IniFile.h"
#include "tool/Options.h"
#include "tool/SettingsError.h"
#include "tool/Texts.h"

namespace {

using kestrin::tool::Text;
using kestrin::tool::TextOf;
namespace exit_status = kestrin::tool::exit_status;

// Not a run outcome, so that a scheduler can tell a broken call from a failed run.
constexpr int kBadCall = exit_status::kBadCall;

// One line saying what is wrong with the call, then where help is.
void ReportBadCall(const std::string& message) {
    kestrin::platform::WriteLine("dornick: " + message);
    kestrin::platform::WriteLine(TextOf(Text::UsageHint));
}

// An unexpected failure still gets one line, and never the status of success.
// Such a text comes from the standard library or the system (a path, the system's own words),
// never with line breaks of ours.
int ReportUnexpected(const std::string& what, int status) {
    kestrin::platform::WriteLine(TextOf(Text::Unexpected, {kestrin::VisibleText(what)}));
    return status;
}

// The same for the exception in flight.
int ReportCurrentException(int status) {
    try {
        throw;
    } catch (const std::exception& e) {
        return ReportUnexpected(e.what(), status);
    } catch (...) {
        return ReportUnexpected(TextOf(Text::UnknownException), status);
    }
}

// Each fault on its line, then the warnings, then the verdict.
int ReportCheck(const std::string& path, const std::vector<std::string>& faults,
                const std::vector<std::string>& warnings) {
    using kestrin::platform::WriteLine;
    for (const std::string& fault : faults) WriteLine(TextOf(Text::CheckFault, {fault}));
    for (const std::string& warning : warnings) WriteLine(TextOf(Text::CheckWarning, {warning}));
    const std::string shown = kestrin::VisibleText(path);
    if (faults.empty()) {
        WriteLine(TextOf(Text::CheckPassed, {shown}));
        return exit_status::kDone;
    }
    WriteLine(TextOf(Text::CheckFailed, {shown, std::to_string(faults.size())}));
    return exit_status::kFailed;
}

// The settings file a run without --config reads; empty when it cannot be told.
std::string DefaultSettings() {
    const std::string folder = kestrin::platform::ExecutableDirectory();
    // Without it, "dornick.ini" would be looked for in the working directory: another file.
    if (folder.empty()) return {};
    return kestrin::tool::DefaultSettingsPath(folder, DORNICK_INSTALLED_BINDIR,
                                              DORNICK_INSTALLED_CONFIG);
}

// The settings file of the run; empty when it cannot be told (reported here).
std::string SettingsPath(const kestrin::tool::TOptions& options) {
    if (options.Config) return *options.Config;
    const std::string path = DefaultSettings();
    if (path.empty()) {
        kestrin::platform::WriteLine("TSettingsError: " + TextOf(Text::ProgramFolderUnknown));
    }
    return path;
}

// The help names the file a run would read, wherever this copy is.
void ShowUsage() {
    std::string path = DefaultSettings();
    if (path.empty()) path = TextOf(Text::SettingsBesideProgram);
    for (const std::string& line : kestrin::tool::UsageText(path))
        kestrin::platform::WriteLine(line);
}

int Main(const kestrin::tool::TOptions& options) {
    using kestrin::platform::WriteLine;
    using kestrin::tool::TOptions;
    switch (options.Act) {
        case TOptions::Action::Help:
            ShowUsage();
            return 0;
        case TOptions::Action::Version:
            WriteLine("dornick " KESTRIN_VERSION " (KestrinTS3 " KESTRIN_VERSION ")");
            return 0;
        case TOptions::Action::Run:
        case TOptions::Action::Check:
            break;
    }
    const bool check = options.Act == TOptions::Action::Check;
    const std::string path = SettingsPath(options);
    if (path.empty()) return exit_status::kFailed;
    const kestrin::tool::TIniFile settings(path);
    try {
        // Only the default location may be missing or lack the section: a named file that is
        // not there, or not a settings file, is most likely a typing error, and the defaults
        // could reach another instance.
        settings.CheckReadable(options.Config ? kestrin::tool::kSettingsSection : "");
    } catch (const kestrin::tool::TSettingsError& e) {
        if (check) return ReportCheck(path, {e.Message()}, {});
        WriteLine(std::string(e.ClassName()) + ": " + e.Message());
        return exit_status::kFailed;
    }
    if (check) {
        const auto found = kestrin::tool::TExpiryRun(settings, options).CheckSettings();
        const int status = ReportCheck(path, found.Faults, found.Warnings);
        if (status != exit_status::kDone || !options.Connect) return status;
        TOptions dryRun = options;
        dryRun.DryRun = true;
        return kestrin::tool::TExpiryRun(settings, dryRun).CheckConnection();
    }
    // The traffic appended to the settings would spoil the password and Exclude.
    // On the console the server's own bytes could forge a line such as "Fertig" or steer the
    // terminal; there every text from the server is shown with its controls written out.
    if (options.Log && kestrin::platform::NamesTheConsole(*options.Log)) {
        ReportBadCall(TextOf(Text::LogIsTheConsole, {kestrin::VisibleText(*options.Log)}));
        return kBadCall;
    }
    if (options.Log && kestrin::tool::NameSameFile(*options.Log, path)) {
        ReportBadCall(TextOf(Text::LogIsTheSettings, {kestrin::VisibleText(*options.Log)}));
        return kBadCall;
    }
    kestrin::tool::TExpiryRun run(settings, options);
    try {
        return run.Execute();
    } catch (...) {
        return ReportCurrentException(run.MayHaveStopped() ? exit_status::kFailedAfterStops
                                                           : exit_status::kFailed);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Before the settings, and with them the password or API key, are read. A refusal is not
    // reported: the units forbid setrlimit and set LimitCORE=0 themselves, and a sandbox that
    // forbids prctl would otherwise put a line of noise into every run's report.
    kestrin::platform::ProtectProcessMemory();
    kestrin::platform::PrepareConsole();
    try {
        const std::vector<std::string> arguments =
            kestrin::platform::CommandLineArguments(argc, argv);
        // Chosen before anything is said, so that it covers every text, a bad call's too.
        if (const auto language = kestrin::tool::LanguageOnCommandLine(arguments))
            kestrin::tool::ChooseLanguage(*language);
        kestrin::tool::TOptions options;
        try {
            options = kestrin::tool::ParseOptions(arguments);
        } catch (const kestrin::tool::TUsageError& e) {
            ReportBadCall(e.Message);
            return kBadCall;
        }
        return Main(options);
    } catch (...) {
        return ReportCurrentException(exit_status::kFailed);
    }
}
