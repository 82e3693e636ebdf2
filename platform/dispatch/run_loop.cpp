#include "platform/dispatch/run_loop.hpp"

#include "platform/dispatch/id_list.hpp"
#include "platform/dispatch/queue.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <queue>
#include <utility>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace inkvane::dispatch {

namespace {

using Clock = std::chrono::steady_clock;

struct Timer {
    Clock::time_point deadline;
    std::uint64_t sequence;
    Task task;
    std::shared_ptr<std::atomic<bool> const> withdrawn;
};

struct LaterFirst {
    bool operator()(Timer const& a, Timer const& b) const
    {
        return a.deadline != b.deadline ? a.deadline > b.deadline : a.sequence > b.sequence;
    }
};

// Process-wide loop state. Never destroyed: worker threads may still post while the process exits.
struct Loop {
    std::mutex mutex;
    std::deque<Task> posted;
    std::priority_queue<Timer, std::vector<Timer>, LaterFirst> timers;
    std::uint64_t nextSequence = 0;
    // A turn takes the list of sources without copying them.
    IdList<PollSource> sources;
    int wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    bool quitRequested = false;
    // How deep the main thread is in run(), runUntil() and runOnce(): 0 while it runs no loop. Changed under
    // syncMutex, where tasks that another thread waits for (mainSync) change their state, so that a waiter sees the
    // loop end.
    std::mutex syncMutex;
    std::condition_variable syncChanged;
    int depth = 0;
};

Loop& loop()
{
    static Loop& instance = *new Loop;
    return instance;
}

using Sources = std::shared_ptr<std::vector<PollSource> const>;

Sources snapshotSources()
{
    Loop& l = loop();
    std::lock_guard lock(l.mutex);
    return l.sources.list();
}

// Whether any source handled buffered input.
bool drainAll(std::vector<PollSource> const& sources)
{
    bool handled = false;
    for (auto const& s : sources) {
        if (s.drain)
            runReporting([&] { handled = s.drain() || handled; }, "an input source");
    }
    return handled;
}

void flushAll(std::vector<PollSource> const& sources)
{
    for (auto const& s : sources) {
        if (s.flush)
            s.flush();
    }
}

// The earliest of the times the sources name through one of their members (wakeBy, holdInputUntil), if any does.
std::optional<Clock::time_point> earliest(
    std::vector<PollSource> const& sources, std::function<std::optional<Clock::time_point>()> PollSource::*when)
{
    std::optional<Clock::time_point> first;
    for (auto const& s : sources) {
        if (!(s.*when))
            continue;
        if (auto const time = (s.*when)(); time && (!first || *time < *first))
            first = time;
    }
    return first;
}

// The wait, shortened to end by a time, if there is one.
std::optional<Duration> endingBy(std::optional<Duration> limit, std::optional<Clock::time_point> time)
{
    if (!time)
        return limit;
    return std::min<Duration>(limit.value_or(Duration::max()), *time - Clock::now());
}

// Initial-exec: these are read on every pointer event and log line, and the default model looks them up by a call.
[[gnu::tls_model("initial-exec")]] thread_local bool t_sharedInputRead = false;
// Whether this thread is the main one: 0 until asked, then 1 or 2.
[[gnu::tls_model("initial-exec")]] thread_local std::uint8_t t_main = 0;

// Withdrawn timers at the front go, so that they neither run nor cut the loop's wait short. Under the loop's mutex.
void dropWithdrawnTimers(Loop& l)
{
    while (!l.timers.empty() && l.timers.top().withdrawn && *l.timers.top().withdrawn)
        l.timers.pop();
}

// A timer that falls due joins the main queue behind the tasks posted before it, as a task posted at its deadline
// would: a turn that started late (the loop was busy) must not run it ahead of work queued earlier.
void queueDueTimers()
{
    Loop& l = loop();
    auto const now = Clock::now();
    std::lock_guard lock(l.mutex);
    for (dropWithdrawnTimers(l); !l.timers.empty() && l.timers.top().deadline <= now; dropWithdrawnTimers(l)) {
        l.posted.push_back(l.timers.top().task);
        l.timers.pop();
    }
}

// Tasks are taken one at a time, so that a nested loop started by one of them runs the ones queued behind it first,
// in order.
// Runs the tasks queued when it starts; what they post waits for the next turn.
void runPosted()
{
    Loop& l = loop();
    std::size_t count;
    {
        std::lock_guard lock(l.mutex);
        count = l.posted.size();
    }
    for (; count > 0; --count) {
        Task task;
        {
            std::lock_guard lock(l.mutex);
            if (l.posted.empty())
                return;
            task = std::move(l.posted.front());
            l.posted.pop_front();
        }
        runReporting(task, "a main-queue task");
    }
}

// How long the loop may sleep: zero with posted work, else until the next timer, at most limit; -1 (until woken)
// with neither a timer nor a limit.
int pollTimeoutMs(std::optional<Duration> limit)
{
    Loop& l = loop();
    std::lock_guard lock(l.mutex);
    if (!l.posted.empty())
        return 0;
    dropWithdrawnTimers(l);
    auto wait = limit;
    if (!l.timers.empty())
        wait = std::min<Duration>(wait.value_or(Duration::max()), l.timers.top().deadline - Clock::now());
    if (!wait)
        return -1;
    if (*wait <= Duration::zero())
        return 0;
    auto const ms = std::chrono::ceil<std::chrono::milliseconds>(*wait).count();
    return static_cast<int>(std::min<long long>(ms, std::numeric_limits<int>::max()));
}

} // namespace

