#include "platform/appkit/window.hpp"

#include "platform/appkit/application.hpp"
#include "platform/appkit/notification_center.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/dispatch/run_loop.hpp"
#include "platform/system/utf8.hpp"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cstring>
#include <utility>

namespace inkvane::appkit {

struct Window::State {
    std::string title;
    Rect frame;
    bool displayed = true;
    std::uint64_t styleMask = 0;
    int titleVisibility = 0;
    bool titlebarTransparent = false;
    std::array<bool, 3> buttonHidden {};
    Size minSize;
    Size maxSize {DBL_MAX, DBL_MAX};
    double alpha = 1.0;
    bool opaque = true;
    Color background = Color::windowBackground();
    bool shadow = true;
    bool ignoresMouse = false;
    bool acceptsMouseMoved = false;
    bool movableByBackground = false;
    bool movable = true;
    std::int64_t level = 0;
    std::uint64_t behavior = 0;
    int tabbingMode = 0;
    bool hidesOnDeactivate = false;
    bool releasedWhenClosed = true;
    bool restorable = true;
    std::string appearance;
    CursorKind cursor = CursorKind::arrow;
    bool takesKeyboard = false;
    std::weak_ptr<Window> parent;
    std::weak_ptr<Window> sheetParent;
    std::function<void(std::int64_t)> sheetCompletion;
    std::shared_ptr<View> contentView;
    std::shared_ptr<ViewController> controller;
    bool visible = false;
    bool closed = false;
};

namespace {

Window& asWindow(runtime::Object& self) { return static_cast<Window&>(self); }

std::shared_ptr<Window> asWindowPointer(std::shared_ptr<runtime::Object> const& object)
{
    if (!object || !object->isKindOf(Window::windowClass()))
        return nullptr;
    return std::static_pointer_cast<Window>(object);
}

} // namespace

runtime::Class& Window::windowClass()
{
    static runtime::Class& cls = []() -> runtime::Class& {
        auto& c = runtime::Class::define("NSWindow");
        installDefaultMethods(c);
        return c;
    }();
    return cls;
}

void Window::installDefaultMethods(runtime::Class& cls)
{
    cls.addMethod("makeKeyAndOrderFront:", [](runtime::Object& self, runtime::Message const&) {
        asWindow(self).orderIn(WindowOrdering::above, 0);
        asWindow(self).makeKeyWindow();
    });
    cls.addMethod("orderFront:",
        [](runtime::Object& self, runtime::Message const&) { asWindow(self).orderIn(WindowOrdering::above, 0); });
    cls.addMethod("setIsVisible:", [](runtime::Object& self, runtime::Message const& m) {
        if (m.flag)
            asWindow(self).orderIn(WindowOrdering::above, 0);
        else
            asWindow(self).orderOut();
    });
    auto sheet = [](runtime::Object& self, runtime::Message const& m) {
        asWindow(self).beginSheetImpl(asWindowPointer(m.object), m.completion);
    };
    cls.addMethod("beginSheet:completionHandler:", sheet);
    cls.addMethod("beginCriticalSheet:completionHandler:", sheet);
    cls.addMethod("addChildWindow:ordered:", [](runtime::Object& self, runtime::Message const& m) {
        asWindow(self).addChildImpl(asWindowPointer(m.object), static_cast<WindowOrdering>(m.ordering));
    });
}

Window::Window(runtime::Class& cls, Rect frame, std::uint64_t styleMask)
    : Object(cls)
    , m_state(std::make_unique<State>())
{
    windowClass(); // installs the default show methods before any window can be sent one
    m_state->frame = frame;
    m_state->styleMask = styleMask;
}

Window::~Window()
{
    if (m_backend)
        m_backend->destroy();
}

std::shared_ptr<Window> Window::create(Rect frame, std::uint64_t styleMask, runtime::Class& cls)
{
    std::shared_ptr<Window> window(new Window(cls, frame, styleMask));
    attach(window);
    return window;
}

void Window::attach(std::shared_ptr<Window> const& window)
{
    window->m_backend = WindowSystem::current().createBackend(window, window->projectedState());
    window->m_windowNumber = window->m_backend->nativeNumber();
    Application::shared().addWindow(window);
}

ProjectedState Window::projectedState() const
{
    std::lock_guard lock(m_mutex);
    State const& s = *m_state;
    ProjectedState p;
    p.frame = s.frame;
    p.visible = s.visible;
    p.title = s.title;
    p.alpha = s.alpha;
    p.opaque = s.opaque;
    p.titled = (s.styleMask & style::titled) != 0;
    // A title bar drawn transparent over a content view that fills the whole frame shows nothing of itself.
    p.decorated = p.titled && !(s.titlebarTransparent && (s.styleMask & style::fullSizeContentView));
    p.sheet = !s.parent.expired() || !s.sheetParent.expired();
    p.resizable = (s.styleMask & style::resizable) != 0;
    p.minSize = s.minSize;
    p.maxSize = s.maxSize;
    p.ignoresMouseEvents = s.ignoresMouse;
    p.level = s.level;
    // Left out of window cycling, or an auxiliary window that is not also a primary one: neither belongs in a
    // taskbar or a pager. Showing in them again sets the primary bit, so it clears both.
    bool const auxiliary
        = (s.behavior & collection::fullScreenAuxiliary) && !(s.behavior & collection::fullScreenPrimary);
    p.skipTaskbar = p.skipPager = (s.behavior & collection::ignoresCycle) || auxiliary;
    p.sticky = (s.behavior & collection::canJoinAllSpaces) != 0;
    p.utility = (s.styleMask & style::nonactivatingPanel) != 0;
    p.acceptsFocus = canBecomeKeyWindow();
    p.cursor = s.cursor;
    return p;
}

void Window::project(unsigned changes)
{
    if (m_backend)
        m_backend->apply(projectedState(), changes);
}

// Property accessors: read or write one field under the lock, then push what the projection shows.
#define INKVANE_GETTER(type, name, field)                                                                              \
    type Window::name() const                                                                                          \
    {                                                                                                                  \
        std::lock_guard lock(m_mutex);                                                                                 \
        return m_state->field;                                                                                         \
    }
#define INKVANE_SETTER(type, name, field, change)                                                                      \
    void Window::name(type value)                                                                                      \
    {                                                                                                                  \
        {                                                                                                              \
            std::lock_guard lock(m_mutex);                                                                             \
            m_state->field = std::move(value);                                                                         \
        }                                                                                                              \
        if (unsigned(change) != 0u)                                                                                    \
            project(change);                                                                                           \
    }

INKVANE_GETTER(std::string, title, title)
INKVANE_GETTER(Rect, frame, frame)
INKVANE_GETTER(bool, lastSetFrameDisplayed, displayed)
INKVANE_GETTER(std::uint64_t, styleMask, styleMask)
INKVANE_SETTER(std::uint64_t, setStyleMask, styleMask, changeStyle | changeHints)
INKVANE_GETTER(int, titleVisibility, titleVisibility)
INKVANE_SETTER(int, setTitleVisibility, titleVisibility, 0u)
INKVANE_GETTER(bool, titlebarAppearsTransparent, titlebarTransparent)
INKVANE_SETTER(bool, setTitlebarAppearsTransparent, titlebarTransparent, changeStyle)
INKVANE_GETTER(Size, minSize, minSize)
INKVANE_SETTER(Size, setMinSize, minSize, changeStyle)
INKVANE_GETTER(Size, maxSize, maxSize)
INKVANE_SETTER(Size, setMaxSize, maxSize, changeStyle)
INKVANE_GETTER(double, alphaValue, alpha)
INKVANE_SETTER(double, setAlphaValue, alpha, changeAlpha)
INKVANE_GETTER(bool, isOpaque, opaque)
INKVANE_SETTER(bool, setOpaque, opaque, changeOpaque)
INKVANE_GETTER(Color, backgroundColor, background)
INKVANE_SETTER(Color, setBackgroundColor, background, 0u)
INKVANE_GETTER(bool, hasShadow, shadow)
INKVANE_SETTER(bool, setHasShadow, shadow, 0u)
INKVANE_GETTER(bool, ignoresMouseEvents, ignoresMouse)
INKVANE_SETTER(bool, setIgnoresMouseEvents, ignoresMouse, changeInput)
INKVANE_GETTER(bool, acceptsMouseMovedEvents, acceptsMouseMoved)
INKVANE_SETTER(bool, setAcceptsMouseMovedEvents, acceptsMouseMoved, 0u)
INKVANE_GETTER(bool, isMovableByWindowBackground, movableByBackground)
INKVANE_SETTER(bool, setMovableByWindowBackground, movableByBackground, 0u)
INKVANE_GETTER(bool, isMovable, movable)
INKVANE_SETTER(bool, setMovable, movable, 0u)
INKVANE_GETTER(std::int64_t, level, level)
INKVANE_GETTER(std::uint64_t, collectionBehavior, behavior)
INKVANE_SETTER(std::uint64_t, setCollectionBehavior, behavior, changeHints)
INKVANE_GETTER(int, tabbingMode, tabbingMode)
INKVANE_SETTER(int, setTabbingMode, tabbingMode, 0u)
INKVANE_GETTER(bool, hidesOnDeactivate, hidesOnDeactivate)
INKVANE_SETTER(bool, setHidesOnDeactivate, hidesOnDeactivate, 0u)
INKVANE_GETTER(bool, isReleasedWhenClosed, releasedWhenClosed)
INKVANE_SETTER(bool, setReleasedWhenClosed, releasedWhenClosed, 0u)
INKVANE_GETTER(bool, isRestorable, restorable)
INKVANE_SETTER(bool, setRestorable, restorable, 0u)
INKVANE_GETTER(std::string, appearance, appearance)
INKVANE_SETTER(std::string, setAppearance, appearance, 0u)
INKVANE_GETTER(CursorKind, cursor, cursor)
INKVANE_GETTER(bool, takesKeyboard, takesKeyboard)
INKVANE_SETTER(CursorKind, setCursor, cursor, changeCursor)
INKVANE_GETTER(std::shared_ptr<View>, contentView, contentView)
INKVANE_SETTER(std::shared_ptr<View>, setContentView, contentView, 0u)
INKVANE_GETTER(std::shared_ptr<ViewController>, contentViewController, controller)
INKVANE_GETTER(bool, isVisible, visible)
INKVANE_GETTER(bool, isClosed, closed)

#undef INKVANE_GETTER
#undef INKVANE_SETTER

void Window::setTitle(std::string_view utf8)
{
    {
        std::lock_guard lock(m_mutex);
        m_state->title = system::sanitizeUtf8(utf8);
    }
    project(changeTitle);
}

void Window::setFrame(Rect frame, bool display)
{
    Rect before;
    {
        std::lock_guard lock(m_mutex);
        before = m_state->frame;
        m_state->frame = frame;
        m_state->displayed = display;
    }
    project(changeFrame);
    postFrameNotifications(before, frame);
}

void Window::postFrameNotifications(Rect before, Rect after)
{
    auto self = shared_from_this();
    auto& center = NotificationCenter::defaultCenter();
    if (!(before.origin() == after.origin()))
        center.post({notification::windowDidMove, self});
    if (!(before.size() == after.size()))
        center.post({notification::windowDidResize, self});
}

void Window::handleExternalFrame(Rect frame)
{
    Rect before;
    {
        std::lock_guard lock(m_mutex);
        before = m_state->frame;
        m_state->frame = frame;
    }
    postFrameNotifications(before, frame);
}

void Window::handleBackendGone()
{
    setVisibleFlag(false);
    Application::shared().unstack(*this);
}

Rect Window::contentRectForFrameRect(Rect frame) const
{
    std::uint64_t mask = styleMask();
    if ((mask & style::titled) && !(mask & style::fullSizeContentView))
        frame.height -= kTitleBarHeight;
    return frame;
}

bool Window::hasButton(WindowButton) const { return (styleMask() & style::titled) != 0; }

bool Window::isButtonHidden(WindowButton button) const
{
    std::lock_guard lock(m_mutex);
    return m_state->buttonHidden[static_cast<int>(button)];
}

void Window::setButtonHidden(WindowButton button, bool hidden)
{
    std::lock_guard lock(m_mutex);
    m_state->buttonHidden[static_cast<int>(button)] = hidden;
}

void Window::setTakesKeyboard(bool takes)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state->takesKeyboard == takes)
            return;
        m_state->takesKeyboard = takes;
    }
    if (m_backend)
        m_backend->takeKeyboard(takes);
}

