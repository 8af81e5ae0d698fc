// The client's messages in German, the default; the first three are the texts every user of
// the client has seen from the start.
#include "query/messages/Messages.h"

namespace kestrin::messages {

constexpr Catalogue German = text::MakeCatalogue<Message>({
    {Message::General,
     "Die Abfrage konnte nicht ausgeführt werden.\r\nBefehlsname: %s\r\nFehlertext: %s\r\n"
     "Fehlercode: %d"},
    {Message::Permission,
     "Die Abfrage konnte nicht ausgeführt werden, da du nicht die nötigen Rechte besitzt.\r\n"
     "Befehlsname: %s\r\nFehlertext: %s\r\nFehlercode: %d\r\nFehlendes Recht: %s"},
    {Message::TimeoutWithin, "Die Abfrage wurde nicht innerhalb von %s erfüllt."},
    {Message::TimeoutWithoutLimit, "Die Abfrage wurde nicht erfüllt."},
    {Message::TimeoutAdvice,
     "Entweder hast du die Verbindung verloren, wurdest für Flooden gekickt oder der Server war "
     "zu langsam.\r\nTritt der Fehler beim Einloggen auf, warte einige Minuten und erhöhe die "
     "„Befehle bis Flood“."},
    {Message::Seconds, "%s Sekunden"},
    {Message::OneSecond, "1 Sekunde"},
    {Message::Milliseconds, "%d Millisekunden"},
    {Message::OneMillisecond, "1 Millisekunde"},
    {Message::DecimalSeparator, ","},
    {Message::ResolveFailed, "Der Host „%s“ konnte nicht aufgelöst werden: %s"},
    {Message::NoAddressFound, "keine Adresse gefunden"},
    {Message::NoHostName, "kein Hostname angegeben"},
    {Message::ConnectFailed,
     "Die Verbindung zu „%s“, Port %d, konnte nicht hergestellt werden: %s"},
    {Message::TimedOut, "Zeitüberschreitung"},
    {Message::WriteFailed, "Der Befehl „%s“ konnte nicht gesendet werden: %s"},
    {Message::WriteTimedOut, "der Server hat %s lang nichts angenommen"},
    {Message::NotConnected,
     "Die Verbindung zum Server ist geschlossen; der Befehl „%s“ wurde nicht gesendet."},
    {Message::MovedFrom, "Dieser Client wurde verschoben und hat keine Verbindung mehr."},
    {Message::NotServerQuery,
     "Der Server „%s“, Port %d, hat sich nicht als ServerQuery gemeldet; er sendete zuerst: "
     "„%s“."},
    {Message::SshHint,
     " Dieser Port spricht SSH; ServerQuery über SSH ist ein anderer Dienst. Der "
     "ServerQuery-Port ohne SSH ist meist 10011."},
    {Message::NotAWord,
     "Der Befehl „%s“ wurde nicht gesendet: „%s“ kann als Name in einer Befehlszeile nicht "
     "stehen (erlaubt sind Buchstaben A–Z, Ziffern und „_“)."},
    {Message::ReplyStillOwed,
     "Der Befehl „%s“ wurde nicht gesendet: die Antwort auf „%s“, ohne Warten gesendet, steht "
     "noch aus (ReceiveResponse liest sie)."},
    {Message::UnaskedReply,
     "Der Server hat eine Antwort geschickt, nach der nicht gefragt wurde; die Verbindung wurde "
     "getrennt und der Befehl „%s“ nicht gesendet."},
    {Message::UnaskedData,
     "Der Server hat beim Warten auf Ereignisse Daten geschickt, nach denen nicht gefragt "
     "wurde; die Verbindung wurde getrennt."},
    {Message::ReplyAfterQuit,
     "Nach der Antwort auf „quit“ schickte der Server noch Daten: seine Antworten passten nicht "
     "zu den Befehlen, also ist keinem Ergebnis dieser Verbindung zu trauen; die Verbindung "
     "wurde getrennt."},
    {Message::EventWaitEnded, "Die Verbindung zum Server endete beim Warten auf Ereignisse."},
    {Message::TooManyEvents,
     "Mehr als %d Ereignisse warten darauf, abgeholt zu werden; die Verbindung wurde getrennt."},
    {Message::ErrorLineWithoutId,
     "Die Antwort auf „%s“ ist unbrauchbar: ihre Fehlerzeile „%s“ nennt keine gültige "
     "Fehlernummer, also ist nicht zu erkennen, ob der Befehl ausgeführt wurde; die Verbindung "
     "wurde getrennt."},
    {Message::ReplyTooLarge,
     "Die Antwort auf „%s“ ist größer als %d Bytes; die Verbindung wurde getrennt."},
    {Message::ReplyTooSlow,
     "Die Antwort auf „%s“ war nach %s nicht vollständig; die Verbindung wurde getrennt."},
    {Message::OutOfMemory,
     "Nicht genug Arbeitsspeicher für die Antwort auf „%s“; die Verbindung wurde getrennt."},
    {Message::NoReply, "Es liegt keine Antwort des Servers vor, die geprüft werden könnte."},
    {Message::SystemRefused,
     "Das System hat dem Client ein Betriebsmittel verweigert (%s); die Verbindung wurde "
     "getrennt."},
    {Message::LogCreateFailed, "Das Verkehrsprotokoll „%s“ konnte nicht angelegt werden: %s"},
    {Message::LogNotAFile,
     "Das Verkehrsprotokoll „%s“ ist keine gewöhnliche Datei (ein FIFO, ein Gerät, ein Ordner?); "
     "ein Protokoll wird nur in eine Datei geschrieben."},
    {Message::LogWriteFailed, "Das Verkehrsprotokoll konnte nicht geschrieben werden: %s"},
    {Message::SshFailed, "Die SSH-Verbindung zu „%s“, Port %d, konnte nicht aufgebaut werden: %s"},
    {Message::SshNoSocket, "kein Socket für SSH"},
    {Message::SshClosed, "die Verbindung ist geschlossen"},
    {Message::HostKeyMismatch,
     "Der Server „%s“, Port %d, wies sich mit dem SSH-Schlüssel %s aus, erwartet war %s; die "
     "Verbindung wurde getrennt, ohne etwas zu senden."},
    {Message::HostKeyUnknown,
     "Der SSH-Schlüssel des Servers „%s“, Port %d, ist unbekannt: %s steht nicht in „%s“. Die "
     "Verbindung wurde getrennt, ohne etwas zu senden."},
    {Message::HostKeyChanged,
     "Der Server „%s“, Port %d, wies sich mit dem SSH-Schlüssel %s aus, „%s“ nennt für ihn "
     "einen anderen; die Verbindung wurde getrennt, ohne etwas zu senden."},
    {Message::HostKeyRevoked,
     "Der Server „%s“, Port %d, wies sich mit dem SSH-Schlüssel %s aus, den „%s“ als widerrufen "
     "(@revoked) führt; die Verbindung wurde getrennt, ohne etwas zu senden."},
    {Message::HostKeyOnlyAuthority,
     "Der Server „%s“, Port %d, wies sich mit dem SSH-Schlüssel %s aus, den „%s“ nur als "
     "Zertifizierungsstelle (@cert-authority) nennt, nicht als Schlüssel eines Servers; die "
     "Verbindung wurde getrennt, ohne etwas zu senden."},
    {Message::KnownHostsNotAFile, "„%s“ ist keine gewöhnliche Datei. Es wurde nichts gesendet."},
    {Message::KnownHostsTooLarge, "„%s“ ist größer als %d Bytes. Es wurde nichts gesendet."},
    {Message::KnownHostsReadFailed,
     "„%s“ konnte nicht gelesen werden: %s. Es wurde nichts gesendet."},
    {Message::HostKeyUnreadable,
     "Der SSH-Schlüssel des Servers „%s“, Port %d, konnte nicht geprüft werden: %s"},
    {Message::SshLoginRefused,
     "Der Server „%s“, Port %d, hat die SSH-Anmeldung als „%s“ abgelehnt."},
    {Message::SshSessionFailed,
     "Der Server „%s“, Port %d, hat keine ServerQuery-Sitzung über SSH geöffnet: %s"},
    {Message::SshNotBuilt, "ServerQuery über SSH ist in diesem Build nicht enthalten."},
    {Message::SshLibraryMissing, "die SSH-Bibliothek kann nicht geladen werden (%s)"},
    {Message::SshLibraryTooOld,
     "die SSH-Bibliothek %s ist zu alt: Version %s, gebraucht wird %s oder neuer"},
    {Message::SshOptionRefused, "die SSH-Bibliothek lehnt die Einstellung %s ab (%s)"},
    {Message::WebReplyUnusable,
     "Die Antwort auf „%s“ ist keine WebQuery-Antwort: %s; die Verbindung wurde getrennt."},
    {Message::WebNotJson, "sie ist kein gültiges JSON (Fehler bei Byte %d)"},
    {Message::WebNotUtf8, "sie ist kein gültiges UTF-8 (ab Byte %d)"},
    {Message::WebNotObject, "sie ist kein JSON-Objekt"},
    {Message::WebBodyNotList, "„body“ ist keine Liste"},
    {Message::WebEntryNotObject, "ein Eintrag von „body“ ist kein Objekt"},
    {Message::WebValueNotText, "der Wert von „%s“ ist kein Text"},
    {Message::WebStatusMissing, "„status“ fehlt"},
    {Message::WebStatusNotObject, "„status“ ist kein Objekt"},
    {Message::WebCodeMissing, "„status“ nennt keinen „code“"},
    {Message::WebCodeNotNumber, "„code“ ist keine ganze Zahl ab 0"},
    {Message::WebMessageMissing, "„status“ nennt keine „message“"},
    {Message::WebPermIdNotNumber, "„failed_permid“ ist keine ganze Zahl"},
    {Message::WebTwice, "„%s“ steht zweimal darin"},
    {Message::WebUnavailable,
     "Der Befehl „%s“ wurde nicht gesendet: über WebQuery (HTTP) gibt es ihn nicht, %s."},
    {Message::WebNoLogin, "die Anmeldung ist dort der API-Schlüssel jeder Anfrage"},
    {Message::WebNoUse,
     "den virtuellen Server wählt dort der Pfad jeder Anfrage (TKestrinTS3::Use)"},
    {Message::WebNoSession, "es gibt dort keine Sitzung, die enden könnte"},
    {Message::WebNoEvents, "es gibt dort keine Ereignisse"},
    {Message::WebNoFileTransfer, "es gibt dort keine Dateiübertragung"},
    {Message::WebNoEventWait,
     "Über WebQuery (HTTP) gibt es keine Ereignisse, auf die gewartet werden könnte (kein "
     "„servernotifyregister“)."},
    {Message::WebLineOpen,
     "Der Befehl „%s“ wurde nicht gesendet: über WebQuery (HTTP) geht jeder Befehl als ganze "
     "Anfrage, eine Zeile ohne ihr Ende kann nicht gesendet werden."},
    {Message::WebKeyTwice,
     "Der Befehl „%s“ wurde nicht gesendet: „%s“ steht zweimal in einer Gruppe, was in JSON "
     "nicht zu schreiben ist."},
    {Message::WebValueNotUtf8,
     "Der Befehl „%s“ wurde nicht gesendet: der Wert von „%s“ ist kein gültiges UTF-8."},
    {Message::WebConnectFailed,
     "Die Verbindung zu „%s“, Port %d, konnte nicht hergestellt werden: %s"},
    {Message::WebTlsFailed,
     "Die HTTPS-Verbindung zu „%s“, Port %d, wurde abgelehnt: %s; der API-Schlüssel wurde "
     "nicht gesendet."},
    {Message::WebCertMismatch,
     "Der Server „%s“, Port %d, wies sich mit dem Zertifikat %s aus, erwartet war %s; die "
     "Verbindung wurde getrennt, ohne den API-Schlüssel zu senden."},
    {Message::WebCertUnreadable,
     "Das Zertifikat des Servers „%s“, Port %d, konnte nicht gelesen werden; die Verbindung "
     "wurde getrennt, ohne den API-Schlüssel zu senden."},
    {Message::WebRedirect,
     "Der Server hat „%s“ mit HTTP %d nach „%s“ umgeleitet; dem wurde nicht gefolgt, der "
     "API-Schlüssel ging nirgendwo anders hin."},
    {Message::WebKeyRefused,
     "Der Server „%s“, Port %d, hat den API-Schlüssel für „%s“ abgelehnt (HTTP %d)%s."},
    {Message::WebHttpStatus,
     "Der Server hat „%s“ mit HTTP %d beantwortet; die Verbindung wurde getrennt."},
    {Message::WebNotHttp, "Die Antwort auf „%s“ ist kein HTTP: %s; die Verbindung wurde getrennt."},
    {Message::WebBadHost,
     "„%s“ ist kein Hostname und keine Adresse (erlaubt sind Buchstaben, Ziffern, „.“, „-“, „_“ "
     "und eine IPv6-Adresse in Klammern); es wurde nichts gesendet."},
    {Message::WebBadKey,
     "Der API-Schlüssel ist leer oder enthält Zeichen, die in einem HTTP-Header nicht stehen "
     "können (erlaubt sind sichtbare ASCII-Zeichen ohne Leerzeichen)."},
    {Message::WebBadFingerprint,
     "„%s“ ist kein SHA-256-Fingerabdruck eines Zertifikats (erwartet: wie „openssl x509 "
     "-noout -fingerprint -sha256“ ihn zeigt, „sha256 Fingerprint=AB:CD:…“, oder nur die 64 "
     "Hex-Ziffern)."},
    {Message::WebCheckWithoutTls,
     "Eine Zertifikatsprüfung (%s) ist verlangt, aber die Verbindung ist reines HTTP, das kein "
     "Zertifikat hat: der Schlüssel ginge ungeschützt hinaus; es wurde nichts gesendet. HTTPS "
     "verwenden."},
    {Message::WebNotBuilt, "ServerQuery über HTTP ist in diesem Build nicht enthalten."},
    {Message::WebLibraryMissing, "die HTTP-Bibliothek kann nicht geladen werden (%s)"},
    {Message::WebLibraryTooOld,
     "die HTTP-Bibliothek %s ist zu alt: Version %s, gebraucht wird %s oder neuer"},
    {Message::WebOptionRefused,
     "Die HTTP-Bibliothek lehnt die Einstellung %s ab (%s); die Verbindung zu „%s“, Port %d, "
     "wurde getrennt, bevor etwas gesendet wurde."},
});

}  // namespace kestrin::messages
