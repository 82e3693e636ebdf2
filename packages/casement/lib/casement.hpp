#pragma once

#include "packages/casement/lib/casement_bindings.hpp"
#include "packages/casement/lib/window_event.hpp"

#include "engine/foundation/future.hpp"
#include "engine/runtime/dynamic_library.hpp"
#include "engine/runtime/native_callable.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inkvane {

// One display as Casement reports it, in Casement's screen coordinates (origin at the bottom-left of the main
// display, y upwards).
struct CasementDisplayInfo {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double workWidth = 0;
    double workHeight = 0;
    double scale = 0;
    bool isPrimary = false;

    // DisplayInfo(x: 0.0, y: 0.0, 1440.0x900.0, work: 1440.0x875.0, scale: 2.0, primary: true)
    std::string toString() const;
};

// The places Casement is looked for, in order: the bundle's Frameworks folder first, then development layouts.
inline constexpr std::array<std::string_view, 8> kCasementLibraryPaths {
    "@executable_path/../Frameworks/Casement.framework/Versions/Current/Casement",
    "@executable_path/../Frameworks/Casement.framework/Casement",
    "@executable_path/../Frameworks/libCasement.so",
    "@executable_path/../Frameworks/casement.framework/Frameworks/libCasement.so",
    "@executable_path/../Frameworks/casement.framework/Versions/A/Frameworks/libCasement.so",
    "libCasement.so",
    "packages/casement/linux/lib/libCasement.so",
    "../packages/casement/linux/lib/libCasement.so",
};

// The application's single entry to the window-control library: it loads the library, calls its exports, turns its
// show, window-event and mouse callbacks into calls on the UI loop, and answers every held show. Windows are named by
// Casement's sequential window numbers; frames are [x, y, width, height] in Casement's screen coordinates.
//
// Until init() has succeeded every operation is inert: no native call, and getters answer "", none, 0, -1 or an empty
// list. UI loop only.
class Casement {
public:
    using Frame = std::array<double, 4>;
    using WindowEventHandler = std::function<void(WindowEvent const&)>;
    // windowNumber, eventType (0 move, 1 left down, 2 left drag, 3 left up, 4 right down, 5 right up, 6 scroll),
    // screenX, screenY, scrollDelta.
    using MouseCallback = std::function<void(std::int64_t, std::int32_t, double, double, double)>;

    static Casement& instance();

    // Lets a test stand in for exports of the library once it is loaded (for one that fails).
    using BindingsAdjustment = std::function<void(CasementBindings&)>;

    // Loads the library, registers the show and window-event callbacks, then starts Casement's interception.
    // Throws StateError when the library cannot be found or casement_init fails; may be called again after that.
    // Shows that Casement holds before the set-up has succeeded are kept, and answered once it has. Does nothing
    // once it has succeeded.
    void init(BindingsAdjustment adjust = {});

    // Completes once no show is waiting for its answer, those asked for before this call included: the windows are
    // then on screen, styled, and an opacity set from then on is no longer overtaken by a held show's.
    Future<void> showsAnswered();

    // Called on the UI loop with each event of its kind. onWindowCreated runs for every held show, before the show
    // is performed; an error it raises is reported and the window is shown all the same.
    WindowEventHandler onWindowCreated;
    WindowEventHandler onWindowDestroyed;
    WindowEventHandler onWindowMoved;
    WindowEventHandler onWindowResized;
    WindowEventHandler onWindowShown;
    WindowEventHandler onWindowHidden;
    WindowEventHandler onWindowActivated;
    WindowEventHandler onWindowDeactivated;

    // Installs or replaces the global mouse callback; an empty callback removes it. No effect before init().
    void setMouseCallback(MouseCallback callback);

    // The bound exports for direct calls; null before init().
    CasementBindings* bindings() { return isReady() ? m_bindings.get() : nullptr; }

    std::string getTitle(std::int64_t window);
    std::optional<Frame> getFrame(std::int64_t window);
    int getDisplayCount();
    std::optional<CasementDisplayInfo> getDisplayInfo(int displayIndex);
    // The first display flagged primary.
    std::optional<CasementDisplayInfo> getPrimaryDisplay();
    int getWindowDisplay(std::int64_t window);
    std::int64_t getMainWindow();
    // The engine view identifier of the window's view, or -1.
    std::int64_t getFlutterViewId(std::int64_t window);
    std::vector<std::int64_t> getTrackedWindows();

    int startMouseTracking(std::int64_t window);
    void stopMouseTracking();
    void setMouseThrottle(int milliseconds);

    // Setters: Casement queues most of them on the main queue, so a getter right after may not see the change yet.
    // Their status results are dropped.
    void setAlpha(std::int64_t window, double alpha);
    void setFrame(std::int64_t window, double x, double y, double width, double height);
    void setPosition(std::int64_t window, double x, double y);
    void center(std::int64_t window, int screenIndex);
    void setResizable(std::int64_t window, bool resizable);
    void setShadow(std::int64_t window, bool hasShadow);
    void setWindowEffect(std::int64_t window, int effect);
    void setAlwaysOnTop(std::int64_t window, bool onTop, bool fullscreenCompatible);
    void setWindowLevel(std::int64_t window, int level);
    void setIgnoresMouseEvents(std::int64_t window, bool ignores);
    // These three swallow every error of their call, a missing export included.
    void setHideFromTaskbar(std::int64_t window, bool hide);
    void setHideFromTabBar(std::int64_t window, bool hide);
    void setHideFromSwitcher(std::int64_t window, bool hide);
    void makeTitlebarTransparent(std::int64_t window);
    void makeFrameless(std::int64_t window);
    void forceRedraw(std::int64_t window);
    void orderFront(std::int64_t window);
    void makeActive(std::int64_t window);
    void startDrag(std::int64_t window);

    // Decodes native text: the bytes up to the first NUL, at most 10,000, as UTF-8 with every malformed sequence
    // replaced by U+FFFD; NULL gives "".
    static std::string convertCStringToString(char const* text);

private:
    Casement() = default;

    bool isReady() const { return m_initialized && m_bindings; }
    DynamicLibrary loadLibrary();
    void handleWindowShow(std::int64_t windowNumber);
    void handleWindowEvent(std::int32_t eventType, std::int64_t windowNumber, std::optional<std::string> const& title,
        double x, double y, double width, double height);

    // Announced by Casement, not yet answered, in the order announced.
    std::vector<std::int64_t> m_heldShows;
    std::vector<Completer<void>> m_showsAnsweredWaiters;
    std::optional<DynamicLibrary> m_library;
    std::unique_ptr<CasementBindings> m_bindings;
    bool m_initialized = false;
    std::unique_ptr<NativeCallable<void(std::int64_t, void*)>> m_showListener;
    std::unique_ptr<
        NativeCallable<void(std::int32_t, std::int64_t, char const*, double, double, double, double, void*)>>
        m_eventListener;
    std::unique_ptr<NativeCallable<void(std::int64_t, std::int32_t, double, double, double, void*)>> m_mouseListener;
};

} // namespace inkvane
