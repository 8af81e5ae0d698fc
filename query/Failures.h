// The one place where a failure of an operation becomes the library's exception, and where the
// connection is closed when the failure broke it.
#pragma once

#include <exception>

namespace kestrin {

class Connection;

// Closes the connection when the failure broke it: a library exception says so itself
// (ClosesConnection); any other failure struck at an unknown point of an exchange.
void CloseIfBroken(std::exception_ptr failure, Connection& connection) noexcept;

// The same, then raises the failure as the library's exception: running out of memory as
// TOutOfMemoryError, a resource the system refused as TNetworkError, the library's own as they
// are. Any other exception passes as it is, never disguised as another.
[[noreturn]] void RaiseFailure(std::exception_ptr failure, Connection& connection);

}  // namespace kestrin
