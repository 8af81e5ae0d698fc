#include "query/core/Records.h"

#include <algorithm>

#include "query/core/TextCodec.h"

namespace kestrin {

namespace {

// Room for every field at once (one per blank at most): a vector that grows moves its pairs of
// strings at every step.
TRecord ParseRecord(std::string_view entry) {
    TRecord record;
    record.Fields.reserve(static_cast<size_t>(std::count(entry.begin(), entry.end(), ' ')) + 1);
    while (!entry.empty()) {
        const size_t blank = entry.find(' ');
        const std::string_view pair = entry.substr(0, blank);
        entry = blank == std::string_view::npos ? std::string_view() : entry.substr(blank + 1);
        if (pair.empty()) continue;
        const size_t equals = pair.find('=');
        auto& [key, value] = record.Fields.emplace_back();
        key.assign(pair.substr(0, equals));
        if (equals != std::string_view::npos) value = codec::Unescape(pair.substr(equals + 1));
    }
    return record;
}

}  // namespace

std::vector<TRecord> ParseRecords(std::string_view line) {
    std::vector<TRecord> records;
    ForEachRecord(line, [&](std::string_view entry) { records.push_back(ParseRecord(entry)); });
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

namespace kestrin {

void RecordSet::BeginRecord() {
    FRecordStarts.push_back(FFieldKeys.size());
}

// Records mostly give their keys in one order: the key at the same place in the record before
// is tried first, and the map only when it is not the one.
uint32_t RecordSet::KeyNumber(std::string_view key) {
    const size_t records = FRecordStarts.size();
    if (records >= 2) {
        const size_t place = FFieldKeys.size() - FRecordStarts[records - 1];
        const size_t before = FRecordStarts[records - 2] + place;
        if (before < FRecordStarts[records - 1] && FKeyViews[FFieldKeys[before]] == key)
            return FFieldKeys[before];
    }
    const auto known = FKeyNumbers.find(key);
    if (known != FKeyNumbers.end()) return known->second;
    const auto number = static_cast<uint32_t>(FKeys.size());
    FKeyViews.push_back(FKeys.emplace_back(key));
    FKeyNumbers.emplace(FKeyViews.back(), number);
    return number;
}

void RecordSet::Field(std::string_view key, std::string_view value) {
    FFieldKeys.push_back(KeyNumber(key));
    FValues += value;
    FValueEnds.push_back(FValues.size());
}

std::vector<TRecord> RecordSet::ToRecords() const {
    std::vector<TRecord> records(Size());
    for (size_t r = 0; r < records.size(); ++r) {
        ForEachField(r, [&](std::string_view key, std::string_view value) {
            records[r].Fields.emplace_back(key, value);
        });
    }
    return records;
}

void AppendDataLine(std::string& out, const RecordSet& records) {
    for (size_t r = 0; r < records.Size(); ++r) {
        if (r > 0) out += '|';
        bool first = true;
        records.ForEachField(r, [&](std::string_view key, std::string_view value) {
            if (!first) out += ' ';
            first = false;
            // Escaped too: a key holding a blank, "|" or a line break must not make fields,
            // records or lines of its own.
            codec::AppendEscaped(out, key);
            out += '=';
            codec::AppendEscaped(out, value);
        });
    }
}

void AppendErrorLine(std::string& out, const ReplyStatus& status) {
    out += "error id=";
    out += std::to_string(status.Code);
    out += " msg=";
    codec::AppendEscaped(out, status.Message);
    if (status.FailedPermId >= 0) {
        out += " failed_permid=";
        out += std::to_string(status.FailedPermId);
    }
    if (!status.ExtraMessage.empty()) {
        out += " extra_msg=";
        codec::AppendEscaped(out, status.ExtraMessage);
    }
}

}  // namespace kestrin
