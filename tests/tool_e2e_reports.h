// Error reports the end-to-end tests expect on dornick's console, in UTF-8.
#pragma once

#include <string>

namespace kestrin::tool::e2e {

inline const std::string kTimeoutReport =
    "TTimeoutError: Die Abfrage wurde nicht innerhalb von 5 Sekunden erfüllt.\r\n"
    "Entweder hast du die Verbindung verloren, wurdest für Flooden gekickt oder der Server war "
    "zu langsam.\r\n"
    "Tritt der Fehler beim Einloggen auf, warte einige Minuten und erhöhe die „Befehle bis "
    "Flood“.";

// The line after the report of a stop that went out to server 1 (port 9987) and whose reply
// could not be read.
inline const std::string kStopOfOneInDoubt =
    "Der Befehl zum Beenden von Server 1 (Port 9987) wurde gesendet; ob er ausgeführt wurde, ist "
    "unbekannt.";

}  // namespace kestrin::tool::e2e
