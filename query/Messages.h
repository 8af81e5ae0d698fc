// The client's user-facing message texts, kept apart so that they can be translated.
// "%s" inserts a text unchanged, "%d" a signed 64-bit number in decimal.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "text/Format.h"

namespace kestrin::messages {

// The pieces of a text are joined with nothing between them, so a space at a break must stay
// inside a piece. The placeholders carry no numbers: command, error text and code are told apart
// by their order alone, which a translation must keep.
inline constexpr std::string_view General =
    "Die Abfrage konnte nicht ausgeführt werden.\r\nBefehlsname: %s\r\nFehlertext: %s\r\n"
    "Fehlercode: %d";

// Takes General's three values in the same order, then the missing permission; that one is text,
// so a numeric ID must be turned into text first.
inline constexpr std::string_view Permission =
    "Die Abfrage konnte nicht ausgeführt werden, da du nicht die nötigen Rechte besitzt.\r\n"
    "Befehlsname: %s\r\nFehlertext: %s\r\nFehlercode: %d\r\nFehlendes Recht: %s";

// The 5 seconds are fixed wording, not a placeholder: with another limit this text would be
// untrue.
inline constexpr std::string_view Timeout =
    "Die Abfrage wurde nicht innerhalb von 5 Sekunden erfüllt.\r\nEntweder hast du die "
    "Verbindung verloren, wurdest für Flooden gekickt oder der Server war zu langsam.\r\nTritt "
    "der Fehler beim Einloggen auf, warte einige Minuten und erhöhe die „Befehle bis Flood“.";

// Messages of the TCP layer and the traffic log.
inline constexpr std::string_view ResolveFailed = "Der Host „%s“ konnte nicht aufgelöst werden: %s";
inline constexpr std::string_view ConnectFailed =
    "Die Verbindung zu „%s“, Port %d, konnte nicht hergestellt werden: %s";
// Ends at the colon without a full stop, so the reason can be a fragment: WriteTimedOut with 3000
// closes it with "der Server hat 3000 Millisekunden lang nichts angenommen".
inline constexpr std::string_view WriteFailed = "Der Befehl „%s“ konnte nicht gesendet werden: %s";
inline constexpr std::string_view WriteTimedOut =
    "der Server hat %d Millisekunden lang nichts angenommen";
inline constexpr std::string_view TimedOut = "Zeitüberschreitung";
inline constexpr std::string_view NotConnected =
    "Die Verbindung zum Server ist geschlossen; der Befehl „%s“ wurde nicht gesendet.";
// The command comes first, the refused name second. The permitted characters are spelled out, so a
// changed rule for names needs a changed text.
inline constexpr std::string_view NotAWord =
    "Der Befehl „%s“ wurde nicht gesendet: „%s“ kann als Name in einer Befehlszeile nicht "
    "stehen (erlaubt sind Buchstaben A–Z, Ziffern und „_“).";
inline constexpr std::string_view UnaskedData =
    "Der Server hat beim Warten auf Ereignisse Daten geschickt, nach denen nicht gefragt wurde; "
    "die Verbindung wurde getrennt.";
inline constexpr std::string_view EventWaitEnded =
    "Die Verbindung zum Server endete beim Warten auf Ereignisse.";
// The value is the limit, not the count: with a limit of 1000 the text is true from the 1001st
// event on.
inline constexpr std::string_view TooManyEvents =
    "Mehr als %d Ereignisse warten darauf, abgeholt zu werden; die Verbindung wurde getrennt.";
inline constexpr std::string_view UnaskedReply =
    "Der Server hat eine Antwort geschickt, nach der nicht gefragt wurde; die Verbindung wurde "
    "getrennt und der Befehl „%s“ nicht gesendet.";
inline constexpr std::string_view ErrorLineWithoutId =
    "Die Antwort auf „%s“ ist unbrauchbar: ihre Fehlerzeile „%s“ nennt keine gültige Fehlernummer, "
    "also ist nicht zu erkennen, ob der Befehl ausgeführt wurde; die Verbindung wurde getrennt.";
inline constexpr std::string_view NotServerQuery =
    "Der Server „%s“, Port %d, hat sich nicht als ServerQuery gemeldet; er sendete zuerst: „%s“.";
// Starts with a space because it follows a finished sentence, such as NotServerQuery, which brings
// its own full stop.
inline constexpr std::string_view SshHint =
    " Dieser Port spricht SSH; ServerQuery über SSH ist ein anderer Dienst. Der ServerQuery-Port "
    "ohne SSH ist meist 10011.";
inline constexpr std::string_view ReplyTooLarge =
    "Die Antwort auf „%s“ ist größer als %d Bytes; die Verbindung wurde getrennt.";
// For limits in whole seconds: %d takes no fraction, so 3000 ms can be told as 3 here, while 1500
// ms needs the millisecond text.
inline constexpr std::string_view ReplyTooSlowSeconds =
    "Die Antwort auf „%s“ war nach %d Sekunden nicht vollständig; die Verbindung wurde getrennt.";
inline constexpr std::string_view ReplyTooSlowMilliseconds =
    "Die Antwort auf „%s“ war nach %d Millisekunden nicht vollständig; die Verbindung wurde "
    "getrennt.";
inline constexpr std::string_view OutOfMemory =
    "Nicht genug Arbeitsspeicher für die Antwort auf „%s“; die Verbindung wurde getrennt.";
inline constexpr std::string_view LogCreateFailed =
    "Das Verkehrsprotokoll „%s“ konnte nicht angelegt werden: %s";
inline constexpr std::string_view LogWriteFailed =
    "Das Verkehrsprotokoll konnte nicht geschrieben werden: %s";
// Messages of the SSH transport. The fingerprint is the one the server offered, so that an
// admin can check it and name it in the settings.
inline constexpr std::string_view SshFailed =
    "Die SSH-Verbindung zu „%s“, Port %d, konnte nicht aufgebaut werden: %s";
// The offered fingerprint comes before the expected one; swapped, an admin would check and copy
// the wrong one.
inline constexpr std::string_view HostKeyMismatch =
    "Der Server „%s“, Port %d, wies sich mit dem SSH-Schlüssel %s aus, erwartet war %s; die "
    "Verbindung wurde getrennt, ohne etwas zu senden.";
// Names the file instead of an expected fingerprint. The order is host, port, fingerprint, file,
// as in the three texts that follow.
inline constexpr std::string_view HostKeyUnknown =
    "Der SSH-Schlüssel des Servers „%s“, Port %d, ist unbekannt: %s steht nicht in „%s“. Die "
    "Verbindung wurde getrennt, ohne etwas zu senden.";
inline constexpr std::string_view HostKeyChanged =
    "Der Server „%s“, Port %d, wies sich mit dem SSH-Schlüssel %s aus, „%s“ nennt für ihn einen "
    "anderen; die Verbindung wurde getrennt, ohne etwas zu senden.";
inline constexpr std::string_view HostKeyRevoked =
    "Der Server „%s“, Port %d, wies sich mit dem SSH-Schlüssel %s aus, den „%s“ als widerrufen "
    "(@revoked) führt; die Verbindung wurde getrennt, ohne etwas zu senden.";
// In known_hosts, @cert-authority marks a key that signs host certificates, so an entry of that
// kind does not vouch for a server showing the key as its own.
inline constexpr std::string_view HostKeyOnlyAuthority =
    "Der Server „%s“, Port %d, wies sich mit dem SSH-Schlüssel %s aus, den „%s“ nur als "
    "Zertifizierungsstelle (@cert-authority) nennt, nicht als Schlüssel eines Servers; die "
    "Verbindung wurde getrennt, ohne etwas zu senden.";
// Has no full stop after the reason, since the known_hosts texts below are whole sentences that
// bring theirs.
inline constexpr std::string_view HostKeyUnreadable =
    "Der SSH-Schlüssel des Servers „%s“, Port %d, konnte nicht geprüft werden: %s";
// Reasons for HostKeyUnreadable when the known_hosts file itself is at fault; it is read
// before connecting.
inline constexpr std::string_view KnownHostsNotAFile =
    "„%s“ ist keine gewöhnliche Datei. Es wurde nichts gesendet.";
inline constexpr std::string_view KnownHostsTooLarge =
    "„%s“ ist größer als %d Bytes. Es wurde nichts gesendet.";
inline constexpr std::string_view KnownHostsReadFailed =
    "„%s“ konnte nicht gelesen werden: %s. Es wurde nichts gesendet.";
inline constexpr std::string_view SshLoginRefused =
    "Der Server „%s“, Port %d, hat die SSH-Anmeldung als „%s“ abgelehnt.";
inline constexpr std::string_view SshSessionFailed =
    "Der Server „%s“, Port %d, hat keine ServerQuery-Sitzung über SSH geöffnet: %s";
inline constexpr std::string_view SshNotBuilt =
    "ServerQuery über SSH ist in diesem Build nicht enthalten.";

// Messages of WebQuery (ServerQuery over HTTP): a reply that is not one, and why.
inline constexpr std::string_view WebReplyUnusable =
    "Die Antwort auf „%s“ ist keine WebQuery-Antwort: %s; die Verbindung wurde getrennt.";
// This and the fragments down to WebTwice fit into WebReplyUnusable, which goes on with a
// semicolon, so they have no full stop. WebBodyNotList for "clientlist" gives: Die Antwort auf
// „clientlist“ ist keine WebQuery-Antwort: „body“ ist keine Liste; die Verbindung wurde getrennt.
inline constexpr std::string_view WebNotJson = "sie ist kein gültiges JSON (Fehler bei Byte %d)";
inline constexpr std::string_view WebNotUtf8 = "sie ist kein gültiges UTF-8 (ab Byte %d)";
inline constexpr std::string_view WebNotObject = "sie ist kein JSON-Objekt";
inline constexpr std::string_view WebBodyNotList = "„body“ ist keine Liste";
inline constexpr std::string_view WebEntryNotObject = "ein Eintrag von „body“ ist kein Objekt";
inline constexpr std::string_view WebValueNotText = "der Wert von „%s“ ist kein Text";
inline constexpr std::string_view WebStatusMissing = "„status“ fehlt";
inline constexpr std::string_view WebStatusNotObject = "„status“ ist kein Objekt";
inline constexpr std::string_view WebCodeMissing = "„status“ nennt keinen „code“";
// By this wording 0 is a valid code and -1 is not; the text for "failed_permid" names no lower
// bound.
inline constexpr std::string_view WebCodeNotNumber = "„code“ ist keine ganze Zahl ab 0";
inline constexpr std::string_view WebMessageMissing = "„status“ nennt keine „message“";
inline constexpr std::string_view WebPermIdNotNumber = "„failed_permid“ ist keine ganze Zahl";
inline constexpr std::string_view WebTwice = "„%s“ steht zweimal darin";

// The second value is one of the reasons below, which have no full stop because this text sets it.
// With WebNoEvents it ends: gibt es ihn nicht, es gibt dort keine Ereignisse.
inline constexpr std::string_view WebUnavailable =
    "Der Befehl „%s“ wurde nicht gesendet: über WebQuery (HTTP) gibt es ihn nicht, %s.";
inline constexpr std::string_view WebNoLogin =
    "die Anmeldung ist dort der API-Schlüssel jeder Anfrage";
inline constexpr std::string_view WebNoUse =
    "den virtuellen Server wählt dort der Pfad jeder Anfrage";
inline constexpr std::string_view WebNoSession = "es gibt dort keine Sitzung, die enden könnte";
inline constexpr std::string_view WebNoEvents = "es gibt dort keine Ereignisse";
inline constexpr std::string_view WebNoFileTransfer = "es gibt dort keine Dateiübertragung";
inline constexpr std::string_view WebKeyTwice =
    "Der Befehl „%s“ wurde nicht gesendet: „%s“ steht zweimal in einer Gruppe, was in JSON nicht "
    "zu schreiben ist.";
// Names the key but not the value, whose bytes would make the message itself invalid UTF-8.
inline constexpr std::string_view WebValueNotUtf8 =
    "Der Befehl „%s“ wurde nicht gesendet: der Wert von „%s“ ist kein gültiges UTF-8.";

// Messages of the HTTP(S) connection. The key is never named; whether it left is.
inline constexpr std::string_view WebConnectFailed =
    "Die Verbindung zu „%s“, Port %d, konnte nicht hergestellt werden: %s";
inline constexpr std::string_view WebTlsFailed =
    "Die HTTPS-Verbindung zu „%s“, Port %d, wurde abgelehnt: %s; der API-Schlüssel wurde nicht "
    "gesendet.";
inline constexpr std::string_view WebCertMismatch =
    "Der Server „%s“, Port %d, wies sich mit dem Zertifikat %s aus, erwartet war %s; die "
    "Verbindung wurde getrennt, ohne den API-Schlüssel zu senden.";
inline constexpr std::string_view WebCertUnreadable =
    "Das Zertifikat des Servers „%s“, Port %d, konnte nicht gelesen werden; die Verbindung wurde "
    "getrennt, ohne den API-Schlüssel zu senden.";
// The values are the command, the HTTP status and the target; the target is only reported.
inline constexpr std::string_view WebRedirect =
    "Der Server hat „%s“ mit HTTP %d nach „%s“ umgeleitet; dem wurde nicht gefolgt, der "
    "API-Schlüssel ging nirgendwo anders hin.";
// The closing %s has no space before it, so an added detail must bring its own separator; an empty
// one leaves "(HTTP 401)." at the end.
inline constexpr std::string_view WebKeyRefused =
    "Der Server „%s“, Port %d, hat den API-Schlüssel für „%s“ abgelehnt (HTTP %d)%s.";
inline constexpr std::string_view WebHttpStatus =
    "Der Server hat „%s“ mit HTTP %d beantwortet%s; die Verbindung wurde getrennt.";
inline constexpr std::string_view WebNotHttp =
    "Die Antwort auf „%s“ ist kein HTTP: %s; die Verbindung wurde getrennt.";
// Takes no value, so one text covers both an empty key and a bad character. Visible ASCII without
// the space is 0x21 to 0x7E.
inline constexpr std::string_view WebBadKey =
    "Der API-Schlüssel ist leer oder enthält Zeichen, die in einem HTTP-Header nicht stehen können "
    "(erlaubt sind sichtbare ASCII-Zeichen ohne Leerzeichen).";
// A SHA-256 value has 32 bytes, hence 64 hex digits, or 95 characters once 31 colons separate the
// pairs.
inline constexpr std::string_view WebBadFingerprint =
    "„%s“ ist kein SHA-256-Fingerabdruck eines Zertifikats (erwartet: wie „openssl x509 -noout "
    "-fingerprint -sha256“ ihn zeigt, „sha256 Fingerprint=AB:CD:…“, oder nur die 64 "
    "Hex-Ziffern).";
inline constexpr std::string_view WebNotBuilt =
    "ServerQuery über HTTP ist in diesem Build nicht enthalten.";

// Names no command, as there is no reply to tie one to.
inline constexpr std::string_view NoReply =
    "Es liegt keine Antwort des Servers vor, die geprüft werden könnte.";

}  // namespace kestrin::messages
