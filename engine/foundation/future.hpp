#pragma once

#include "engine/foundation/errors.hpp"
#include "engine/foundation/event_loop.hpp"

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// The result of an asynchronous step, completed later on the UI loop with a value or an error.
//
// A function returning Future<T> may be a coroutine: it runs at once up to its first co_await, and its return value
// or escaping exception completes the future. Awaiting a future resumes the awaiting coroutine in a microtask after
// the future completed, never inside complete(), so a completer's caller is never re-entered. Everything here runs on
// the UI loop; a background worker completes a future by posting to the loop (see engine/runtime/background_worker).
// An error that nobody ever awaited or handled is reported as unhandled when the future is dropped.
namespace inkvane {

template <typename T> class Future;
template <typename T> class Completer;

namespace detail {

struct Unit {};
template <typename T> using Stored = std::conditional_t<std::is_void_v<T>, Unit, T>;

template <typename T> struct FutureState {
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool observed = false;
    // The value was moved out to its only awaiter.
    bool taken = false;
    std::vector<Task> continuations;

    bool isCompleted() const { return value.has_value() || error != nullptr || taken; }

    ~FutureState()
    {
        if (error && !observed)
            reportError("Unhandled exception", error);
    }

    void settle()
    {
        for (auto& c : continuations)
            scheduleMicrotask(std::move(c));
        continuations.clear();
    }

    void whenComplete(Task continuation)
    {
        observed = true;
        if (isCompleted())
            scheduleMicrotask(std::move(continuation));
        else
            continuations.push_back(std::move(continuation));
    }

    // The value for an awaiter: moved out when the awaiter is the state's only holder (a large result is not
    // copied), copied for one among others.
    T take(bool onlyHolder)
    {
        if (error)
            std::rethrow_exception(error);
        if constexpr (!std::is_void_v<T>) {
            if (!onlyHolder)
                return *value;
            if (taken)
                throw StateError("The value of this future was taken by an earlier await");
            T result = std::move(*value);
            value.reset();
            taken = true;
            return result;
        }
    }
};

template <typename T> class PromiseBase {
public:
    Future<T> get_return_object();
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception();
    void return_value(T value);

protected:
    std::shared_ptr<FutureState<T>> m_state = std::make_shared<FutureState<T>>();
};

template <> class PromiseBase<void> {
public:
    Future<void> get_return_object();
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept { return {}; }
    void unhandled_exception();
    void return_void();

protected:
    std::shared_ptr<FutureState<void>> m_state = std::make_shared<FutureState<void>>();
};

} // namespace detail

template <typename T> class Future {
public:
    using promise_type = detail::PromiseBase<T>;

    bool isCompleted() const { return m_state->isCompleted(); }

    // Calls onValue with the value, or onError with the error, in a microtask after completion. Without onError an
    // error is reported as unhandled.
    template <typename OnValue> void then(OnValue onValue, std::function<void(std::exception_ptr)> onError = {}) const
    {
        m_state->whenComplete([state = m_state, onValue = std::move(onValue), onError = std::move(onError)] {
            if (state->error) {
                if (!onError)
                    reportError("Unhandled exception", state->error);
                else
                    onError(state->error);
                return;
            }
            if constexpr (std::is_void_v<T>) {
                onValue();
            } else if (state->taken) {
                auto gone = std::make_exception_ptr(StateError("The value of this future was taken by an await"));
                onError ? onError(gone) : reportError("Unhandled exception", gone);
            } else {
                onValue(*state->value);
            }
        });
    }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting) const
    {
        m_state->whenComplete([awaiting] { awaiting.resume(); });
    }
    T await_resume() const { return m_state->take(m_state.use_count() == 1); }

private:
    friend class Completer<T>;
    friend class detail::PromiseBase<T>;
    explicit Future(std::shared_ptr<detail::FutureState<T>> state)
        : m_state(std::move(state))
    {
    }

    std::shared_ptr<detail::FutureState<T>> m_state;
};

// Completes one future. Copies share the future. UI loop only.
template <typename T> class Completer {
public:
    Completer()
        : m_state(std::make_shared<detail::FutureState<T>>())
    {
    }

    Future<T> future() const { return Future<T>(m_state); }
    bool isCompleted() const { return m_state->isCompleted(); }

    template <typename... V>
    requires(sizeof...(V) == (std::is_void_v<T> ? 0 : 1)) void complete(V&&... value)
    {
        if (m_state->isCompleted())
            throw StateError("Future already completed");
        m_state->value.emplace(std::forward<V>(value)...);
        m_state->settle();
    }

    void completeError(std::exception_ptr error)
    {
        if (m_state->isCompleted())
            throw StateError("Future already completed");
        m_state->error = std::move(error);
        m_state->settle();
    }

private:
    std::shared_ptr<detail::FutureState<T>> m_state;
};

namespace detail {

template <typename T> Future<T> PromiseBase<T>::get_return_object() { return Future<T>(m_state); }
template <typename T> void PromiseBase<T>::unhandled_exception()
{
    m_state->error = std::current_exception();
    m_state->settle();
}
template <typename T> void PromiseBase<T>::return_value(T value)
{
    m_state->value.emplace(std::move(value));
    m_state->settle();
}

inline Future<void> PromiseBase<void>::get_return_object() { return Future<void>(m_state); }
inline void PromiseBase<void>::unhandled_exception()
{
    m_state->error = std::current_exception();
    m_state->settle();
}
inline void PromiseBase<void>::return_void()
{
    m_state->value.emplace();
    m_state->settle();
}

} // namespace detail

} // namespace inkvane
