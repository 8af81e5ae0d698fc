// The asynchronous client's edge: the failure values of its session become the library's
// exceptions, as the blocking client's edge makes them.
#include <new>

#include "query/async/StrandOperation.h"
#include "query/session/Failures.h"
#include "query/session/OutcomeMark.h"

namespace kestrin {

void RaiseAsyncFailure(std::exception_ptr failure, AsyncSession& session) {
    try {
        std::rethrow_exception(failure);
    } catch (const FailureCarrier& carried) {
        Failure value = carried.Value;
        if (BreaksConnection(value)) session.Close();
        // The caller must not take the client for one that can go on.
        value.ClosesConnection = value.ClosesConnection || !session.Connected();
        RaiseFailure(value, session.Language());
    } catch (const CancelledAfterSend&) {
        session.Close();
        TTimeoutError error(TTimeoutCause::Other, session.Options().Timeout, session.Language());
        OutcomeMark::Set(error);
        throw error;
    } catch (const std::bad_alloc&) {
        session.Close();
        Failure value = FailureOf(Failure::Kind::OutOfMemory);
        value.Word = session.Word();
        value.ClosesConnection = true;
        RaiseFailure(value, session.Language());
    }
}

}  // namespace kestrin
