#include "query/LibraryState.h"

namespace kestrin {

std::string LibraryState::Unusable(TLanguage language, messages::Message missing,
                                   messages::Message tooOld) const {
    if (!Missing.empty()) return messages::Format(language, missing, {VisibleText(Missing)});
    if (!Found.empty())
        return messages::Format(language, tooOld, {Name, VisibleText(Found), Oldest});
    return {};
}

}  // namespace kestrin
