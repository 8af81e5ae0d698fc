/*
 * Sorts a caught failure by rethrowing it and matching its type, once to decide whether the
 * connection closes and once to translate it. Closing comes first, so whoever catches the raised
 * exception finds a broken connection already closed.
 */
#include "query/Failures.h"

#include <new>
#include <system_error>

#include <kestrin/KestrinTS3.h>
#include "platform/SystemText.h"
#include "query/Connection.h"
#include "query/Messages.h"

namespace kestrin {

namespace {

bool BreaksConnection(std::exception_ptr failure) noexcept {
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        // An error reply built with closesConnection false leaves the connection open here.
        return e.ClosesConnection();
    } catch (...) {
        return true;
    }
}

}  // namespace

void CloseIfBroken(std::exception_ptr failure, Connection& connection) noexcept {
    if (BreaksConnection(failure)) connection.Close();
}

void RaiseFailure(std::exception_ptr failure, Connection& connection) {
    using messages::Message;
    CloseIfBroken(failure, connection);
    try {
        // What matches neither handler below leaves the function from here unchanged.
        std::rethrow_exception(failure);
    } catch (const std::bad_alloc&) {
        throw TOutOfMemoryError(messages::Format(connection.Language(), Message::OutOfMemory,
                                                 {VisibleText(connection.Word())}));
    } catch (const std::system_error& e) {
        throw TNetworkError(messages::Format(connection.Language(), Message::SystemRefused,
                                             {platform::SystemTextToUtf8(e.what())}));
    }
}

}  // namespace kestrin
