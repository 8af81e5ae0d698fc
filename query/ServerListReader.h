// Reading the data line of a "serverlist" reply into parallel arrays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

namespace serverlist {

// The keys a list's arrays are read from, in the order of TServerListResponse.
enum Field {
    Id,
    Port,
    Status,
    ClientsOnline,
    QueryClientsOnline,
    MaxClients,
    Uptime,
    Name,
    Autostart,
    MachineId,
    UniqueIdentifier,
    FieldCount
};

inline constexpr std::array<std::string_view, FieldCount> Keys{"virtualserver_id",
                                                               "virtualserver_port",
                                                               "virtualserver_status",
                                                               "virtualserver_clientsonline",
                                                               "virtualserver_queryclientsonline",
                                                               "virtualserver_maxclients",
                                                               "virtualserver_uptime",
                                                               "virtualserver_name",
                                                               "virtualserver_autostart",
                                                               "virtualserver_machine_id",
                                                               "virtualserver_unique_identifier"};

}  // namespace serverlist

// Records are separated by "|"; an empty line gives none, and so does an empty piece after a
// final "|". Which arrays are filled depends on the short and uid flags. A key a record gives
// twice counts with its first value and is noted in RepeatedKeys.
TServerListResponse ReadServerList(std::string_view dataLine, bool uidFlag, bool shortFlag);

// Notes in list that record gives the keys of the bits in repeated (bit k: Keys[k]) twice.
void NoteRepeatedKeys(TServerListResponse& list, std::size_t record, uint32_t repeated);

}  // namespace kestrin