void Window::setLevel(std::int64_t level)
{
    bool visible;
    {
        std::lock_guard lock(m_mutex);
        m_state->level = level;
        visible = m_state->visible;
    }
    project(changeLevel);
    if (visible)
        Application::shared().stackAtFront(*this);
}

std::shared_ptr<Window> Window::parentWindow() const
{
    std::lock_guard lock(m_mutex);
    return m_state->parent.lock();
}

std::shared_ptr<Window> Window::sheetParent() const
{
    std::lock_guard lock(m_mutex);
    return m_state->sheetParent.lock();
}

void Window::setContentViewController(std::shared_ptr<ViewController> controller)
{
    std::shared_ptr<ViewController> old;
    {
        std::lock_guard lock(m_mutex);
        m_state->contentView = controller ? controller->view() : nullptr;
        old = std::exchange(m_state->controller, controller);
    }
    if (old == controller)
        return;
    // A controller that already moved on to another window stays with that one.
    if (old && old->window().get() == this) {
        old->m_window.reset();
        old->windowChanged();
    }
    if (controller) {
        controller->m_window = weak_from_this();
        controller->windowChanged();
    }
}

bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }

bool Window::isMainWindow() const { return Application::shared().mainWindow().get() == this; }

std::shared_ptr<Screen> Window::screen() const
{
    Rect f = frame();
    std::shared_ptr<Screen> best;
    double bestArea = 0;
    for (auto const& s : Screen::screens()) {
        double area = f.intersectionArea(s->frame());
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

void Window::makeKeyAndOrderFront(runtime::Object* sender)
{
    runtime::Message m;
    m.sender = sender;
    send("makeKeyAndOrderFront:", m);
}

void Window::orderFront(runtime::Object* sender)
{
    runtime::Message m;
    m.sender = sender;
    send("orderFront:", m);
}

void Window::setIsVisible(bool visible)
{
    runtime::Message m;
    m.flag = visible;
    send("setIsVisible:", m);
}

void Window::beginSheet(std::shared_ptr<Window> sheet, std::function<void(std::int64_t)> completion)
{
    runtime::Message m;
    m.object = std::move(sheet);
    m.completion = std::move(completion);
    send("beginSheet:completionHandler:", m);
}

void Window::beginCriticalSheet(std::shared_ptr<Window> sheet, std::function<void(std::int64_t)> completion)
{
    runtime::Message m;
    m.object = std::move(sheet);
    m.completion = std::move(completion);
    send("beginCriticalSheet:completionHandler:", m);
}

void Window::addChildWindow(std::shared_ptr<Window> child, WindowOrdering ordering)
{
    runtime::Message m;
    m.object = std::move(child);
    m.ordering = static_cast<std::int64_t>(ordering);
    send("addChildWindow:ordered:", m);
}

void Window::setVisibleFlag(bool visible)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_state->visible == visible)
            return;
        m_state->visible = visible;
    }
    project(changeVisible);
    visibilityChanged(visible);
}

