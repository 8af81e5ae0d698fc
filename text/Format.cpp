/*
 * Builds a message in one left-to-right pass over its pattern, so inserted arguments are never
 * scanned for placeholders.
 */
#include "text/Format.h"

namespace kestrin {

namespace messages {

std::string Format(std::string_view pattern, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(pattern.size() + 64);
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const bool placeholder = pattern[i] == '%' && i + 1 < pattern.size() &&
                                 (pattern[i + 1] == 's' || pattern[i + 1] == 'd');
        // Once args run out, "%s" is copied as plain text; surplus args are dropped.
        if (placeholder && next < args.size()) {
            out += args[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace messages

}  // namespace kestrin
