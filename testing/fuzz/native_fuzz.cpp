#include "testing/fuzz/native_fuzz.hpp"

#include "testing/exported_symbols.hpp"

#include <atomic>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <limits>
#include <memory>
#include <thread>

namespace inkvane::fuzz {

namespace {

// How long this thread runs its loop for calls on other threads (some exports wait for the main thread): long enough
// for a loaded machine under sanitizers, and only a bound for a failure.
constexpr std::chrono::seconds kThreadsDeadline {30};

template <typename T> T edgeOrAny(Input& input, std::vector<T> const& edges, std::mt19937_64& engine)
{
    if (input.chance(0.75))
        return input.pick(edges);
    return static_cast<T>(engine());
}

std::vector<std::string> makeTexts()
{
    std::vector<std::string> texts {
        "",
        "a",
        "Toolbar Window",
        "Drawing Window 0",
        "Inkvane",
        "%s%s%s%n%x%p",
        "\xff\xfe\xfd", // bytes that never occur in UTF-8
        "\xc3", // a lead byte with nothing after it
        "\xc0\xaf", // an overlong slash
        "\xed\xa0\x80", // a UTF-16 surrogate
        "\xf4\x90\x80\x80", // past U+10FFFF
        "ok\xe2\x82", // a character cut short at the end
        "line\nbreak\ttab\x1b[31m", // control characters
        "/",
        "/dev/null",
        "../../../../etc/passwd",
    };
    // 254 ASCII bytes then a three-byte character: a cut at 255 bytes falls inside it.
    texts.push_back(std::string(254, 'x') + "\xe2\x82\xac");
    texts.push_back(std::string(300, '\xff'));
    std::string euros;
    for (int i = 0; i < 2000; ++i)
        euros += "\xe2\x82\xac";
    texts.push_back(euros);
    texts.push_back(std::string(1 << 20, 'a'));
    return texts;
}

} // namespace

Input::Input(std::uint64_t seed)
    : m_seed(seed)
    , m_engine(seed)
    , m_texts(makeTexts())
{
}

bool Input::chance(double probability) { return std::uniform_real_distribution<double>(0, 1)(m_engine) < probability; }

int Input::below(int n) { return n < 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(m_engine); }

std::int32_t Input::i32()
{
    using L = std::numeric_limits<std::int32_t>;
    static std::vector<std::int32_t> const edges {0, 1, -1, 2, 3, 4, 5, 7, 10, 23, 100, 255, 256, 1000, 32767, 32768,
        -32768, -32769, 65535, 65536, 1 << 24, L::max(), L::min(), L::max() - 1, L::min() + 1};
    return edgeOrAny(*this, edges, m_engine);
}

std::int64_t Input::i64()
{
    using L = std::numeric_limits<std::int64_t>;
    static std::vector<std::int64_t> const edges {0, 1, -1, 2, 3, 4, 10, 0xFFFFFFFFll, 0x100000000ll, 0x7FFFFFFFll,
        -0x80000000ll, L::max(), L::min(), L::max() - 1};
    return edgeOrAny(*this, edges, m_engine);
}

std::uint32_t Input::u32()
{
    static std::vector<std::uint32_t> const edges {0, 1, 0x80000000u, 0xFFFFFFFFu, 0x00FFFFFFu, 0xFF000000u};
    return edgeOrAny(*this, edges, m_engine);
}

double Input::f64()
{
    using L = std::numeric_limits<double>;
    static std::vector<double> const edges {0.0, -0.0, 1.0, -1.0, 0.5, -0.5, 10.0, 100.0, 1920.0, 32767.0, 32768.0,
        -32769.0, 65536.0, 2147483647.0, 2147483648.0, -2147483649.0, 9.3e18, -9.3e18, 1e300, -1e300, L::max(),
        L::lowest(), L::min(), L::denorm_min(), L::infinity(), -L::infinity(), L::quiet_NaN(), -L::quiet_NaN()};
    if (chance(0.75))
        return pick(edges);
    return std::uniform_real_distribution<double>(-5000, 5000)(m_engine);
}

float Input::f32()
{
    using L = std::numeric_limits<float>;
    static std::vector<float> const edges {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, 2.0f, 255.0f, L::max(), L::lowest(),
        L::min(), L::denorm_min(), L::infinity(), -L::infinity(), L::quiet_NaN()};
    if (chance(0.75))
        return pick(edges);
    return std::uniform_real_distribution<float>(-2, 2)(m_engine);
}

char const* Input::text()
{
    if (chance(0.15))
        return nullptr;
    return m_texts[below(int(m_texts.size()))].c_str();
}

Library::Library(std::string path)
    : m_path(std::move(path))
{
    m_handle = dlopen(m_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_error = dlerror();
}

Library::~Library()
{
    // Left open: the library's threads and callbacks may outlive the harness's last call.
}

void* Library::lookUp(char const* name)
{
    void* address = m_handle ? dlsym(m_handle, name) : nullptr;
    if (!address)
        m_missing.push_back(name);
    return address;
}

Operation onAnotherThread(std::vector<Operation> ops, RunUntil runUntil, std::function<void()> wake)
{
    std::erase_if(ops, [](Operation const& op) { return op.initialises; });
    auto call = [ops = std::move(ops), runUntil = std::move(runUntil), wake = std::move(wake)](Input& input) {
        if (ops.empty())
            return;
        Operation const& op = input.pick(ops);
        std::atomic<bool> done {false};
        std::thread worker([&] {
            op.call(input);
            done = true;
            wake();
        });
        runUntil([&] { return done.load(); }, kThreadsDeadline);
        worker.join();
    };
    return {"call from another thread", std::move(call), 2};
}

Operation onSeveralThreads(std::string name, std::vector<Operation> ops, int threads, int callsEach, RunUntil runUntil,
    std::function<void()> wake, std::function<void(Input&)> alongside)
{
    std::erase_if(ops, [](Operation const& op) { return op.initialises; });
    auto call = [=, ops = std::move(ops)](Input& input) {
        if (ops.empty())
            return;
        // Input is not shared between threads: each draws from a generator of its own, seeded from this run's.
        std::vector<std::unique_ptr<Input>> inputs;
        for (int i = 0; i < threads; ++i)
            inputs.push_back(std::make_unique<Input>(input.engine()()));
        std::atomic<int> running {threads};
        std::vector<std::thread> workers;
        for (auto& own : inputs) {
            workers.emplace_back([&, in = own.get()] {
                for (int i = 0; i < callsEach; ++i)
                    in->pick(ops).call(*in);
                --running;
                wake();
            });
        }
        runUntil(
            [&] {
                if (alongside)
                    alongside(input);
                return running == 0;
            },
            kThreadsDeadline);
        for (auto& worker : workers)
            worker.join();
    };
    return {std::move(name), std::move(call), 1};
}

Options optionsFromEnvironment(std::size_t defaultCalls)
{
    Options options;
    options.calls = defaultCalls;
    if (char const* seed = std::getenv("INKVANE_FUZZ_SEED"); seed && *seed)
        options.seed = std::strtoull(seed, nullptr, 0);
    if (char const* seconds = std::getenv("INKVANE_FUZZ_SECONDS"); seconds && *seconds)
        options.duration = std::chrono::duration<double>(std::strtod(seconds, nullptr));
    char const* trace = std::getenv("INKVANE_FUZZ_TRACE");
    options.trace = trace && *trace && *trace != '0';
    return options;
}

Report run(std::vector<Operation> const& operations, Options const& options, Input& input,
    std::function<void(Input&)> const& between)
{
    Report report;
    auto const call = [&](Operation const& op) {
        if (options.trace) {
            std::fprintf(stderr, "fuzz %zu: %s\n", report.calls, op.name.c_str());
            std::fflush(stderr);
        }
        op.call(input);
        report.called.insert(op.name);
        ++report.calls;
        if (between)
            between(input);
    };
    constexpr int kRounds = 8;
    for (auto const& op : operations) {
        for (int i = 0; !op.initialises && i < kRounds; ++i)
            call(op);
    }
    for (auto const& op : operations) {
        for (int i = 0; i < kRounds; ++i)
            call(op);
    }
    std::discrete_distribution<std::size_t> choose = [&] {
        std::vector<int> weights;
        for (auto const& op : operations)
            weights.push_back(op.weight);
        return std::discrete_distribution<std::size_t>(weights.begin(), weights.end());
    }();
    auto const start = std::chrono::steady_clock::now();
    auto const spent = [&] {
        if (options.duration.count() > 0)
            return std::chrono::steady_clock::now() - start >= options.duration;
        return report.calls >= options.calls;
    };
    while (!spent())
        call(operations[choose(input.engine())]);
    return report;
}

Session::Session(std::string const& libraryPath, std::size_t defaultCalls, int screenWidth, int screenHeight)
    : m_serverStarted(m_server.start(screenWidth, screenHeight))
    , m_options(optionsFromEnvironment(defaultCalls))
    , m_library(libraryPath)
{
    if (!m_serverStarted)
        m_problem = "no X server: " + m_server.error();
    else if (!m_library.loaded())
        m_problem = "cannot load " + libraryPath + ": " + m_library.error();
}

std::string Session::run(std::vector<Operation> const& operations, std::function<void(Input&)> const& between)
{
    std::string problems;
    for (auto const& name : m_library.missing())
        problems += "missing export " + name + "; ";
    if (!problems.empty())
        return problems;
    Input input(m_options.seed);
    Report const report = fuzz::run(operations, m_options, input, between);
    for (auto const& name : testing::exportedSymbols(m_library.path())) {
        if (!report.called.count(name))
            problems += name + " never called; ";
    }
    if (!problems.empty())
        problems += "seed " + std::to_string(m_options.seed);
    return problems;
}

} // namespace inkvane::fuzz
