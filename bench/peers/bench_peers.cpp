// Inkvane beside the Linux tools users pick today, in one run on one private 3840x2160 X server that shows a desktop
// wallpaper through a compositor (xcompmgr):
//   - start to first window mapped: Inkvane's toolbar, gromit-mpx's overlay;
//   - idle CPU and wake-ups over a stretch with nothing changing;
//   - CPU per pen move while drawing (XTest motions at 125 Hz with the button held), with no committed strokes and
//     with many, against gromit-mpx drawing the same path, and the resident size after those strokes;
//   - the same with a drawing of 5,000 short strokes (--many-strokes), and the CPU of the last 400 moves of one
//     2,000-point stroke against its first 400 (--long-stroke);
//   - screenshot (of that drawing): the full-screen hotkey to a complete PNG file, beside whole runs of scrot, maim,
//     import and (where installed) flameshot, with the X server's and the compositor's CPU for each, the file sizes,
//     Inkvane's resident size around each shot and whether its image matches scrot's.
// Inkvane and its peers take turns within every round; the table gives medians and the ratio Inkvane ÷ peer.
//
// bench_peers [--rounds N] [--shots N] [--strokes N] [--moves N] [--starts N] [--idle SECONDS]
//             [--many-strokes N] [--long-stroke N] [--inkvane PROGRAM] [--wallpaper PNG]
#include "bench/common/desktop_fixture.hpp"
#include "bench/peers/processes.hpp"
#include "bench/peers/x_client.hpp"
#include "testing/xvfb_server.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

#include <spng.h>

namespace {

using namespace peers;
using inkvane::PixelRect;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr auto kMovePeriod = std::chrono::microseconds(8000); // 125 Hz, a common mouse and pen report rate

struct Options {
    int rounds = 3;
    int shots = 8;
    int strokes = 1000;
    int moves = 400;
    int starts = 5;
    int idleSeconds = 10;
    // Strokes in all for the rows of a large drawing (0 leaves them out), and the points of the long stroke.
    int manyStrokes = 5000;
    int longStroke = 2000;
    std::string inkvane = INKVANE_PROGRAM;
    // Empty: the fixture where bench/common/desktop_fixture.hpp finds it.
    std::string wallpaper;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    std::size_t const n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The next file whose name starts with prefix to be completed in the folder (written, or renamed into place). A file
// is reported once: one renamed into place may be closed under its new name afterwards (a lock held through the
// rename).
class FolderWatch {
public:
    explicit FolderWatch(fs::path const& folder)
        : m_fd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FolderWatch() { close(m_fd); }
    std::optional<std::string> next(std::string const& prefix, Clock::time_point deadline)
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            ssize_t const n = read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                auto const* e = reinterpret_cast<inotify_event const*>(buffer + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
                std::string const name = e->len ? e->name : "";
                if (name.rfind(prefix, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".png"
                    && m_seen.insert(name).second)
                    return name;
            }
            if (n > 0)
                continue;
            auto const left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            pollfd p {m_fd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left));
        }
    }

private:
    int m_fd;
    std::set<std::string> m_seen;
};

std::vector<std::uint8_t> decodeRgba(fs::path const& path, std::uint32_t& width, std::uint32_t& height)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
    spng_ihdr ihdr {};
    std::size_t size = 0;
    std::vector<std::uint8_t> out;
    if (spng_get_ihdr(ctx.get(), &ihdr) != 0 || spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0)
        return out;
    out.resize(size);
    if (spng_decode_image(ctx.get(), out.data(), size, SPNG_FMT_RGBA8, 0) != 0)
        out.clear();
    width = ihdr.width;
    height = ihdr.height;
    return out;
}

// Pixels that differ between two PNG files; -1 when they cannot be compared.
long differingPixels(fs::path const& a, fs::path const& b)
{
    std::uint32_t wa = 0, ha = 0, wb = 0, hb = 0;
    auto const pa = decodeRgba(a, wa, ha), pb = decodeRgba(b, wb, hb);
    if (pa.empty() || pb.empty() || wa != wb || ha != hb)
        return -1;
    long count = 0;
    for (std::size_t i = 0; i < pa.size(); i += 4) {
        if (std::memcmp(&pa[i], &pb[i], 4) == 0)
            continue;
        if (count++ < 3)
            std::printf("  differs at (%zu, %zu): %02x%02x%02x%02x against %02x%02x%02x%02x\n", i / 4 % wa, i / 4 / wa,
                pa[i], pa[i + 1], pa[i + 2], pa[i + 3], pb[i], pb[i + 1], pb[i + 2], pb[i + 3]);
    }
    return count;
}

