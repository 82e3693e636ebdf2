#pragma once

#include "engine/foundation/errors.hpp"
#include "engine/foundation/event_loop.hpp"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

// Thread-safe native callables: C function pointers that native code may call on any thread. A call never runs the
// listener's body and never blocks: it copies what the body needs, posts the body to the UI loop and returns. Bodies
// of one listener run in the order of the calls.
//
// The C callbacks these serve carry no usable context, so each live listener owns one of a fixed set of distinct
// function pointers per signature; closing a listener frees its pointer for a later listener.
namespace inkvane {

template <typename Signature> class NativeCallable;

template <typename... Args> class NativeCallable<void(Args...)> {
public:
    using Pointer = void (*)(Args...);
    // Runs inside the native call, on the caller's thread: copies what the body needs out of the arguments (pointer
    // arguments are valid only during the call) and returns the body to run on the UI loop.
    using Capture = std::function<Task(Args...)>;

    // How many listeners of one signature may be open at a time.
    static constexpr std::size_t kSlots = 16;

    // A listener whose body takes the arguments as they were passed (for arguments that are plain values).
    static std::unique_ptr<NativeCallable> listener(std::function<void(Args...)> body)
    {
        // The state keeps the body, and each call's task the state and the arguments: one allocation a call, as a
        // pointer callback runs for every move.
        return open(std::make_shared<State>(Capture {}, std::move(body)));
    }

    // A listener that copies its arguments with capture. Throws StateError when every pointer is in use.
    static std::unique_ptr<NativeCallable> capturing(Capture capture)
    {
        return open(std::make_shared<State>(std::move(capture), std::function<void(Args...)> {}));
    }

    ~NativeCallable() { close(); }
    NativeCallable(NativeCallable const&) = delete;
    NativeCallable& operator=(NativeCallable const&) = delete;

    // The function pointer to hand to native code; valid until close().
    Pointer nativeFunction() const { return pointers()[m_slot]; }

    // Later calls of the pointer are ignored and bodies not yet run are dropped. Withdraw the pointer from native
    // code first: the pointer may be handed to another listener afterwards.
    void close()
    {
        if (!m_state)
            return;
        m_state->closed = true;
        std::lock_guard lock(table().mutex);
        table().slots[m_slot].reset();
        m_state.reset();
    }

private:
    struct State {
        State(Capture c, std::function<void(Args...)> b)
            : capture(std::move(c))
            , body(std::move(b))
        {
        }
        // One of the two: the capture, or the body that takes the arguments as passed.
        Capture capture;
        std::function<void(Args...)> body;
        std::atomic<bool> closed = false;
    };
    struct Table {
        std::mutex mutex;
        std::array<std::shared_ptr<State>, kSlots> slots;
    };

    static std::unique_ptr<NativeCallable> open(std::shared_ptr<State> state)
    {
        std::lock_guard lock(table().mutex);
        for (std::size_t i = 0; i < kSlots; ++i) {
            if (!table().slots[i]) {
                table().slots[i] = state;
                return std::unique_ptr<NativeCallable>(new NativeCallable(i, std::move(state)));
            }
        }
        throw StateError("No native callable left for this signature");
    }

    NativeCallable(std::size_t slot, std::shared_ptr<State> state)
        : m_slot(slot)
        , m_state(std::move(state))
    {
    }

    static Table& table()
    {
        static Table& instance = *new Table; // native threads may call in while the process exits
        return instance;
    }

    template <std::size_t Slot> static void trampoline(Args... args) noexcept
    {
        std::shared_ptr<State> state;
        {
            std::lock_guard lock(table().mutex);
            state = table().slots[Slot];
        }
        if (!state)
            return;
        try {
            if (state->body) {
                postTask([state = std::move(state), args...] {
                    if (!state->closed)
                        state->body(args...);
                });
                return;
            }
            Task body = state->capture(args...);
            postTask([state, body = std::move(body)] {
                if (!state->closed)
                    body();
            });
        } catch (...) {
            reportError("Native callback failed", std::current_exception());
        }
    }

    static std::array<Pointer, kSlots> const& pointers()
    {
        static constexpr auto instance = []<std::size_t... I>(std::index_sequence<I...>)
        {
            return std::array<Pointer, kSlots> {&trampoline<I>...};
        }
        (std::make_index_sequence<kSlots>());
        return instance;
    }

    std::size_t m_slot;
    std::shared_ptr<State> m_state;
};

} // namespace inkvane
