#pragma once

#include "platform/appkit/event.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The one application object: its window list, the stacking order of the visible windows, the key and main
// windows, activation, the event under way, and event dispatch to monitors and windows.
namespace inkvane::appkit {

class Window;

// The application's lifecycle delegate: told when launching has finished.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
    virtual bool applicationSupportsSecureRestorableState() { return false; }
};

// The application main function: sets delegate as the application's delegate, tells it that launching has finished
// from the first turn of the main run loop, and runs the loop until it is asked to stop (dispatch::quit). Returns the
// process's exit status (0). Main thread.
int applicationMain(int argc, char** argv, ApplicationDelegate& delegate);

class Application {
public:
    // Created on first use.
    static Application& shared();

    // The windows, in creation order. A window leaves the list when it closes and is released when closed.
    // Thread-safe snapshot.
    std::vector<std::shared_ptr<Window>> windows() const;
    // The visible windows, back to front: by level, and within a level by ordering. Thread-safe snapshot.
    std::vector<std::shared_ptr<Window>> orderedWindows() const;
    // The same into a list the caller keeps (its contents replaced), for a caller that asks at every pointer event.
    void orderedWindows(std::vector<std::shared_ptr<Window>>& into) const;
    std::shared_ptr<Window> keyWindow() const;
    // The main window: the last key window that can be main; kept while the application is inactive.
    std::shared_ptr<Window> mainWindow() const;
    bool isActive() const;
    // The last input event dispatched (it stays until the next one).
    std::optional<Event> currentEvent() const;
    // Where the left button went down in one of the program's windows, in screen points, while it is held; none
    // once it is up or when no press of it came to the program.
    std::optional<Point> leftPressLocation() const;

    // Delivers an event for one of the program's windows: it becomes the current event, goes through the local
    // monitors and then to the window (or drives a window drag under way). Main thread.
    void sendEvent(Event const& event);
    // Delivers an event that went to another program to the global monitors. Main thread.
    void dispatchGlobalEvent(Event const& event);

    // Resigns key and activation because input focus left the program's windows. Main thread.
    void resignActive();

    ApplicationDelegate* delegate() const;

private:
    friend class Window;
    Application() = default;

    void addWindow(std::shared_ptr<Window> const& window);
    void removeWindow(Window const& window);
    // Stacking. All restack the backends. Main thread.
    void stackAtFront(Window& window);
    void stackAtBack(Window& window);
    void stackAbove(Window& window, std::int64_t relativeTo, bool below);
    void unstack(Window& window);
    void restack();
    // focus: also give the window the window system's input focus (not when the system reported it).
    void setKeyWindow(Window* window, bool focus = true);
    void activate();
    void beginDrag(Window& window, Point pointer);
    bool continueDrag(Event const& event);

    friend int applicationMain(int, char**, ApplicationDelegate&);

    mutable std::mutex m_mutex;
    ApplicationDelegate* m_delegate = nullptr;
    std::vector<std::shared_ptr<Window>> m_windows;
    std::vector<std::weak_ptr<Window>> m_stack;
    std::weak_ptr<Window> m_key;
    std::weak_ptr<Window> m_main;
    bool m_active = false;
    std::optional<Event> m_currentEvent;
    std::optional<Point> m_leftPressLocation;
    struct Drag {
        std::weak_ptr<Window> window;
        Point startPointer;
        Point startOrigin;
    };
    std::optional<Drag> m_drag;
};

} // namespace inkvane::appkit
