#include "logic/window_v2/services/casement_service.hpp"

#include "engine/foundation/errors.hpp"
#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/print.hpp"
#include "engine/foundation/text_form.hpp"
#include "engine/runtime/frame_scheduler.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "packages/casement/lib/casement.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace inkvane {

namespace {

constexpr std::chrono::milliseconds kOverlayFrameDelay {10};

bool isDrawingWindow(std::string_view title) { return title.starts_with(CasementService::kDrawingWindowPrefix); }

// The display index an overlay window's title names: what follows the first "Drawing Window ".
int displayIndexOf(std::string const& title)
{
    std::string rest = title;
    std::string const marker = std::string(CasementService::kDrawingWindowPrefix) + " ";
    if (auto at = rest.find(marker); at != std::string::npos)
        rest.erase(at, marker.size());
    int index = 0;
    char const* begin = rest.data() + (rest.starts_with('+') ? 1 : 0);
    char const* end = rest.data() + rest.size();
    auto const [stop, error] = std::from_chars(begin, end, index);
    if (rest.empty() || error != std::errc() || stop != end)
        throw std::invalid_argument("FormatException: Invalid radix-10 number: " + rest);
    return index;
}

} // namespace

CasementService& CasementService::instance()
{
    static CasementService service;
    return service;
}

CasementService::CasementService()
{
    auto& casement = Casement::instance();
    casement.init();
    casement.onWindowCreated = [this](WindowEvent const& e) { handleWindowCreated(e); };
    casement.onWindowDestroyed = [this](WindowEvent const& e) { handleWindowDestroyed(e); };
    casement.onWindowMoved = [this](WindowEvent const& e) { handleWindowMoved(e); };
    casement.onWindowResized = [this](WindowEvent const& e) { handleWindowResized(e); };
    casement.onWindowHidden = [](WindowEvent const&) {};
    casement.onWindowActivated = [this](WindowEvent const&) { orderWindows(); };
    casement.onWindowDeactivated = [this](WindowEvent const&) { orderWindows(); };
}

WindowManager& CasementService::registry()
{
    if (!windowManager)
        throw StateError("The window registry is not set");
    return *windowManager;
}

void CasementService::handleWindowCreated(WindowEvent const& event)
{
    auto& casement = Casement::instance();
    std::int64_t const n = event.windowNumber;
    std::string const& t = event.title;
    bool const drawing = isDrawingWindow(t);
    bool const toolOptions = t == kToolOptionsTitle;

    casement.setAlpha(n, 0.0);
    if (t.starts_with("Toolbar"))
        casement.makeTitlebarTransparent(n);
    if (drawing) {
        casement.makeFrameless(n);
        casement.setWindowEffect(n, 1);
        casement.setShadow(n, false);
    }
    if (toolOptions)
        casement.makeTitlebarTransparent(n);
    casement.setResizable(n, false);
    casement.setAlpha(n, 0.0);
    if (drawing || toolOptions) {
        casement.setHideFromSwitcher(n, true);
        casement.setHideFromTabBar(n, true);
        casement.setHideFromTaskbar(n, true);
    }
    FrameScheduler::instance().addPostFrameCallback([n, t](std::chrono::microseconds) {
        if (t != kToolbarTitle)
            return;
        auto& c = Casement::instance();
        c.center(n, -1);
        c.setAlwaysOnTop(n, true, true);
        c.setWindowLevel(n, 3);
    });
    if (drawing) {
        styleDrawingWindow(n, t);
    } else if (toolOptions) {
        casement.setAlwaysOnTop(n, true, true);
        casement.setWindowLevel(n, 2);
    }
}

void CasementService::styleDrawingWindow(std::int64_t n, std::string const& title)
{
    auto& casement = Casement::instance();
    // A display may go while the window's show waits for its answer: the window then goes with it once the display
    // list comes, and is shown meanwhile on no display of its own, letting clicks through.
    bool const onDisplay = casement.getDisplayInfo(displayIndexOf(title)).has_value();
    if (onDisplay)
        Timer::run(kOverlayFrameDelay, [n] { coverDisplay(n); });
    casement.setAlwaysOnTop(n, true, true);
    casement.setWindowLevel(n, 1);
    // Later shows leave the mouse handling to the overlay window itself.
    if (clickThroughWindows.insert(n).second)
        casement.setIgnoresMouseEvents(n, true);
    if (onDisplay)
        printLine("Showing drawing window " + title + " at fullscreen");
}