void runReporting(Task const& task, char const* what)
{
    try {
        task();
    } catch (std::exception const& e) {
        std::fprintf(stderr, "inkvane: exception in %s: %s\n", what, e.what());
    } catch (...) {
        std::fprintf(stderr, "inkvane: unknown exception in %s\n", what);
    }
}

bool isMainThread()
{
    if (t_main == 0)
        t_main = static_cast<pid_t>(syscall(SYS_gettid)) == getpid() ? 1 : 2;
    return t_main == 1;
}

void wakeMain()
{
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = write(loop().wakeFd, &one, sizeof one);
}

void noteSharedInputRead()
{
    if (!isMainThread())
        t_sharedInputRead = true;
}

void wakeMainIfSharedInputRead()
{
    if (std::exchange(t_sharedInputRead, false))
        wakeMain();
}

namespace {

// The main thread itself needs no wake-up: it is running, and it looks at the queue and the timers before it waits.
// A post made there would otherwise cost a write and an extra turn (a pen move posts several).
void wakeOtherThanMain()
{
    if (!isMainThread())
        wakeMain();
}

} // namespace

void mainAsync(Task task)
{
    {
        Loop& l = loop();
        std::lock_guard lock(l.mutex);
        l.posted.push_back(std::move(task));
    }
    wakeOtherThanMain();
}

bool mainSync(Task const& task)
{
    if (isMainThread()) {
        task();
        return true;
    }
    Loop& l = loop();
    enum class State { queued, running, done, withdrawn };
    auto state = std::make_shared<State>(State::queued);
    {
        std::lock_guard lock(l.syncMutex);
        if (l.depth == 0)
            return false;
    }
    mainAsync([&task, &l, state] {
        {
            std::lock_guard lock(l.syncMutex);
            if (*state != State::queued)
                return;
            *state = State::running;
        }
        // Signals also when the task throws (the loop reports the exception and goes on).
        struct Signal {
            Loop& l;
            State& state;
            ~Signal()
            {
                std::lock_guard lock(l.syncMutex);
                state = State::done;
                l.syncChanged.notify_all();
            }
        } signal {l, *state};
        task();
    });
    BlockingScope blocking;
    std::unique_lock lock(l.syncMutex);
    l.syncChanged.wait(lock, [&] { return *state == State::done || (*state == State::queued && l.depth == 0); });
    if (*state == State::done)
        return true;
    *state = State::withdrawn;
    return false;
}

void mainAfter(Duration delay, Task task, std::shared_ptr<std::atomic<bool> const> withdrawn)
{
    {
        Loop& l = loop();
        std::lock_guard lock(l.mutex);
        l.timers.push(Timer {
            Clock::now() + std::max(delay, Duration::zero()), l.nextSequence++, std::move(task), std::move(withdrawn)});
    }
    wakeOtherThanMain();
}

std::uint64_t addPollSource(PollSource source)
{
    std::uint64_t id;
    {
        Loop& l = loop();
        std::lock_guard lock(l.mutex);
        id = l.sources.add(std::move(source));
    }
    wakeMain();
    return id;
}

void removePollSource(std::uint64_t id)
{
    Loop& l = loop();
    std::lock_guard lock(l.mutex);
    l.sources.remove(id);
}

