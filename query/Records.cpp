#include "query/Records.h"

#include "query/TextCodec.h"

namespace kestrin {

namespace {

TRecord ParseRecord(std::string_view entry) {
    TRecord record;
    while (!entry.empty()) {
        const size_t blank = entry.find(' ');
        const std::string_view pair = entry.substr(0, blank);
        entry = blank == std::string_view::npos ? std::string_view() : entry.substr(blank + 1);
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            record.Fields.emplace_back(std::string(pair), std::string());
        } else {
            record.Fields.emplace_back(std::string(pair.substr(0, equals)),
                                       codec::Unescape(pair.substr(equals + 1)));
        }
    }
    return record;
}

}  // namespace

std::vector<std::string_view> SplitRecords(std::string_view line) {
    std::vector<std::string_view> entries;
    size_t start = 0;
    while (start < line.size()) {
        const size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            entries.push_back(line.substr(start));
            break;
        }
        entries.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
    return entries;
}

std::vector<TRecord> ParseRecords(std::string_view line) {
    std::vector<TRecord> records;
    for (const std::string_view entry : SplitRecords(line)) records.push_back(ParseRecord(entry));
    return records;
}

std::optional<std::string> TRecord::Get(std::string_view key) const {
    for (const auto& [name, value] : Fields) {
        if (name == key) return value;
    }
    return std::nullopt;
}

std::optional<int64_t> TRecord::GetInt64(std::string_view key) const {
    const auto value = Get(key);
    int64_t number;
    if (!value || !ParseInt64(*value, number)) return std::nullopt;
    return number;
}

}  // namespace kestrin