void CasementService::coverDisplay(std::int64_t n)
{
    // The display the window's title names when this runs: a new display list may have given it another.
    auto& casement = Casement::instance();
    std::string const title = casement.getTitle(n);
    if (!isDrawingWindow(title))
        return;
    if (auto const d = casement.getDisplayInfo(displayIndexOf(title)))
        casement.setFrame(n, d->x, d->y, d->width, d->height);
}

void CasementService::handleWindowDestroyed(WindowEvent const& event) { clickThroughWindows.erase(event.windowNumber); }

void CasementService::recordPosition(std::int64_t n)
{
    if (auto const frame = Casement::instance().getFrame(n))
        WindowV2State::instance().setWindowPosition(
            n, convertMacOSFrameToTopLeft((*frame)[0], (*frame)[1], (*frame)[3]));
}

void CasementService::letDialogsFollowToolbar()
{
    auto& casement = Casement::instance();
    auto const tool = WindowV2State::instance().openDialogTool.value();
    for (std::int64_t dialog : casement.getTrackedWindows()) {
        if (casement.getTitle(dialog) == kToolOptionsTitle && tool)
            DialogPositioningService::instance().repositionDialogOnToolbarMove(dialog, *tool);
    }
}

void CasementService::handleWindowMoved(WindowEvent const& event)
{
    std::int64_t const n = event.windowNumber;
    printLine("Window moved: " + event.title + " " + std::to_string(n) + " X/Y: " + doubleText(event.x) + " "
        + doubleText(event.y));
    if (!Casement::instance().getFrame(n))
        return;
    recordPosition(n);
    if (n == kToolbarWindowNumber)
        letDialogsFollowToolbar();
}

void CasementService::handleWindowResized(WindowEvent const& event)
{
    auto& casement = Casement::instance();
    std::int64_t const n = event.windowNumber;
    std::string const& t = event.title;
    printLine("Window resized: " + t + " " + std::to_string(n) + " Size: " + doubleText(event.width) + "x"
        + doubleText(event.height));
    if (auto const frame = casement.getFrame(n)) {
        recordPosition(n);
        if (n == kToolbarWindowNumber) {
            DialogPositioningService::instance().setToolbarVertical((*frame)[3] > (*frame)[2]);
            letDialogsFollowToolbar();
        }
    }
    auto const frame = casement.getFrame(n);
    if (!frame)
        return;
    recordPosition(n);
    if (!isDrawingWindow(t))
        return;
    auto const display = casement.getDisplayInfo(displayIndexOf(t));
    if (!display)
        return;
    double const fw = (*frame)[2];
    double const fh = (*frame)[3];
    if (std::abs(fw - display->width) + std::abs(fh - display->height) > 1.0) {
        printLine("[Casement] Drawing window " + t + " size mismatch: " + doubleText(fw) + "x" + doubleText(fh)
            + " vs display " + doubleText(display->width) + "x" + doubleText(display->height)
            + ", enforcing fullscreen");
        casement.setFrame(n, display->x, display->y, display->width, display->height);
    }
}

void CasementService::orderWindows()
{
    auto const& windows = registry().windows();
    std::vector<std::int64_t> order;
    for (auto const& w : windows) {
        if (w.title == kToolOptionsTitle && w.windowNumber)
            order.push_back(*w.windowNumber);
    }
    if (!windows.empty() && windows.front().windowNumber)
        order.push_back(*windows.front().windowNumber);
    auto* bindings = Casement::instance().bindings();
    if (!bindings)
        return;
    for (std::int64_t n : order)
        bindings->casement_order_front(static_cast<std::int32_t>(n));
}

Offset CasementService::convertMacOSFrameToTopLeft(double x, double y, double height)
{
    // From the main display's top-left corner, which stays where it is while other displays come, go or move: the
    // annotations, kept in desktop points, stay where they are on the screen.
    auto const main = Casement::instance().getDisplayInfo(0);
    double const top = main ? main->y + main->height : 0;
    return {x, top - y - height};
}

