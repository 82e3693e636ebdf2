#include "engine/runtime/engine.hpp"

#include "engine/foundation/event_loop.hpp"
#include "engine/runtime/dynamic_library.hpp"

#include <cstdio>
#include <dlfcn.h>
#include <filesystem>

namespace inkvane {

namespace {

// The application's entry point is `void inkvane::main()`; a namespaced function named main is an ordinary
// function, found here by its linkage name.
constexpr char const* kEntryPointSymbol = "_ZN7inkvane4mainEv";

void report(std::string const& line)
{
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

} // namespace

Engine::Engine(std::string name, std::string libraryPath)
    : m_name(std::move(name))
    , m_libraryPath(libraryPath.empty() ? libraryDirectory() + "/libApp.so" : std::move(libraryPath))
{
}

std::string Engine::libraryDirectory()
{
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(&Engine::libraryDirectory), &info) == 0 || !info.dli_fname)
        return ".";
    std::error_code error;
    auto path = std::filesystem::canonical(info.dli_fname, error);
    return error ? std::filesystem::path(info.dli_fname).parent_path().string() : path.parent_path().string();
}

bool Engine::run()
{
    std::string error;
    auto library = DynamicLibrary::open(m_libraryPath, &error);
    if (!library) {
        report("Engine \"" + m_name + "\": cannot load the application library " + m_libraryPath + ": " + error);
        return false;
    }
    void* entry = dlsym(library->handle(), kEntryPointSymbol);
    if (!entry) {
        report("Engine \"" + m_name + "\": the application library " + m_libraryPath
            + " has no entry point main (void inkvane::main())");
        return false;
    }
    auto* main = reinterpret_cast<void (*)()>(entry);
    postTask([main] { main(); });
    return true;
}

} // namespace inkvane
