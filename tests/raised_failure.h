// The pieces behind the client hand a failure on as a value; a test of such a piece sees it as
// the exception the client's edge makes of it (in German, the default, unless asked).
#pragma once

#include <kestrin/KestrinTS3.h>
#include "query/session/Failures.h"

namespace testing_support {

template <class Body>
decltype(auto) Raised(Body&& body, kestrin::TLanguage language = kestrin::TLanguage::German) {
    try {
        return body();
    } catch (const kestrin::FailureCarrier& carried) {
        kestrin::RaiseFailure(carried.Value, language);
    }
}

}  // namespace testing_support
