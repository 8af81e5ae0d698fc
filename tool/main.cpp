// dornick: stops the virtual servers of a TeamSpeak 3 instance whose uptime has reached a limit.
// Settings come from "dornick.ini" beside the executable; the exit status tells a scheduler
// whether the run went through (0) or was cut short by an error (1).
#include <exception>
#include <string>

#include "platform/Console.h"
#include "platform/ExecutablePath.h"
#include "tool/ExpiryRun.h"
#include "tool/IniFile.h"

namespace {

// An unexpected failure still gets one line, and never the status of success.
int ReportUnexpected(const char* what) {
    std::string text = std::string("Unerwarteter Fehler: ") + what;
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    kestrin::platform::WriteLine(text);
    return 1;
}

}  // namespace

int main() {
    kestrin::platform::PrepareConsole();
    try {
        const std::string folder = kestrin::platform::ExecutableDirectory();
        // Without it, "dornick.ini" would be looked for in the working directory: another file.
        if (folder.empty()) {
            kestrin::platform::WriteLine(
                "TSettingsError: Der Ordner des Programms ist nicht zu ermitteln, also auch "
                "nicht seine Einstellungsdatei dornick.ini.");
            return 1;
        }
        const kestrin::tool::TIniFile settings(folder + "dornick.ini");
        kestrin::tool::TExpiryRun run(settings);
        return run.Execute();
    } catch (const std::exception& e) {
        return ReportUnexpected(e.what());
    } catch (...) {
        return ReportUnexpected("unbekannte Ausnahme");
    }
}
