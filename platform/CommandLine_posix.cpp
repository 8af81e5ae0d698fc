/*
 * Copies argv from index 1 on; an argc of 0 or 1 gives an empty list.
 */
#include "CommandLine.h"

namespace kestrin::platform {

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

}  // namespace kestrin::platform
