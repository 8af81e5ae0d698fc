// Console output of UTF-8 text, converted to what the platform's console expects.
#pragma once

#include <string_view>

namespace kestrin::platform {

// Called once at the start. Output that nobody reads any more (a pipe closed early, as with
// "dornick | head") must never end or change the run: writes to it simply fail unseen.
void PrepareConsole();

// Writes text without a line end and flushes at once, so it stands on the screen while the
// step it announces runs.
void WriteProgress(std::string_view utf8);

// Writes text followed by CR LF. It may wait in a buffer until the next progress text or the
// end of the process.
void WriteLine(std::string_view utf8);

}  // namespace kestrin::platform
