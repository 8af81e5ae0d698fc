// The command that asks the server for the name of the permission a refusal named by its id,
// one for both clients: a raw line and a WebQuery request are made from it alike.
#pragma once

#include <kestrin/KestrinTS3.h>
#include "query/core/PermissionLookup.h"

namespace kestrin {

inline TCommand PermissionQuery(const PermissionLookup& lookup) {
    TCommand permget("permget");
    permget.Param("permid", lookup.FailedPermId());
    return permget;
}

}  // namespace kestrin
