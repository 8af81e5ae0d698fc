// Stand-ins for the system's files in a run of dornick (Linux only): the library preloaded by
// the environment below (tests/file_redirect_preload.cpp) has dornick open, or load, a test's
// file in place of a system one.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace kestrin::tool::e2e {

// The preloaded library; none on other systems.
#ifdef KESTRIN_FILE_REDIRECT
inline const char* const kFileRedirect = KESTRIN_FILE_REDIRECT;
#else
inline const char* const kFileRedirect = nullptr;
#endif

// The environment of a run that opens TO for each FROM in redirect, one "FROM=TO" a line.
inline std::vector<std::string> RedirectEnvironment(const std::string& redirect) {
    // A sanitized build wants its runtime first among the libraries.
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {std::string("LD_PRELOAD=") + kFileRedirect, "KESTRIN_REDIRECT=" + redirect,
            "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
}

}  // namespace kestrin::tool::e2e
