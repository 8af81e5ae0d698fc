/*
 * Keeps the language of the process in one atomic and words each text from the catalogue that
 * language selects. A text is looked up by its id and its placeholders are filled at the moment of
 * the call, so changing the language affects later texts only, not strings already made.
 */
#include "tool/Texts.h"

#include <atomic>

#include "text/Ascii.h"
#include "text/Format.h"

namespace kestrin::tool {

namespace {

// Starts as German, so a text worded before any choice still has a catalogue.
std::atomic<TLanguage> chosen{TLanguage::German};

}  // namespace

// Raises nothing for an unknown name, which lets each caller react in its own way: LanguageOf
// turns it into a usage error, while LanguageOnCommandLine just passes it on.
std::optional<TLanguage> LanguageNamed(std::string_view name) {
    if (EqualsIgnoringAsciiCase(name, "de")) return TLanguage::German;
    if (EqualsIgnoringAsciiCase(name, "en")) return TLanguage::English;
    return std::nullopt;
}

void ChooseLanguage(TLanguage language) {
    // Relaxed order is enough because the value stands alone: no other data is published by this
    // store, and the catalogues are constants.
    chosen.store(language, std::memory_order_relaxed);
}

TLanguage ChosenLanguage() {
    return chosen.load(std::memory_order_relaxed);
}

// Calls can be nested to build a sentence: ValueMissing with "--lang" and the text of
// LanguageValue gives "--lang lacks the language." in English.
std::string TextOf(Text id, const std::vector<std::string>& args) {
    // Any value but English selects the German catalogue.
    const TextCatalogue& texts =
        ChosenLanguage() == TLanguage::English ? EnglishTexts : GermanTexts;
    // The id's number is the index into the catalogue, so Text::Count, which only marks the end,
    // must not be passed.
    return messages::Format(texts[static_cast<std::size_t>(id)], args);
}

}  // namespace kestrin::tool
