// How an operation of the asynchronous client runs: started on its client's strand, whatever
// the caller's executor, with a cancellation of the caller's posted there; its failure made the
// library's exception on the strand, and its result handed to the caller on the caller's own
// executor.
#pragma once

#include <exception>
#include <memory>
#include <utility>

#include <asio/associated_cancellation_slot.hpp>
#include <asio/associated_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/co_spawn.hpp>
#include <asio/dispatch.hpp>
#include <asio/execution/outstanding_work.hpp>
#include <asio/post.hpp>
#include <asio/prefer.hpp>
#include <asio/use_awaitable.hpp>

#include "query/async/AsyncSession.h"
#include "query/async/PendingOperation.h"

namespace kestrin {

// The result of an operation that gives none.
struct NoResult {};

// Makes the library's exception of the failure that ended an operation, closing the connection
// when the failure broke it. Runs on the strand.
[[noreturn]] void RaiseAsyncFailure(std::exception_ptr failure, AsyncSession& session);

template <class T, class Body>
asio::awaitable<T> GuardedOnStrand(std::shared_ptr<AsyncSession> session,
                                   std::shared_ptr<PendingOperation> op, Body body) {
    std::exception_ptr failure;
    try {
        co_return co_await body(*session, op);
    } catch (...) {
        failure = std::current_exception();
    }
    RaiseAsyncFailure(failure, *session);
}

// body(session, op) runs on the strand and gives a T.
template <class T, class Body>
asio::awaitable<T> RunOnStrand(std::shared_ptr<AsyncSession> session, Body body) {
    auto op = std::make_shared<PendingOperation>(session->Executor());
    auto start = [session, op, body = std::move(body)](auto handler) mutable {
        // The caller's cancellation arrives on the caller's thread; the operation hears of it on
        // its strand.
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) {
            slot.assign([strand = session->Executor(),
                         waiting = std::weak_ptr<PendingOperation>(op)](asio::cancellation_type) {
                asio::post(strand, [waiting] {
                    if (const auto pending = waiting.lock()) pending->Cancel();
                });
            });
        }
        auto work = asio::prefer(asio::get_associated_executor(handler),
                                 asio::execution::outstanding_work.tracked);
        asio::co_spawn(session->Executor(), GuardedOnStrand<T>(session, op, std::move(body)),
                       [handler = std::move(handler), work](std::exception_ptr e, T value) mutable {
                           asio::dispatch(work, [handler = std::move(handler), e,
                                                 value = std::move(value)]() mutable {
                               std::move(handler)(e, std::move(value));
                           });
                       });
    };
    co_return co_await asio::async_initiate<decltype(asio::use_awaitable),
                                            void(std::exception_ptr, T)>(std::move(start),
                                                                         asio::use_awaitable);
}

}  // namespace kestrin