// A screenshot tool run whole, its output file's path appended to argv.
struct ShotPeer {
    std::string name;
    std::vector<std::string> argv;
};

bool onPath(std::string const& program)
{
    char const* path = std::getenv("PATH");
    for (std::string_view rest = path ? path : ""; !rest.empty();) {
        auto const colon = rest.find(':');
        std::string const dir(rest.substr(0, colon));
        if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0)
            return true;
        rest = colon == std::string_view::npos ? std::string_view {} : rest.substr(colon + 1);
    }
    return false;
}

class Bench {
public:
    explicit Bench(Options options)
        : m_o(std::move(options))
    {
    }
    ~Bench()
    {
        m_compositor.reset();
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }

    bool setUp();
    void startups();
    void inkvaneSession();
    void gromitSession();
    void report() const;

private:
    void add(std::string const& key, double value) { m_samples[key].push_back(value); }
    double get(std::string const& key) const
    {
        auto it = m_samples.find(key);
        return it == m_samples.end() ? NAN : median(it->second);
    }
    double maxOf(std::string const& key) const
    {
        auto it = m_samples.find(key);
        return it == m_samples.end() || it->second.empty() ? NAN
                                                           : *std::max_element(it->second.begin(), it->second.end());
    }
    std::uint64_t serverCpuNs() const { return cpuNs(m_xvfb) + cpuNs(m_compositor->pid()); }
    std::unique_ptr<Process> startInkvane();
    std::unique_ptr<Process> startGromit();
    void idle(pid_t pid, std::string const& who);
    void screenshots(Process& app);
    static std::vector<ShotPeer> const& shotPeers();
    void peerScreenshots();
    void reportScreenshots() const;
    void penPath(pid_t pid, std::string const& key, Process* app);
    void strokes(pid_t pid, Process* app);
    void drawStrokes(int first, int count);
    void longStroke(pid_t pid, std::string const& who, Process* app);
    void manyStrokes(pid_t pid, std::string const& who, Process* app);
    void waitForStored(Process* app, int stored);
    void reportDrawing() const;
    void settle(pid_t pid)
    {
        m_x->sync();
        waitQuiet(pid);
    }

    Options m_o;
    inkvane::testing::XvfbServer m_server;
    std::unique_ptr<XClient> m_x;
    std::unique_ptr<MapWatcher> m_maps;
    std::unique_ptr<Process> m_compositor;
    pid_t m_xvfb = -1;
    fs::path m_dir, m_inkvaneHome, m_gromitHome, m_peerShots;
    PixelRect m_toolbar;
    std::map<std::string, std::vector<double>> m_samples;
    std::map<std::string, fs::path> m_firstShot;
    // Strokes the app under test has stored by now.
    int m_stored = 0;
};

bool Bench::setUp()
{
    if (!m_server.start(kWidth, kHeight)) {
        std::fprintf(stderr, "bench_peers: %s\n", m_server.error().c_str());
        return false;
    }
    m_xvfb = childNamed("Xvfb");
    m_x = std::make_unique<XClient>();
    std::string error;
    if (!m_x->connected() || !m_x->setWallpaper(m_o.wallpaper, error)) {
        std::fprintf(stderr, "bench_peers: wallpaper: %s\n", error.c_str());
        return false;
    }
    m_compositor = std::make_unique<Process>(
        std::vector<std::string> {"xcompmgr"}, std::vector<std::string> {}, Process::Output::discard);
    m_maps = std::make_unique<MapWatcher>();
    char dir[] = "/tmp/bench-peers-XXXXXX";
    if (!mkdtemp(dir))
        return false;
    m_dir = dir;
    m_inkvaneHome = m_dir / "inkvane-home";
    m_gromitHome = m_dir / "gromit-home";
    m_peerShots = m_dir / "peers";
    fs::create_directories(m_inkvaneHome / "Pictures" / "Inkvane");
    fs::create_directories(m_gromitHome / ".config");
    fs::create_directories(m_peerShots);
    // Without this, gromit-mpx opens its introduction window at every start.
    std::ofstream(m_gromitHome / ".config" / "gromit-mpx.ini") << "[General]\nShowIntroOnStartup=false\n";
    sleepFor(milliseconds(500));
    m_x->sync();
    return m_compositor->started() && m_xvfb > 0;
}

