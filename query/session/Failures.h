// The client's edge, where a failure becomes the library's exception in the caller's language,
// and where the connection is closed when the failure broke it. Inside the library a failure
// is a value (query/core/Failure.h), thrown where it must be in a FailureCarrier.
#pragma once

#include <exception>

#include <kestrin/KestrinTS3.h>
#include "query/core/Failure.h"

namespace kestrin {

class Connection;

// The one place where a failure becomes an exception: its class and message in language, the
// peer's and the libraries' text shown through VisibleText.
[[noreturn]] void RaiseFailure(const Failure& failure, TLanguage language);

// Closes the connection when the failure broke it: a carried failure by its kind, any other
// failure struck at an unknown point of an exchange.
void CloseIfBroken(std::exception_ptr failure, Connection& connection) noexcept;

// The same, then raises the failure in language: a carried one as RaiseFailure makes it, saying
// that the connection is closed when it is; running out of memory as TOutOfMemoryError, a
// resource the system refused as TNetworkError. Any other exception passes as it is, never
// disguised as another.
[[noreturn]] void RaiseFailure(std::exception_ptr failure, Connection& connection,
                               TLanguage language);

}  // namespace kestrin
