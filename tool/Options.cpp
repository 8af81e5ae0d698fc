#include "tool/Options.h"

#include <filesystem>
#include <string_view>
#include <system_error>

#include <kestrin/KestrinTS3.h>
#include "platform/File.h"

namespace kestrin::tool {

namespace {

// Text from the caller is shown with its controls written out, as any text from outside.
std::string Quoted(std::string_view text) {
    return "„" + VisibleText(text) + "“";
}

// "--name FILE" or "--name=FILE" at arguments[i] into file; false for another argument.
bool TakeFile(const std::vector<std::string>& arguments, std::size_t& i, std::string_view name,
              std::string_view what, std::optional<std::string>& file) {
    const std::string_view arg = arguments[i];
    const bool separate = arg == name;
    if (!separate && !(arg.starts_with(name) && arg.substr(name.size()).starts_with('=')))
        return false;
    const std::string value = separate ? (i + 1 < arguments.size() ? arguments[++i] : "")
                                       : std::string(arg.substr(name.size() + 1));
    const std::string missing =
        "Zu " + std::string(name) + " fehlt der Name der " + std::string(what);
    if (value.empty()) throw TUsageError{missing + "."};
    // "--log --dry-run" must not take the option for a file name and run for real. A name
    // that does begin with "-" is given as --name=FILE.
    if (separate && value.starts_with('-')) {
        throw TUsageError{missing + ": " + Quoted(value) +
                          " ist eine Option. Ein Name, der mit „-“ beginnt, wird als " +
                          std::string(name) + "=NAME angegeben."};
    }
    if (file) throw TUsageError{std::string(name) + " ist mehr als einmal angegeben."};
    file = value;
    return true;
}

}  // namespace

TOptions ParseOptions(const std::vector<std::string>& arguments) {
    TOptions options;
    bool help = false;
    bool version = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view arg = arguments[i];
        if (arg == "--help") {
            help = true;
        } else if (arg == "--version") {
            version = true;
        } else if (arg == "--dry-run") {
            options.DryRun = true;
        } else if (arg == "--verbose") {
            options.Verbose = true;
        } else if (TakeFile(arguments, i, "--config", "Einstellungsdatei", options.Config)) {
        } else if (TakeFile(arguments, i, "--log", "Protokolldatei", options.Log)) {
        } else {
            throw TUsageError{"Unbekannte Option " + Quoted(arg) + "."};
        }
    }
    // Asking for help or the version runs nothing, whatever else the call holds.
    if (help)
        options.Act = TOptions::Action::Help;
    else if (version)
        options.Act = TOptions::Action::Version;
    return options;
}

bool NameSameFile(const std::string& utf8PathA, const std::string& utf8PathB) {
    if (platform::SameExistingFile(utf8PathA, utf8PathB)) return true;
    namespace fs = std::filesystem;
    std::error_code ignored;
    const auto normal = [&](const std::string& path) {
        const fs::path p(std::u8string(path.begin(), path.end()));
        return fs::weakly_canonical(fs::absolute(p, ignored), ignored);
    };
    const fs::path a = normal(utf8PathA);
    return !a.empty() && a == normal(utf8PathB);
}

const std::vector<std::string>& UsageText() {
    static const std::vector<std::string> text = {
        "Aufruf: dornick [--config DATEI] [--dry-run] [--verbose] [--log DATEI]",
        "Beendet die virtuellen Server einer TeamSpeak-3-Instanz, die die Laufzeitgrenze",
        "erreicht haben. Ohne Optionen gelten die Einstellungen aus dornick.ini neben dem",
        "Programm.",
        "",
        "  --config DATEI  Einstellungen aus DATEI (sie muss vorhanden sein)",
        "  --dry-run       Probelauf: zeigt für jeden Server, was ein Lauf täte, und",
        "                  ändert nichts",
        "  --verbose       zeigt auch im echten Lauf für jeden Server, was mit ihm",
        "                  geschieht und warum, und am Ende, wie viele beendet wurden",
        "  --log DATEI     schreibt den Verkehr mit dem Server in DATEI (das Passwort",
        "                  durch *** ersetzt)",
        "  --help          diese Hilfe",
        "  --version       Version von dornick und KestrinTS3",
        "",
        "Rückgabewert: 0 Lauf durchgegangen, 1 Lauf mit Fehler abgebrochen, 2 falscher Aufruf.",
    };
    return text;
}

}  // namespace kestrin::tool
