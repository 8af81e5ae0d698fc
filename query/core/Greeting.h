// The first thing a ServerQuery server sends on every connection: the line "TS3", then welcome
// lines, which are no reply's data.
#pragma once

#include <string_view>

namespace kestrin {

inline constexpr std::string_view GreetingLine = "TS3";
inline constexpr std::string_view WelcomeWord = "Welcome";

}  // namespace kestrin
