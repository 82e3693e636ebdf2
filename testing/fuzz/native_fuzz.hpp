#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "testing/xvfb_server.hpp"

// A harness that calls the C exports of a native library the way a careless or hostile C client would: the library
// is opened by path and its exports looked up by name, then each export is called before the library is
// initialised and with edge values (NULL, zero, negative, extreme and non-finite numbers, invalid UTF-8, very long
// strings), and then in a random sequence of calls drawn from one seeded generator, so a failing run can be repeated.
//
// The environment steers a run: INKVANE_FUZZ_SEED (a number; the default is fixed), INKVANE_FUZZ_SECONDS (run for
// this long instead of a fixed number of calls) and INKVANE_FUZZ_TRACE=1 (print each call on standard error before
// it is made).
namespace inkvane::fuzz {

// Ordinary and hostile argument values.
class Input {
public:
    explicit Input(std::uint64_t seed);

    std::uint64_t seed() const { return m_seed; }
    bool chance(double probability);
    // A whole number in [0, n); 0 when n < 1.
    int below(int n);
    // Mostly edge values (0, ±1, the type's limits, sizes around 2^15 and 2^16), sometimes any value.
    std::int32_t i32();
    std::int64_t i64();
    std::uint32_t u32();
    // Mostly edge values (±0, ±1, the limits, denormals, infinities, NaN, values past int32 and int16), sometimes any.
    double f64();
    float f32();
    // NULL, empty, invalid UTF-8, format directives, strings cut inside a character at 255 bytes, a megabyte of text,
    // or a short ordinary string. Valid as long as the Input.
    char const* text();
    template <typename T> T const& pick(std::vector<T> const& values) { return values[below(int(values.size()))]; }
    std::mt19937_64& engine() { return m_engine; }

private:
    std::uint64_t m_seed;
    std::mt19937_64 m_engine;
    std::vector<std::string> m_texts;
};

// One native library opened as a C client opens it (dlopen with RTLD_NOW | RTLD_LOCAL, exports by dlsym).
class Library {
public:
    explicit Library(std::string path);
    ~Library();
    Library(Library const&) = delete;
    Library& operator=(Library const&) = delete;

    bool loaded() const { return m_handle != nullptr; }
    std::string const& error() const { return m_error; }
    std::string const& path() const { return m_path; }

    // The export name typed as the public header declares it (use decltype of the declaration); null when missing.
    template <typename Function> Function* get(char const* name)
    {
        void* address = lookUp(name);
        Function* function = nullptr;
        static_assert(sizeof function == sizeof address);
        std::memcpy(&function, &address, sizeof function);
        return function;
    }
    // The names looked up that the library does not export.
    std::vector<std::string> const& missing() const { return m_missing; }

private:
    void* lookUp(char const* name);

    std::string m_path;
    std::string m_error;
    void* m_handle = nullptr;
    std::vector<std::string> m_missing;
};

// One kind of call: its export's name and a body that makes the call with arguments drawn from the input.
struct Operation {
    std::string name;
    std::function<void(Input&)> call;
    // How often the random sequence picks it, relative to the others.
    int weight = 4;
    // Brings the library up; left out of the calls made before initialisation.
    bool initialises = false;
};

struct Options {
    std::uint64_t seed = 20240601;
    std::size_t calls = 3000;
    std::chrono::duration<double> duration {0};
    bool trace = false;
};

// Runs the test's main loop until a condition holds or a time has passed, and says whether it held
// (dispatch::runUntil): the harness sits below the platform whose loop it is, so the test hands it in.
using RunUntil = std::function<bool(std::function<bool()> const&, std::chrono::nanoseconds)>;

// An operation that calls one of ops (never an initialising one) on a new thread, while this thread keeps running
// its loop through runUntil (some exports wait for the main thread); wake, called by the new thread when it is done,
// ends the loop's wait at once.
Operation onAnotherThread(std::vector<Operation> ops, RunUntil runUntil, std::function<void()> wake);

// An operation named name that makes calls drawn from ops (never an initialising one) on several new threads at once,
// each with inputs of its own, while this thread keeps running its loop through runUntil; alongside, when given, runs
// on this thread between the loop's turns (to make the events the calls act on, such as pointer moves).
Operation onSeveralThreads(std::string name, std::vector<Operation> ops, int threads, int callsEach, RunUntil runUntil,
    std::function<void()> wake, std::function<void(Input&)> alongside = {});

// The options of this run: the defaults with the environment's overrides.
Options optionsFromEnvironment(std::size_t defaultCalls);

struct Report {
    std::size_t calls = 0;
    std::set<std::string> called;
};

// Calls every operation but the initialising ones a few times, then every operation a few times, then random
// operations until the budget is spent. between runs after every call (the caller pumps its loop there).
Report run(std::vector<Operation> const& operations, Options const& options, Input& input,
    std::function<void(Input&)> const& between);

// One library's run on a private X server (started by the constructor, with DISPLAY pointing at it).
class Session {
public:
    Session(std::string const& libraryPath, std::size_t defaultCalls, int screenWidth = 1280, int screenHeight = 800);

    // Why the run cannot start (the server or the library failed); empty when it can.
    std::string const& problem() const { return m_problem; }
    Library& library() { return m_library; }
    testing::XvfbServer& server() { return m_server; }
    Options const& options() const { return m_options; }

    // Runs the operations. Returns what went wrong with the library as a whole (exports it lacks, exports the run
    // never called), with the seed to repeat the run; empty when nothing did.
    std::string run(std::vector<Operation> const& operations, std::function<void(Input&)> const& between);

private:
    testing::XvfbServer m_server;
    bool m_serverStarted; // before the library is opened: it may connect to the server when it loads
    Options m_options;
    Library m_library;
    std::string m_problem;
};

// A member bound to the library's export of that name, typed as the library's public header declares it.
#define INKVANE_FUZZ_EXPORT(library, name) decltype(::name)* name = (library).get<decltype(::name)>(#name)

} // namespace inkvane::fuzz