namespace {

// One turn of the loop, waiting at most limit (with none, until there is work).
void turn(std::optional<Duration> limit)
{
    Loop& l = loop();
    Sources const sources = snapshotSources();
    // Input already buffered is handled before the wait, and the wait is on the descriptors only once nothing is
    // buffered: a read here would mostly find nothing (a system call a turn for nothing). Flushing may read while it
    // waits to write, so what it buffered is handled (and what that sends flushed) before the loop sleeps.
    drainAll(*sources);
    do
        flushAll(*sources);
    while (drainAll(*sources));

    // Few sources: the descriptors live on the stack.
    constexpr std::size_t kInline = 8;
    std::size_t const count = sources->size() + 1;
    std::array<pollfd, kInline> inlineFds;
    std::vector<pollfd> manyFds(count > kInline ? count : 0);
    pollfd* const fds = count > kInline ? manyFds.data() : inlineFds.data();
    // Held input (a hold still to come): poll() passes over a negative descriptor.
    auto heldUntil = earliest(*sources, &PollSource::holdInputUntil);
    if (heldUntil && *heldUntil <= Clock::now())
        heldUntil.reset();
    fds[0] = {l.wakeFd, POLLIN, 0};
    for (std::size_t i = 0; i < sources->size(); ++i)
        fds[i + 1] = {heldUntil ? -1 : (*sources)[i].fd, POLLIN, 0};
    // The wait ends when a source has work due, or when held input is to be read.
    auto const wait = endingBy(endingBy(limit, earliest(*sources, &PollSource::wakeBy)), heldUntil);
    int ready = poll(fds, count, pollTimeoutMs(wait));
    if (ready > 0 && (fds[0].revents & POLLIN)) {
        std::uint64_t wakes;
        [[maybe_unused]] auto got = read(l.wakeFd, &wakes, sizeof wakes);
    }
    // Input held until now is looked at in this turn, without waiting: the sources' drain() at the start of the next
    // one (a frame due among them) must come after it.
    if (heldUntil && Clock::now() >= *heldUntil) {
        for (std::size_t i = 0; i < sources->size(); ++i)
            fds[i + 1] = {(*sources)[i].fd, POLLIN, 0};
        ready = poll(fds + 1, count - 1, 0);
    }
    // A readable descriptor is read once (what stays unread keeps it readable for the next turn); the others' buffered
    // input (read there by another thread, which woke the loop) is handled before the tasks, as it came first.
    for (std::size_t i = 0; i < sources->size(); ++i) {
        auto const& s = (*sources)[i];
        bool const readable = ready > 0 && s.fd >= 0 && (fds[i + 1].revents & (POLLIN | POLLERR | POLLHUP));
        if (readable && s.read)
            runReporting(s.read, "an input source");
        else if (s.drain)
            runReporting([&] { s.drain(); }, "an input source");
    }
    queueDueTimers();
    runPosted();
}

} // namespace

namespace {

// Marks the main thread as running its loop while it lives.
class Running {
public:
    Running()
    {
        std::lock_guard lock(loop().syncMutex);
        ++loop().depth;
    }
    ~Running()
    {
        Loop& l = loop();
        std::lock_guard lock(l.syncMutex);
        if (--l.depth == 0)
            l.syncChanged.notify_all();
    }
    Running(Running const&) = delete;
    Running& operator=(Running const&) = delete;
};

} // namespace

void runOnce(Duration timeout)
{
    Running running;
    turn(timeout);
}

bool runUntil(std::function<bool()> const& predicate, Duration timeout)
{
    Running running;
    auto const deadline = Clock::now() + timeout;
    while (!predicate()) {
        auto const left = deadline - Clock::now();
        if (left <= Duration::zero())
            return predicate();
        runOnce(std::min<Duration>(left, std::chrono::milliseconds(50)));
    }
    return true;
}

void run()
{
    Loop& l = loop();
    Running running;
    for (;;) {
        {
            std::lock_guard lock(l.mutex);
            if (l.quitRequested) {
                l.quitRequested = false;
                return;
            }
        }
        // An idle program sleeps until a source, a timer or a post has work for it.
        turn(std::nullopt);
    }
}

void quit()
{
    {
        Loop& l = loop();
        std::lock_guard lock(l.mutex);
        l.quitRequested = true;
    }
    wakeMain();
}

} // namespace inkvane::dispatch
