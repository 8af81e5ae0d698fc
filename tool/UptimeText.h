// Spans of seconds as an admin reads them on the console, in the run's abbreviations.
#pragma once

#include <cstdint>
#include <string>

namespace kestrin::tool {

// "1 T 3 Std 10 Min" ("1 d 3 h 10 min"): days, hours, minutes and seconds, each only when it
// is not 0; "0 Sek" for 0. A negative span (the client's marker for a missing value) is shown as
// its number.
std::string UptimeText(int64_t seconds);

}  // namespace kestrin::tool
