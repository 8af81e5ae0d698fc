/*
 * Turns one line of reply text into records and looks up fields in them. ForEachRecord cuts the
 * line at its bars, and each piece is then either kept as a view or parsed into key and value
 * strings of its own. Cutting happens before unescaping, so a separator that stands escaped inside
 * a value cannot split it. Lookups run over the parsed fields in their order of arrival.
 */
#include "query/Records.h"

#include <algorithm>

#include "query/TextCodec.h"

namespace kestrin {

namespace {

// Room for every field at once (one per blank at most): a vector that grows moves its pairs of
// strings at every step.
TRecord ParseRecord(std::string_view entry) {
    TRecord record;
    // "a=1 b=2" has one blank and so reserves two fields; repeated blanks merely reserve more than
    // is used.
    record.Fields.reserve(static_cast<size_t>(std::count(entry.begin(), entry.end(), ' ')) + 1);
    while (!entry.empty()) {
        const size_t blank = entry.find(' ');
        const std::string_view pair = entry.substr(0, blank);
        // Without a further blank this was the last pair, and the emptied view ends the loop. The
        // case needs its own test because npos + 1 wraps to 0 and would start over with the same
        // entry.
        entry = blank == std::string_view::npos ? std::string_view() : entry.substr(blank + 1);
        // Leading, trailing or doubled blanks produce empty pieces, which must not become fields
        // with an empty key.
        if (pair.empty()) continue;
        // Only the first equals sign separates: "k=a=b" gives the key "k" and the value "a=b".
        const size_t equals = pair.find('=');
        auto& [key, value] = record.Fields.emplace_back();
        // With no equals sign the length is npos, so the whole piece becomes the key and the value
        // stays empty. Keys are stored as received, without unescaping.
        key.assign(pair.substr(0, equals));
        if (equals != std::string_view::npos) value = codec::Unescape(pair.substr(equals + 1));
    }
    return record;
}

}  // namespace

// The views point into the memory behind line, which must outlive the returned vector.
std::vector<std::string_view> SplitRecords(std::string_view line) {
    std::vector<std::string_view> entries;
    ForEachRecord(line, [&](std::string_view entry) { entries.push_back(entry); });
    return entries;
}

std::vector<TRecord> ParseRecords(std::string_view line) {
    std::vector<TRecord> records;
    // An empty entry still yields a record, one without fields: "a=1||b=2" gives three records, so
    // positions match those from SplitRecords.
    ForEachRecord(line, [&](std::string_view entry) { records.push_back(ParseRecord(entry)); });
    return records;
}

// When a key occurs twice the first one wins. The result is a copy, and a key that is present
// without a value gives an empty string, as distinct from nullopt for a missing key.
std::optional<std::string> TRecord::Get(std::string_view key) const {
    for (const auto& [name, value] : Fields) {
        if (name == key) return value;
    }
    return std::nullopt;
}

std::optional<int64_t> TRecord::GetInt64(std::string_view key) const {
    const auto value = Get(key);
    int64_t number;
    // A missing key and a value that does not parse both end as nullopt; a caller who must tell
    // them apart has to use Get. The number is read only after ParseInt64 has reported success.
    if (!value || !ParseInt64(*value, number)) return std::nullopt;
    return number;
}

}  // namespace kestrin
