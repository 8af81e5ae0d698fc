// dornick's texts in English, for --lang en or Language=en.
#include "tool/Texts.h"

namespace kestrin::tool {

// Pairs each text id with its English wording in a table built at compile time; TextOf fills the
// placeholders in order when English is chosen. An argument has no name, so moving one placeholder
// past another swaps values in the message: ServerListKeyTwice takes record, total, server, port
// and key, in that order. Some entries are fragments for others: ValueMissing with "--config" and
// ConfigValue gives "--config lacks the name of the settings file.", so fragments carry no full
// stop. Entries with a leading space, such as " OK", are worded to continue a progress line. The
// extern declaration in Texts.h gives this constexpr object external linkage; without it the name
// would stay local to this file.
constexpr TextCatalogue EnglishTexts = text::MakeCatalogue<Text>({
    {Text::Usage,
     "Usage: dornick [--config FILE] [--dry-run] [--verbose] [--log FILE]\n"
     "               [--json] [--metrics FILE] [--lang de|en]\n"
     "       dornick --check [--connect] [--config FILE] [--lang de|en]\n"
     "Stops the virtual servers of a TeamSpeak 3 instance that have reached the uptime\n"
     "limit. Without --config the settings are read from\n"
     "  %s\n"
     "\n"
     "  --config FILE   settings from FILE (it must exist)\n"
     "  --dry-run       dry run: shows for every server what a run would do, and\n"
     "                  changes nothing\n"
     "  --verbose       shows in a real run too what happens to every server and\n"
     "                  why, and at the end how many were stopped\n"
     "  --log FILE      writes the traffic with the server to FILE (the password\n"
     "                  replaced by ***)\n"
     "  --json          writes the outcome as one JSON document to standard output;\n"
     "                  the progress texts then go to standard error\n"
     "  --metrics FILE  writes the run's metrics in Prometheus's text format to FILE\n"
     "                  (replaced, never half written)\n"
     "  --check         checks the settings without connecting: 0 when a run would\n"
     "                  start, 1 otherwise, each error on its line\n"
     "  --connect       with --check: what the port speaks, the login, the list, the\n"
     "                  flood settings and the stop permission, changing nothing\n"
     "  --lang de|en    language of the output: de German (the default), en English;\n"
     "                  takes precedence over Language in the settings\n"
     "  --help          this help\n"
     "  --version       version of dornick and KestrinTS3\n"
     "\n"
     "Exit status: 0 the run went through, 1 it failed and nothing was stopped,\n"
     "2 bad call, 3 it failed or could not confirm after servers were stopped."},
    {Text::SettingsBesideProgram, "dornick.ini beside the program"},
    {Text::UsageHint, "Help: dornick --help"},
    {Text::UnknownOption, "Unknown option “%s”."},
    {Text::ValueMissing, "%s lacks %s."},
    {Text::ValueIsAnOption, "%s lacks %s: “%s” is an option."},
    {Text::DashNameHint, "A name that begins with “-” is given as %s=NAME."},
    {Text::GivenTwice, "%s is given more than once."},
    {Text::ConfigValue, "the name of the settings file"},
    {Text::LogValue, "the name of the log file"},
    {Text::MetricsValue, "the name of the metrics file"},
    {Text::LanguageValue, "the language"},
    {Text::UnknownLanguageOption, "Unknown language “%s” for --lang; de or en is expected."},
    {Text::LogIsTheConsole,
     "The log file “%s” is the console of this run; there the server could forge lines with its "
     "own bytes."},
    {Text::LogIsTheSettings,
     "The log file “%s” is the settings file of this run; the traffic would be written into it."},
    {Text::MetricsIsTheSettings,
     "The metrics file “%s” is the settings file of this run; it would be replaced."},
    {Text::MetricsIsTheLog,
     "The metrics file “%s” is the log file of this run; the traffic would be lost."},
    {Text::MetricsNotWritten, "dornick: The metrics could not be written to “%s”: %s"},
    {Text::ProgramFolderUnknown,
     "The folder of the program cannot be told, so neither can its settings file dornick.ini."},
    {Text::Unexpected, "Unexpected error: %s"},
    {Text::UnknownException, "unknown exception"},

    {Text::Connecting, "Connecting..."},
    {Text::LoggingIn, "Logging in..."},
    {Text::ListingServers, "Getting the server list..."},
    {Text::EnteringServer, "Entering the server on port %d..."},
    {Text::Renaming, "Renaming myself..."},
    {Text::SendingGoodbye, "Sending the goodbye message..."},
    {Text::WaitingSecond, "Waiting %d second before stopping..."},
    {Text::WaitingSeconds, "Waiting %d seconds before stopping..."},
    {Text::StoppingServer, "Stopping the server..."},
    {Text::Ok, " OK"},
    {Text::RenameFailed, " FAILED! (ignored)"},
    {Text::Done, "Done"},
    {Text::NothingTouched, "No server was touched."},
    {Text::NothingStopped, "No server was stopped."},

    {Text::NoGreeting,
     "The server “%s”, port %d, sent no ServerQuery greeting within %d seconds. Does the port "
     "speak HTTP (WebQuery)? Then set Protocol=http, or over TLS Protocol=https."},
    {Text::ServerVerdict, "Server %d (port %d): %s"},
    {Text::StaysExcluded, "stays – excluded"},
    {Text::StaysOffline, "stays – offline"},
    {Text::StaysNotOnline, "stays – not online (status “%s”)"},
    {Text::StaysUnderTheLimit, "stays – up for %s, under the limit %s"},
    {Text::WouldBeStopped, "would be stopped – up for %s, limit %s"},
    {Text::WillBeStopped, "will be stopped – up for %s, limit %s"},
    {Text::DryRunSummaryOne, "Dry run: %d of %d servers would be stopped."},
    {Text::DryRunSummary, "Dry run: %d of %d servers would be stopped."},
    {Text::RunSummary, "Run: %d of %d servers stopped."},
    {Text::NoLongerOnline, "The server on port %d is no longer online."},
    {Text::NowOnAnotherPort, "The server on port %d now has port %d and stays."},
    {Text::NowExcluded, "The server on port %d is now excluded and stays."},
    {Text::NowUnderTheLimit,
     "The server on port %d has been up for only %s, under the limit %s, and stays."},

    {Text::Days, "%d d"},
    {Text::Hours, "%d h"},
    {Text::Minutes, "%d min"},
    {Text::Seconds, "%d s"},

    {Text::MissingAfterStop, "Server %d (port %d) is missing from the server list after the stop."},
    {Text::OnlineAfterStop, "Server %d (port %d) is still online after the stop."},
    {Text::NotListedOffline,
     "Server %d (port %d) is not listed as offline after the stop (status “%s”)."},
    {Text::NotConfirmed, "Server %d (port %d) is not confirmed as stopped."},
    {Text::StopOutcomeUnknown,
     "The stop of server %d (port %d) was sent; whether it was carried out is unknown."},
    {Text::ListAfterStopFailed, "The server list after the stops failed: %s: %s"},

    {Text::ServerListBadId,
     "The server list is unusable: record %d of %d has no valid virtualserver_id (a positive "
     "integer is expected)."},
    {Text::ServerListIdTwice,
     "The server list is unusable: record %d of %d names the same virtualserver_id %d as record "
     "%d."},
    {Text::ServerListKeyTwice,
     "The server list is unusable: record %d of %d (server %d, port %d) gives %s more than once; "
     "which value counts would be a guess."},

    {Text::ExcludeEntryInvalid,
     "Invalid entry in Exclude: “%s” is no server id (an integer is expected)."},
    {Text::ProtocolUnknown,
     "The value of Protocol, “%s”, is unknown; raw, ssh, http or https is expected."},
    {Text::NicknameOverWeb,
     "Nickname is set, but with Protocol=%s there is no session that could be renamed (WebQuery "
     "has no clientupdate of the client's own name); leave Nickname empty or choose "
     "Protocol=raw or ssh. Nothing was sent."},
    {Text::ApiKeyMissing,
     "ApiKey is missing; with Protocol=%s the API key is the login (apikeyadd scope=manage). "
     "Nothing was sent."},
    {Text::HostKeyNotAFingerprint,
     "The value of HostKey, “%s”, is no SSH fingerprint; “SHA256:…” is expected, as "
     "“ssh-keygen -lf” shows it."},
    {Text::GoodbyeLeadNegative,
     "The value of GoodbyeLead, “%d”, is negative; a wait in seconds is expected (0: none)."},
    {Text::GoodbyeLeadTooLong,
     "The value of GoodbyeLead, “%d”, is greater than %d; a wait of more than a day would run "
     "into the next run."},
    {Text::TimeToLiveNegative,
     "The value of TimeToLive, “%d”, is negative; an uptime in seconds is expected (0 or more)."},
    {Text::PortOutOfRange,
     "The value of Port, “%d”, is no TCP port; a number from 1 to 65535 is expected."},
    {Text::LanguageUnknown, "The value of Language, “%s”, is unknown; de or en is expected."},
    {Text::NotAnInteger,
     "The value of %s, “%s”, is no integer (decimal, or hexadecimal with “$” or “0x”)."},

    {Text::SettingsFileMissing, "The settings file “%s” is missing or cannot be read."},
    {Text::SettingsSectionMissing, "The settings file “%s” lacks the section [%s]."},
    {Text::SettingsFileUnreadable, "The settings file “%s” cannot be read: %s."},
    {Text::SettingsNotAFile, "it is no regular file (a folder, a FIFO or a device)"},
    {Text::SettingsTooLarge, "it is larger than %d bytes"},
    {Text::SettingsFileLost,
     "The settings file “%s” has vanished during the run; without it the run cannot go on."},
    {Text::SettingsFileLostReading,
     "The settings file “%s” can no longer be read during the run; without it the run cannot go "
     "on."},
    {Text::SettingsSectionLost,
     "The settings file “%s” has lost the section [%s] during the run; without it the run cannot "
     "go on."},
    {Text::UnknownKey,
     "Line %d of the settings file: “%s” is no setting (a typing error?); known are %s."},
    {Text::KeyAboveSections,
     "Line %d of the settings file: %s stands above the first section and would not be read."},
    {Text::KeyInRepeatedSection,
     "Line %d of the settings file: %s stands in a further section [%s], which would not be "
     "read."},
    {Text::KeyTwice,
     "Line %d of the settings file: %s stands in [%s] a second time (first in line %d); which "
     "value counts would be a guess."},
    // Files named by the settings.
    {Text::SecretGivenTwice, "%s and %s are both set; the secret belongs in one place only."},
    {Text::NamedFileMissing, "The file “%s” named by %s is missing."},
    {Text::NamedFileUnreadable, "The file “%s” named by %s cannot be read: %s."},
    {Text::SecretFileEmpty,
     "The file “%s” named by %s is empty; its first line must be the secret."},
    {Text::KnownHostsMissing,
     "The file “%s” named by KnownHosts is missing; without HostKey no key of the server would "
     "be trusted."},

    {Text::CheckWithOption, "--check does not connect; %s does not go with it."},
    {Text::CheckFault, "Error: %s"},
    {Text::CheckWarning, "Warning: %s"},
    {Text::ReadableByOthers,
     "“%s” holds %s and can be read by other accounts; only the account of the run (and its "
     "group) should be able to read it."},
    {Text::CheckUsesDefaults,
     "The settings file “%s” is missing; a run would take the default of every setting."},
    {Text::CheckPassed, "The settings in “%s” are fine: a run would start."},
    {Text::CheckFailed, "The settings in “%s” would keep a run from starting (errors: %d)."},
    {Text::ConnectWithoutCheck, "--connect belongs to --check."},
    {Text::ProbingPort, "Probing what port %d speaks..."},
    {Text::SpeaksRaw, " ServerQuery (Protocol=raw)"},
    {Text::SpeaksSsh, " SSH, “%s” (Protocol=ssh)"},
    {Text::SpeaksHttp, " HTTP, “%s” (Protocol=http)"},
    {Text::SpeaksTls, " TLS (Protocol=https)"},
    {Text::SpeaksNothing, " nothing, not even to an HTTP request"},
    {Text::SpeaksHangUp, " it hung up without a byte"},
    {Text::SpeaksOther, " something unknown: “%s”"},
    {Text::SpeaksNoConnection, " no connection"},
    {Text::ProtocolMismatch,
     "Protocol is “%s”, but the port needs Protocol=%s; a run would not get through, so nothing is "
     "sent here."},
    {Text::ProtocolMismatchUnknown,
     "Protocol is “%s”, but the port speaks none of the known protocols; a run would not get "
     "through, so nothing is sent here."},
    {Text::PortHungUp,
     "The port closes a connection before it says a byte; a run would not get through, so "
     "nothing is sent here."},
    {Text::ReadingFloodSettings, "Reading the instance's flood protection..."},
    {Text::FloodSettings,
     " %s commands in %s seconds; a client that sends more is banned for %s seconds"},
    {Text::NotReadable, " not readable: %s (error id %d)"},
    {Text::CheckingStopPermission, "May the account stop servers (b_virtualserver_stop)?"},
    {Text::MayStop, " yes"},
    {Text::MayNotStop, " no"},
    {Text::ConnectCheckPassed,
     "The connection to “%s”, port %d, is fine: a run would get through and may stop servers."},
    {Text::ConnectCheckStopNotAssured,
     "A run would get as far as the server list of “%s”, port %d, but that the account may stop "
     "servers is not confirmed."},
});

}  // namespace kestrin::tool
