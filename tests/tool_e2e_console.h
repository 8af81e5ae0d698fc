// What the console bytes of a run should be, written once in UTF-8 for every platform.
#pragma once

#include <string>
#include <string_view>

namespace kestrin::tool::e2e {

enum class ConsoleEncoding { Utf8, Cp1252 };

// "utf-8" or "cp1252" (any case); false for anything else.
bool ParseConsoleEncoding(std::string_view name, ConsoleEncoding& encoding);

// The bytes a console in that encoding receives for UTF-8 text. Characters that code page
// 1252 lacks become "?"; expectations stay within it.
std::string EncodeForConsole(std::string_view utf8, ConsoleEncoding encoding);

// In an expected console text this stands for any text without a line break: the parts that
// the operating system words (a refused connection's reason, for one).
inline constexpr std::string_view kAnyText = "{*}";
// The same, across line breaks too: for a report whose cause may take either of two forms.
inline constexpr std::string_view kAnyLines = "{**}";

// Whether actual equals expected, each kAnyText in expected matching any text without CR or LF,
// each kAnyLines any text at all.
bool ConsoleMatches(std::string_view actual, std::string_view expected);

}  // namespace kestrin::tool::e2e
