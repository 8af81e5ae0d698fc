// How the end-to-end tests start dornick: which executable, through which launcher, and in
// which encoding its console bytes arrive. Defaults run the native build directly.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tool_e2e_console.h"

namespace kestrin::tool::e2e {

struct Config {
    std::filesystem::path executable;   // copied next to each run's own dornick.ini
    std::vector<std::string> launcher;  // command prefix, e.g. {"wine"}; empty: run directly
    ConsoleEncoding encoding = ConsoleEncoding::Utf8;
    bool ssh = true;  // the executable speaks SSH; false: the SSH runs are skipped
    bool web = true;  // the executable speaks WebQuery; false: the HTTP(S) runs are skipped
};

// Set once in main before the tests run.
const Config& TheConfig();
void SetConfig(Config config);

// Copies the executable under test, with any libraries beside it, into folder (made if
// missing), where its own settings file goes; returns the copy's path.
std::filesystem::path InstallExecutable(const std::filesystem::path& folder);

}  // namespace kestrin::tool::e2e
