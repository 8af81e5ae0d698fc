#include "ProcessProtection.h"

#include <windows.h>

#include <aclapi.h>

#include <vector>

// MinGW's werapi.h does not compile on its own and lacks the flags; kernel32 exports the call,
// and the values are Windows' own.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);
constexpr DWORD WerNoHeap = 0x1;  // WER_FAULT_REPORTING_FLAG_NOHEAP
constexpr DWORD WerNoUi = 0x20;   // WER_FAULT_REPORTING_NO_UI

namespace kestrin::platform {

namespace {

// The account's own SID from the process token; empty when it cannot be had.
std::vector<unsigned char> TokenUser() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, ::TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> buffer(size);
    const bool read =
        size != 0 && GetTokenInformation(token, ::TokenUser, buffer.data(), size, &size);
    CloseHandle(token);
    return read ? buffer : std::vector<unsigned char>{};
}

// Other processes of the account open this one with the rights its DACL grants: waiting for
// it, asking its name and ending it, never reading or writing its memory, nor debugging it.
// SYSTEM keeps everything, as in the default DACL. (Its owner may still rewrite the DACL, and
// a holder of SeDebugPrivilege passes any DACL: this closes the plain OpenProcess way.)
bool ShutOutOtherProcesses() {
    const std::vector<unsigned char> user = TokenUser();
    if (user.empty()) return false;
    const PSID userSid = reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid;
    unsigned char system[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof system;
    if (!CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize)) return false;
    const DWORD aclSize =
        sizeof(ACL) + 2 * sizeof(ACCESS_ALLOWED_ACE) + GetLengthSid(userSid) + GetLengthSid(system);
    std::vector<unsigned char> aclBuffer(aclSize);
    ACL* acl = reinterpret_cast<ACL*>(aclBuffer.data());
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION,
                             PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE,
                             userSid) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, PROCESS_ALL_ACCESS, system))
        return false;
    // Protected: no entry is inherited back in from the object's parent.
    return SetSecurityInfo(GetCurrentProcess(), SE_KERNEL_OBJECT,
                           DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                           nullptr, acl, nullptr) == ERROR_SUCCESS;
}

}  // namespace

bool ProtectProcessMemory() {
    // A crash shows no dialog that would hold the process (and its memory) open, and Windows
    // Error Reporting leaves the heap, where the secrets are, out of any report it makes.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    const bool reportsWithoutHeap = SUCCEEDED(WerSetFlags(WerNoHeap | WerNoUi));
    return ShutOutOtherProcesses() && reportsWithoutHeap;
}

}  // namespace kestrin::platform
