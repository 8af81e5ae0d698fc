// Tables of a library's functions, one field a function, named and typed as the library has
// it. A table is filled from the library loaded at run time, by name, or from the one linked
// into the program, and made once, at the first call: every library is filled the same way.
#pragma once

// A table's field for the library's function of that name.
#define KESTRIN_FUNCTION_FIELD(name) decltype(&::name) name = nullptr;
// Takes the function into the field of the table `functions` from the LoadedLibrary `library`.
#define KESTRIN_FUNCTION_LOADED(name) library.Take(#name, functions.name);
// Sets the field of the table `functions` to the function linked in.
#define KESTRIN_FUNCTION_LINKED(name) functions.name = &::name;

namespace kestrin::platform {

// What Make gives, made at the first call and kept for the rest of the process; safe from any
// thread.
template <auto Make>
const auto& MadeOnce() {
    static const auto made = Make();
    return made;
}

}  // namespace kestrin::platform
