#pragma once

#include "engine/painting/geometry.hpp"

#include <memory>
#include <string>

namespace inkvane::appkit {
class Window;
}

namespace inkvane {

class EngineView;
class EngineViewController;

// Who asked for a window to go away.
enum class WindowDestroyReason {
    application, // the controller's destroy()
    user, // the user or the system closed the window
};

// Told when a controller's window is destroyed, once, whoever asked.
class WindowControllerDelegate {
public:
    virtual ~WindowControllerDelegate() = default;
    virtual void onWindowDestroyed(WindowDestroyReason reason) = 0;
};

// One native engine window with its view. Creating a controller creates the window and requests its show at once, so
// that the window-control library sees the show; destroying it closes the window and detaches the view. Main thread
// (the UI loop) only.
class WindowController {
public:
    enum class Kind { regular, dialog };

    virtual ~WindowController();
    WindowController(WindowController const&) = delete;
    WindowController& operator=(WindowController const&) = delete;

    Kind kind() const { return m_kind; }
    std::string const& title() const { return m_title; }
    // Gives the window a new title.
    void setTitle(std::string title);
    // The view; stays readable (detached) after destroy().
    EngineView& view() const { return *m_view; }
    std::int64_t viewId() const;
    // The native window that shows the view (a panel that took the view's controller replaces the first one);
    // null once destroyed.
    std::shared_ptr<appkit::Window> window() const;

    // Closes the window and tells the delegate (reason application). No effect once destroyed.
    void destroy();
    bool isDestroyed() const { return m_destroyed; }

protected:
    WindowController(Kind kind, Size size, std::string title, std::shared_ptr<WindowControllerDelegate> delegate);

private:
    friend class EngineWindowHost;
    void followController();
    void handleDestroyed(WindowDestroyReason reason);

    Kind m_kind;
    std::string m_title;
    std::shared_ptr<WindowControllerDelegate> m_delegate;
    std::shared_ptr<appkit::Window> m_window;
    std::unique_ptr<EngineView> m_view;
    std::shared_ptr<EngineViewController> m_controller;
    std::uint64_t m_closeObserver = 0;
    std::uint64_t m_resizeObserver = 0;
    bool m_destroying = false;
    bool m_destroyed = false;
};

// A top-level window of the preferred size in points, centred on the main screen.
class RegularWindowController : public WindowController {
public:
    RegularWindowController(
        Size preferredSize, std::string title, std::shared_ptr<WindowControllerDelegate> delegate = nullptr);
};

// A dialog window; it starts at kDefaultSize and is expected to size itself to its content.
class DialogWindowController : public WindowController {
public:
    static constexpr Size kDefaultSize {400, 300};
    explicit DialogWindowController(std::string title, std::shared_ptr<WindowControllerDelegate> delegate = nullptr);
};

} // namespace inkvane
