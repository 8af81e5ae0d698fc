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

// From now on the texts above go to standard error, where a program that reads standard output
// for a document (--json) does not meet them. Called before anything is written.
void ConsoleToStandardError();

// Writes bytes to standard output as they are, unconverted: a document in UTF-8 for a program
// to read, not text for a reader. Written at once, after every waiting text.
void WriteDocument(std::string_view bytes);

// Writes text followed by CR LF to standard error at once, whichever stream the texts above go
// to: a fault beside the run that must not mix with its outcome.
void WriteErrorLine(std::string_view utf8);

// Writes text followed by CR LF. It may wait in a buffer until the next progress text or the
// end of the process.
void WriteLine(std::string_view utf8);

}  // namespace kestrin::platform
