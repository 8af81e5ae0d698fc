// --check: the run's own reading of the settings, every step of it tried in turn, so that a
// file is judged by the same rules that a run applies, each written once.
#include <algorithm>
#include <optional>

#include "platform/File.h"
#include "platform/FilePermissions.h"
#include "platform/HomeFolder.h"
#include "tool/ExpiryRun.h"
#include "tool/SettingsError.h"
#include "tool/Texts.h"

namespace kestrin::tool {

namespace {

constexpr std::string_view kSection = kSettingsSection;

// A fault of a file that the run hands to the client to read (KnownHosts, CaFile): it must be
// there and be a regular file that can be opened; nothing when it is. Only opened, not read:
// the client has its own bound on the size.
std::optional<std::string> FileFault(const std::string& path, std::string_view key, Text missing) {
    std::string ignored;
    std::string error;
    switch (platform::ReadRegularFile(path, 0, ignored, error)) {
        case platform::RegularFileRead::Done:
        case platform::RegularFileRead::TooLarge:
            return std::nullopt;
        case platform::RegularFileRead::Missing:
            return TextOf(missing, {VisibleText(path), std::string(key)});
        case platform::RegularFileRead::NotRegular:
            error = TextOf(Text::SettingsNotAFile);
            break;
        case platform::RegularFileRead::Failed:
            break;
    }
    return TextOf(Text::NamedFileUnreadable,
                  {VisibleText(path), std::string(key), VisibleText(error)});
}

}  // namespace

TExpiryRun::TSettingsFindings TExpiryRun::CheckSettings() {
    if (!FLanguageGiven) ChooseLanguage(LanguageAsWritten());
    TSettingsFindings found;
    // Every step of a run checks the keys first, so one fault may come from many steps.
    const auto fault = [&](const std::string& message) {
        if (std::find(found.Faults.begin(), found.Faults.end(), message) == found.Faults.end())
            found.Faults.push_back(message);
    };
    const auto step = [&](const auto& read) {
        try {
            read();
        } catch (const TSettingsError& e) {
            fault(e.Message());
        }
    };
    step([&] {
        for (const std::string& line : FSettings.UnknownKeys(kSection, kKnownKeys)) fault(line);
        FUnknownKeysTold = true;
    });
    for (const std::string_view key : kKnownKeys)
        step([&] { FSettings.CheckPlacement(kSection, key); });

    // The steps of a run, in its order, each as the run reads it.
    step([&] { CheckLanguage(); });
    std::optional<TProtocol> protocol;
    step([&] { protocol = ReadProtocol(); });
    step([&] { ReadPort(DefaultPort(protocol.value_or(TProtocol::Raw))); });
    const bool web = protocol == TProtocol::Http || protocol == TProtocol::Https;
    if (protocol == TProtocol::Ssh) {
        step([&] {
            if (!ReadHostKey().empty()) return;
            const std::string path =
                platform::KnownHostsPathOr(PathBesideSettings(Setting("KnownHosts")));
            if (path.empty()) return;
            if (const auto problem = FileFault(path, "KnownHosts", Text::KnownHostsMissing))
                fault(*problem);
        });
    }
    if (web) {
        // The key is judged past a Nickname too; the CaFile only where a run would open it.
        bool nicknameRefused = true;
        step([&] {
            CheckNoNicknameOverWeb();
            nicknameRefused = false;
        });
        step([&] {
            TConnectOptions options;
            ReadWebAccess(options);
            if (nicknameRefused || protocol != TProtocol::Https || options.CaFile.empty()) return;
            if (const auto problem = FileFault(options.CaFile, "CaFile", Text::NamedFileMissing))
                fault(*problem);
        });
    } else if (protocol) {
        step([&] { ReadSecret("Pass", "PassFile"); });
    }
    step([&] { ReadTimeToLive(); });
    step([&] { ReadExclude(); });
    step([&] { ReadGoodbyeLead(); });

    // Secrets that other accounts can read: no run fails for it, but they should not.
    const auto warnIfReadable = [&](const std::string& holder, const std::string& key) {
        if (platform::ReadableByOthers(holder))
            found.Warnings.push_back(TextOf(Text::ReadableByOthers, {VisibleText(holder), key}));
    };
    step([&] {
        for (const auto& [key, fileKey] :
             {std::pair<std::string, std::string>{"Pass", "PassFile"}, {"ApiKey", "ApiKeyFile"}}) {
            if (!FSettings.ReadString(kSection, key, "").empty())
                warnIfReadable(FSettings.Path(), key);
            const std::string file = FSettings.ReadString(kSection, fileKey, "");
            if (!file.empty()) warnIfReadable(PathBesideSettings(file), key);
        }
    });
    // Only the default file may be missing (main refuses a named one): "fine" would hide that
    // a run takes the defaults, the password and Exclude empty among them.
    if (platform::FileStamp stamp; !platform::StampOfFile(FSettings.Path(), stamp))
        found.Warnings.push_back(TextOf(Text::CheckUsesDefaults, {VisibleText(FSettings.Path())}));
    return found;
}

}  // namespace kestrin::tool