std::unique_ptr<Process> Bench::startInkvane()
{
    m_maps->drain();
    auto app = std::make_unique<Process>(std::vector<std::string> {m_o.inkvane},
        std::vector<std::string> {"HOME=" + m_inkvaneHome.string()}, Process::Output::capture);
    auto const mapped = m_maps->waitForMap(
        [](TopLevel const& t) { return t.name == "Toolbar Window"; }, Clock::now() + std::chrono::seconds(30));
    if (!mapped) {
        std::fprintf(stderr, "bench_peers: Inkvane's toolbar was not mapped\n%s", app->lastLines(20).c_str());
        return nullptr;
    }
    add("start inkvane", std::chrono::duration<double, std::milli>(*mapped - app->startTime()).count());
    return app;
}

std::unique_ptr<Process> Bench::startGromit()
{
    m_maps->drain();
    auto gromit = std::make_unique<Process>(std::vector<std::string> {"gromit-mpx"},
        std::vector<std::string> {"HOME=" + m_gromitHome.string()}, Process::Output::discard);
    auto const mapped = m_maps->waitForMap(
        [](TopLevel const& t) { return t.klass == "Gromit-mpx" && t.geometry.width() >= kWidth / 2; },
        Clock::now() + std::chrono::seconds(30));
    if (!mapped) {
        std::fprintf(stderr, "bench_peers: gromit-mpx's overlay was not mapped\n");
        return nullptr;
    }
    add("start gromit", std::chrono::duration<double, std::milli>(*mapped - gromit->startTime()).count());
    return gromit;
}

void Bench::startups()
{
    // One unmeasured start of each first: the first start reads the programs from disk.
    for (int i = 0; i <= m_o.starts; ++i) {
        for (bool inkvane : {true, false}) {
            auto const before = m_samples;
            auto program = inkvane ? startInkvane() : startGromit();
            if (!program)
                continue;
            if (i == 0)
                m_samples = before;
            settle(program->pid());
            program->stop();
            m_x->sync();
        }
    }
}

void Bench::idle(pid_t pid, std::string const& who)
{
    settle(pid);
    auto const before = threadStats(pid);
    auto const start = Clock::now();
    sleepFor(std::chrono::seconds(m_o.idleSeconds));
    auto const after = threadStats(pid);
    double const seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::uint64_t cpu = 0, switches = 0, mainSwitches = 0;
    for (auto const& a : after) {
        auto b = std::find_if(before.begin(), before.end(), [&](ThreadStats const& t) { return t.tid == a.tid; });
        ThreadStats const base = b == before.end() ? ThreadStats {} : *b;
        cpu += a.cpuNs - base.cpuNs;
        switches += a.switches - base.switches;
        if (a.tid == pid)
            mainSwitches = a.switches - base.switches;
    }
    add("idle cpu " + who, double(cpu) / (seconds * 1e9) * 100);
    add("idle wakeups " + who, double(switches) / seconds);
    add("idle main wakeups " + who, double(mainSwitches) / seconds);
}

void Bench::screenshots(Process& app)
{
    fs::path const folder = m_inkvaneHome / "Pictures" / "Inkvane";
    FolderWatch watch(folder);
    settle(app.pid());
    double const start = double(rssKb(app.pid())) / 1024;
    add("shot rss start", start);
    for (int i = 0; i < m_o.shots; ++i) {
        resetPeakRss(app.pid());
        std::size_t const lines = app.lineCount();
        std::uint64_t const server = serverCpuNs();
        auto const pressed = Clock::now();
        m_x->hotkey(1);
        auto const name = watch.next("inkvane_fullscreen_", Clock::now() + std::chrono::seconds(60));
        if (!name) {
            std::fprintf(stderr, "bench_peers: no screenshot file from Inkvane\n%s", app.lastLines(20).c_str());
            return;
        }
        add("shot inkvane", std::chrono::duration<double>(Clock::now() - pressed).count());
        app.waitForLine("Fullscreen screenshot saved", lines, std::chrono::seconds(10));
        settle(app.pid());
        // What the shot made the server and the compositor do, the repaints after it included (the overlays' pose
        // and opacity going back), as the peers' figure includes everything of their run.
        add("shot server inkvane", double(serverCpuNs() - server) / 1e6);
        add("shot rss after", double(rssKb(app.pid())) / 1024 - start);
        add("shot rss peak", double(peakRssKb(app.pid())) / 1024 - start);
        add("shot size inkvane", double(fs::file_size(folder / *name)) / 1024);
        if (m_firstShot.emplace("inkvane", folder / *name).second == false)
            fs::remove(folder / *name);

        peerScreenshots();
    }
}

