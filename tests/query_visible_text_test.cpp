// Peer text made safe for a console line.
#include <gtest/gtest.h>

#include <kestrin/KestrinTS3.h>

using namespace kestrin;

namespace {

TEST(VisibleText, WritesOutEveryControlCharacterAndNothingElse) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain text", "plain text"},
        {"a\r\nb", "a\\r\\nb"},
        {"\tx", "\\tx"},
        {"\x1b[2J", "\\e[2J"},
        {std::string("a\0b", 3), "a\\x00b"},
        {"\x01\x07\x08\x0b\x0c\x1f", "\\x01\\x07\\x08\\x0B\\x0C\\x1F"},
        {"\x7f", "\\x7F"},
        {"\xc2\x80|\xc2\x9b|\xc2\x9f", "\\u0080|\\u009B|\\u009F"},
        // Neighbours of the C1 range and other text stay as they are.
        {"\xc2\xa0\xc2\x7f", "\xc2\xa0\xc2\\x7F"},
        {"Grüße 😀 \\s", "Grüße 😀 \\s"},
        {"\\r", "\\r"},  // a backslash is not doubled: the result is for reading, not parsing
        // Invalid bytes pass through; a lone lead byte at the end is no C1 control.
        {"\xff\xc2", "\xff\xc2"},
    };
    for (const auto& [text, visible] : cases) EXPECT_EQ(VisibleText(text), visible) << visible;
}

}  // namespace