void CasementService::updateDisplays(std::vector<ScreenwardenDisplayInfo> const& list)
{
    std::vector<DisplayInfo> const before = displays.value();
    std::vector<DisplayInfo> records;
    for (auto const& d : list) {
        Rect const bounds = Rect::fromLTWH(d.x, d.y, d.width, d.height);
        records.push_back(DisplayInfo {.id = d.id,
            .bounds = bounds,
            .workArea = bounds,
            .dpiX = d.scaleFactor * 96,
            .dpiY = d.scaleFactor * 96,
            .isPrimary = d.isPrimary,
            .deviceName = "Display " + std::to_string(d.id)});
    }
    displays.setValue(std::move(records));

    auto& manager = registry();
    auto const kept = matchOverlayWindows(before);
    for (auto const& [overlay, display] : kept) {
        if (display)
            continue;
        printLine("Destroying orphan window for display " + std::to_string(*overlay.displayIndex));
        if (overlay.controller && !overlay.controller->isDestroyed())
            overlay.controller->destroy();
        manager.remove(overlay.key);
    }
    // A display's index is its place in the list: one that stays takes its new place, and its window the title that
    // names it.
    for (auto const& [overlay, display] : kept) {
        if (!display || *display == *overlay.displayIndex)
            continue;
        std::string title = std::string(kDrawingWindowPrefix) + " " + std::to_string(*display);
        if (overlay.controller)
            overlay.controller->setTitle(title);
        manager.updateDisplayByKey(overlay.key, *display, std::move(title));
    }

    // The overlay windows that stay follow their displays, which may have moved or changed size: only a window's
    // first shows set its frame otherwise.
    auto& casement = Casement::instance();
    for (auto const& w : manager.windows()) {
        if (!isDrawingWindow(w.title) || !w.displayIndex || !w.windowNumber)
            continue;
        auto const display = casement.getDisplayInfo(*w.displayIndex);
        auto const frame = casement.getFrame(*w.windowNumber);
        if (!display || !frame)
            continue;
        Casement::Frame const wanted {display->x, display->y, display->width, display->height};
        if (*frame != wanted)
            casement.setFrame(*w.windowNumber, display->x, display->y, display->width, display->height);
        // Casement moves it later: a moved window is recorded again when its move is reported.
        recordPosition(*w.windowNumber);
    }

    for (auto const& display : displays.value()) {
        bool const covered = std::ranges::any_of(manager.windows(),
            [&](KeyedWindow const& w) { return isDrawingWindow(w.title) && w.displayIndex == display.id; });
        if (covered)
            continue;
        printLine("Creating new drawing window for display " + std::to_string(display.id));
        std::string title = std::string(kDrawingWindowPrefix) + " " + std::to_string(display.id);
        auto controller = std::make_shared<RegularWindowController>(
            display.bounds.size(), title, std::make_shared<MainControllerWindowDelegate>());
        manager.add(KeyedWindow {.isMainWindow = false,
            .controller = std::move(controller),
            .title = title,
            .displayIndex = static_cast<int>(display.id)});
    }
}

std::vector<std::pair<KeyedWindow, std::optional<int>>> CasementService::matchOverlayWindows(
    std::vector<DisplayInfo> const& before) const
{
    // A display is known by its place on the desktop: an overlay window keeps the display that is where its display
    // was (with its annotations and an open text box), whatever index it has now. A window whose display moved or
    // changed size keeps the display now at its index, if no other window took it; the rest have lost theirs.
    auto const& now = displays.value();
    std::vector<bool> taken(now.size(), false);
    std::vector<std::pair<KeyedWindow, std::optional<int>>> overlays;
    for (auto const& w : windowManager->windows()) {
        if (isDrawingWindow(w.title) && w.displayIndex)
            overlays.emplace_back(w, std::nullopt);
    }
    auto const take = [&](std::optional<int>& display, auto const& matches) {
        for (std::size_t i = 0; i < now.size() && !display; ++i) {
            if (!taken[i] && matches(now[i])) {
                taken[i] = true;
                display = static_cast<int>(now[i].id);
            }
        }
    };
    for (auto& [overlay, display] : overlays) {
        auto const was = std::ranges::find(before, *overlay.displayIndex, &DisplayInfo::id);
        if (was != before.end())
            take(display, [&](DisplayInfo const& d) { return d.bounds == was->bounds; });
    }
    for (auto& [overlay, display] : overlays) {
        if (!display)
            take(display, [&](DisplayInfo const& d) { return d.id == *overlay.displayIndex; });
    }
    return overlays;
}

void CasementService::setToolButtonOffset(Tools tool, Offset offset)
{
    DialogPositioningService::instance().setToolButtonOffset(tool, offset);
}

void CasementService::setDialogSize(Size size, Tools tool)
{
    DialogPositioningService::instance().setDialogSize(size, tool);
}

void CasementService::setupDialogAnimation(FrameTickerProvider& provider)
{
    DialogPositioningService::instance().setupDialogAnimation(provider);
}

void CasementService::cleanupDialogAnimation() { DialogPositioningService::instance().cleanupDialogAnimation(); }

} // namespace inkvane
