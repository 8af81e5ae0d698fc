// A reply's data line (or an event line's rest) split into its records, and records that came
// as values (WebQuery's replies) held compactly.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

// The "|"-separated entries of line, each handed to take in turn; one rule for every reader:
// an empty line has none, an empty piece after a final "|" is none, an empty piece anywhere
// else is an empty entry.
template <typename Take>
void ForEachRecord(std::string_view line, Take&& take) {
    size_t start = 0;
    while (start < line.size()) {
        const size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            take(line.substr(start));
            return;
        }
        take(line.substr(start, bar - start));
        start = bar + 1;
    }
}

// One record per entry; in each, the blank-separated "key=value" pairs in order, the values
// unescaped ("key" alone: an empty value).
std::vector<TRecord> ParseRecords(std::string_view line);

// Records as values, in order, their values plain text. A long list costs about its values'
// text: each key is held once, and a field is its key's number and where its value ends.
class RecordSet {
  public:
    void BeginRecord();
    void Field(std::string_view key, std::string_view value);

    size_t Size() const noexcept { return FRecordStarts.size(); }
    bool Empty() const noexcept { return FRecordStarts.empty(); }
    // The keys met, each once, in the order first met: a field's key number is its place here.
    const std::vector<std::string_view>& Keys() const noexcept { return FKeyViews; }
    // take(keyNumber, value) for each field of record, in order.
    template <typename Take>
    void ForEachNumberedField(size_t record, Take&& take) const {
        const size_t end =
            record + 1 < FRecordStarts.size() ? FRecordStarts[record + 1] : FFieldKeys.size();
        for (size_t f = FRecordStarts[record]; f < end; ++f) {
            const size_t from = f == 0 ? 0 : FValueEnds[f - 1];
            take(FFieldKeys[f], std::string_view(FValues).substr(from, FValueEnds[f] - from));
        }
    }
    // take(key, value) for each field of record, in order.
    template <typename Take>
    void ForEachField(size_t record, Take&& take) const {
        ForEachNumberedField(
            record, [&](uint32_t key, std::string_view value) { take(FKeyViews[key], value); });
    }
    std::vector<TRecord> ToRecords() const;

  private:
    uint32_t KeyNumber(std::string_view key);

    std::deque<std::string> FKeys;            // a deque: the views into them stay valid
    std::vector<std::string_view> FKeyViews;  // for the lookup by number, quicker than a deque's
    std::unordered_map<std::string_view, uint32_t> FKeyNumbers;
    std::string FValues;
    std::vector<uint32_t> FFieldKeys;
    std::vector<size_t> FValueEnds;
    std::vector<size_t> FRecordStarts;  // each record's first field
};

// What a reply's error line says, for a reply that came as values. FailedPermId is -1 when
// none is named, as the error line's reader gives for an absent failed_permid.
struct ReplyStatus {
    int64_t Code = 0;
    std::string Message;
    std::string ExtraMessage;
    int64_t FailedPermId = -1;
};

// The records as a raw data line ("|" between records, blanks between fields, keys and values
// escaped) and the status as a raw error line, at the end of out, without line ends.
void AppendDataLine(std::string& out, const RecordSet& records);
void AppendErrorLine(std::string& out, const ReplyStatus& status);

}  // namespace kestrin
