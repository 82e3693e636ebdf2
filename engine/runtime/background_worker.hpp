#pragma once

#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/future.hpp"

#include "platform/dispatch/queue.hpp"

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace inkvane {

// Runs work on a background worker thread and completes the returned future on the UI loop with its result, or with
// the exception that ended it, unchanged. The worker shares nothing with the UI side but what work captures, so work
// should capture only values. Call on the UI loop.
template <typename Work> auto runInBackground(Work work) -> Future<std::invoke_result_t<Work>>
{
    using T = std::invoke_result_t<Work>;
    Completer<T> completer;
    auto future = completer.future();
    dispatch::globalAsync(dispatch::QualityOfService::userInitiated, [completer, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                work();
                postTask([completer]() mutable { completer.complete(); });
            } else {
                postTask([completer, value = work()]() mutable { completer.complete(std::move(value)); });
            }
        } catch (...) {
            postTask([completer, error = std::current_exception()]() mutable { completer.completeError(error); });
        }
    });
    return future;
}

} // namespace inkvane
