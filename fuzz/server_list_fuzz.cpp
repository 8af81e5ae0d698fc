// Reading a "serverlist" data line into parallel arrays: the arrays agree in length with the
// record count of the "|" rule, and every field agrees with the per-key lookups on its record.
//
// Input: a flag byte (bit 0 uid, bit 1 short), then the data line.
#include <string>
#include <string_view>
#include <vector>

#include <kestrin/KestrinTS3.h>
#include "fuzz/FuzzCheck.h"
#include "query/core/ServerListReader.h"

namespace {

using kestrin::TKestrinTS3;
using kestrin::TServerListResponse;

// Records by the "|" rule: none for an empty line, none for the empty piece after a final "|".
std::vector<std::string_view> Records(std::string_view line) {
    std::vector<std::string_view> records;
    size_t start = 0;
    while (start < line.size()) {
        const size_t bar = line.find('|', start);
        if (bar == std::string_view::npos) {
            records.push_back(line.substr(start));
            break;
        }
        records.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
    return records;
}

// The same count from the bars alone: one record more than there are bars, one fewer when the
// line ends with a bar.
size_t RecordCount(std::string_view line) {
    if (line.empty()) return 0;
    size_t bars = 0;
    for (const char c : line) bars += c == '|';
    return bars + 1 - (line.back() == '|');
}

template <typename T>
void CheckLength(const std::vector<T>& field, bool filled, size_t count) {
    FUZZ_CHECK(field.size() == (filled ? count : 0));
}

void CheckLengths(const TServerListResponse& list, bool uid, bool shortList, size_t count) {
    CheckLength(list.Id, true, count);
    CheckLength(list.Port, true, count);
    CheckLength(list.Status, true, count);
    CheckLength(list.ClientsOnline, !shortList, count);
    CheckLength(list.QueryClientsOnline, !shortList, count);
    CheckLength(list.MaxClients, !shortList, count);
    CheckLength(list.Uptime, !shortList, count);
    CheckLength(list.Name, !shortList, count);
    CheckLength(list.Autostart, !shortList, count);
    CheckLength(list.MachineId, !shortList, count);
    CheckLength(list.UniqueIdentifier, !shortList && uid, count);
}

void CheckNumbers(const std::vector<int64_t>& field, const char* key,
                  const std::vector<std::string_view>& records) {
    for (size_t i = 0; i < field.size(); ++i)
        FUZZ_CHECK(field[i] == TKestrinTS3::GetInt64Value(key, records[i]));
}

void CheckTexts(const std::vector<std::string>& field, const char* key,
                const std::vector<std::string_view>& records) {
    for (size_t i = 0; i < field.size(); ++i)
        FUZZ_CHECK(field[i] == TKestrinTS3::GetValue(key, records[i]));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input = kestrin::fuzz::AsText(data, size);
    const uint8_t flags = kestrin::fuzz::TakeByte(input);
    const bool uid = flags & 1;
    const bool shortList = flags & 2;
    // A data line is one line of a reply: it never holds CR or LF.
    std::string line(input);
    for (char& c : line)
        if (c == '\r' || c == '\n') c = ' ';

    const TServerListResponse list = kestrin::ReadServerList(line, uid, shortList);
    const std::vector<std::string_view> records = Records(line);
    FUZZ_CHECK(records.size() == RecordCount(line));
    CheckLengths(list, uid, shortList, RecordCount(line));

    CheckNumbers(list.Id, "virtualserver_id", records);
    CheckNumbers(list.Port, "virtualserver_port", records);
    CheckTexts(list.Status, "virtualserver_status", records);
    CheckNumbers(list.ClientsOnline, "virtualserver_clientsonline", records);
    CheckNumbers(list.QueryClientsOnline, "virtualserver_queryclientsonline", records);
    CheckNumbers(list.MaxClients, "virtualserver_maxclients", records);
    CheckNumbers(list.Uptime, "virtualserver_uptime", records);
    CheckTexts(list.Name, "virtualserver_name", records);
    CheckNumbers(list.Autostart, "virtualserver_autostart", records);
    CheckTexts(list.MachineId, "virtualserver_machine_id", records);
    CheckTexts(list.UniqueIdentifier, "virtualserver_unique_identifier", records);
    return 0;
}
