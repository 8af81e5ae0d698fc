// A failure the conversation found, with what only its driver knows: the command it was about
// and the server. A wait that ended without a failure of the conversation's own is Ended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "query/core/Failure.h"

namespace kestrin {

inline Failure PlacedFailure(Failure failure, std::string_view word, const std::string& host,
                             uint16_t port) {
    if (failure.What == Failure::Kind::None) failure.What = Failure::Kind::Ended;
    failure.Word = word;
    failure.Host = host;
    failure.Port = port;
    return failure;
}

}  // namespace kestrin
