/*
 * Hands the id straight to GuessedPermissionName and returns its text unchanged.
 */
#include <kestrin/KestrinTS3.h>
#include "query/core/PermissionLookup.h"

namespace kestrin {

std::string FallbackPermissionName(int64_t permissionId) {
    return GuessedPermissionName(permissionId);
}

}  // namespace kestrin
