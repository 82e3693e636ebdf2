#pragma once

#include "engine/foundation/errors.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Native libraries opened by path at run time. Handles are never closed: a library stays loaded until the process
// ends. Opening the same file twice gives the same handle, so every opener shares the library's process-wide state.
namespace inkvane {

class DynamicLibrary {
public:
    // Opens path as given (see expandLibraryPath for "@executable_path"). Returns nullopt and sets error to the
    // loader's text when it cannot be opened. Any thread.
    static std::optional<DynamicLibrary> open(std::string_view path, std::string* error = nullptr);

    // The address of the export name. Throws ArgumentError naming the export, with the loader's reason.
    void* lookup(char const* name) const;

    void* handle() const { return m_handle; }

private:
    explicit DynamicLibrary(void* handle)
        : m_handle(handle)
    {
    }
    void* m_handle;
};

// The directory of the running executable: "@executable_path" in a library path stands for it.
std::string executableDirectory();
// Replaces the executable directory for path searches (tests run from outside the bundle); empty restores it.
void setExecutableDirectory(std::string directory);

// path with a leading "@executable_path" replaced by the executable directory. Other paths are left to the loader:
// relative ones with a slash resolve against the working directory, bare file names go through its search rules.
std::string expandLibraryPath(std::string_view path);

// The outcome of trying a list of paths in order: the first library that opened, or none.
struct LibrarySearch {
    std::optional<DynamicLibrary> library;
    // The listed path that opened.
    std::string openedPath;
    // One "path: loader text" line for each path that failed, in list order.
    std::vector<std::string> failures;
};
LibrarySearch searchLibrary(std::span<std::string_view const> paths);

// The first of paths that opens. Throws UnsupportedError(failureMessage) when none does.
DynamicLibrary openLibrary(std::span<std::string_view const> paths, std::string const& failureMessage);

// The library in held, or else the first of paths that opens, which held keeps from then on. Throws
// UnsupportedError(failureMessage) when no path opens; held stays empty, so the next call searches again.
DynamicLibrary openHeldLibrary(
    std::optional<DynamicLibrary>& held, std::span<std::string_view const> paths, std::string const& failureMessage);

// One export bound to its C signature; looked up at its first call and kept for every later call. A failed lookup
// stores nothing, so the next call looks again.
template <typename Signature> class NativeFunction;

template <typename R, typename... Args> class NativeFunction<R(Args...)> {
public:
    using Pointer = R (*)(Args...);

    NativeFunction(DynamicLibrary library, char const* name)
        : m_library(library)
        , m_name(name)
    {
    }

    R operator()(Args... args)
    {
        if (!m_function)
            m_function = reinterpret_cast<Pointer>(m_library.lookup(m_name));
        return m_function(args...);
    }

    char const* name() const { return m_name; }
    // Calls go to this function instead of the export from now on (a test's stand-in).
    void replace(Pointer function) { m_function = function; }

private:
    DynamicLibrary m_library;
    char const* m_name;
    Pointer m_function = nullptr;
};

// C headers built as C++ may declare their functions noexcept; they bind the same way.
template <typename R, typename... Args> class NativeFunction<R(Args...) noexcept> : public NativeFunction<R(Args...)> {
public:
    using NativeFunction<R(Args...)>::NativeFunction;
};

// Calls an export that answers with a status, and throws StateError("<export> failed: <status>") unless it is 0.
template <typename Signature, typename... Args>
void callExpectingSuccess(NativeFunction<Signature>& function, Args&&... args)
{
    std::int32_t const status = function(std::forward<Args>(args)...);
    if (status != 0)
        throw StateError(std::string(function.name()) + " failed: " + std::to_string(status));
}

// A facade's bound exports: a struct deriving from this declares each with INKVANE_NATIVE_BINDING(export), a member
// of that name bound to the export's declared signature and called like the export itself.
class NativeBindings {
public:
    explicit NativeBindings(DynamicLibrary library)
        : m_library(library)
    {
    }

protected:
    DynamicLibrary m_library;
};

#define INKVANE_NATIVE_BINDING(name)                                                                                   \
    NativeFunction<decltype(::name)> name { m_library, #name }

// A facade's set-up of its library: the library in held or else the first of paths that opens (openHeldLibrary),
// its exports bound, and its initialiser export called. Throws UnsupportedError(failureMessage) when no path opens and
// StateError("<initialiser> failed: <status>") when it answers other than 0.
template <typename Bindings, typename Initialiser>
std::unique_ptr<Bindings> initBindings(std::optional<DynamicLibrary>& held, std::span<std::string_view const> paths,
    std::string const& failureMessage, Initialiser Bindings::*initialiser)
{
    auto bindings = std::make_unique<Bindings>(openHeldLibrary(held, paths, failureMessage));
    callExpectingSuccess((*bindings).*initialiser);
    return bindings;
}

} // namespace inkvane
