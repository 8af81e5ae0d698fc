// What keeps a library the client loads for a connection (libcurl, libssh) from use: it is not
// there, lacks a function, could not be set up, or is older than the client's code relies on.
// An older one may answer an option it does not know with a refusal that would leave a check
// out, so it is refused as a whole.
#pragma once

#include <string>

#include "platform/FunctionTable.h"
#include "query/core/Failure.h"

// An option's constant and its name, for the message when a library refuses it.
#define KESTRIN_NAMED(option) option, #option

namespace kestrin {

struct LibraryState {
    std::string Name;     // the file's name (its soname), or the library's where it is linked in
    std::string Missing;  // "<name>: <reason>" when it cannot be loaded or set up
    std::string Found;    // its version when it is older than Oldest
    std::string Oldest;   // the oldest version the client supports

    // Why the library cannot be used, as the reason of a failure of kind what: LibraryMissing
    // or LibraryTooOld; nothing (Kind::None) when it can.
    Failure Unusable(Failure::Kind what) const;
};

// A library's functions and whether they can be used.
template <class FunctionsOf>
struct LibraryTable {
    FunctionsOf Functions;
    LibraryState State;
};

// The table of the library loaded by its file name (its soname), not set up yet.
template <class FunctionsOf>
LibraryTable<FunctionsOf> LoadedTable(const char* soname, const char* oldest) {
    LibraryTable<FunctionsOf> table{{}, {soname, "", "", oldest}};
    table.State.Missing = platform::LoadFunctions(table.Functions, soname);
    return table;
}

}  // namespace kestrin
