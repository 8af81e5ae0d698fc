#include "SystemText.h"

namespace kestrin::platform {

// The program never switches from the "C" locale, whose messages are plain ASCII.
std::string SystemTextToUtf8(std::string_view systemText) {
    return std::string(systemText);
}

}  // namespace kestrin::platform
