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
        return e.ClosesConnection();
    } catch (...) {
        return true;
    }
}

// The same failure, saying that the connection is closed: an operation closed it on its way out
// (a refused "quit"), or found it closed (a line that cannot be made, on a closed connection).
// The caller must not take the client for one that can go on.
template <class Failure>
[[noreturn]] void RaiseClosing(const Failure& failure) {
    throw Failure(failure.Message(), true);
}

}  // namespace

void CloseIfBroken(std::exception_ptr failure, Connection& connection) noexcept {
    if (BreaksConnection(failure)) connection.Close();
}

void RaiseFailure(std::exception_ptr failure, Connection& connection) {
    using messages::Message;
    CloseIfBroken(failure, connection);
    const bool closed = !connection.Connected();
    try {
        std::rethrow_exception(failure);
    } catch (const Exception& e) {
        if (!closed || e.ClosesConnection()) throw;
        if (const auto* refusal = dynamic_cast<const TTS3Error*>(&e))
            throw TTS3Error(refusal->Error, connection.Language(), true);
        if (const auto* file = dynamic_cast<const TFileError*>(&e)) RaiseClosing(*file);
        if (const auto* check = dynamic_cast<const TListIndexError*>(&e)) RaiseClosing(*check);
        if (const auto* command = dynamic_cast<const TCommandError*>(&e)) RaiseClosing(*command);
        throw;
    } catch (const std::bad_alloc&) {
        throw TOutOfMemoryError(messages::Format(connection.Language(), Message::OutOfMemory,
                                                 {VisibleText(connection.Word())}));
    } catch (const std::system_error& e) {
        throw TNetworkError(messages::Format(connection.Language(), Message::SystemRefused,
                                             {platform::SystemTextToUtf8(e.what())}));
    }
}

}  // namespace kestrin
