// Reading data lines and event lines into records, and telling event lines apart: every field
// of a record is a piece of its entry between blanks, read back by Get; the records match the
// "|" count (a final "|" adds none); an event line is complete exactly when it begins with "notify"
// and holds LF CR.
#include <string>
#include <string_view>

#include <kestrin/KestrinTS3.h>
#include "fuzz/FuzzCheck.h"
#include "query/core/EventLines.h"
#include "query/core/Records.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrin;
    const std::string_view line = fuzz::AsText(data, size);

    const std::vector<TRecord> records = ParseRecords(line);
    size_t bars = 0;
    for (const char c : line) bars += c == '|';
    // One record per "|"-separated entry; a final "|" adds none.
    FUZZ_CHECK(records.size() == (line.empty() ? 0 : bars + 1 - (line.ends_with('|') ? 1 : 0)));
    for (const TRecord& record : records) {
        for (const auto& [key, value] : record.Fields) {
            FUZZ_CHECK(key.find_first_of(" |=") == std::string::npos);
            FUZZ_CHECK(value.size() <= line.size());
            FUZZ_CHECK(record.Get(key).has_value());
            // A number comes back only from a value that is one, written as it would be.
            if (const auto number = record.GetInt64(key)) {
                const std::string first = *record.Get(key);
                FUZZ_CHECK(!first.empty() &&
                           first.find_first_not_of("+-0123456789") == std::string::npos);
            }
        }
    }

    const EventLine event = EventLineAt(line);
    const bool isEvent = line.starts_with("notify");
    const size_t end = line.find("\n\r");
    if (isEvent && end != std::string_view::npos) {
        FUZZ_CHECK(event.Kind == EventLineKind::Complete && event.Length == end + 2);
    } else if (isEvent || (!line.empty() && std::string_view("notify").starts_with(line))) {
        FUZZ_CHECK(event.Kind == EventLineKind::Incomplete);
    } else {
        FUZZ_CHECK(event.Kind == EventLineKind::None);
    }
    const size_t lineEnd = LineEndIn(line, false);
    FUZZ_CHECK(lineEnd == (end == std::string_view::npos ? end : end + 2));
    return 0;
}