std::vector<ShotPeer> const& Bench::shotPeers()
{
    static std::vector<ShotPeer> const peers = [] {
        std::vector<ShotPeer> all {{"scrot", {"scrot"}}, {"maim", {"maim"}}, {"import", {"import", "-window", "root"}}};
        // flameshot is not in every distribution's default set: a peer where it is installed.
        if (onPath("flameshot"))
            all.push_back({"flameshot", {"flameshot", "full", "-p"}});
        return all;
    }();
    return peers;
}

// One whole run of each peer to its PNG file, with the X server's (and the compositor's) CPU meanwhile.
void Bench::peerScreenshots()
{
    for (auto const& [peer, argv] : shotPeers()) {
        fs::path const file = m_peerShots / (peer + "-" + std::to_string(m_samples["shot " + peer].size()) + ".png");
        std::vector<std::string> command = argv;
        command.push_back(file.string());
        m_x->sync();
        std::uint64_t const server = serverCpuNs();
        WholeRun const run = runToEnd(command);
        m_x->sync();
        if (run.status != 0 || !fs::exists(file)) {
            std::fprintf(stderr, "bench_peers: %s failed (%d)\n", peer.c_str(), run.status);
            continue;
        }
        add("shot " + peer, run.seconds);
        add("shot server " + peer, double(serverCpuNs() - server) / 1e6);
        add("shot peak " + peer, double(run.peakRssKb) / 1024);
        add("shot size " + peer, double(fs::file_size(file)) / 1024);
        if (m_firstShot.emplace(peer, file).second == false)
            fs::remove(file);
    }
}

// A wavy line across the upper left of the screen, clear of the toolbar in the middle.
void Bench::penPath(pid_t pid, std::string const& key, Process* app)
{
    auto const point = [this](int i) {
        double const t = double(i) / m_o.moves;
        return std::pair {int(300 + 1200 * t), int(600 + 250 * std::sin(i * 0.05))};
    };
    settle(pid);
    std::size_t const lines = app ? app->lineCount() : 0;
    std::uint64_t const cpu = cpuNs(pid), server = serverCpuNs();
    m_x->motion(point(0).first, point(0).second);
    sleepFor(kMovePeriod);
    m_x->button(1, true);
    auto const start = Clock::now();
    for (int i = 1; i <= m_o.moves; ++i) {
        sleepUntil(start + i * kMovePeriod);
        m_x->motion(point(i).first, point(i).second);
    }
    sleepFor(kMovePeriod);
    m_x->button(1, false);
    if (app && !app->waitForLine("_finalizeStroke - after finalize", lines, std::chrono::seconds(120)))
        std::fprintf(stderr, "bench_peers: the stroke was not finished\n%s", app->lastLines(10).c_str());
    settle(pid);
    add("pen " + key, double(cpuNs(pid) - cpu) / 1e6 / m_o.moves);
    add("pen server " + key, double(serverCpuNs() - server) / 1e6 / m_o.moves);
}

// Short strokes on a grid over the whole screen, clear of the toolbar.
void Bench::strokes(pid_t pid, Process* app)
{
    drawStrokes(0, m_o.strokes);
    waitForStored(app, m_stored += m_o.strokes);
    settle(pid);
}

// Strokes `first` to `first + count - 1` of the grid's cells, in turn, each of 5 points.
void Bench::drawStrokes(int first, int count)
{
    PixelRect const keepOff = PixelRect::fromLTRB(
        m_toolbar.left() - 40, m_toolbar.top() - 40, m_toolbar.right() + 40, m_toolbar.bottom() + 40);
    std::vector<std::pair<int, int>> cells;
    for (int y = 60; y + 60 < kHeight; y += 80)
        for (int x = 80; x + 100 < kWidth; x += 95)
            if (!PixelRect::fromXYWH(x - 10, y - 10, 90, 50).intersects(keepOff))
                cells.emplace_back(x, y);
    auto const pause = std::chrono::microseconds(1000);
    for (int k = first; k < first + count; ++k) {
        auto const [x, y] = cells[std::size_t(k) % cells.size()];
        m_x->motion(x, y);
        sleepFor(pause);
        m_x->button(1, true);
        for (int j = 1; j <= 4; ++j) {
            sleepFor(pause);
            m_x->motion(x + 15 * j, y + (j % 2) * 12);
        }
        sleepFor(pause);
        m_x->button(1, false);
        sleepFor(pause);
        if (k % 50 == 49)
            m_x->sync();
    }
}

