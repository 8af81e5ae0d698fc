// dornick: stops the virtual servers of a TeamSpeak 3 instance whose uptime has reached a limit.
// Settings come from "dornick.ini" beside the executable (an installed copy: from the settings
// file of the install, /etc/dornick/dornick.ini for the Debian package), or from the file named
// with --config.
// Its texts are German unless --lang or the setting Language names English (see Texts.h).
// The exit status tells a scheduler whether the run went through (0), failed before it stopped
// anything (1), was a wrong call (2), or failed after it stopped servers (3); see ExitStatus.h.
// --check judges the settings without connecting (0: a run would start, 1: it would not);
// --check --connect then the port and the account too, sending nothing that changes state.
// --json writes the run's outcome as one document on standard output, and --metrics FILE its
// metrics; neither changes what the run does or its exit status.
#include <exception>
#include <string>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "platform/CommandLine.h"
#include "platform/Console.h"
#include "platform/ExecutablePath.h"
#include "platform/FileReplace.h"
#include "platform/ProcessProtection.h"
#include "tool/DefaultSettings.h"
#include "tool/ExitStatus.h"
#include "tool/ExpiryRun.h"
#include "tool/IniFile.h"
#include "tool/Options.h"
#include "tool/RunRecord.h"
#include "tool/SettingsError.h"
#include "tool/Texts.h"

namespace {

using kestrin::tool::Text;
using kestrin::tool::TextOf;
namespace exit_status = kestrin::tool::exit_status;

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

// The class and message of the exception in flight, for the record.
kestrin::tool::TRunError CurrentError() {
    try {
        throw;
    } catch (const kestrin::Exception& e) {
        return {e.ClassName(), e.Message(), "run"};
    } catch (const std::exception& e) {
        return {"std::exception", e.what(), "run"};
    } catch (...) {
        return {"unknown", TextOf(Text::UnknownException), "run"};
    }
}

// The end of a run that got as far as its settings: the outcome document and the metrics, as
// asked for. Neither changes the status; a metrics file that cannot be written is said on
// standard error.
int Finish(const kestrin::tool::TOptions& options, kestrin::tool::TRunRecord& record, int status) {
    record.Finished = kestrin::tool::TRunRecord::Clock::now();
    record.Exit = status;
    // Out of memory here must not pass for a run that failed before its stops.
    try {
        if (options.Json) kestrin::platform::WriteDocument(kestrin::tool::OutcomeDocument(record));
    } catch (...) {
        ReportCurrentException(status);
    }
    if (!options.Metrics) return status;
    std::string error;
    try {
        if (kestrin::platform::ReplaceFileContents(*options.Metrics,
                                                   kestrin::tool::MetricsText(record), error))
            return status;
    } catch (const std::exception& e) {
        error = e.what();
    }
    kestrin::platform::WriteErrorLine(
        TextOf(Text::MetricsNotWritten,
               {kestrin::VisibleText(*options.Metrics), kestrin::VisibleText(error)}));
    return status;
}

// A run that ends before it starts (no settings file to read): a record of the settings step.
int FinishUnstarted(const kestrin::tool::TOptions& options, const std::string& path,
                    const std::string& message) {
    kestrin::tool::TRunRecord record;
    record.Name = kestrin::tool::InstanceName(path);
    record.DryRun = options.DryRun;
    record.Started = kestrin::tool::TRunRecord::Clock::now();
    record.Error = kestrin::tool::TRunError{"TSettingsError", message, "settings"};
    return Finish(options, record, exit_status::kFailed);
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
            return exit_status::kDone;
        case TOptions::Action::Version:
            WriteLine("dornick " KESTRIN_VERSION " (KestrinTS3 " KESTRIN_VERSION ")");
            return exit_status::kDone;
        case TOptions::Action::Run:
        case TOptions::Action::Check:
            break;
    }
    const bool check = options.Act == TOptions::Action::Check;
    // Before anything of the run is said: standard output is the document's alone.
    if (options.Json) kestrin::platform::ConsoleToStandardError();
    const std::string path = SettingsPath(options);
    if (path.empty()) return FinishUnstarted(options, path, TextOf(Text::ProgramFolderUnknown));
    const kestrin::tool::TIniFile settings(path);
    try {
        // Only the default location may be missing or lack the section: a named file that is
        // not there, or not a settings file, is most likely a typing error, and the defaults
        // could reach another instance.
        settings.CheckReadable(options.Config ? kestrin::tool::kSettingsSection : "");
    } catch (const kestrin::tool::TSettingsError& e) {
        if (check) return ReportCheck(path, {e.Message()}, {});
        WriteLine(std::string(e.ClassName()) + ": " + e.Message());
        return FinishUnstarted(options, path, e.Message());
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
        return exit_status::kBadCall;
    }
    if (options.Log && kestrin::tool::NameSameFile(*options.Log, path)) {
        ReportBadCall(TextOf(Text::LogIsTheSettings, {kestrin::VisibleText(*options.Log)}));
        return exit_status::kBadCall;
    }
    // Replaced by the metrics, the settings would be gone.
    if (options.Metrics && kestrin::tool::NameSameFile(*options.Metrics, path)) {
        ReportBadCall(TextOf(Text::MetricsIsTheSettings, {kestrin::VisibleText(*options.Metrics)}));
        return exit_status::kBadCall;
    }
    if (options.Metrics && options.Log &&
        kestrin::tool::NameSameFile(*options.Metrics, *options.Log)) {
        ReportBadCall(TextOf(Text::MetricsIsTheLog, {kestrin::VisibleText(*options.Metrics)}));
        return exit_status::kBadCall;
    }
    kestrin::tool::TExpiryRun run(settings, options);
    int status = exit_status::kFailed;
    try {
        status = run.Execute();
    } catch (...) {
        run.Record().Error = CurrentError();
        run.Record().Error->Message = run.WithoutSecrets(run.Record().Error->Message);
        status = ReportCurrentException(run.MayHaveStopped() ? exit_status::kFailedAfterStops
                                                             : exit_status::kFailed);
    }
    return Finish(options, run.Record(), status);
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
            return exit_status::kBadCall;
        }
        return Main(options);
    } catch (...) {
        return ReportCurrentException(exit_status::kFailed);
    }
}
