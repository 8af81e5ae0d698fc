/*
 * Turns a library's state into a text for the user: Missing goes before Found, and with both empty
 * the text is empty.
 */
#include "query/LibraryState.h"

namespace kestrin {

std::string LibraryState::Unusable(TLanguage language, messages::Message missing,
                                   messages::Message tooOld) const {
    if (!Missing.empty()) return messages::Format(language, missing, {Missing});
    if (!Found.empty()) return messages::Format(language, tooOld, {Name, Found, Oldest});
    return {};
}

}  // namespace kestrin