void Bench::waitForStored(Process* app, int stored)
{
    if (app
        && !app->waitForLine(
            "after finalize, strokes in store: " + std::to_string(stored), 0, std::chrono::seconds(300)))
        std::fprintf(stderr, "bench_peers: not all strokes were stored\n%s", app->lastLines(10).c_str());
}

// One stroke of --long-stroke points on the pen path's wave, stretched: its end keeps crossing what it drew. The CPU
// of its last 400 moves against its first 400.
void Bench::longStroke(pid_t pid, std::string const& who, Process* app)
{
    int const moves = m_o.longStroke, window = std::min(400, moves / 2);
    if (moves <= 0)
        return;
    auto const point = [moves](int i) {
        double const t = double(i) / moves;
        return std::pair {int(300 + 1200 * t), int(600 + 250 * std::sin(i * 0.05))};
    };
    settle(pid);
    std::size_t const lines = app ? app->lineCount() : 0;
    m_x->motion(point(0).first, point(0).second);
    sleepFor(kMovePeriod);
    m_x->button(1, true);
    std::uint64_t first = 0, last = 0;
    std::uint64_t const start = cpuNs(pid);
    auto const begin = Clock::now();
    for (int i = 1; i <= moves; ++i) {
        sleepUntil(begin + i * kMovePeriod);
        m_x->motion(point(i).first, point(i).second);
        // The CPU is read a move late: the app draws each move as the next one is sent.
        if (i == window + 1)
            first = cpuNs(pid) - start;
        if (i == moves - window + 1)
            last = cpuNs(pid);
    }
    sleepFor(kMovePeriod);
    std::uint64_t const end = cpuNs(pid);
    m_x->button(1, false);
    if (app && !app->waitForLine("_finalizeStroke - after finalize", lines, std::chrono::seconds(120)))
        std::fprintf(stderr, "bench_peers: the long stroke was not finished\n%s", app->lastLines(10).c_str());
    if (app)
        ++m_stored;
    settle(pid);
    add("long first " + who, double(first) / 1e6 / window);
    add("long last " + who, double(end - last) / 1e6 / window);
    add("long ratio " + who, double(end - last) / double(first));
}

// More strokes, up to --many-strokes in all; then the resident size and a pen path over them.
void Bench::manyStrokes(pid_t pid, std::string const& who, Process* app)
{
    int const more = m_o.manyStrokes - m_stored;
    if (m_o.manyStrokes <= 0 || more <= 0)
        return;
    drawStrokes(m_o.strokes, more);
    waitForStored(app, m_stored += more);
    settle(pid);
    add("many rss " + who, double(rssKb(pid)) / 1024);
    penPath(pid, "many " + who, app);
    if (app)
        ++m_stored;
}

void Bench::inkvaneSession()
{
    auto app = startInkvane();
    if (!app)
        return;
    app->waitForLine("at fullscreen", 0, std::chrono::seconds(10));
    sleepFor(std::chrono::seconds(1));
    idle(app->pid(), "inkvane");
    auto const toolbar = m_x->findWindow("Toolbar Window");
    if (!toolbar) {
        std::fprintf(stderr, "bench_peers: no toolbar\n");
        return;
    }
    m_toolbar = toolbar->geometry;
    // The pen: the toolbar's second button, after 8 points of padding, the cursor button and its gap.
    std::size_t const lines = app->lineCount();
    m_x->motion(m_toolbar.x() + 58, m_toolbar.y() + 24);
    m_x->button(1, true);
    m_x->button(1, false);
    if (!app->waitForLine("setTool: Tools.draw", lines, std::chrono::seconds(10))) {
        std::fprintf(stderr, "bench_peers: the pen was not selected\n%s", app->lastLines(10).c_str());
        return;
    }
    sleepFor(milliseconds(500));
    m_stored = 0;
    penPath(app->pid(), "0 inkvane", app.get());
    ++m_stored;
    longStroke(app->pid(), "inkvane", app.get());
    strokes(app->pid(), app.get());
    add("strokes rss inkvane", double(rssKb(app->pid())) / 1024);
    penPath(app->pid(), "n inkvane", app.get());
    ++m_stored;
    manyStrokes(app->pid(), "inkvane", app.get());
    screenshots(*app);
}

