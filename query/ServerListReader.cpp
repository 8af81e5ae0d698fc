/*
 * Turns a server list reply into parallel arrays, one per field, in which index r of every filled
 * array belongs to record r. Both ReadServerList overloads drive the same reader, one from the raw
 * data line and one from records already split: BeginRecord opens a record, the field calls
 * overwrite its defaults, and Take closes the last record and hands the list out. The two flags
 * decide once, in the constructor, which arrays are filled; the others stay empty. Bit masks
 * indexed by table row carry what was filled, seen and repeated.
 */
#include "query/ServerListReader.h"

#include <array>

#include "query/Records.h"
#include "query/TextCodec.h"

namespace kestrin {

namespace {

using List = TServerListResponse;

// Which flags a field's array is filled for.
enum class Filled { Always, Full, Uid };

// The one map of a list: each key, the array its values go to (a number's or a text's), and
// when that array is filled; in the order of TServerListResponse, which the notes of repeated
// keys follow.
struct FieldMap {
    // Exactly one of Number and Text is set in a row: the code tests Number and otherwise uses
    // Text unchecked.
    std::string_view Key;
    std::vector<int64_t> List::*Number;
    std::vector<std::string> List::*Text;
    Filled When;
};

// A row's position is also its bit in FFilled, FSeen and FRepeated. The array size must match the
// rows: a row left out would be zeroed, with both pointers null and When equal to Always, and the
// constructor would go through a null member pointer.
constexpr std::array<FieldMap, 11> Fields{{
    {"virtualserver_id", &List::Id, nullptr, Filled::Always},
    {"virtualserver_port", &List::Port, nullptr, Filled::Always},
    {"virtualserver_status", nullptr, &List::Status, Filled::Always},
    {"virtualserver_clientsonline", &List::ClientsOnline, nullptr, Filled::Full},
    {"virtualserver_queryclientsonline", &List::QueryClientsOnline, nullptr, Filled::Full},
    {"virtualserver_maxclients", &List::MaxClients, nullptr, Filled::Full},
    {"virtualserver_uptime", &List::Uptime, nullptr, Filled::Full},
    {"virtualserver_name", nullptr, &List::Name, Filled::Full},
    {"virtualserver_autostart", &List::Autostart, nullptr, Filled::Full},
    {"virtualserver_machine_id", nullptr, &List::MachineId, Filled::Full},
    {"virtualserver_unique_identifier", nullptr, &List::UniqueIdentifier, Filled::Uid},
}};
// The masks are uint32_t, and shifting by 32 or more would be undefined.
static_assert(Fields.size() <= 32, "one bit per field");

int64_t NumberOf(std::string_view text, int64_t notANumber) {
    int64_t number = 0;
    return ParseInt64(text, number) ? number : notANumber;
}

}  // namespace

// The arrays get their room first and grow by appending: no pass of zeros over memory that is
// written next.
ServerListReader::ServerListReader(bool uidFlag, bool shortFlag, size_t records) {
    for (size_t field = 0; field < Fields.size(); ++field) {
        const FieldMap& map = Fields[field];
        // The short flag wins over the uid flag: with both set, only the id, port and status
        // arrays are filled.
        const bool filled = map.When == Filled::Always ||
                            (!shortFlag && map.When == Filled::Full) ||
                            (!shortFlag && uidFlag && map.When == Filled::Uid);
        if (!filled) continue;
        FFilled |= uint32_t{1} << field;
        if (map.Number)
            (FList.*map.Number).reserve(records);
        else
            (FList.*map.Text).reserve(records);
    }
}

// Appends a default to each filled array, -1 for a number and an empty string for a text, so the
// arrays stay equally long even when a record lacks a key.
void ServerListReader::BeginRecord() {
    // The previous record must be closed first: its notes need FRepeated before it is cleared and
    // the size of Id before it grows.
    EndRecord();
    FInRecord = true;
    FSeen = 0;
    FRepeated = 0;
    FNext = 0;
    for (size_t field = 0; field < Fields.size(); ++field) {
        if (!(FFilled & (uint32_t{1} << field))) continue;
        if (Fields[field].Number)
            (FList.*Fields[field].Number).push_back(-1);
        else
            (FList.*Fields[field].Text).emplace_back();
    }
}

// Notes each repeated key once per record, however often it came, and in table order rather than
// order of arrival.
void ServerListReader::EndRecord() {
    if (!FInRecord || FRepeated == 0) return;
    // Id is filled under every flag, so its last index is the current record's.
    const size_t record = FList.Id.size() - 1;
    for (size_t field = 0; field < Fields.size(); ++field) {
        if (FRepeated & (uint32_t{1} << field))
            FList.RepeatedKeys.push_back({record, std::string(Fields[field].Key)});
    }
}

// Tries the hinted row first, which spares the search when keys come in table order. An unknown
// key gives Fields.size(), which FieldAt ignores; a hint past the end is allowed too.
size_t ServerListReader::FieldOf(std::string_view key, size_t hint) {
    if (hint < Fields.size() && key == Fields[hint].Key) return hint;
    size_t field = 0;
    while (field < Fields.size() && key != Fields[field].Key) ++field;
    return field;
}

// Needs an open record, since it writes over the default that BeginRecord appended.
void ServerListReader::FieldAt(size_t field, std::string_view text, bool escaped,
                               int64_t notANumber) {
    if (field >= Fields.size()) return;
    const uint32_t bit = uint32_t{1} << field;
    // The first value wins: port=1 followed by port=2 keeps 1 and marks the repeat. This stands
    // before the FFilled test, so repeats of fields that are not filled are noted as well.
    if (FSeen & bit) {
        FRepeated |= bit;
        return;
    }
    FSeen |= bit;
    FNext = field + 1;
    if (!(FFilled & bit)) return;
    const FieldMap& map = Fields[field];
    if (map.Number) {
        (FList.*map.Number).back() = NumberOf(text, notANumber);
        return;
    }
    std::string& out = (FList.*map.Text).back();
    if (escaped)
        out = codec::Unescape(text);
    else
        out = text;
}

// No further BeginRecord closes the last record, so its notes are written here. The list is moved
// out, so this is the reader's last call.
TServerListResponse ServerListReader::Take() {
    EndRecord();
    FInRecord = false;
    return std::move(FList);
}

TServerListResponse ReadServerList(std::string_view dataLine, bool uidFlag, bool shortFlag) {
    size_t records = 0;
    // Counting with the same splitting rule as the second pass gives the exact number to reserve:
    // "a||b" counts three, and the empty middle entry becomes a record of defaults.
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
            // A word without "=" is skipped, as is the empty word between two blanks, and its
            // field keeps the default. The split is at the first "=", so a value that itself ends
            // in "=" stays whole.
            if (eq != std::string_view::npos)
                reader.Field(word.substr(0, eq), word.substr(eq + 1), true, last ? -3 : 0);
            // Leaves only the lambda, so the next record follows.
            if (last) return;
            start = blank + 1;
        }
    });
    return reader.Take();
}

// Each key of the set is looked up once, not once per record.
TServerListResponse ReadServerList(const RecordSet& records, bool uidFlag, bool shortFlag) {
    // Indexed by the set's key number; an unknown key holds Fields.size(), so its values are
    // dropped.
    std::vector<size_t> fieldOfKey;
    fieldOfKey.reserve(records.Keys().size());
    for (const std::string& key : records.Keys())
        fieldOfKey.push_back(ServerListReader::FieldOf(key));
    ServerListReader reader(uidFlag, shortFlag, records.Size());
    for (size_t r = 0; r < records.Size(); ++r) {
        reader.BeginRecord();
        // These values are passed as not escaped and stored as they are; a second unescaping would
        // change a text that contains a backslash.
        records.ForEachNumberedField(r, [&](uint32_t key, std::string_view value) {
            reader.FieldAt(fieldOfKey[key], value, false, -3);
        });
    }
    return reader.Take();
}

}  // namespace kestrin
