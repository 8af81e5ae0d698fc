// Telling event lines ("notify...", sent by the server on its own) from a reply's lines in the
// bytes received, at the start of a line. Only the line end LF CR ends an event line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

enum class EventLineKind {
    None,        // the line is not an event (or there are no bytes)
    Incomplete,  // it is, or may still turn out to be, an event: its end has not arrived
    Complete,    // an event line, Length bytes with its LF CR
};

struct EventLine {
    EventLineKind Kind = EventLineKind::None;
    size_t Length = 0;
};

// What the line that begins bytes is.
EventLine EventLineAt(std::string_view bytes);

// The length of bytes up to and including the first line end LF CR, where afterLf tells that
// the byte before bytes was an LF (so that a leading CR ends a line); npos when there is none.
size_t LineEndIn(std::string_view bytes, bool afterLf);

// The event of a line as received, without its line end: its name and its records. Bytes that
// are not well-formed UTF-8 are repaired first.
TEvent ReadEvent(std::string_view line);

}  // namespace kestrin