void Bench::gromitSession()
{
    auto gromit = startGromit();
    if (!gromit)
        return;
    sleepFor(std::chrono::seconds(1));
    idle(gromit->pid(), "gromit");
    // A second instance hands the toggle to the running one and ends.
    runToEnd({"gromit-mpx", "--toggle"});
    sleepFor(milliseconds(500));
    m_stored = 0;
    penPath(gromit->pid(), "0 gromit", nullptr);
    ++m_stored;
    longStroke(gromit->pid(), "gromit", nullptr);
    strokes(gromit->pid(), nullptr);
    add("strokes rss gromit", double(rssKb(gromit->pid())) / 1024);
    penPath(gromit->pid(), "n gromit", nullptr);
    ++m_stored;
    manyStrokes(gromit->pid(), "gromit", nullptr);
}

void Bench::report() const
{
    std::printf("\nbench_peers: %dx%d Xvfb with the wallpaper, xcompmgr; %d rounds, %d screenshots, %d pen moves at "
                "125 Hz, %d strokes; medians\n\n",
        kWidth, kHeight, m_o.rounds, m_o.shots, m_o.moves, m_o.strokes);
    std::printf("| measure | Inkvane | peer | peer's figure | Inkvane ÷ peer |\n|---|---|---|---|---|\n");
    auto const row = [](char const* measure, char const* format, double ours, char const* peer, double theirs) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, format, ours);
        std::snprintf(b, sizeof b, format, theirs);
        std::printf("| %s | %s | %s | %s | %.2f |\n", measure, a, peer, b, ours / theirs);
    };
    std::string const n = std::to_string(m_o.strokes);
    row("start to first window mapped (ms)", "%.0f", get("start inkvane"), "gromit-mpx", get("start gromit"));
    row("idle CPU (% of a core)", "%.3f", get("idle cpu inkvane"), "gromit-mpx", get("idle cpu gromit"));
    row("idle wake-ups a second, all threads", "%.1f", get("idle wakeups inkvane"), "gromit-mpx",
        get("idle wakeups gromit"));
    row("idle wake-ups a second, main thread", "%.1f", get("idle main wakeups inkvane"), "gromit-mpx",
        get("idle main wakeups gromit"));
    row("CPU per pen move, 0 strokes (ms)", "%.3f", get("pen 0 inkvane"), "gromit-mpx", get("pen 0 gromit"));
    row(("CPU per pen move, " + n + " strokes (ms)").c_str(), "%.3f", get("pen n inkvane"), "gromit-mpx",
        get("pen n gromit"));
    row("X server + xcompmgr CPU per pen move, 0 strokes (ms)", "%.3f", get("pen server 0 inkvane"), "gromit-mpx",
        get("pen server 0 gromit"));
    row(("X server + xcompmgr CPU per pen move, " + n + " strokes (ms)").c_str(), "%.3f", get("pen server n inkvane"),
        "gromit-mpx", get("pen server n gromit"));
    row(("RSS after " + n + " strokes (MB)").c_str(), "%.1f", get("strokes rss inkvane"), "gromit-mpx",
        get("strokes rss gromit"));
    reportDrawing();
    reportScreenshots();
}

