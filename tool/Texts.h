// dornick's console texts: their ids, one catalogue per language (TextsGerman.cpp,
// TextsEnglish.cpp), and the language of this run. "%s" inserts a text unchanged, "%d" a
// number already written in decimal; a translation keeps them in their order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "text/Catalogue.h"

namespace kestrin::tool {

enum class Text {
    // The call (main, Options).
    Usage,
    SettingsBesideProgram,
    UsageHint,
    UnknownOption,
    ValueMissing,
    ValueIsAnOption,
    DashNameHint,
    GivenTwice,
    ConfigValue,
    LogValue,
    MetricsValue,
    LanguageValue,
    UnknownLanguageOption,
    LogIsTheConsole,
    LogIsTheSettings,
    MetricsIsTheSettings,
    MetricsIsTheLog,
    MetricsNotWritten,
    ProgramFolderUnknown,
    Unexpected,
    UnknownException,
    // The steps of a run.
    Connecting,
    LoggingIn,
    ListingServers,
    EnteringServer,
    Renaming,
    SendingGoodbye,
    WaitingSecond,
    WaitingSeconds,
    StoppingServer,
    Ok,
    RenameFailed,
    Done,
    NothingTouched,
    NothingStopped,
    NoGreeting,
    // What becomes of a server, and why.
    ServerVerdict,
    StaysExcluded,
    StaysOffline,
    StaysNotOnline,
    StaysUnderTheLimit,
    WouldBeStopped,
    WillBeStopped,
    DryRunSummaryOne,
    DryRunSummary,
    RunSummary,
    NoLongerOnline,
    NowOnAnotherPort,
    NowExcluded,
    NowUnderTheLimit,
    // Spans of time, one part each ("1 T 3 Std").
    Days,
    Hours,
    Minutes,
    Seconds,
    // The list after the stops.
    MissingAfterStop,
    OnlineAfterStop,
    NotListedOffline,
    NotConfirmed,
    StopOutcomeUnknown,
    ListAfterStopFailed,
    // A server list that cannot be trusted.
    ServerListBadId,
    ServerListIdTwice,
    ServerListKeyTwice,
    // Settings values.
    ExcludeEntryInvalid,
    ProtocolUnknown,
    NicknameOverWeb,
    ApiKeyMissing,
    HostKeyNotAFingerprint,
    GoodbyeLeadNegative,
    GoodbyeLeadTooLong,
    TimeToLiveNegative,
    PortOutOfRange,
    LanguageUnknown,
    NotAnInteger,
    // The settings file.
    SettingsFileMissing,
    SettingsSectionMissing,
    SettingsFileUnreadable,
    SettingsNotAFile,
    SettingsTooLarge,
    SettingsFileLost,
    SettingsFileLostReading,
    SettingsSectionLost,
    UnknownKey,
    KeyAboveSections,
    KeyInRepeatedSection,
    KeyTwice,
    // Files named by the settings (PassFile, ApiKeyFile, KnownHosts, CaFile).
    SecretGivenTwice,
    NamedFileMissing,
    NamedFileUnreadable,
    SecretFileEmpty,
    KnownHostsMissing,
    // --check.
    CheckWithOption,
    CheckFault,
    CheckWarning,
    ReadableByOthers,
    CheckUsesDefaults,
    CheckPassed,
    CheckFailed,
    // --check --connect.
    ConnectWithoutCheck,
    ProbingPort,
    SpeaksRaw,
    SpeaksSsh,
    SpeaksHttp,
    SpeaksTls,
    SpeaksNothing,
    SpeaksHangUp,
    SpeaksOther,
    SpeaksNoConnection,
    ProtocolMismatch,
    ProtocolMismatchUnknown,
    PortHungUp,
    ReadingFloodSettings,
    FloodSettings,
    NotReadable,
    CheckingStopPermission,
    MayStop,
    MayNotStop,
    ConnectCheckPassed,
    ConnectCheckStopNotAssured,
    Count
};

using TextCatalogue = text::Catalogue<Text>;
extern const TextCatalogue GermanTexts;
extern const TextCatalogue EnglishTexts;

// "de" or "en", in any letter case; nothing for any other name.
std::optional<TLanguage> LanguageNamed(std::string_view name);

// The language of every text of this run, German until chosen. A console has one language for
// the whole process, so it is kept here rather than carried through every part that words a
// text. It is chosen before anything else is said: by main from the command line, or else by
// the run from its settings.
void ChooseLanguage(TLanguage language);
TLanguage ChosenLanguage();

// The text in the chosen language, its placeholders filled in order with args.
std::string TextOf(Text id, const std::vector<std::string>& args = {});

}  // namespace kestrin::tool
