// A line a peer sent, as a message shows it: cut short, valid UTF-8, controls written out.
#pragma once

#include <string>
#include <string_view>

namespace kestrin {

// At most 100 characters of line (then "…"), repaired to valid UTF-8, with every control
// character written out as VisibleText does: a peer's text can neither be endless in a message
// nor forge a console line of its own.
std::string ShownLine(std::string_view line);

}  // namespace kestrin
