#include "ProcessProtection.h"

#include <windows.h>

// MinGW's werapi.h does not compile on its own and lacks the flags; kernel32 exports the call,
// and the values are Windows' own.
extern "C" HRESULT WINAPI WerSetFlags(DWORD flags);
constexpr DWORD WerNoHeap = 0x1;  // WER_FAULT_REPORTING_FLAG_NOHEAP
constexpr DWORD WerNoUi = 0x20;   // WER_FAULT_REPORTING_NO_UI

namespace kestrin::platform {

// A crash shows no dialog that would hold the process (and its memory) open, and Windows Error
// Reporting leaves the heap, where the secrets are, out of any report it makes.
//
// The process keeps the DACL Windows gave it. One that denied other processes of the account
// memory and debug access would have to deny PROCESS_DUP_HANDLE too, which hands out a handle
// with every right; but the SSH connection duplicates its socket with WSADuplicateSocketW,
// which opens this very process by its id with that right, and would fail.
void ProtectProcessMemory() {
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    WerSetFlags(WerNoHeap | WerNoUi);
}

}  // namespace kestrin::platform