void Window::orderIn(WindowOrdering ordering, std::int64_t relativeTo)
{
    if (isClosed())
        return;
    if (ordering == WindowOrdering::out) {
        orderOut();
        return;
    }
    setVisibleFlag(true);
    auto& app = Application::shared();
    if (relativeTo != 0)
        app.stackAbove(*this, relativeTo, ordering == WindowOrdering::below);
    else if (ordering == WindowOrdering::below)
        app.stackAtBack(*this);
    else
        app.stackAtFront(*this);
}

void Window::orderWindow(WindowOrdering ordering, std::int64_t relativeTo) { orderIn(ordering, relativeTo); }

void Window::orderBack() { orderIn(WindowOrdering::below, 0); }

void Window::orderOut()
{
    setVisibleFlag(false);
    auto& app = Application::shared();
    app.unstack(*this);
    if (app.keyWindow().get() == this)
        app.setKeyWindow(nullptr);
}

void Window::makeKeyWindow()
{
    if (!canBecomeKeyWindow() || isClosed())
        return;
    Application::shared().setKeyWindow(this);
}

void Window::handleBecameKey()
{
    if (!canBecomeKeyWindow() || isClosed())
        return;
    Application::shared().setKeyWindow(this, false);
}

void Window::beginSheetImpl(std::shared_ptr<Window> const& sheet, std::function<void(std::int64_t)> completion)
{
    if (!sheet || sheet.get() == this)
        return;
    Rect parent = frame();
    Rect f = sheet->frame();
    {
        std::lock_guard lock(sheet->m_mutex);
        sheet->m_state->sheetParent = weak_from_this();
        sheet->m_state->sheetCompletion = std::move(completion);
    }
    sheet->project(changeStyle);
    sheet->setFrame(
        {parent.x + (parent.width - f.width) / 2, parent.maxY() - kTitleBarHeight - f.height, f.width, f.height});
    sheet->orderIn(WindowOrdering::above, 0);
    sheet->makeKeyWindow();
}