void Bench::reportScreenshots() const
{
    auto const row
        = [](std::string const& measure, char const* format, double ours, std::string const& peer, double theirs) {
              char a[32], b[32];
              std::snprintf(a, sizeof a, format, ours);
              std::snprintf(b, sizeof b, format, theirs);
              std::printf("| %s | %s | %s | %s | %.2f |\n", measure.c_str(), a, peer.c_str(), b, ours / theirs);
          };
    for (auto const& peer : shotPeers())
        row("full-screen hotkey to complete PNG (s)", "%.3f", get("shot inkvane"), peer.name, get("shot " + peer.name));
    for (auto const& peer : shotPeers())
        row("X server + xcompmgr CPU per screenshot (ms)", "%.1f", get("shot server inkvane"), peer.name,
            get("shot server " + peer.name));
    for (auto const& peer : shotPeers())
        row("PNG file size (KB)", "%.0f", get("shot size inkvane"), peer.name, get("shot size " + peer.name));
    row("peak RSS of a screenshot (MB)", "%.1f", get("shot rss start") + maxOf("shot rss peak"), "scrot",
        maxOf("shot peak scrot"));
    row("peak RSS of a screenshot above the start (MB)", "%.1f", maxOf("shot rss peak"), "scrot, whole process",
        maxOf("shot peak scrot"));
    std::printf("\nInkvane's RSS before the screenshots: %.1f MB; after each shot, at most %+.1f MB (median %+.1f); "
                "peak during a shot at most %+.1f MB (median %+.1f)\n",
        get("shot rss start"), maxOf("shot rss after"), get("shot rss after"), maxOf("shot rss peak"),
        get("shot rss peak"));
    auto const inkvane = m_firstShot.find("inkvane"), scrot = m_firstShot.find("scrot");
    if (inkvane != m_firstShot.end() && scrot != m_firstShot.end())
        std::printf("Pixels of Inkvane's screenshot that differ from scrot's: %ld\n",
            differingPixels(inkvane->second, scrot->second));
}

// The rows of a large drawing and of the long stroke.
void Bench::reportDrawing() const
{
    auto const row = [](std::string const& measure, char const* format, double ours, double theirs) {
        char a[32], b[32];
        std::snprintf(a, sizeof a, format, ours);
        std::snprintf(b, sizeof b, format, theirs);
        std::printf("| %s | %s | gromit-mpx | %s | %.2f |\n", measure.c_str(), a, b, ours / theirs);
    };
    std::string const n = std::to_string(m_o.manyStrokes);
    if (m_o.manyStrokes > 0) {
        row("CPU per pen move, " + n + " strokes (ms)", "%.3f", get("pen many inkvane"), get("pen many gromit"));
        row("RSS after " + n + " strokes (MB)", "%.1f", get("many rss inkvane"), get("many rss gromit"));
        std::printf("| CPU per pen move, %s ÷ 0 strokes | %.2f | gromit-mpx | %.2f | |\n", n.c_str(),
            get("pen many inkvane") / get("pen 0 inkvane"), get("pen many gromit") / get("pen 0 gromit"));
    }
    if (m_o.longStroke > 0) {
        std::string const points = std::to_string(m_o.longStroke);
        row("CPU per move, first 400 of a " + points + "-point stroke (ms)", "%.3f", get("long first inkvane"),
            get("long first gromit"));
        row("CPU per move, last 400 of a " + points + "-point stroke (ms)", "%.3f", get("long last inkvane"),
            get("long last gromit"));
        row("last 400 ÷ first 400 moves of that stroke (median of the runs)", "%.2f", get("long ratio inkvane"),
            get("long ratio gromit"));
    }
}

bool parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string const flag = argv[i], value = argv[i + 1];
        if (flag == "--rounds")
            o.rounds = std::stoi(value);
        else if (flag == "--shots")
            o.shots = std::stoi(value);
        else if (flag == "--strokes")
            o.strokes = std::stoi(value);
        else if (flag == "--moves")
            o.moves = std::stoi(value);
        else if (flag == "--starts")
            o.starts = std::stoi(value);
        else if (flag == "--idle")
            o.idleSeconds = std::stoi(value);
        else if (flag == "--many-strokes")
            o.manyStrokes = std::stoi(value);
        else if (flag == "--long-stroke")
            o.longStroke = std::stoi(value);
        else if (flag == "--inkvane")
            o.inkvane = value;
        else if (flag == "--wallpaper")
            o.wallpaper = value;
        else
            return false;
    }
    return argc % 2 == 1;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr,
            "usage: bench_peers [--rounds N] [--shots N] [--strokes N] [--moves N] [--starts N] "
            "[--idle SECONDS] [--many-strokes N] [--long-stroke N] [--inkvane PROGRAM] [--wallpaper PNG]\n");
        return 2;
    }
    if (options.wallpaper.empty())
        options.wallpaper = inkvane::bench::findDesktopFixture("bench_peers");
    if (options.wallpaper.empty())
        return 1;
    Bench bench(options);
    if (!bench.setUp())
        return 1;
    std::fprintf(stderr, "bench_peers: start-up\n");
    bench.startups();
    for (int round = 1; round <= options.rounds; ++round) {
        std::fprintf(stderr, "bench_peers: round %d of %d\n", round, options.rounds);
        bench.inkvaneSession();
        bench.gromitSession();
    }
    bench.report();
    return 0;
}
