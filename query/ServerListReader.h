// Reading a "serverlist" reply into parallel arrays: the one map of keys to the arrays of
// TServerListResponse, fed by a raw data line and by records that came as values alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

class RecordSet;

// Records are read one at a time, their fields in order. Which arrays are filled depends on
// the short and uid flags. A number that is absent is -1; one that is not a decimal integer
// the marker its feeder gives. A key a record gives twice counts with its first value and is
// noted in RepeatedKeys, in the order of the keys.
class ServerListReader {
  public:
    // records: how many follow, for the arrays' room.
    ServerListReader(bool uidFlag, bool shortFlag, size_t records);
    void BeginRecord();
    // text is escaped as in a raw line when escaped, plain text otherwise.
    void Field(std::string_view key, std::string_view text, bool escaped, int64_t notANumber) {
        FieldAt(FieldOf(key, FNext), text, escaped, notANumber);
    }
    // The same for the field FieldOf gave for the key.
    void FieldAt(size_t field, std::string_view text, bool escaped, int64_t notANumber);
    TServerListResponse Take();

    // The field key is read into, hint tried first; one past the last for a key not read.
    static size_t FieldOf(std::string_view key, size_t hint = 0);

  private:
    void EndRecord();

    TServerListResponse FList;
    uint32_t FFilled = 0;  // the fields whose arrays the flags fill, one bit each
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
