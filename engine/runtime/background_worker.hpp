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
    // The completer moves on to the UI loop with the outcome, and the worker keeps no hold on it: the future's
    // state, its value or the exception included, is touched and released on the UI loop only.
    dispatch::globalAsync(dispatch::QualityOfService::userInitiated,
        [completer = std::move(completer), work = std::move(work)]() mutable {
            std::exception_ptr error;
            try {
                if constexpr (std::is_void_v<T>) {
                    work();
                    postTask([completer = std::move(completer)]() mutable { completer.complete(); });
                } else {
                    auto value = work();
                    postTask([completer = std::move(completer), value = std::move(value)]() mutable {
                        // Let go of the completer before the awaiter resumes (in the microtasks after this task),
                        // so that the awaiter holds the value alone and takes it without a copy.
                        auto last = std::move(completer);
                        last.complete(std::move(value));
                    });
                }
                return;
            } catch (...) {
                error = std::current_exception();
            }
            // Posted once the handler has let go of the exception.
            postTask([completer = std::move(completer), error = std::move(error)]() mutable {
                completer.completeError(error);
            });
        });
    return future;
}

} // namespace inkvane
