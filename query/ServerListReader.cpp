#include "query/ServerListReader.h"

#include <array>

#include "query/Records.h"
#include "query/TextCodec.h"

namespace kestrin {

namespace {

using codec::RawValue;
using codec::ToInt64OrMarker;

using namespace serverlist;

std::string TextOf(const RawValue& value) {
    return value.Found ? codec::Unescape(value.Text) : std::string();
}

}  // namespace

void NoteRepeatedKeys(TServerListResponse& list, std::size_t record, uint32_t repeated) {
    for (std::size_t k = 0; k < FieldCount; ++k) {
        if (repeated & (uint32_t{1} << k))
            list.RepeatedKeys.push_back({record, std::string(Keys[k])});
    }
}

// The arrays get their room first and grow by appending: no pass of zeros over memory that is
// written next, and no list of the records' places.
TServerListResponse ReadServerList(std::string_view dataLine, bool uidFlag, bool shortFlag) {
    const bool full = !shortFlag;
    TServerListResponse list;
    size_t n = 0;
    ForEachRecord(dataLine, [&](std::string_view) { ++n; });
    list.Id.reserve(n);
    list.Port.reserve(n);
    list.Status.reserve(n);
    if (full) {
        list.ClientsOnline.reserve(n);
        list.QueryClientsOnline.reserve(n);
        list.MaxClients.reserve(n);
        list.Uptime.reserve(n);
        list.Name.reserve(n);
        list.Autostart.reserve(n);
        list.MachineId.reserve(n);
        if (uidFlag) list.UniqueIdentifier.reserve(n);
    }
    ForEachRecord(dataLine, [&](std::string_view record) {
        uint32_t repeated = 0;
        const auto v = codec::FindRawValues(record, Keys, &repeated);
        if (repeated != 0) NoteRepeatedKeys(list, list.Id.size(), repeated);
        list.Id.push_back(ToInt64OrMarker(v[Id]));
        list.Port.push_back(ToInt64OrMarker(v[Port]));
        list.Status.push_back(TextOf(v[Status]));
        if (!full) return;
        list.ClientsOnline.push_back(ToInt64OrMarker(v[ClientsOnline]));
        list.QueryClientsOnline.push_back(ToInt64OrMarker(v[QueryClientsOnline]));
        list.MaxClients.push_back(ToInt64OrMarker(v[MaxClients]));
        list.Uptime.push_back(ToInt64OrMarker(v[Uptime]));
        list.Name.push_back(TextOf(v[Name]));
        list.Autostart.push_back(ToInt64OrMarker(v[Autostart]));
        list.MachineId.push_back(TextOf(v[MachineId]));
        if (uidFlag) list.UniqueIdentifier.push_back(TextOf(v[UniqueIdentifier]));
    });
    return list;
}

}  // namespace kestrin
