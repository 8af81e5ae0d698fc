// A length of time as the client's messages write it.
#pragma once

#include <chrono>
#include <string>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// Whole seconds ("5 Sekunden", "1 Sekunde"), seconds with the fraction that is not 0 ("1,5
// Sekunden", "2,25 Sekunden"; "1.5 seconds" in English), and below one second milliseconds
// ("300 Millisekunden").
std::string DurationText(TLanguage language, std::chrono::milliseconds duration);

}  // namespace kestrin
