#include "query/core/PermissionLookup.h"

#include <array>

#include <kestrin/KestrinTS3.h>

namespace kestrin {

namespace {

struct PermissionRow {
    int64_t Id;
    std::string_view Name;
};

// Server-instance rows have the alternative id 0x1100 + id, virtual-server rows 0x1200 + id.
constexpr std::array<PermissionRow, 13> Table{{
    {1, "b_serverinstance_help_view"},
    {2, "b_serverinstance_version_view"},
    {3, "b_serverinstance_info_view"},
    {4, "b_serverinstance_virtualserver_list"},
    {5, "b_serverinstance_binding_list"},
    {6, "b_serverinstance_permission_list"},
    {7, "b_serverinstance_permission_find"},
    {8, "b_virtualserver_create"},
    {9, "b_virtualserver_delete"},
    {10, "b_virtualserver_start_any"},
    {11, "b_virtualserver_stop_any"},
    {12, "b_virtualserver_change_machine_id"},
    {13, "b_virtualserver_change_template"},
}};

int64_t AlternativeId(const PermissionRow& row) {
    return (row.Id <= 7 ? 0x1100 : 0x1200) + row.Id;
}

}  // namespace

std::string FallbackPermissionName(int64_t permissionId) {
    for (const PermissionRow& row : Table) {
        if (permissionId == row.Id || permissionId == AlternativeId(row))
            return " (" + std::string(row.Name) + "?)";
    }
    return {};
}

bool PermissionLookup::AsksServer() const noexcept {
    return NamesPermission() && FCommand != "permget";
}

std::string PermissionLookup::Text(const std::optional<std::string>& permsid) const {
    const std::string id = "#" + std::to_string(FFailedPermId);
    return permsid ? id + " (" + *permsid + ")" : id + FallbackPermissionName(FFailedPermId);
}

}  // namespace kestrin
