/*
 * Splits a comma-separated setting into server ids, kept in written order with duplicates, and
 * looks an id up among them by linear search.
 */
#include "tool/ExcludeList.h"

#include <algorithm>
#include <limits>
#include <string>

#include "text/Ascii.h"
#include "text/Integer.h"
#include "tool/SettingsError.h"
#include "tool/Texts.h"

namespace kestrin::tool {

TExcludeList TExcludeList::Parse(std::string_view setting) {
    TExcludeList list;
    std::size_t start = 0;
    // The last entry ends at size(), which puts start one past it and ends the loop: for "5,"
    // start goes 0, 2, 3, and the empty entry at 2 is skipped.
    while (start <= setting.size()) {
        const std::size_t comma = std::min(setting.find(',', start), setting.size());
        const std::string_view entry = TrimBlanks(setting.substr(start, comma - start));
        start = comma + 1;
        if (entry.empty()) continue;
        const auto id =
            ParseInteger(entry, IntegerForms::DecimalOrHexadecimal,
                         std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max());
        // Throwing drops the ids gathered so far, so a caller gets the whole list or none.
        if (!id) throw TSettingsError(TextOf(Text::ExcludeEntryInvalid, {VisibleText(entry)}));
        list.FIds.push_back(*id);
    }
    return list;
}

bool TExcludeList::Contains(int64_t serverId) const {
    return std::find(FIds.begin(), FIds.end(), serverId) != FIds.end();
}

}  // namespace kestrin::tool
