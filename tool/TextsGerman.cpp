// dornick's texts in German, the default.
#include "tool/Texts.h"

namespace kestrin::tool {

// Holds the German wording for the ids that the English catalogue words too, and serves TextOf
// until another language is chosen. Callers pass one argument list whatever the language, so a
// sentence must be built around the shared placeholder order, even where German grammar would
// prefer another. Verdicts are put together in layers: days and hours give "1 T 3 Std",
// StaysUnderTheLimit turns that into "bleibt – läuft seit 1 T 3 Std, unter der Grenze 2 T", and
// ServerVerdict sets "Server 4 (Port 9987): " before it. DryRunSummaryOne exists for the German
// verb, "würde" against "würden"; the English pair reads alike, yet both ids are needed here.
constexpr TextCatalogue GermanTexts = text::MakeCatalogue<Text>({
    {Text::Usage,
     "Aufruf: dornick [--config DATEI] [--dry-run] [--verbose] [--log DATEI]\n"
     "                [--json] [--metrics DATEI] [--lang de|en]\n"
     "        dornick --check [--connect] [--config DATEI] [--lang de|en]\n"
     "Beendet die virtuellen Server einer TeamSpeak-3-Instanz, die die Laufzeitgrenze\n"
     "erreicht haben. Ohne --config gelten die Einstellungen aus\n"
     "  %s\n"
     "\n"
     "  --config DATEI  Einstellungen aus DATEI (sie muss vorhanden sein)\n"
     "  --dry-run       Probelauf: zeigt für jeden Server, was ein Lauf täte, und\n"
     "                  ändert nichts\n"
     "  --verbose       zeigt auch im echten Lauf für jeden Server, was mit ihm\n"
     "                  geschieht und warum, und am Ende, wie viele beendet wurden\n"
     "  --log DATEI     schreibt den Verkehr mit dem Server in DATEI (das Passwort\n"
     "                  durch *** ersetzt)\n"
     "  --json          schreibt das Ergebnis als ein JSON-Dokument auf die\n"
     "                  Standardausgabe; die Fortschrittstexte gehen dann auf die\n"
     "                  Standardfehlerausgabe\n"
     "  --metrics DATEI schreibt Kennzahlen des Laufs im Textformat von Prometheus\n"
     "                  nach DATEI (ersetzt, nie halb geschrieben)\n"
     "  --check         prüft die Einstellungen, ohne zu verbinden: 0, wenn ein Lauf\n"
     "                  starten würde, sonst 1, jeder Fehler auf seiner Zeile\n"
     "  --connect       mit --check: was der Port spricht, Login, Liste, Flutschutz\n"
     "                  und das Recht zum Beenden, ohne etwas zu ändern\n"
     "  --lang de|en    Sprache der Ausgaben: de Deutsch (die Vorgabe), en Englisch;\n"
     "                  gilt vor Language in den Einstellungen\n"
     "  --help          diese Hilfe\n"
     "  --version       Version von dornick und KestrinTS3\n"
     "\n"
     "Rückgabewert: 0 Lauf durchgegangen, 1 Fehler, nichts beendet, 2 falscher Aufruf,\n"
     "3 Fehler oder keine Bestätigung, nachdem Server beendet wurden."},
    {Text::SettingsBesideProgram, "dornick.ini neben dem Programm"},
    {Text::UsageHint, "Hilfe: dornick --help"},
    {Text::UnknownOption, "Unbekannte Option „%s“."},
    {Text::ValueMissing, "Zu %s fehlt %s."},
    {Text::ValueIsAnOption, "Zu %s fehlt %s: „%s“ ist eine Option."},
    {Text::DashNameHint, "Ein Name, der mit „-“ beginnt, wird als %s=NAME angegeben."},
    {Text::GivenTwice, "%s ist mehr als einmal angegeben."},
    {Text::ConfigValue, "der Name der Einstellungsdatei"},
    {Text::LogValue, "der Name der Protokolldatei"},
    {Text::MetricsValue, "der Name der Kennzahlendatei"},
    {Text::LanguageValue, "die Sprache"},
    {Text::UnknownLanguageOption, "Unbekannte Sprache „%s“ zu --lang; erwartet wird de oder en."},
    {Text::LogIsTheConsole,
     "Die Protokolldatei „%s“ ist die Konsole dieses Laufs; dort könnte der Server mit seinen "
     "eigenen Bytes Zeilen vortäuschen."},
    {Text::LogIsTheSettings,
     "Die Protokolldatei „%s“ ist die Einstellungsdatei dieses Laufs; der Verkehr würde in sie "
     "geschrieben."},
    {Text::MetricsIsTheSettings,
     "Die Kennzahlendatei „%s“ ist die Einstellungsdatei dieses Laufs; sie würde ersetzt."},
    {Text::MetricsIsTheLog,
     "Die Kennzahlendatei „%s“ ist die Protokolldatei dieses Laufs; der Verkehr ginge verloren."},
    {Text::MetricsNotWritten,
     "dornick: Die Kennzahlen konnten nicht nach „%s“ geschrieben werden: %s"},
    {Text::ProgramFolderUnknown,
     "Der Ordner des Programms ist nicht zu ermitteln, also auch nicht seine Einstellungsdatei "
     "dornick.ini."},
    {Text::Unexpected, "Unerwarteter Fehler: %s"},
    {Text::UnknownException, "unbekannte Ausnahme"},

    {Text::Connecting, "Verbinden..."},
    {Text::LoggingIn, "Einloggen..."},
    {Text::ListingServers, "Hole Serverliste..."},
    {Text::EnteringServer, "Betrete Server auf Port %d..."},
    {Text::Renaming, "Benenne mich um..."},
    {Text::SendingGoodbye, "Sende Abschiedsnachricht..."},
    {Text::WaitingSecond, "Warte %d Sekunde bis zum Beenden..."},
    {Text::WaitingSeconds, "Warte %d Sekunden bis zum Beenden..."},
    {Text::StoppingServer, "Beende Server..."},
    {Text::Ok, " OK"},
    {Text::RenameFailed, " FEHLGESCHLAGEN! (wird ignoriert)"},
    {Text::Done, "Fertig"},
    {Text::NothingTouched, "Es wurde kein Server angefasst."},
    {Text::NothingStopped, "Es wurde kein Server beendet."},

    {Text::NoGreeting,
     "Der Server „%s“, Port %d, hat innerhalb von %d Sekunden nicht als ServerQuery gegrüßt. "
     "Spricht der Port HTTP (WebQuery)? Dann Protocol=http einstellen, über TLS Protocol=https."},
    {Text::ServerVerdict, "Server %d (Port %d): %s"},
    {Text::StaysExcluded, "bleibt – ausgeschlossen"},
    {Text::StaysOffline, "bleibt – offline"},
    {Text::StaysNotOnline, "bleibt – nicht online (Status „%s“)"},
    {Text::StaysUnderTheLimit, "bleibt – läuft seit %s, unter der Grenze %s"},
    {Text::WouldBeStopped, "würde beendet – läuft seit %s, Grenze %s"},
    {Text::WillBeStopped, "wird beendet – läuft seit %s, Grenze %s"},
    {Text::DryRunSummaryOne, "Probelauf: %d von %d Servern würde beendet."},
    {Text::DryRunSummary, "Probelauf: %d von %d Servern würden beendet."},
    {Text::RunSummary, "Lauf: %d von %d Servern beendet."},
    {Text::NoLongerOnline, "Server auf Port %d ist nicht mehr online."},
    {Text::NowOnAnotherPort, "Server auf Port %d hat jetzt Port %d und bleibt."},
    {Text::NowExcluded, "Server auf Port %d ist jetzt ausgeschlossen und bleibt."},
    {Text::NowUnderTheLimit,
     "Server auf Port %d läuft erst seit %s, unter der Grenze %s, und bleibt."},

    {Text::Days, "%d T"},
    {Text::Hours, "%d Std"},
    {Text::Minutes, "%d Min"},
    {Text::Seconds, "%d Sek"},

    {Text::MissingAfterStop, "Server %d (Port %d) fehlt in der Serverliste nach dem Beenden."},
    {Text::OnlineAfterStop, "Server %d (Port %d) ist nach dem Beenden noch online."},
    {Text::NotListedOffline,
     "Server %d (Port %d) ist nach dem Beenden nicht als offline gelistet (Status „%s“)."},
    {Text::NotConfirmed, "Server %d (Port %d) ist nicht als beendet bestätigt."},
    {Text::StopOutcomeUnknown,
     "Der Befehl zum Beenden von Server %d (Port %d) wurde gesendet; ob er ausgeführt wurde, "
     "ist unbekannt."},
    {Text::ListAfterStopFailed, "Die Serverliste nach dem Beenden schlug fehl: %s: %s"},

    {Text::ServerListBadId,
     "Die Serverliste ist unbrauchbar: Eintrag %d von %d hat keine gültige virtualserver_id "
     "(erwartet wird eine positive ganze Zahl)."},
    {Text::ServerListIdTwice,
     "Die Serverliste ist unbrauchbar: Eintrag %d von %d nennt dieselbe virtualserver_id %d wie "
     "Eintrag %d."},
    {Text::ServerListKeyTwice,
     "Die Serverliste ist unbrauchbar: Eintrag %d von %d (Server %d, Port %d) nennt %s mehr als "
     "einmal; welcher Wert gilt, bliebe geraten."},

    {Text::ExcludeEntryInvalid,
     "Ungültiger Eintrag in Exclude: „%s“ ist keine Server-ID (ganze Zahl erwartet)."},
    {Text::ProtocolUnknown,
     "Der Wert von Protocol, „%s“, ist unbekannt; erwartet wird raw, ssh, http oder https."},
    {Text::NicknameOverWeb,
     "Nickname ist gesetzt, aber mit Protocol=%s gibt es keine Sitzung, die sich umbenennen "
     "ließe (WebQuery kennt kein clientupdate des eigenen Namens); Nickname leer lassen oder "
     "Protocol=raw oder ssh wählen. Es wurde nichts gesendet."},
    {Text::ApiKeyMissing,
     "ApiKey fehlt; mit Protocol=%s ist der API-Schlüssel die Anmeldung (apikeyadd "
     "scope=manage). Es wurde nichts gesendet."},
    {Text::HostKeyNotAFingerprint,
     "Der Wert von HostKey, „%s“, ist kein SSH-Fingerabdruck; erwartet wird „SHA256:…“, wie "
     "„ssh-keygen -lf“ ihn zeigt."},
    {Text::GoodbyeLeadNegative,
     "Der Wert von GoodbyeLead, „%d“, ist negativ; erwartet wird eine Wartezeit in Sekunden (0: "
     "keine)."},
    {Text::GoodbyeLeadTooLong,
     "Der Wert von GoodbyeLead, „%d“, ist größer als %d; eine Wartezeit über einen Tag liefe in "
     "den nächsten Lauf."},
    {Text::TimeToLiveNegative,
     "Der Wert von TimeToLive, „%d“, ist negativ; erwartet wird eine Laufzeit in Sekunden (0 oder "
     "mehr)."},
    {Text::PortOutOfRange,
     "Der Wert von Port, „%d“, ist kein TCP-Port; erwartet wird eine Zahl von 1 bis 65535."},
    {Text::LanguageUnknown,
     "Der Wert von Language, „%s“, ist unbekannt; erwartet wird de oder en."},
    {Text::NotAnInteger,
     "Der Wert von %s, „%s“, ist keine ganze Zahl (dezimal, oder hexadezimal mit „$“ oder „0x“)."},

    {Text::SettingsFileMissing, "Die Einstellungsdatei „%s“ fehlt oder ist nicht lesbar."},
    {Text::SettingsSectionMissing, "In der Einstellungsdatei „%s“ fehlt der Abschnitt [%s]."},
    {Text::SettingsFileUnreadable, "Die Einstellungsdatei „%s“ ist nicht lesbar: %s."},
    {Text::SettingsNotAFile,
     "sie ist keine gewöhnliche Datei (ein Ordner, eine FIFO oder ein Gerät)"},
    {Text::SettingsTooLarge, "sie ist größer als %d Bytes"},
    {Text::SettingsFileLost,
     "Die Einstellungsdatei „%s“ ist während des Laufs verschwunden; ohne sie geht der Lauf nicht "
     "weiter."},
    {Text::SettingsFileLostReading,
     "Die Einstellungsdatei „%s“ kann während des Laufs nicht mehr gelesen werden; ohne sie geht "
     "der Lauf nicht weiter."},
    {Text::SettingsSectionLost,
     "In der Einstellungsdatei „%s“ fehlt während des Laufs der Abschnitt [%s]; ohne ihn geht der "
     "Lauf nicht weiter."},
    {Text::UnknownKey,
     "Zeile %d der Einstellungsdatei: „%s“ ist keine Einstellung (vertippt?); bekannt sind %s."},
    {Text::KeyAboveSections,
     "Zeile %d der Einstellungsdatei: %s steht vor dem ersten Abschnitt und würde nicht gelesen."},
    {Text::KeyInRepeatedSection,
     "Zeile %d der Einstellungsdatei: %s steht in einem weiteren Abschnitt [%s], der nicht gelesen "
     "würde."},
    {Text::KeyTwice,
     "Zeile %d der Einstellungsdatei: %s steht in [%s] ein zweites Mal (zuerst in Zeile %d); "
     "welcher Wert gilt, bliebe geraten."},
    // Files named by the settings.
    {Text::SecretGivenTwice,
     "%s und %s sind beide gesetzt; das Geheimnis gehört an genau eine Stelle."},
    {Text::NamedFileMissing, "Die Datei „%s“ aus %s fehlt."},
    {Text::NamedFileUnreadable, "Die Datei „%s“ aus %s ist nicht zu lesen: %s."},
    {Text::SecretFileEmpty,
     "Die Datei „%s“ aus %s ist leer; ihre erste Zeile muss das Geheimnis sein."},
    {Text::KnownHostsMissing,
     "Die Datei „%s“ aus KnownHosts fehlt; ohne HostKey würde kein Schlüssel des Servers "
     "anerkannt."},

    {Text::CheckWithOption, "--check verbindet sich nicht; %s passt nicht dazu."},
    {Text::CheckFault, "Fehler: %s"},
    {Text::CheckWarning, "Warnung: %s"},
    {Text::ReadableByOthers,
     "„%s“ enthält %s und ist für andere Konten lesbar; nur das Konto des Laufs (und seine "
     "Gruppe) sollte es lesen können."},
    {Text::CheckUsesDefaults,
     "Die Einstellungsdatei „%s“ fehlt; ein Lauf nähme für jede Einstellung die Vorgabe."},
    {Text::CheckPassed, "Die Einstellungen in „%s“ sind in Ordnung: ein Lauf würde starten."},
    {Text::CheckFailed, "Die Einstellungen in „%s“ halten einen Lauf auf (Fehler: %d)."},
    {Text::ConnectWithoutCheck, "--connect gehört zu --check."},
    {Text::ProbingPort, "Prüfe, was Port %d spricht..."},
    {Text::SpeaksRaw, " ServerQuery (Protocol=raw)"},
    {Text::SpeaksSsh, " SSH, „%s“ (Protocol=ssh)"},
    {Text::SpeaksHttp, " HTTP, „%s“ (Protocol=http)"},
    {Text::SpeaksTls, " TLS (Protocol=https)"},
    {Text::SpeaksNothing, " nichts, auch nicht auf eine HTTP-Anfrage"},
    {Text::SpeaksHangUp, " er legt ohne ein Byte auf"},
    {Text::SpeaksOther, " Unbekanntes: „%s“"},
    {Text::SpeaksNoConnection, " keine Verbindung"},
    {Text::ProtocolMismatch,
     "Protocol ist „%s“, der Port verlangt aber Protocol=%s; ein Lauf käme nicht durch, darum wird "
     "hier nichts gesendet."},
    {Text::ProtocolMismatchUnknown,
     "Protocol ist „%s“, doch der Port spricht keins der bekannten Protokolle; ein Lauf käme nicht "
     "durch, darum wird hier nichts gesendet."},
    {Text::PortHungUp,
     "Der Port schließt eine Verbindung, bevor er ein Byte sagt; ein Lauf käme nicht durch, darum "
     "wird hier nichts gesendet."},
    {Text::ReadingFloodSettings, "Lese den Flutschutz der Instanz..."},
    {Text::FloodSettings, " %s Befehle in %s Sekunden, wer mehr sendet, wird %s Sekunden gesperrt"},
    {Text::NotReadable, " nicht lesbar: %s (Fehlercode %d)"},
    {Text::CheckingStopPermission, "Darf das Konto Server beenden (b_virtualserver_stop)?"},
    {Text::MayStop, " ja"},
    {Text::MayNotStop, " nein"},
    {Text::ConnectCheckPassed,
     "Die Verbindung zu „%s“, Port %d, ist in Ordnung: ein Lauf käme durch und dürfte Server "
     "beenden."},
    {Text::ConnectCheckStopNotAssured,
     "Ein Lauf käme bis zur Serverliste von „%s“, Port %d, doch dass das Konto Server beenden "
     "darf, ist nicht bestätigt."},
});

}  // namespace kestrin::tool