void Window::endSheet(std::shared_ptr<Window> const& sheet, std::int64_t returnCode)
{
    if (!sheet || sheet->sheetParent().get() != this)
        return;
    std::function<void(std::int64_t)> completion;
    {
        std::lock_guard lock(sheet->m_mutex);
        sheet->m_state->sheetParent.reset();
        completion = std::move(sheet->m_state->sheetCompletion);
    }
    sheet->orderOut();
    if (completion)
        completion(returnCode);
}

void Window::addChildImpl(std::shared_ptr<Window> const& child, WindowOrdering ordering)
{
    if (!child || child.get() == this)
        return;
    {
        std::lock_guard lock(child->m_mutex);
        child->m_state->parent = weak_from_this();
    }
    child->project(changeStyle);
    if (isVisible())
        child->orderIn(
            ordering == WindowOrdering::below ? WindowOrdering::below : WindowOrdering::above, windowNumber());
}

void Window::close()
{
    if (isClosed())
        return;
    auto self = shared_from_this();
    NotificationCenter::defaultCenter().post({notification::windowWillClose, self});
    orderOut();
    bool released;
    {
        std::lock_guard lock(m_mutex);
        m_state->closed = true;
        released = m_state->releasedWhenClosed;
    }
    if (released) {
        Application::shared().removeWindow(*this);
        if (m_backend)
            m_backend->destroy();
    }
}

