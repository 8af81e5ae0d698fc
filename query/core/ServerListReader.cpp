/*
 * Fills the arrays of a server list so that entry i of each selected array belongs to record i.
 * Both ReadServerList functions count the records for the reserve, then call BeginRecord and feed
 * the fields of each record in turn. BeginRecord appends a placeholder to each selected array,
 * which a field then overwrites. Take finishes the last record and moves the list out, so it comes
 * last.
 */
#include "query/core/ServerListReader.h"

#include <array>

#include "query/core/Records.h"
#include "query/core/TextCodec.h"

namespace kestrin {

// The arrays get their room first and grow by appending: no pass of zeros over memory that is
// written next.
ServerListReader::ServerListReader(bool uidFlag, bool shortFlag, size_t records) {
    for (size_t field = 0; field < Fields.size(); ++field) {
        const FieldMap& map = Fields[field];
        // Short outweighs uid: with both set, only the three Always arrays are filled.
        const bool filled = map.When == Filled::Always ||
                            (!shortFlag && map.When == Filled::Full) ||
                            (!shortFlag && uidFlag && map.When == Filled::Uid);
        if (!filled) continue;
        if (map.Number) {
            FNumberOf[field] = &(FList.*map.Number);
            FNumbers[FNumberCount++] = FNumberOf[field];
            FNumberOf[field]->reserve(records);
        } else {
            FTextOf[field] = &(FList.*map.Text);
            FTexts[FTextCount++] = FTextOf[field];
            FTextOf[field]->reserve(records);
        }
    }
}

void ServerListReader::BeginRecord() {
    // The previous record's repeats must be noted before FRepeated is cleared below.
    EndRecord();
    FInRecord = true;
    FSeen = 0;
    FRepeated = 0;
    FNext = 0;
    // An absent key keeps this -1, or the empty text, and the arrays stay equally long.
    for (size_t i = 0; i < FNumberCount; ++i) FNumbers[i]->push_back(-1);
    for (size_t i = 0; i < FTextCount; ++i) FTexts[i]->emplace_back();
}

void ServerListReader::EndRecord() {
    if (!FInRecord || FRepeated == 0) return;
    // Id is filled whatever the flags are, so its size tells the current record's index.
    const size_t record = FList.Id.size() - 1;
    for (size_t field = 0; field < Fields.size(); ++field) {
        // FieldAt sets these bits before it looks for an array, so a repeated key is noted even
        // when its array is not filled.
        if (FRepeated & (uint32_t{1} << field))
            FList.RepeatedKeys.push_back({record, std::string(Fields[field].Key)});
    }
}

TServerListResponse ServerListReader::Take() {
    EndRecord();
    FInRecord = false;
    return std::move(FList);
}

TServerListResponse ReadServerList(std::string_view dataLine, bool uidFlag, bool shortFlag) {
    size_t records = 0;
    ForEachRecord(dataLine, [&](std::string_view) { ++records; });
    ServerListReader reader(uidFlag, shortFlag, records);
    ForEachRecord(dataLine, [&](std::string_view record) {
        reader.BeginRecord();
        size_t start = 0;
        for (;;) {
            const size_t blank = record.find(' ', start);
            const bool last = blank == std::string_view::npos;
            const std::string_view word =
                record.substr(start, last ? std::string_view::npos : blank - start);
            const size_t eq = word.find('=');
            // Only the first "=" splits the word; later ones stay in the value. For
            // "virtualserver_port=x" the port becomes 0 if a blank follows and -3 if the record
            // ends there.
            if (eq != std::string_view::npos)
                reader.Field(word.substr(0, eq), word.substr(eq + 1), true, last ? -3 : 0);
            // Leaves the lambda for this record only; the next record follows.
            if (last) return;
            start = blank + 1;
        }
    });
    return reader.Take();
}

// Each key of the set is looked up once, not once per record.
TServerListResponse ReadServerList(const RecordSet& records, bool uidFlag, bool shortFlag) {
    std::vector<size_t> fieldOfKey;
    fieldOfKey.reserve(records.Keys().size());
    // A key that is not read maps to FieldCount, which FieldAt ignores.
    for (const std::string_view key : records.Keys())
        fieldOfKey.push_back(ServerListReader::FieldOf(key));
    ServerListReader reader(uidFlag, shortFlag, records.Size());
    for (size_t r = 0; r < records.Size(); ++r) {
        reader.BeginRecord();
        records.ForEachNumberedField(r, [&](uint32_t key, std::string_view value) {
            reader.FieldAt(fieldOfKey[key], value, false, -3);
        });
    }
    return reader.Take();
}

}  // namespace kestrin
