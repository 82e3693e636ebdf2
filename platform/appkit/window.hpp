#pragma once

#include "platform/appkit/color.hpp"
#include "platform/appkit/event.hpp"
#include "platform/appkit/geometry.hpp"
#include "platform/appkit/view.hpp"
#include "platform/appkit/window_system.hpp"
#include "platform/runtime/object.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

// Windows and panels: the authoritative model of every top-level window, projected onto the window system.
// Getters return exactly what was set (a frame at -99999, the largest double as maximum size); the projection
// clamps what it cannot show. Properties are thread-safe; ordering, key status and closing run on the main thread.
//
// The show paths makeKeyAndOrderFront:, orderFront:, setIsVisible:, beginSheet:completionHandler:,
// beginCriticalSheet:completionHandler: and addChildWindow:ordered: are sent through the window class's method
// table, so their implementations can be exchanged at run time for every window at once.
namespace inkvane::appkit {

namespace style {
inline constexpr std::uint64_t borderless = 0;
inline constexpr std::uint64_t titled = 1;
inline constexpr std::uint64_t closable = 2;
inline constexpr std::uint64_t miniaturizable = 4;
inline constexpr std::uint64_t resizable = 8;
inline constexpr std::uint64_t nonactivatingPanel = 128;
inline constexpr std::uint64_t fullSizeContentView = 0x8000;
} // namespace style

namespace collection {
inline constexpr std::uint64_t canJoinAllSpaces = 1;
inline constexpr std::uint64_t moveToActiveSpace = 2;
inline constexpr std::uint64_t stationary = 16;
inline constexpr std::uint64_t ignoresCycle = 64;
inline constexpr std::uint64_t fullScreenPrimary = 128;
inline constexpr std::uint64_t fullScreenAuxiliary = 256;
inline constexpr std::uint64_t canJoinAllApplications = 262144;
} // namespace collection

enum class WindowButton : int { close = 0, miniaturize = 1, zoom = 2 };

// The height of a title bar in points, taken from the frame for the content rectangle of a titled window.
inline constexpr double kTitleBarHeight = 28;

class Window : public runtime::Object, public std::enable_shared_from_this<Window> {
public:
    static runtime::Class& windowClass(); // "NSWindow"

    // Creates a window of class cls (a subclass of NSWindow) with a real backend and adds it to the application's
    // window list. Not shown until ordered in. Any thread.
    static std::shared_ptr<Window> create(Rect frame, std::uint64_t styleMask, runtime::Class& cls = windowClass());
    // Gives a newly constructed window (of a subclass) its backend and adds it to the application's window list.
    static void attach(std::shared_ptr<Window> const& window);
    ~Window() override;

    std::int64_t windowNumber() const { return m_windowNumber; }

    std::string title() const;
    // Sets the title from UTF-8; ill-formed sequences become U+FFFD.
    void setTitle(std::string_view utf8);

    Rect frame() const;
    // display: redraw at once (recorded only; both forms move the real window).
    void setFrame(Rect frame, bool display = true);
    Rect contentRectForFrameRect(Rect frame) const;
    bool lastSetFrameDisplayed() const;

    std::uint64_t styleMask() const;
    void setStyleMask(std::uint64_t mask);
    int titleVisibility() const;
    void setTitleVisibility(int visibility);
    bool titlebarAppearsTransparent() const;
    void setTitlebarAppearsTransparent(bool transparent);
    // Standard buttons exist on titled windows. hasButton false means the window has no such button.
    bool hasButton(WindowButton button) const;
    bool isButtonHidden(WindowButton button) const;
    void setButtonHidden(WindowButton button, bool hidden);

    Size minSize() const;
    void setMinSize(Size size);
    Size maxSize() const;
    void setMaxSize(Size size);

    double alphaValue() const;
    void setAlphaValue(double alpha);
    bool isOpaque() const;
    void setOpaque(bool opaque);
    Color backgroundColor() const;
    void setBackgroundColor(Color color);
    bool hasShadow() const;
    void setHasShadow(bool shadow);
    bool ignoresMouseEvents() const;
    void setIgnoresMouseEvents(bool ignores);
    bool acceptsMouseMovedEvents() const;
    void setAcceptsMouseMovedEvents(bool accepts);
    bool isMovableByWindowBackground() const;
    void setMovableByWindowBackground(bool movable);
    bool isMovable() const;
    void setMovable(bool movable);
    std::int64_t level() const;
    void setLevel(std::int64_t level);
    std::uint64_t collectionBehavior() const;
    void setCollectionBehavior(std::uint64_t behavior);
    int tabbingMode() const;
    void setTabbingMode(int mode);
    bool hidesOnDeactivate() const;
    void setHidesOnDeactivate(bool hides);
    bool isReleasedWhenClosed() const;
    void setReleasedWhenClosed(bool released);
    bool isRestorable() const;
    void setRestorable(bool restorable);
    std::string appearance() const;
    void setAppearance(std::string name);
    // The pointer's shape while it is over the window.
    CursorKind cursor() const;
    void setCursor(CursorKind cursor);
    // While set, the window has the keyboard, even a window that otherwise never takes it (a borderless overlay with a
    // text box the user types into); cleared, the keyboard goes back to where it was before. Main thread.
    bool takesKeyboard() const;
    void setTakesKeyboard(bool takes);