namespace {

// A release that comes before the window system takes the pointer for its drag never reaches it, and its drag would
// go on with no button held: the button is watched until it is up, and the drag then ended (a no-op when the window
// system saw the release).
void watchSystemDrag(std::weak_ptr<Window> window)
{
    constexpr auto kInterval = std::chrono::milliseconds(20);
    dispatch::mainAfter(kInterval, [window = std::move(window)] {
        auto strong = window.lock();
        if (!strong || !strong->backend())
            return;
        if (WindowSystem::current().primaryButtonDown())
            watchSystemDrag(strong);
        else
            strong->backend()->endSystemDrag();
    });
}

} // namespace

void Window::performWindowDrag(Event const&)
{
    if (!isVisible() || !m_backend)
        return;
    // Asked for after a quick click's release (the event is stale by then), a drag would follow a pointer whose
    // button is up: only a button held now starts one.
    if (!WindowSystem::current().primaryButtonDown())
        return;
    // The drag is asked for once the press has reached the program, and the pointer may have moved since: from the
    // press, the window keeps the place in it that the user took hold of.
    Point pointer = Application::shared().leftPressLocation().value_or(Event::mouseLocation());
    if (m_backend->beginSystemDrag(pointer)) {
        watchSystemDrag(weak_from_this());
        return;
    }
    Application::shared().beginDrag(*this, pointer);
}

