#include "tool/ExcludeList.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "tool/SettingsError.h"

namespace kestrin::tool {

namespace {

std::string_view TrimBlanks(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

std::optional<int64_t> ParseServerId(std::string_view entry) {
    // from_chars takes "-" but not "+"; a written plus sign is still a plain decimal number.
    if (entry.starts_with('+') && entry.size() > 1 && entry[1] != '-') entry.remove_prefix(1);
    int64_t id = 0;
    const auto [end, error] = std::from_chars(entry.data(), entry.data() + entry.size(), id);
    if (error != std::errc() || end != entry.data() + entry.size()) return std::nullopt;
    return id;
}

}  // namespace

TExcludeList TExcludeList::Parse(std::string_view setting) {
    TExcludeList list;
    std::size_t start = 0;
    while (start <= setting.size()) {
        const std::size_t comma = std::min(setting.find(',', start), setting.size());
        const std::string_view entry = TrimBlanks(setting.substr(start, comma - start));
        start = comma + 1;
        if (entry.empty()) continue;
        const auto id = ParseServerId(entry);
        if (!id) {
            throw TSettingsError("Ungültiger Eintrag in Exclude: „" + std::string(entry) +
                                 "“ ist keine Server-ID (ganze Zahl erwartet).");
        }
        list.FIds.push_back(*id);
    }
    return list;
}

bool TExcludeList::Contains(int64_t serverId) const {
    return std::find(FIds.begin(), FIds.end(), serverId) != FIds.end();
}

}  // namespace kestrin::tool