    std::shared_ptr<Window> parentWindow() const;
    std::shared_ptr<Window> sheetParent() const;
    std::shared_ptr<View> contentView() const;
    void setContentView(std::shared_ptr<View> view);
    std::shared_ptr<ViewController> contentViewController() const;
    // Also makes the controller's view the content view (none clears both); the controller's window becomes this
    // one.
    void setContentViewController(std::shared_ptr<ViewController> controller);

    bool isVisible() const;
    bool isKeyWindow() const;
    bool isMainWindow() const;
    bool isClosed() const;
    virtual bool canBecomeKeyWindow() const { return true; }
    virtual bool canBecomeMainWindow() const { return true; }

    // The screen holding the greatest part of the frame; null when it lies on none.
    std::shared_ptr<class Screen> screen() const;

    // The show paths, sent through the method table (see above). Main thread.
    void makeKeyAndOrderFront(runtime::Object* sender);
    void orderFront(runtime::Object* sender);
    void setIsVisible(bool visible);
    void beginSheet(std::shared_ptr<Window> sheet, std::function<void(std::int64_t)> completion);
    void beginCriticalSheet(std::shared_ptr<Window> sheet, std::function<void(std::int64_t)> completion);
    void addChildWindow(std::shared_ptr<Window> child, WindowOrdering ordering);

    // Not interceptable. Main thread.
    // Orders the window above (or below) the window with native number relativeTo, or to the front (back) of its
    // level when relativeTo is 0; out removes it from the screen.
    void orderWindow(WindowOrdering ordering, std::int64_t relativeTo);
    void orderBack();
    void orderOut();
    void makeKeyWindow();
    void endSheet(std::shared_ptr<Window> const& sheet, std::int64_t returnCode);
    // Posts the will-close notification, orders out, and leaves the application's list when released when closed.
    void close();
    // Starts a window drag that follows the pointer while the left button is held.
    void performWindowDrag(Event const& event);

    // Replaces the window's contents with width x height premultiplied ARGB pixels (see PixelImage); stride is
    // the distance between rows in bytes. The window keeps the image (headless capture reads it) and shows it.
    // With damage, only that rectangle (in image pixels) changed since the last present of the same size, and
    // only it is copied and sent. Any thread; a NULL pointer or a non-positive size is ignored.
    void present(
        std::uint32_t const* pixels, int width, int height, int stride, std::optional<PixelRect> damage = std::nullopt);
    // Shows pixels that a painter keeps drawing into, in place, as the window's contents, without copying them:
    // the window holds them until the next present. Damage as above. Main thread, like the painter.
    void present(std::shared_ptr<SharedPixels const> pixels, std::optional<PixelRect> damage = std::nullopt);
    // Whether the window shows these pixels (they were presented last).
    bool shows(SharedPixels const* pixels) const;
    // The last presented contents (a copy, for pixels that a painter still draws into); null before the first
    // present.
    std::shared_ptr<PixelImage const> contents() const;
    // Sends the contents to the window system again (its copy was lost), or only area of them (in image pixels).
    // Main thread.
    void presentAgain(std::optional<PixelRect> area = std::nullopt);

    // Delivers an input event to the window (after the local monitors): to its content view controller, unless a
    // subclass takes it.
    virtual void sendEvent(Event const& event);

    // The backend, for the window system (null after close). Main thread.
    WindowBackend* backend() const { return m_backend.get(); }
    // Called by the window system when the window was moved or resized outside the model (a window manager).
    void handleExternalFrame(Rect frame);
    // Called by the window system when the window received the input focus: it becomes key without asking for the
    // focus again (which, for a focus event that is already stale, would start a focus ping-pong between windows).
    void handleBecameKey();
    // Called by the window system when the real window went away; the model stays, the projection goes inert.
    void handleBackendGone();

protected:
    Window(runtime::Class& cls, Rect frame, std::uint64_t styleMask);
    // Called on the thread that ordered the window in or out, once the change is projected. For subclasses.
    virtual void visibilityChanged(bool) {}

private:
    friend class Application;
    struct State;

    static void installDefaultMethods(runtime::Class& cls);
    void attachBackend();
    void project(unsigned changes);
    ProjectedState projectedState() const;
    void orderIn(WindowOrdering ordering, std::int64_t relativeTo);
    void setVisibleFlag(bool visible);
    void postFrameNotifications(Rect before, Rect after);
    void beginSheetImpl(std::shared_ptr<Window> const& sheet, std::function<void(std::int64_t)> completion);
    void addChildImpl(std::shared_ptr<Window> const& child, WindowOrdering ordering);

    std::int64_t m_windowNumber = 0;
    mutable std::mutex m_mutex;
    std::unique_ptr<State> m_state;
    std::shared_ptr<PixelImage const> m_contents;
    std::shared_ptr<SharedPixels const> m_sharedContents; // instead of m_contents
    std::unique_ptr<WindowBackend> m_backend;
};

class Panel : public Window {
public:
    static runtime::Class& panelClass(); // "NSPanel"
    static std::shared_ptr<Panel> createPanel(Rect frame, std::uint64_t styleMask, runtime::Class& cls = panelClass());

protected:
    Panel(runtime::Class& cls, Rect frame, std::uint64_t styleMask);
};

} // namespace inkvane::appkit
