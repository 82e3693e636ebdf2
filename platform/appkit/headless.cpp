#include "platform/appkit/headless.hpp"

#include "platform/appkit/application.hpp"
#include "platform/appkit/window.hpp"
#include "platform/system/system_info.hpp"

#include <atomic>
#include <mutex>

namespace inkvane::appkit {

namespace headless {

namespace {

// Native numbers of headless windows; far from small sequential numbers so the two are never confused.
std::atomic<std::int64_t> g_nextNumber {4097};

class HeadlessWindowBackend final : public WindowBackend {
public:
    std::int64_t nativeNumber() const override { return m_number; }
    void apply(ProjectedState const&, unsigned) override {}
    void focus() override {}
    void takeKeyboard(bool) override {}
    void present(PixelImage const&, std::optional<PixelRect>) override {}
    void present(std::shared_ptr<SharedPixels const> const&, std::optional<PixelRect>) override {}
    bool beginSystemDrag(Point) override { return false; }
    void endSystemDrag() override {}
    bool grabPointer(bool) override { return true; }
    bool alive() const override { return m_alive; }
    void destroy() override { m_alive = false; }

private:
    std::int64_t m_number = g_nextNumber++;
    std::atomic<bool> m_alive {true};
};

class HeadlessWindowSystem final : public WindowSystem {
public:
    std::unique_ptr<WindowBackend> createBackend(std::weak_ptr<Window>, ProjectedState const&) override
    {
        return std::make_unique<HeadlessWindowBackend>();
    }
    void restack(std::vector<WindowBackend*> const&) override {}
    Point mouseLocation() override
    {
        std::lock_guard lock(mutex);
        return pointer;
    }
    bool primaryButtonDown() override { return primaryDown; }
    void setCursorHidden(bool) override {}
    bool startGlobalEvents() override
    {
        globalRunning = true;
        return true;
    }
    void stopGlobalEvents() override { globalRunning = false; }

    std::mutex mutex;
    Point pointer;
    std::atomic<bool> globalRunning {false};
    std::atomic<bool> primaryDown {false};
};

HeadlessWindowSystem& system()
{
    static HeadlessWindowSystem& instance = *new HeadlessWindowSystem;
    return instance;
}

std::shared_ptr<Window> windowAt(Point p)
{
    auto ordered = Application::shared().orderedWindows();
    for (auto it = ordered.rbegin(); it != ordered.rend(); ++it) {
        if ((*it)->frame().contains(p) && !(*it)->ignoresMouseEvents())
            return *it;
    }
    return nullptr;
}

} // namespace

WindowSystem& windowSystem() { return system(); }

void setMouseLocation(Point location)
{
    std::lock_guard lock(system().mutex);
    system().pointer = location;
}

void injectMouseEvent(EventType type, Point location, double scrollDeltaY)
{
    setMouseLocation(location);
    if (type == EventType::leftMouseDown || type == EventType::leftMouseUp)
        system().primaryDown = type == EventType::leftMouseDown;
    Event e;
    e.type = type;
    e.timestamp = inkvane::system::uptime();
    e.scrollingDeltaY = scrollDeltaY;
    e.clickCount = type == EventType::mouseMoved ? 0 : 1;
    if (auto window = windowAt(location)) {
        Rect f = window->frame();
        e.window = window;
        e.windowNumber = window->windowNumber();
        e.locationInWindow = {location.x - f.x, location.y - f.y};
        Application::shared().sendEvent(e);
        return;
    }
    e.locationInWindow = location;
    if (system().globalRunning)
        Application::shared().dispatchGlobalEvent(e);
}

void injectKeyEvent(
    EventType type, std::uint32_t keySymbol, std::string characters, std::uint64_t modifierFlags, bool isARepeat)
{
    auto window = Application::shared().keyWindow();
    if (!window)
        return;
    Event e;
    e.type = type;
    e.timestamp = inkvane::system::uptime();
    e.window = window;
    e.windowNumber = window->windowNumber();
    e.keySymbol = keySymbol;
    e.keyCode = keySymbol & 0xFF;
    e.charactersIgnoringModifiers = characters;
    e.characters = std::move(characters);
    e.modifierFlags = modifierFlags;
    e.isARepeat = isARepeat;
    Application::shared().sendEvent(e);
}

bool globalEventsRunning() { return system().globalRunning; }

} // namespace headless

} // namespace inkvane::appkit
