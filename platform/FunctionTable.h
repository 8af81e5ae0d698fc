// Tables of a library's functions, one field a function, named and typed as the library has
// it. A table is filled from the library loaded at run time, by name, or from the one linked
// into the program: every library is filled the same way.
#pragma once

#include <string>

#include "platform/SharedLibrary.h"

// A table's field for the library's function of that name.
#define KESTRIN_FUNCTION_FIELD(name) decltype(&::name) name = nullptr;
// Hands the field to visit with its function's name (the body of a table's EachByName).
#define KESTRIN_FUNCTION_BY_NAME(name) visit(#name, name);
// Sets the field of the table `functions` to the function linked in.
#define KESTRIN_FUNCTION_LINKED(name) functions.name = &::name;

namespace kestrin::platform {

// Fills every field that the table's EachByName names from the library of that file name;
// gives why the library cannot be had, empty when it and every function are there.
template <class Table>
std::string LoadFunctions(Table& functions, const std::string& fileName) {
    LoadedLibrary library(fileName);
    functions.EachByName([&](const char* name, auto& field) { library.Take(name, field); });
    return library.Missing();
}

}  // namespace kestrin::platform
