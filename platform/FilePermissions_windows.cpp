#include "FilePermissions.h"

#include <windows.h>

#include <aclapi.h>

#include "WideText.h"

namespace kestrin::platform {

namespace {

// Whether the access list grants the well-known account read access to the file's data, as
// the system would resolve it (denials and group memberships within the list included).
bool GrantsRead(PACL acl, WELL_KNOWN_SID_TYPE account) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    if (!CreateWellKnownSid(account, nullptr, sid, &size)) return false;
    TRUSTEE_W trustee{};
    trustee.TrusteeForm = TRUSTEE_IS_SID;
    trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    trustee.ptstrName = reinterpret_cast<LPWSTR>(sid);
    ACCESS_MASK rights = 0;
    if (GetEffectiveRightsFromAclW(acl, &trustee, &rights) != ERROR_SUCCESS) return false;
    return (rights & (FILE_READ_DATA | GENERIC_READ | GENERIC_ALL)) != 0;
}

}  // namespace

bool ReadableByOthers(const std::string& utf8Path) {
    PACL acl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(ToWide(utf8Path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &acl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    // No access list at all grants everyone everything.
    bool readable = acl == nullptr;
    for (const WELL_KNOWN_SID_TYPE account :
         {WinWorldSid, WinBuiltinUsersSid, WinAuthenticatedUserSid}) {
        if (!readable && acl) readable = GrantsRead(acl, account);
    }
    LocalFree(descriptor);
    return readable;
}

}  // namespace kestrin::platform
