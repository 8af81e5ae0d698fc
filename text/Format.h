// Filling the placeholders of a message text, for the client's and the program's messages.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrin::messages {

// Fills the placeholders of pattern in order with args: "%s" takes a text unchanged, "%d" a
// number already written in decimal. Placeholders without an argument stay as they are.
std::string Format(std::string_view pattern, const std::vector<std::string>& args);

}  // namespace kestrin::messages
