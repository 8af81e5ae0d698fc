// dornick's command line. Without arguments it is the plain run with the settings beside the
// executable; every option is opt-in.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <kestrin/KestrinTS3.h>

namespace kestrin::tool {

struct TOptions {
    // Check: the settings judged, without connecting.
    enum class Action { Run, Check, Help, Version };
    Action Act = Action::Run;
    // A settings file named on the command line; it must exist (no defaults for a typing error).
    std::optional<std::string> Config;
    bool DryRun = false;
    // With Check: the port and the account are checked too, as far as a dry run's list.
    bool Connect = false;
    // A real run says of every server what happens to it and why, as a dry run does.
    bool Verbose = false;
    // The client's traffic log for this run goes to this file (the login password masked).
    std::optional<std::string> Log;
    // One JSON document of the outcome on standard output; the progress texts on standard error.
    bool Json = false;
    // The run's metrics, in Prometheus's text format, replace this file's contents.
    std::optional<std::string> Metrics;
    // The language of the console, before the settings' own; none: the settings choose.
    std::optional<TLanguage> Language;
};

// A call that cannot be understood; its message is one line naming the fault.
struct TUsageError {
    std::string Message;
};

// Options are "--config FILE" (or "--config=FILE"), "--log FILE" (or "--log=FILE"),
// "--metrics FILE" (or "--metrics=FILE"), "--json",
// "--lang de|en" (or "--lang=de|en"), "--dry-run", "--verbose", "--check", "--help" and
// "--version", with "--check" also "--connect". Raises TUsageError for anything else, a missing
// value, an unknown language, a repeated option, or "--check" with an option that only a run that
// connects can honour.
TOptions ParseOptions(const std::vector<std::string>& arguments);

// The language the first "--lang" names, looked for before the call is parsed, so that it covers
// every text, a bad call's too; nothing when it names none.
std::optional<TLanguage> LanguageOnCommandLine(const std::vector<std::string>& arguments);

// Whether two paths from the call name one file: the same existing file however written, or
// the same path once made absolute and normal (for a file not made yet).
bool NameSameFile(const std::string& utf8PathA, const std::string& utf8PathB);

// The usage text for --help, one entry per line, naming the settings file a run without
// --config reads.
std::vector<std::string> UsageText(const std::string& defaultSettings);

}  // namespace kestrin::tool
