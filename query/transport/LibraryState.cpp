/*
 * Turns the recorded state of a library into the failure a client reports.
 */
#include "query/transport/LibraryState.h"

namespace kestrin {

Failure LibraryState::Unusable(Failure::Kind what) const {
    Failure failure;
    // Missing outranks Found: with both set, only the load or setup error is reported.
    if (!Missing.empty()) {
        failure = FailureOf(what, Failure::Reason::LibraryMissing);
        failure.Detail = Missing;
    } else if (!Found.empty()) {
        failure = FailureOf(what, Failure::Reason::LibraryTooOld);
        failure.Name = Name;
        failure.Found = Found;
        failure.Oldest = Oldest;
    }
    return failure;
}

}  // namespace kestrin