void Window::present(std::uint32_t const* pixels, int width, int height, int stride, std::optional<PixelRect> damage)
{
    if (!pixels || width <= 0 || height <= 0 || stride < width * 4)
        return;
    PixelRect const whole = PixelRect::fromXYWH(0, 0, width, height);
    PixelRect area = whole;
    if (damage) {
        area = damage->intersection(whole);
        if (area.empty())
            return;
    }
    auto copyRows = [&](PixelImage& image) {
        auto const* bytes = reinterpret_cast<unsigned char const*>(pixels);
        for (int row = area.top(); row < area.bottom(); ++row) {
            std::memcpy(&image.pixels[static_cast<std::size_t>(row) * width + area.x()],
                bytes + static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(area.x()) * 4,
                static_cast<std::size_t>(area.width()) * 4);
        }
    };
    std::shared_ptr<PixelImage const> shown;
    {
        std::lock_guard lock(m_mutex);
        m_sharedContents.reset();
        bool const partial = damage && m_contents && m_contents->width == width && m_contents->height == height;
        if (partial) {
            // Copy on write: the kept image changes in place unless a reader still holds it. Under the lock, so
            // a reader never sees it half written.
            auto image = m_contents.use_count() == 1 ? std::const_pointer_cast<PixelImage>(m_contents)
                                                     : std::make_shared<PixelImage>(*m_contents);
            copyRows(*image);
            m_contents = image;
        } else {
            damage.reset();
            area = whole;
        }
        shown = m_contents;
    }
    if (!damage) {
        auto image = std::make_shared<PixelImage>();
        image->width = width;
        image->height = height;
        image->pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        copyRows(*image);
        std::lock_guard lock(m_mutex);
        m_contents = image;
        shown = image;
    }
    if (m_backend)
        m_backend->present(*shown, damage ? std::optional(area) : std::nullopt);
}

void Window::present(std::shared_ptr<SharedPixels const> pixels, std::optional<PixelRect> damage)
{
    if (!pixels)
        return;
    if (damage) {
        damage = damage->intersection(PixelRect::fromXYWH(0, 0, pixels->width(), pixels->height()));
        if (damage->empty())
            return;
    }
    {
        std::lock_guard lock(m_mutex);
        // Damage is only news about the pixels already shown.
        if (m_sharedContents != pixels)
            damage.reset();
        m_sharedContents = pixels;
        m_contents.reset();
    }
    if (m_backend)
        m_backend->present(pixels, damage);
}

bool Window::shows(SharedPixels const* pixels) const
{
    std::lock_guard lock(m_mutex);
    return pixels && m_sharedContents.get() == pixels;
}

std::shared_ptr<PixelImage const> Window::contents() const
{
    std::lock_guard lock(m_mutex);
    if (!m_sharedContents)
        return m_contents;
    auto image = std::make_shared<PixelImage>();
    image->width = m_sharedContents->width();
    image->height = m_sharedContents->height();
    image->pixels.assign(m_sharedContents->data(), m_sharedContents->data() + m_sharedContents->byteSize() / 4);
    return image;
}

void Window::presentAgain(std::optional<PixelRect> area)
{
    std::shared_ptr<PixelImage const> image;
    std::shared_ptr<SharedPixels const> shared;
    {
        std::lock_guard lock(m_mutex);
        image = m_contents;
        shared = m_sharedContents;
    }
    if (!m_backend || (!shared && !image))
        return;
    int const width = shared ? shared->width() : image->width, height = shared ? shared->height() : image->height;
    if (area) {
        area = area->intersection(PixelRect::fromXYWH(0, 0, width, height));
        if (area->empty())
            return;
    }
    if (shared)
        m_backend->present(shared, area);
    else
        m_backend->present(*image, area);
}

void Window::sendEvent(Event const& event)
{
    if (auto controller = contentViewController())
        controller->handleEvent(event);
}

runtime::Class& Panel::panelClass()
{
    static runtime::Class& cls = runtime::Class::define("NSPanel", &Window::windowClass());
    return cls;
}

Panel::Panel(runtime::Class& cls, Rect frame, std::uint64_t styleMask)
    : Window(cls, frame, styleMask)
{
}

std::shared_ptr<Panel> Panel::createPanel(Rect frame, std::uint64_t styleMask, runtime::Class& cls)
{
    std::shared_ptr<Panel> panel(new Panel(cls, frame, styleMask));
    attach(panel);
    return panel;
}

} // namespace inkvane::appkit
