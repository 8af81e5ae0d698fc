/*
 * Looks up a message by language and key, and fills in its placeholders from a list of arguments.
 */
#include "query/Messages.h"

namespace kestrin::messages {

std::string_view Text(TLanguage language, Message key) {
    // Every value other than English gets the German text.
    const Catalogue& texts = language == TLanguage::English ? English : German;
    // The key's enumerator value is the index, so Message::Count, which only ends the enum, is no
    // valid key.
    return texts[static_cast<size_t>(key)];
}

std::string Format(TLanguage language, Message key, const std::vector<std::string>& args) {
    return Format(Text(language, key), args);
}

}  // namespace kestrin::messages
