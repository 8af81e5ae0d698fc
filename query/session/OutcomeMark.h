// Marks the exception the edge makes of a failure whose command's line went out: the server may
// have carried the command out, so the caller must not take it for a refusal.
#pragma once

#include <kestrin/KestrinTS3.h>

namespace kestrin {

struct OutcomeMark {
    static void Set(Exception& failure) noexcept { failure.FOutcomeUnknown = true; }
};

}  // namespace kestrin
