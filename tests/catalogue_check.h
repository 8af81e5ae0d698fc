// What every message catalogue must hold, the client's and the program's alike.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kestrin::catalogue_check {

// The placeholders of a text, in order.
inline std::string Placeholders(std::string_view text) {
    std::string found;
    for (size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1))
        found += text.substr(at, 2);
    return found;
}

// Each key has a text in each language. A translation must keep the placeholders in their
// order, or a message would show its arguments in the wrong places; and an English text with
// German letters or quotation marks was copied and left untranslated.
template <std::size_t N>
void ExpectEveryKeyTranslated(const std::array<std::string_view, N>& german,
                              const std::array<std::string_view, N>& english) {
    for (std::size_t k = 0; k < german.size(); ++k) {
        EXPECT_FALSE(german[k].empty()) << k;
        EXPECT_FALSE(english[k].empty()) << k;
        EXPECT_EQ(Placeholders(german[k]), Placeholders(english[k]))
            << german[k] << " / " << english[k];
        for (const std::string_view mark : {"ä", "ö", "ü", "Ä", "Ö", "Ü", "ß", "„"})
            EXPECT_EQ(english[k].find(mark), std::string_view::npos) << english[k];
    }
}

}  // namespace kestrin::catalogue_check
