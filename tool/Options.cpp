#include "tool/Options.h"

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <kestrin/KestrinTS3.h>
#include "platform/File.h"
#include "tool/Texts.h"

namespace kestrin::tool {

namespace {

// An option that takes a value, and what the value is (for the message when it lacks one).
struct ValueOption {
    std::string_view Name;
    Text What;
    // A file's name may begin with "-" when given as --name=FILE; a language never does.
    bool NamesAFile;
};
constexpr ValueOption kConfig{"--config", Text::ConfigValue, true};
constexpr ValueOption kLog{"--log", Text::LogValue, true};
constexpr ValueOption kMetrics{"--metrics", Text::MetricsValue, true};
constexpr ValueOption kLang{"--lang", Text::LanguageValue, false};

struct Value {
    std::string Content;  // empty when it is missing
    bool Separate;        // "--name VALUE" rather than "--name=VALUE"
};

// The value of "--name VALUE" or "--name=VALUE" at arguments[i], i moved onto the value;
// nothing for another argument.
std::optional<Value> ValueAt(const std::vector<std::string>& arguments, std::size_t& i,
                             std::string_view name) {
    const std::string_view arg = arguments[i];
    if (arg == name) return Value{i + 1 < arguments.size() ? arguments[++i] : "", true};
    if (arg.starts_with(name) && arg.substr(name.size()).starts_with('='))
        return Value{std::string(arg.substr(name.size() + 1)), false};
    return std::nullopt;
}

// The option's value at arguments[i] into value; false for another argument.
bool TakeValue(const std::vector<std::string>& arguments, std::size_t& i, const ValueOption& option,
               std::optional<std::string>& value) {
    const std::optional<Value> given = ValueAt(arguments, i, option.Name);
    if (!given) return false;
    const std::string name(option.Name);
    if (given->Content.empty())
        throw TUsageError{TextOf(Text::ValueMissing, {name, TextOf(option.What)})};
    // "--log --dry-run" must not take the option for a file name and run for real. A name
    // that does begin with "-" is given as --name=FILE.
    if (given->Separate && given->Content.starts_with('-')) {
        std::string message =
            TextOf(Text::ValueIsAnOption, {name, TextOf(option.What), VisibleText(given->Content)});
        if (option.NamesAFile) message += ' ' + TextOf(Text::DashNameHint, {name});
        throw TUsageError{message};
    }
    if (value) throw TUsageError{TextOf(Text::GivenTwice, {name})};
    value = given->Content;
    return true;
}

TLanguage LanguageOf(const std::string& name) {
    if (const auto language = LanguageNamed(name)) return *language;
    throw TUsageError{TextOf(Text::UnknownLanguageOption, {VisibleText(name)})};
}

}  // namespace

TOptions ParseOptions(const std::vector<std::string>& arguments) {
    TOptions options;
    bool help = false;
    bool version = false;
    bool check = false;
    std::optional<std::string> language;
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
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "--json") {
            options.Json = true;
        } else if (arg == "--connect") {
            options.Connect = true;
        } else if (TakeValue(arguments, i, kConfig, options.Config)) {
        } else if (TakeValue(arguments, i, kLog, options.Log)) {
        } else if (TakeValue(arguments, i, kMetrics, options.Metrics)) {
        } else if (TakeValue(arguments, i, kLang, language)) {
            options.Language = LanguageOf(*language);
        } else {
            throw TUsageError{TextOf(Text::UnknownOption, {VisibleText(arg)})};
        }
    }
    // Asking for help or the version runs nothing, whatever else the call holds.
    if (help)
        options.Act = TOptions::Action::Help;
    else if (version)
        options.Act = TOptions::Action::Version;
    else if (check)
        options.Act = TOptions::Action::Check;
    if (options.Connect && options.Act == TOptions::Action::Run)
        throw TUsageError{TextOf(Text::ConnectWithoutCheck)};
    // A check sends nothing: a dry run's listing or a traffic log would be a promise broken.
    if (options.Act == TOptions::Action::Check) {
        if (options.DryRun) throw TUsageError{TextOf(Text::CheckWithOption, {"--dry-run"})};
        if (options.Log) throw TUsageError{TextOf(Text::CheckWithOption, {"--log"})};
        // The outcome of a run that does not happen.
        if (options.Json) throw TUsageError{TextOf(Text::CheckWithOption, {"--json"})};
        if (options.Metrics) throw TUsageError{TextOf(Text::CheckWithOption, {"--metrics"})};
    }
    return options;
}

std::optional<TLanguage> LanguageOnCommandLine(const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (const std::optional<Value> value = ValueAt(arguments, i, kLang.Name))
            return LanguageNamed(value->Content);
    }
    return std::nullopt;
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

std::vector<std::string> UsageText(const std::string& defaultSettings) {
    const std::string text = TextOf(Text::Usage, {defaultSettings});
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace kestrin::tool
