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

TServerListResponse ReadServerList(std::string_view dataLine, bool uidFlag, bool shortFlag) {
    const std::vector<std::string_view> records = SplitRecords(dataLine);
    const size_t n = records.size();
    const bool full = !shortFlag;
    TServerListResponse list;
    list.Id.resize(n);
    list.Port.resize(n);
    list.Status.resize(n);
    if (full) {
        list.ClientsOnline.resize(n);
        list.QueryClientsOnline.resize(n);
        list.MaxClients.resize(n);
        list.Uptime.resize(n);
        list.Name.resize(n);
        list.Autostart.resize(n);
        list.MachineId.resize(n);
        if (uidFlag) list.UniqueIdentifier.resize(n);
    }
    for (size_t i = 0; i < n; ++i) {
        const auto v = codec::FindRawValues(records[i], Keys);
        list.Id[i] = ToInt64OrMarker(v[Id]);
        list.Port[i] = ToInt64OrMarker(v[Port]);
        list.Status[i] = TextOf(v[Status]);
        if (!full) continue;
        list.ClientsOnline[i] = ToInt64OrMarker(v[ClientsOnline]);
        list.QueryClientsOnline[i] = ToInt64OrMarker(v[QueryClientsOnline]);
        list.MaxClients[i] = ToInt64OrMarker(v[MaxClients]);
        list.Uptime[i] = ToInt64OrMarker(v[Uptime]);
        list.Name[i] = TextOf(v[Name]);
        list.Autostart[i] = ToInt64OrMarker(v[Autostart]);
        list.MachineId[i] = TextOf(v[MachineId]);
        if (uidFlag) list.UniqueIdentifier[i] = TextOf(v[UniqueIdentifier]);
    }
    return list;
}

}  // namespace kestrin
