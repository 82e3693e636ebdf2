#include "engine/runtime/dynamic_library.hpp"

#include <dlfcn.h>
#include <filesystem>
#include <mutex>

namespace inkvane {

namespace {

std::mutex g_directoryMutex;
std::string g_directoryOverride;

std::string loaderError()
{
    char const* text = dlerror();
    return text ? text : "unknown loader error";
}

} // namespace

std::optional<DynamicLibrary> DynamicLibrary::open(std::string_view path, std::string* error)
{
    std::string const expanded = expandLibraryPath(path);
    // dlerror() is per thread, so the text read here belongs to this open.
    void* handle = dlopen(expanded.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::string text = loaderError();
        if (error)
            *error = std::move(text);
        return std::nullopt;
    }
    return DynamicLibrary(handle);
}

void* DynamicLibrary::lookup(char const* name) const
{
    dlerror();
    void* address = dlsym(m_handle, name);
    if (!address)
        throw ArgumentError(std::string("Failed to lookup symbol '") + name + "': " + loaderError());
    return address;
}

std::string executableDirectory()
{
    {
        std::lock_guard lock(g_directoryMutex);
        if (!g_directoryOverride.empty())
            return g_directoryOverride;
    }
    std::error_code error;
    auto const executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : executable.parent_path().string();
}

void setExecutableDirectory(std::string directory)
{
    std::lock_guard lock(g_directoryMutex);
    g_directoryOverride = std::move(directory);
}

std::string expandLibraryPath(std::string_view path)
{
    constexpr std::string_view kExecutablePath = "@executable_path";
    if (path.starts_with(kExecutablePath))
        return executableDirectory() + std::string(path.substr(kExecutablePath.size()));
    return std::string(path);
}

LibrarySearch searchLibrary(std::span<std::string_view const> paths)
{
    LibrarySearch search;
    for (auto path : paths) {
        std::string error;
        search.library = DynamicLibrary::open(path, &error);
        if (search.library) {
            search.openedPath = path;
            return search;
        }
        search.failures.push_back(std::string(path) + ": " + error);
    }
    return search;
}

DynamicLibrary openLibrary(std::span<std::string_view const> paths, std::string const& failureMessage)
{
    auto search = searchLibrary(paths);
    if (!search.library)
        throw UnsupportedError(failureMessage);
    return *search.library;
}

DynamicLibrary openHeldLibrary(
    std::optional<DynamicLibrary>& held, std::span<std::string_view const> paths, std::string const& failureMessage)
{
    if (!held)
        held = openLibrary(paths, failureMessage);
    return *held;
}

} // namespace inkvane
