#include "query/messages/ShownLine.h"

#include <kestrin/KestrinTS3.h>
#include "text/Utf8.h"

namespace kestrin {

namespace {

constexpr size_t ShownCharacters = 100;

}  // namespace

std::string ShownLine(std::string_view line) {
    size_t end = 0;
    size_t characters = 0;
    for (; end < line.size(); ++end) {
        const bool starts = (static_cast<unsigned char>(line[end]) & 0xC0) != 0x80;
        if (starts && characters++ == ShownCharacters) break;
    }
    std::string text(line.substr(0, end));
    RepairUtf8(text);
    text = VisibleText(text);
    if (end < line.size()) text += "…";
    return text;
}

}  // namespace kestrin
