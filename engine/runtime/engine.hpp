#pragma once

#include <string>

// The engine object: it loads the application library and runs its entry point on the UI loop.
namespace inkvane {

class Engine {
public:
    // name: the engine's name ("project"). The application library is libApp.so in the bundle's lib/ folder (beside
    // the engine library), unless a library path is given.
    explicit Engine(std::string name, std::string libraryPath = {});
    Engine(Engine const&) = delete;
    Engine& operator=(Engine const&) = delete;

    std::string const& name() const { return m_name; }
    std::string const& libraryPath() const { return m_libraryPath; }

    // Opens the library and runs its entry point `main` (the function `void inkvane::main()`, exported) in a turn of
    // the UI loop. Returns false, after reporting why on standard error, when the library cannot be opened or has no
    // entry point.
    bool run();

    // The bundle's lib/ folder: the directory of the loaded engine library.
    static std::string libraryDirectory();

private:
    std::string m_name;
    std::string m_libraryPath;
};

} // namespace inkvane
