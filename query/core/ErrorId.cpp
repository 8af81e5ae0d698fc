/*
 * Takes the raw text of "id", turns it away unless it starts with a digit, and leaves the range
 * check to ParseInt64.
 */
#include "query/core/ErrorId.h"

#include "query/core/TextCodec.h"

namespace kestrin {

std::optional<int64_t> ErrorIdOf(std::string_view errorLine) {
    const codec::RawValue id = codec::FindRawValue("id", errorLine);
    if (!id.Found || id.Text.empty() || id.Text.front() < '0' || id.Text.front() > '9')
        return std::nullopt;
    int64_t value = 0;
    if (!ParseInt64(id.Text, value)) return std::nullopt;
    return value;
}

}  // namespace kestrin
