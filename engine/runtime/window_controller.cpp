#include "engine/runtime/window_controller.hpp"

#include "engine/runtime/input_router.hpp"
#include "engine/runtime/view.hpp"

#include "platform/appkit/notification_center.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"

#include <any>
#include <cmath>
#include <functional>

namespace inkvane {

// Sections: the engine's window and view-controller classes as the window system sees them; the controllers.

namespace {

std::int64_t g_nextViewId = 0;

// A colour of the window model as the engine's 32-bit ARGB.
Color toEngineColor(appkit::Color const& c)
{
    auto channel = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return Color((channel(c.alpha) << 24) | (channel(c.red) << 16) | (channel(c.green) << 8) | channel(c.blue));
}

} // namespace

// The native window of an engine view: its class is "FlutterWindow", so the window-control library recognises it.
runtime::Class& engineWindowClass()
{
    static runtime::Class& cls = runtime::Class::define("FlutterWindow", &appkit::Window::windowClass());
    return cls;
}

// The content view controller of an engine window: class "FlutterViewController", answering "attached" and
// "viewIdentifier" by key and taking setBackgroundColor: for its view. The view goes wherever the controller goes:
// another window that takes the controller (a panel that replaces the window) shows the view and sends it its input.
class EngineViewController final : public appkit::ViewController {
public:
    static runtime::Class& controllerClass()
    {
        static runtime::Class& cls = []() -> runtime::Class& {
            auto& c = runtime::Class::define("FlutterViewController", &appkit::ViewController::viewControllerClass());
            c.addMethod("setBackgroundColor:", [](runtime::Object& self, runtime::Message const& m) {
                auto const* color = std::any_cast<appkit::Color>(&m.argument);
                auto& controller = static_cast<EngineViewController&>(self);
                if (color && controller.m_view)
                    controller.m_view->setBackgroundColor(toEngineColor(*color));
            });
            return c;
        }();
        return cls;
    }

    explicit EngineViewController(EngineView* view)
        : ViewController(controllerClass())
        , m_view(view)
        , m_viewId(view->viewId())
    {
        setView(std::make_shared<appkit::View>());
    }

    std::optional<runtime::Value> valueForKey(std::string_view key) const override
    {
        if (key == "attached")
            return runtime::Value(m_view != nullptr && m_view->isAttached());
        if (key == "viewIdentifier")
            return runtime::Value(m_viewId);
        return std::nullopt;
    }

    void handleEvent(appkit::Event const& event) override
    {
        if (m_view)
            InputRouter::instance().handlePlatformEvent(m_viewId, event);
    }

    // Told when the controller moved to another window or left its window.
    std::function<void()> onWindowChanged;

    void detach()
    {
        m_view = nullptr;
        onWindowChanged = nullptr;
    }

protected:
    void windowChanged() override
    {
        if (onWindowChanged)
            onWindowChanged();
    }

private:
    EngineView* m_view;
    std::int64_t m_viewId;
};

class EngineWindowHost {
public:
    static std::unique_ptr<EngineView> makeView(std::int64_t viewId, std::weak_ptr<appkit::Window> window)
    {
        return std::unique_ptr<EngineView>(new EngineView(viewId, std::move(window)));
    }
    static void updateMetrics(EngineView& view) { view.updateMetrics(); }
    static void setWindow(EngineView& view, std::weak_ptr<appkit::Window> window) { view.setWindow(std::move(window)); }
    static void detach(EngineView& view) { view.detach(); }
};

WindowController::WindowController(
    Kind kind, Size size, std::string title, std::shared_ptr<WindowControllerDelegate> delegate)
    : m_kind(kind)
    , m_title(std::move(title))
    , m_delegate(std::move(delegate))
{
    appkit::Rect frame {0, 0, std::max(size.width, 1.0), std::max(size.height, 1.0)};
    if (auto screen = appkit::Screen::mainScreen()) {
        appkit::Rect const area = screen->visibleFrame();
        frame.x = std::round(area.x + (area.width - frame.width) / 2);
        frame.y = std::round(area.y + (area.height - frame.height) / 2);
    }
    std::uint64_t style = appkit::style::titled | appkit::style::closable;
    if (kind == Kind::regular)
        style |= appkit::style::miniaturizable | appkit::style::resizable;
    std::int64_t const viewId = g_nextViewId++;
    auto window = appkit::Window::create(frame, style, engineWindowClass());
    window->setTitle(m_title);
    m_view = EngineWindowHost::makeView(viewId, window);
    m_controller = std::make_shared<EngineViewController>(m_view.get());
    m_controller->onWindowChanged = [this] { followController(); };
    window->setContentViewController(m_controller);
    // Shown at once, so that whoever watches the window system's shows sees the window before its first frame.
    window->makeKeyAndOrderFront(nullptr);
}

// Watches the window that holds the view's controller now. The window it left is closed by whoever took the
// controller, and that close is not the view's.
void WindowController::followController()
{
    auto window = m_controller->window();
    if (!window || window == m_window)
        return;
    auto& center = appkit::NotificationCenter::defaultCenter();
    center.removeObserver(m_closeObserver);
    center.removeObserver(m_resizeObserver);
    m_window = window;
    m_closeObserver
        = center.addObserver(appkit::notification::windowWillClose, window.get(), [this](appkit::Notification const&) {
              handleDestroyed(m_destroying ? WindowDestroyReason::application : WindowDestroyReason::user);
          });
    m_resizeObserver = center.addObserver(appkit::notification::windowDidResize, window.get(),
        [this](appkit::Notification const&) { EngineWindowHost::updateMetrics(*m_view); });
    EngineWindowHost::setWindow(*m_view, window);
}

WindowController::~WindowController() { destroy(); }

void WindowController::setTitle(std::string title)
{
    m_title = std::move(title);
    if (m_window)
        m_window->setTitle(m_title);
}

std::int64_t WindowController::viewId() const { return m_view->viewId(); }

std::shared_ptr<appkit::Window> WindowController::window() const { return m_window; }

void WindowController::destroy()
{
    if (m_destroyed || !m_window)
        return;
    m_destroying = true;
    auto window = m_window; // close() ends in handleDestroyed, which lets go of m_window
    window->close(); // posts the will-close notification, which ends in handleDestroyed
    handleDestroyed(WindowDestroyReason::application); // in case the window was closed already
}

void WindowController::handleDestroyed(WindowDestroyReason reason)
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    auto& center = appkit::NotificationCenter::defaultCenter();
    center.removeObserver(m_closeObserver);
    center.removeObserver(m_resizeObserver);
    m_controller->detach();
    InputRouter::instance().forgetView(m_view->viewId());
    EngineWindowHost::detach(*m_view);
    m_window.reset();
    // Last: the delegate may end the process or drop this controller.
    if (auto delegate = m_delegate)
        delegate->onWindowDestroyed(reason);
}

RegularWindowController::RegularWindowController(
    Size preferredSize, std::string title, std::shared_ptr<WindowControllerDelegate> delegate)
    : WindowController(Kind::regular, preferredSize, std::move(title), std::move(delegate))
{
}

DialogWindowController::DialogWindowController(std::string title, std::shared_ptr<WindowControllerDelegate> delegate)
    : WindowController(Kind::dialog, kDefaultSize, std::move(title), std::move(delegate))
{
}

} // namespace inkvane
