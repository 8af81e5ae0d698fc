// Reading a "serverlist" reply into parallel arrays: the one map of keys to the arrays of
// TServerListResponse, fed by a raw data line and by records that came as values alike.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "query/core/TextCodec.h"
#include "text/Integer.h"

namespace kestrin {

class RecordSet;

// Records are read one at a time, their fields in order. Which arrays are filled depends on
// the short and uid flags. A number that is absent is -1; one that is not a decimal integer
// the marker its feeder gives. A key a record gives twice counts with its first value and is
// noted in RepeatedKeys, in the order of the keys.
class ServerListReader {
  public:
    // Which flags a field's array is filled for.
    enum class Filled { Always, Full, Uid };
    // A key, the array its values go to (a number's or a text's), and when that array is filled.
    struct FieldMap {
        std::string_view Key;
        std::vector<int64_t> TServerListResponse::*Number;
        std::vector<std::string> TServerListResponse::*Text;
        Filled When;
    };
    using List = TServerListResponse;
    // The one map of a list, in the order of TServerListResponse, which the notes of repeated
    // keys follow.
    static constexpr std::array<FieldMap, 11> Fields{{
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
    static constexpr size_t FieldCount = Fields.size();
    static_assert(FieldCount <= 32, "one bit per field");

    // records: how many follow, for the arrays' room.
    ServerListReader(bool uidFlag, bool shortFlag, size_t records);
    // It points into its own list.
    ServerListReader(const ServerListReader&) = delete;
    ServerListReader& operator=(const ServerListReader&) = delete;

    void BeginRecord();
    // text is escaped as in a raw line when escaped, plain text otherwise.
    void Field(std::string_view key, std::string_view text, bool escaped, int64_t notANumber) {
        FieldAt(FieldOf(key, FNext), text, escaped, notANumber);
    }
    // The same for the field FieldOf gave for the key. Inline, as the per-field work of a long
    // list: a call into the library could not be inlined.
    void FieldAt(size_t field, std::string_view text, bool escaped, int64_t notANumber) {
        if (field >= FieldCount) return;
        const uint32_t bit = uint32_t{1} << field;
        if (FSeen & bit) {
            FRepeated |= bit;
            return;
        }
        FSeen |= bit;
        FNext = field + 1;
        if (FNumberOf[field]) {
            int64_t number = 0;
            FNumberOf[field]->back() = ParseInt64(text, number) ? number : notANumber;
        } else if (FTextOf[field]) {
            std::string& out = FTextOf[field]->back();
            if (escaped)
                out = codec::Unescape(text);
            else
                out = text;
        }
    }
    TServerListResponse Take();

    // The field key is read into, hint tried first; FieldCount for a key not read.
    static size_t FieldOf(std::string_view key, size_t hint = 0) {
        if (hint < FieldCount && key == Fields[hint].Key) return hint;
        size_t field = 0;
        while (field < FieldCount && key != Fields[field].Key) ++field;
        return field;
    }

  private:
    void EndRecord();

    TServerListResponse FList;
    // The arrays the flags fill: by field (none for one not filled), and each kind's in a row.
    std::array<std::vector<int64_t>*, FieldCount> FNumberOf{};
    std::array<std::vector<std::string>*, FieldCount> FTextOf{};
    std::array<std::vector<int64_t>*, FieldCount> FNumbers{};
    std::array<std::vector<std::string>*, FieldCount> FTexts{};
    size_t FNumberCount = 0;
    size_t FTextCount = 0;
    bool FInRecord = false;
    size_t FNext = 0;        // the key tried first: the one after the last found
    uint32_t FSeen = 0;      // the fields of the current record met so far, one bit each
    uint32_t FRepeated = 0;  // those of them met twice
};

// A raw reply's data line: records separated by "|" (an empty line gives none, and so does an
// empty piece after a final "|"), fields by blanks, "key" without "=" not a field. A value that
// is not a number reads as 0 when more of its record follows it, -3 at the record's end.
TServerListResponse ReadServerList(std::string_view dataLine, bool uidFlag, bool shortFlag);
// Records that came as values; a value that is not a number reads as -3.
TServerListResponse ReadServerList(const RecordSet& records, bool uidFlag, bool shortFlag);

}  // namespace kestrin
