// dornick's texts: every one in both languages, and the names that choose the language.
#include "tool/Texts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/catalogue_check.h"

namespace kestrin::tool {
namespace {

TEST(Texts, EachIdHasATextPerLanguageWithTheSamePlaceholders) {
    // Both catalogues are handed over whole, so a new text needs no change in this test.
    catalogue_check::ExpectEveryKeyTranslated(GermanTexts, EnglishTexts);
}

TEST(LanguageNamed, TakesDeAndEnInAnyCaseAndNothingElse) {
    // The name must match in full: the single letter "e", the language's own name and "en " with
    // its trailing blank give nothing, so a caller has to trim first and cannot count on a
    // default.
    const std::vector<std::pair<std::string, std::optional<TLanguage>>> cases = {
        {"de", TLanguage::German},  {"DE", TLanguage::German},  {"en", TLanguage::English},
        {"En", TLanguage::English}, {"", std::nullopt},         {"fr", std::nullopt},
        {"english", std::nullopt},  {"deutsch", std::nullopt},  {"e", std::nullopt},
        {"en ", std::nullopt},      {"--dry-run", std::nullopt}};
    for (const auto& [name, language] : cases) EXPECT_EQ(LanguageNamed(name), language) << name;
}

}  // namespace
}  // namespace kestrin::tool
