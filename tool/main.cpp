// dornick: stops the virtual servers of a TeamSpeak 3 instance whose uptime has reached a limit.
// Settings come from "dornick.ini" beside the executable (an installed copy: from the settings
// file of the install, /etc/dornick/dornick.ini for the Debian package), or from the file named
// with --config.
// The exit status tells a scheduler whether the run went through (0), was cut short by an error
// (1), or the call itself was wrong (2).
#include <exception>
#include <string>

#include <kestrin/KestrinTS3.h>
#include "platform/CommandLine.h"
#include "platform/Console.h"
#include "platform/ExecutablePath.h"
#include "tool/DefaultSettings.h"
#include "tool/ExpiryRun.h"
#include "tool/IniFile.h"
#include "tool/Options.h"
#include "tool/SettingsError.h"

namespace {

// Not a run outcome, so that a scheduler can tell a broken call from a failed run.
constexpr int kBadCall = 2;

// One line saying what is wrong with the call, then where help is.
void ReportBadCall(const std::string& message) {
    kestrin::platform::WriteLine("dornick: " + message);
    kestrin::platform::WriteLine("Hilfe: dornick --help");
}

// An unexpected failure still gets one line, and never the status of success.
int ReportUnexpected(const char* what) {
    std::string text = std::string("Unerwarteter Fehler: ") + what;
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    kestrin::platform::WriteLine(text);
    return 1;
}

// The settings file of the run; empty when it cannot be told (reported here).
std::string SettingsPath(const kestrin::tool::TOptions& options) {
    using kestrin::platform::WriteLine;
    if (options.Config) return *options.Config;
    const std::string folder = kestrin::platform::ExecutableDirectory();
    // Without it, "dornick.ini" would be looked for in the working directory: another file.
    if (folder.empty()) {
        WriteLine(
            "TSettingsError: Der Ordner des Programms ist nicht zu ermitteln, also auch "
            "nicht seine Einstellungsdatei dornick.ini.");
        return {};
    }
    return kestrin::tool::DefaultSettingsPath(folder, DORNICK_INSTALLED_BINDIR,
                                              DORNICK_INSTALLED_CONFIG);
}

int Main(const kestrin::tool::TOptions& options) {
    using kestrin::platform::WriteLine;
    using kestrin::tool::TOptions;
    switch (options.Act) {
        case TOptions::Action::Help:
            for (const std::string& line : kestrin::tool::UsageText()) WriteLine(line);
            return 0;
        case TOptions::Action::Version:
            WriteLine("dornick " KESTRIN_VERSION " (KestrinTS3 " KESTRIN_VERSION ")");
            return 0;
        case TOptions::Action::Run:
            break;
    }
    const std::string path = SettingsPath(options);
    if (path.empty()) return 1;
    const kestrin::tool::TIniFile settings(path);
    try {
        // Only the default location may be missing or lack the section: a named file that is
        // not there, or not a settings file, is most likely a typing error, and the defaults
        // could reach another instance.
        settings.CheckReadable(options.Config ? kestrin::tool::kSettingsSection : "");
    } catch (const kestrin::tool::TSettingsError& e) {
        WriteLine(std::string(e.ClassName()) + ": " + e.Message());
        return 1;
    }
    // The traffic appended to the settings would spoil the password and Exclude.
    // On the console the server's own bytes could forge a line such as "Fertig" or steer the
    // terminal; there every text from the server is shown with its controls written out.
    if (options.Log && kestrin::platform::NamesTheConsole(*options.Log)) {
        ReportBadCall("Die Protokolldatei „" + kestrin::VisibleText(*options.Log) +
                      "“ ist die Konsole dieses Laufs; dort könnte der Server mit seinen eigenen "
                      "Bytes Zeilen vortäuschen.");
        return kBadCall;
    }
    if (options.Log && kestrin::tool::NameSameFile(*options.Log, path)) {
        ReportBadCall("Die Protokolldatei „" + kestrin::VisibleText(*options.Log) +
                      "“ ist die Einstellungsdatei dieses Laufs; der Verkehr würde in sie "
                      "geschrieben.");
        return kBadCall;
    }
    kestrin::tool::TExpiryRun run(settings, options);
    return run.Execute();
}

}  // namespace

int main(int argc, char** argv) {
    kestrin::platform::PrepareConsole();
    try {
        kestrin::tool::TOptions options;
        try {
            options =
                kestrin::tool::ParseOptions(kestrin::platform::CommandLineArguments(argc, argv));
        } catch (const kestrin::tool::TUsageError& e) {
            ReportBadCall(e.Message);
            return kBadCall;
        }
        return Main(options);
    } catch (const std::exception& e) {
        return ReportUnexpected(e.what());
    } catch (...) {
        return ReportUnexpected("unbekannte Ausnahme");
    }
}
