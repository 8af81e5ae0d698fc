// Settings files read in whatever encoding an editor saved them.
#include "tool/IniText.h"

#include <gtest/gtest.h>

namespace kestrin::tool {
namespace {

TEST(IniTextToUtf8, ReadsTheEncodingsEditorsSave) {
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Goodbye=Tschüss 😀", "Goodbye=Tschüss 😀"},
        {"\xEF\xBB\xBFGoodbye=ä", "Goodbye=ä"},
        // UTF-16 LE and BE with their marks: "ä😀" as 00E4 D83D DE00.
        {std::string("\xFF\xFE"
                     "a\0=\0\xE4\0\x3D\xD8\x00\xDE",
                     12),
         "a=ä😀"},
        {std::string("\xFE\xFF"
                     "\0a\0=\0\xE4\xD8\x3D\xDE\x00",
                     12),
         "a=ä😀"},
        // A lone surrogate, a low surrogate first, and an odd last byte cannot be read.
        {std::string("\xFF\xFE\x3D\xD8"
                     "a\0",
                     6),
         fffd + "a"},
        {std::string("\xFF\xFE\x00\xDE\x3D\xD8", 6), fffd + fffd},
        {std::string("\xFF\xFE"
                     "a\0b",
                     5),
         "a" + fffd},
        {std::string("\xFF\xFE", 2), ""},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(IniTextToUtf8(bytes), text);
}

TEST(IniTextToUtf8, ReadsOtherBytesInTheSystemCodePage) {
    // On Windows "Tsch\xFCss" is cp1252 text and reads as "Tschüss"; elsewhere there is no ANSI
    // code page and the byte that is no UTF-8 becomes U+FFFD. Either way nothing is lost silently.
    const std::string text = IniTextToUtf8("Goodbye=Tsch\xFCss");
#ifdef _WIN32
    EXPECT_EQ(text, "Goodbye=Tschüss");
#else
    EXPECT_EQ(text, "Goodbye=Tsch\xEF\xBF\xBDss");
#endif
}

}  // namespace
}  // namespace kestrin::tool
