#include "logic/window_v2/toolbar_window_content.hpp"

#include "engine/foundation/print.hpp"
#include "engine/foundation/text_form.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/runtime/engine_app_delegate.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/material.hpp"
#include "engine/widgets/widget_view.hpp"
#include "logic/services/dialog_position_service.hpp"
#include "logic/services/hotkey_service.hpp"
#include "logic/theme_provider.hpp"
#include "logic/utils/delay.hpp"
#include "logic/widgets/custom_cursor_overlay.hpp"
#include "logic/widgets/size_interceptor.hpp"
#include "logic/window_v2/services/casement_service.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "packages/casement/lib/casement.hpp"
#include "packages/screenwarden/lib/screenwarden.hpp"

#include <cmath>
#include <set>

namespace inkvane {

namespace {

using namespace std::chrono_literals;

constexpr auto kDebounce = 300ms;
constexpr auto kShowAfterTap = 50ms;
constexpr auto kDialogDestruction = 400ms;
constexpr Color kWhite {0xFFFFFFFF};
constexpr Color kBlack {0xFF000000};
constexpr Color kTransparent {0x00000000};
constexpr Color kExitRed {0xFFEF5350};

// Glyphs of the tool icon font besides the tools' own (the drawn cursor's badge shows those too), and of the
// framework's icon font.
constexpr char32_t kClearGlyph = 0xF369;
constexpr char32_t kDarkThemeGlyph = 0xF8A1;
constexpr char32_t kLightThemeGlyph = 0xF87D;
constexpr char32_t kLayoutGlyph = 0xF185;
constexpr char32_t kExitGlyph = 0xE4E3;
constexpr char32_t kDropdownGlyph = 0xE353;

IconData toolIcon(char32_t glyph) { return IconData {glyph, kToolIconFontFamily}; }
IconData frameworkIcon(char32_t glyph) { return IconData {glyph, kMaterialIconsFontFamily}; }

// A filled line of the given width or height; the other extent follows the parent.
WidgetRef filledLine(Color color, std::optional<double> width, std::optional<double> height)
{
    ContainerOptions options;
    options.color = color;
    options.width = width;
    options.height = height;
    return make<Container>(options);
}

bool isCursorSelected(std::optional<Tools> tool) { return !tool || *tool == Tools::cursor; }

WindowManager& registry() { return *CasementService::instance().windowManager; }

std::set<std::int64_t>& hiddenDialogs()
{
    static std::set<std::int64_t> numbers;
    return numbers;
}

} // namespace

bool isDialogHidden(std::int64_t windowNumber) { return hiddenDialogs().contains(windowNumber); }

std::optional<std::int64_t> findToolbarWindowNumber(std::int64_t viewId)
{
    auto& casement = Casement::instance();
    for (std::int64_t n = 1; n <= 10; ++n)
        if (casement.getFlutterViewId(n) == viewId)
            return n;
    // Numbers grow as dialogs come and go; "view id + 1" could name another window.
    for (std::int64_t n : casement.getTrackedWindows())
        if (casement.getFlutterViewId(n) == viewId)
            return n;
    return std::nullopt;
}

int wholeWindowExtent(double extent)
{
    double const rounded = std::round(extent);
    return static_cast<int>(std::fmod(extent, 1.0) != 0 ? rounded + 1 : rounded);
}

std::unique_ptr<StateBase> ToolbarWindowContent::createState() const
{
    return std::make_unique<ToolbarWindowContentState>();
}

WidgetRef DividerGap::build(BuildContext& context) const
{
    auto const& theme = ThemeProvider::of(context);
    if (m_vertical)
        return make<Padding>(EdgeInsets::fromLTRB(5, 4, 20, 4), filledLine(theme.border, std::nullopt, 1.0));
    return make<Padding>(EdgeInsets::fromLTRB(4, 6, 4, 6), filledLine(theme.border, 1.0, std::nullopt));
}

WidgetRef DragToMoveArea::build(BuildContext&) const
{
    ListenerOptions options;
    options.behavior = HitTestBehavior::translucent;
    options.onPointerDown = [number = m_windowNumber](BoxPointerEvent const&) {
        std::int64_t const n = number ? *number : Casement::instance().getMainWindow();
        if (n >= 0)
            Casement::instance().startDrag(n);
    };
    return make<Listener>(std::move(options), m_child);
}

std::unique_ptr<FrameTicker> ToolbarWindowContentState::createTicker(
    std::function<void(std::chrono::microseconds)> onTick)
{
    return std::make_unique<FrameSchedulerTicker>(std::move(onTick));
}

// ---- Lifecycle --------------------------------------------------------------------------------------------------

void ToolbarWindowContentState::initState()
{
    m_state = &WindowV2State::instance();
    m_keyboardHandler = std::make_unique<WindowV2KeyboardHandler>(*m_state, [](Tools) {});
    WidgetsBinding::instance().addPostFrameCallback([weak = weak_from_this()](std::chrono::microseconds) {
        if (auto self = std::static_pointer_cast<ToolbarWindowContentState>(weak.lock()); self && self->mounted())
            CasementService::instance().setupDialogAnimation(*self);
    });
}

void ToolbarWindowContentState::didChangeDependencies()
{
    std::int64_t const viewId = View::of(context()).viewId;
    m_windowNumber = findToolbarWindowNumber(viewId).value_or(viewId + 1);
    WidgetsBinding::instance().addPostFrameCallback(
        [key = widget().window.key, number = m_windowNumber](
            std::chrono::microseconds) { registry().updateWindowByKey(key, number); });
}

void ToolbarWindowContentState::dispose()
{
    for (auto& [tool, timer] : m_destructionTimers)
        timer->cancel();
    m_destructionTimers.clear();
    auto pool = std::move(m_dialogPool);
    m_dialogPool.clear();
    for (auto& [tool, entry] : pool)
        if (entry.controller && !entry.controller->isDestroyed())
            entry.controller->destroy();
    CasementService::instance().cleanupDialogAnimation();
    m_focusNode.dispose();
}

// ---- Widget tree ------------------------------------------------------------------------------------------------

WidgetRef ToolbarWindowContentState::build(BuildContext& context)
{
    auto const& theme = ThemeProvider::of(context);
    WidgetsBinding::instance().addPostFrameCallback([weak = weak_from_this()](std::chrono::microseconds) {
        if (auto self = std::static_pointer_cast<ToolbarWindowContentState>(weak.lock()); self && self->mounted())
            self->measureToolButtons();
    });

    MouseRegionOptions region;
    region.cursor = MouseCursor::move;
    region.onEnter = [this](BoxPointerEvent const&) { setState([this] { m_showDragTint = false; }); };
    region.onExit = [this](BoxPointerEvent const&) { setState([this] { m_showDragTint = true; }); };
    AnimatedContainerOptions tint;
    tint.color = m_showDragTint ? theme.iconColor.withAlpha(0x0D) : kTransparent;
    PositionedConfig fill;
    fill.left = fill.top = fill.right = fill.bottom = 0.0;
    WidgetRef dragLayer = make<Positioned>(
        fill, make<MouseRegion>(region, make<DragToMoveArea>(make<AnimatedContainer>(tint), m_windowNumber)));

    WidgetRef stack = make<Stack>(StackConfig {Alignment::topLeft(), StackFit::loose, Clip::hardEdge},
        WidgetList {dragLayer, buildToolbarButtons(theme)});
    WidgetRef sized = make<SizeInterceptor>(stack, [weak = weak_from_this()](Size size) {
        WidgetsBinding::instance().addPostFrameCallback([weak, size](std::chrono::microseconds) {
            if (auto self = std::static_pointer_cast<ToolbarWindowContentState>(weak.lock()))
                self->resizeToolbarWindow(size);
        });
    });
    WidgetRef page = make<Scaffold>(theme.background,
        make<ClipRect>(
            make<UnconstrainedBox>(make<IntrinsicHeight>(make<IntrinsicWidth>(sized)), Alignment::topLeft())));

    ListenerOptions focusOnPress;
    focusOnPress.onPointerDown = [this](BoxPointerEvent const&) {
        if (!m_focusNode.hasFocus())
            m_focusNode.requestFocus();
    };
    Focus::Options focus;
    focus.focusNode = &m_focusNode;
    focus.autofocus = true;
    focus.onKeyEvent = [this](FocusNode&, KeyEvent const& event) {
        return m_keyboardHandler->handleKeyEvent(event) ? KeyEventResult::handled : KeyEventResult::ignored;
    };
    return make<MaterialApp>(make<Focus>(std::move(focus), make<Listener>(std::move(focusOnPress), page)));
}

WidgetRef ToolbarWindowContentState::buildToolbarButtons(MyTheme const& theme)
{
    auto toolButton = [this](Tools tool, bool hasDropdown) {
        return buildToolButton(CursorPainter::toolGlyph(tool), tool, hasDropdown, [this, tool] { toggleTool(tool); });
    };
    auto& state = *m_state;
    WidgetList items {
        buildToolButton(CursorPainter::toolGlyph(Tools::cursor), std::nullopt, false, [this] { handleCursorTap(); }),
        toolButton(Tools::draw, true),
        toolButton(Tools::line, true),
        toolButton(Tools::shapes, true),
        toolButton(Tools::arrows, true),
        toolButton(Tools::text, true),
        toolButton(Tools::hightlight, true),
        toolButton(Tools::move, false),
        buildScreenshotButton(),
        make<DividerGap>(m_isVertical),
        toolButton(Tools::erase, false),
        // In the theme's foreground: the ambient icon colour is dark on the dark theme too.
        buildPlainButton(
            make<Icon>(toolIcon(kClearGlyph), 20.0, theme.iconColor), [&state] { state.clearAllStrokes(); }, theme),
        make<DividerGap>(m_isVertical),
        buildPlainButton(
            make<ValueListenableBuilder<bool>>(state.isDarkMode,
                [color = theme.iconColor](BuildContext&, bool const& dark, WidgetRef const&) -> WidgetRef {
                    return make<Icon>(toolIcon(dark ? kDarkThemeGlyph : kLightThemeGlyph), 20.0, color);
                }),
            [this] { handleThemeTap(); }, theme),
        make<SizedBox>(std::nullopt, 2.0),
        buildPlainButton(
            make<Icon>(toolIcon(kLayoutGlyph), 18.0, theme.iconColor), [this] { handleLayoutTap(); }, theme),
        make<DividerGap>(m_isVertical),
        buildPlainButton(
            make<Icon>(frameworkIcon(kExitGlyph), 20.0, kExitRed), [] { exitProcess(0); }, theme),
    };
    WidgetRef laidOut = m_isVertical
        ? WidgetRef(make<IntrinsicWidth>(make<Column>(
            FlexConfig {Axis::vertical, MainAxisAlignment::start, MainAxisSize::min, CrossAxisAlignment::start},
            std::move(items))))
        : WidgetRef(make<IntrinsicHeight>(make<Row>(
            FlexConfig {Axis::horizontal, MainAxisAlignment::start, MainAxisSize::min, CrossAxisAlignment::center},
            std::move(items))));
    return make<Padding>(EdgeInsets::all(8), laidOut);
}

WidgetRef ToolbarWindowContentState::buildToolButton(
    char32_t glyph, std::optional<Tools> tool, bool hasDropdown, std::function<void()> onTap)
{
    KeyRef key;
    if (tool)
        key = getToolButtonKey(*tool);
    auto build = [this, glyph, tool, hasDropdown, onTap](
                     BuildContext& context, std::optional<Tools> const& selected, WidgetRef const&) -> WidgetRef {
        auto const& theme = ThemeProvider::of(context);
        bool const isSelected = tool ? selected == tool : isCursorSelected(selected);
        Color const iconColor = isSelected || theme.brightness == Brightness::dark ? kWhite : kBlack;

        AnimatedContainerOptions padding;
        padding.padding = EdgeInsets::fromLTRB(6, 6, hasDropdown ? 2 : 6, 6);
        InkOptions mainInk;
        mainInk.onTap = onTap;
        mainInk.hoverColor = theme.selectedBackground;
        WidgetRef mainPart = make<Material>(MaterialOptions {MaterialType::transparency},
            make<InkResponse>(mainInk, make<AnimatedContainer>(padding, make<Icon>(toolIcon(glyph), 20.0, iconColor))));
        WidgetList parts {mainPart};
        if (hasDropdown && tool) {
            parts.push_back(filledLine(isSelected ? kWhite : kTransparent, 0.5, std::nullopt));
            InkOptions dropInk;
            dropInk.onTap = [this, t = *tool] { handleDropdownTap(t); };
            dropInk.hoverColor = theme.selectedBackground;
            dropInk.borderRadius = BorderRadius::only(0, 12, 12, 0);
            parts.push_back(make<InkResponse>(dropInk,
                make<Padding>(EdgeInsets::only(2, 0, 4, 0),
                    make<Center>(make<Icon>(frameworkIcon(kDropdownGlyph), 14.0, iconColor)))));
        }
        BoxDecoration fill;
        fill.color = isSelected ? theme.highlight : kTransparent;
        fill.borderRadius = BorderRadius::all(12);
        return make<MouseRegion>(MouseRegionOptions {MouseCursor::defer, {}, {}, {}, false},
            make<Padding>(EdgeInsets::only(0, 0, 4, 0),
                make<ClipRRect>(BorderRadius::all(12),
                    make<DecoratedBox>(fill,
                        make<IntrinsicHeight>(make<Row>(FlexConfig {Axis::horizontal, MainAxisAlignment::start,
                                                            MainAxisSize::min, CrossAxisAlignment::stretch},
                            std::move(parts)))))));
    };
    return make<ValueListenableBuilder<std::optional<Tools>>>(m_state->selectedTool, build, WidgetRef {}, key);
}

WidgetRef ToolbarWindowContentState::buildScreenshotButton()
{
    auto& state = *m_state;
    return make<ValueListenableBuilder<std::optional<Tools>>>(
        state.selectedTool, [this, &state](BuildContext&, std::optional<Tools> const&, WidgetRef const&) -> WidgetRef {
            return make<ValueListenableBuilder<std::optional<WindowV2ScreenshotMode>>>(state.screenshotModeNotifier,
                [this](BuildContext& context, const std::optional<WindowV2ScreenshotMode>& mode,
                    const WidgetRef&) -> WidgetRef {
                    auto const& theme = ThemeProvider::of(context);
                    bool const selected = mode == WindowV2ScreenshotMode::immediateCapture;
                    Color const iconColor = selected || theme.brightness == Brightness::dark ? kWhite : kBlack;
                    InkOptions ink;
                    ink.onTap = [this] { handleScreenshotTap(); };
                    ink.hoverColor = theme.selectedBackground;
                    BoxDecoration fill;
                    fill.color = selected ? theme.highlight : kTransparent;
                    fill.borderRadius = BorderRadius::all(12);
                    IconData const icon = toolIcon(CursorPainter::toolGlyph(Tools::screenshot));
                    return make<Padding>(EdgeInsets::only(0, 0, 4, 0),
                        make<ClipRRect>(BorderRadius::all(12),
                            make<DecoratedBox>(fill,
                                make<Material>(MaterialOptions {MaterialType::transparency},
                                    make<InkResponse>(
                                        ink, make<Padding>(EdgeInsets::all(6), make<Icon>(icon, 20.0, iconColor)))))));
                });
        });
}

WidgetRef ToolbarWindowContentState::buildPlainButton(WidgetRef icon, std::function<void()> onTap, MyTheme const& theme)
{
    InkOptions ink;
    ink.onTap = std::move(onTap);
    ink.hoverColor = theme.selectedBackground;
    ink.borderRadius = BorderRadius::all(12);
    BoxDecoration rounded;
    rounded.borderRadius = BorderRadius::all(12);
    return make<Material>(MaterialOptions {MaterialType::transparency},
        make<InkResponse>(ink, make<DecoratedBox>(rounded, make<Padding>(EdgeInsets::all(6), std::move(icon)))));
}

std::shared_ptr<GlobalKey> ToolbarWindowContentState::getToolButtonKey(Tools tool)
{
    auto& key = m_toolButtonKeys[tool];
    if (!key)
        key = std::make_shared<GlobalKey>();
    return key;
}

void ToolbarWindowContentState::measureToolButtons()
{
    RenderBox* own = context().findRenderObject();
    if (!own)
        return;
    Offset const origin = own->localToGlobal(Offset {0, 0});
    for (auto const& [tool, key] : m_toolButtonKeys) {
        RenderBox* box = key->currentContext() && key->currentContext()->mounted() ? key->currentRenderBox() : nullptr;
        if (!box)
            continue;
        Offset const at = box->localToGlobal(Offset {0, 0});
        CasementService::instance().setToolButtonOffset(tool, Offset {at.dx - origin.dx, at.dy - origin.dy});
    }
}

// ---- Buttons ----------------------------------------------------------------------------------------------------

void ToolbarWindowContentState::toggleTool(Tools tool)
{
    auto const previous = m_state->selectedTool.value();
    closeAllDialogs();
    endScreenshotSelection();
    m_state->setTool(previous == tool ? Tools::cursor : tool);
}

void ToolbarWindowContentState::endScreenshotSelection()
{
    if (m_state->screenshotMode() || m_state->isScreenshotActive.value())
        m_state->cancelScreenshotMode();
}

void ToolbarWindowContentState::handleCursorTap()
{
    endScreenshotSelection();
    if (isCursorSelected(m_state->selectedTool.value()))
        m_state->selectedTool.setValue(std::nullopt);
    m_state->setTool(std::nullopt);
    m_state->setTool(Tools::cursor);
}

void ToolbarWindowContentState::handleScreenshotTap()
{
    if (m_state->screenshotMode() == WindowV2ScreenshotMode::immediateCapture) {
        m_state->cancelScreenshotMode();
        m_state->setTool(Tools::cursor);
        return;
    }
    HotkeyService::instance().triggerScreenshotMode(ScreenshotMode::immediateCapture);
}

void ToolbarWindowContentState::handleThemeTap() { m_state->isDarkMode.setValue(!m_state->isDarkMode.value()); }

void ToolbarWindowContentState::handleLayoutTap()
{
    setState([this] { m_isVertical = !m_isVertical; });
}

// ---- Window fit and display subscription -------------------------------------------------------------------------

void ToolbarWindowContentState::resizeToolbarWindow(Size size)
{
    if (m_lastSize && m_lastSize->width == size.width && m_lastSize->height == size.height)
        return;
    m_lastSize = size;
    doResize(weak_from_this(), wholeWindowExtent(size.width), wholeWindowExtent(size.height));
}

Future<void> ToolbarWindowContentState::doResize(std::weak_ptr<StateBase> weak, int width, int height)
{
    auto self = std::static_pointer_cast<ToolbarWindowContentState>(weak.lock());
    if (!self || !self->m_windowNumber)
        co_return;
    std::int64_t const n = *self->m_windowNumber;
    self.reset();
    auto& casement = Casement::instance();
    auto nextFrame = delayed(16ms);
    co_await nextFrame;
    auto frame = casement.getFrame(n);
    if (!frame) {
        auto retryLater = delayed(100ms);
        co_await retryLater;
        frame = casement.getFrame(n);
        if (!frame)
            co_return;
    }
    auto const [fx, fy, fw, fh] = *frame;
    auto const index = DialogPositioningService::getDisplayForPoint({fx + fw / 2, fy + fh / 2});
    auto display = casement.getDisplayInfo(index ? *index : casement.getWindowDisplay(n));
    if (!display)
        co_return;
    double const x = keepInsideDisplay(fx, width, display->x, display->width);
    double const y = keepInsideDisplay(fy, height, display->y, display->height);
    casement.setFrame(n, x, y, width, height);
    auto resizing = delayed(50ms);
    co_await resizing;
    self = std::static_pointer_cast<ToolbarWindowContentState>(weak.lock());
    if (self && !self->m_initialResizeDone) {
        casement.center(n, -1);
        WidgetsBinding::instance().addPostFrameCallback(
            [n](std::chrono::microseconds) { Casement::instance().setAlpha(n, 1.0); });
        Timer::run(16ms, [weak] {
            if (auto state = std::static_pointer_cast<ToolbarWindowContentState>(weak.lock()))
                state->startDisplaySubscription();
        });
        self->m_initialResizeDone = true;
    }
    self.reset();
    auto settling = delayed(50ms);
    co_await settling;
}

void ToolbarWindowContentState::startDisplaySubscription()
{
    Screenwarden::instance().events().listen([](DisplayChangedEvent const& event) {
        std::vector<std::string> displays;
        for (auto const& display : event.displays)
            displays.push_back(display.toString());
        std::vector<std::string> drawingWindows;
        for (auto const& entry : registry().windows()) {
            if (!entry.title.starts_with(CasementService::kDrawingWindowPrefix))
                continue;
            drawingWindows.push_back(
                listText({rectText(entry.rect.left, entry.rect.top, entry.rect.right, entry.rect.bottom), entry.title,
                    nullableText(entry.displayIndex, [](int i) { return std::to_string(i); })}));
        }
        printLine("");
        printLine("displays: " + iterableText(displays));
        printLine("drawing windows: " + iterableText(drawingWindows));
        printLine("");
        CasementService::instance().updateDisplays(event.displays);
    });
    CasementService::instance().updateDisplays(Screenwarden::instance().getDisplays());
}

// ---- Dialog pool ------------------------------------------------------------------------------------------------

bool ToolbarWindowContentState::isButtonPressValid(Tools tool)
{
    auto const now = std::chrono::steady_clock::now();
    auto found = m_lastPressTimes.find(tool);
    if (found != m_lastPressTimes.end() && now - found->second < kDebounce)
        return false;
    m_lastPressTimes[tool] = now;
    return true;
}

void ToolbarWindowContentState::handleDropdownTap(Tools tool)
{
    if (!isButtonPressValid(tool))
        return;
    if (m_currentDialogKey && m_state->openDialogTool.value() == tool) {
        hideDialog(tool);
        m_currentDialogKey.reset();
        return;
    }
    hideCurrentDialog();
    Timer::run(kShowAfterTap, [weak = weak_from_this(), tool] {
        auto self = std::static_pointer_cast<ToolbarWindowContentState>(weak.lock());
        if (!self || !self->mounted())
            return;
        // Another tool's tap may have opened its dialog meanwhile: one dialog at a time.
        if (self->m_state->openDialogTool.value() != tool)
            self->hideCurrentDialog();
        self->m_state->openDialogTool.setValue(tool);
        self->createOrShowDialog(tool);
        self->endScreenshotSelection();
        self->m_state->setTool(tool);
    });
}

void ToolbarWindowContentState::createOrShowDialog(Tools tool)
{
    auto pooled = m_dialogPool.find(tool);
    if (pooled != m_dialogPool.end() && pooledWindowNumber(tool)) {
        printLine("[Toolbar] Reusing pooled dialog window for " + toString(tool));
        m_state->openDialogTool.setValue(tool);
        m_currentDialogKey = pooled->second.key;
        showDialog(tool);
        return;
    }
    // A pooled window whose number never became known would otherwise be left behind, shown by its next fit.
    if (pooled != m_dialogPool.end() && pooled->second.controller && !pooled->second.controller->isDestroyed())
        pooled->second.controller->destroy();

    KeyedWindow entry;
    m_currentDialogKey = entry.key;
    m_state->openDialogTool.setValue(tool);
    std::string const title(CasementService::kToolOptionsTitle);
    auto delegate
        = std::make_shared<CallbackDialogWindowControllerDelegate>([weak = weak_from_this(), tool, key = entry.key] {
              if (auto self = std::static_pointer_cast<ToolbarWindowContentState>(weak.lock()))
                  self->cleanUpPooledDialog(tool, key);
              else
                  registry().remove(key);
          });
    entry.controller = std::make_shared<DialogWindowController>(title, delegate);
    entry.title = title;
    entry.dialogType = DialogType::toolOptions;
    registry().add(entry);
    m_dialogPool[tool] = entry;
    printLine("[Toolbar] Dialog window for " + toString(tool) + " added to pool");
}

void ToolbarWindowContentState::cleanUpPooledDialog(Tools tool, WindowKey const& key)
{
    registry().remove(key);
    // Only the pool entry of this window: a newer window of the same tool stays pooled.
    if (auto pooled = m_dialogPool.find(tool); pooled != m_dialogPool.end() && pooled->second.key == key) {
        m_dialogPool.erase(pooled);
        m_destructionTimers.erase(tool);
    }
    printLine("[Toolbar] Dialog window for " + toString(tool) + " destroyed and removed from pool");
    if (m_currentDialogKey == key) {
        m_currentDialogKey.reset();
        m_state->openDialogTool.setValue(std::nullopt);
    }
}

std::optional<std::int64_t> ToolbarWindowContentState::pooledWindowNumber(Tools tool)
{
    auto pooled = m_dialogPool.find(tool);
    if (pooled == m_dialogPool.end())
        return std::nullopt;
    // The dialog's content records its number in the registry's entry, not in this copy.
    KeyedWindow& entry = pooled->second;
    for (auto const& window : registry().windows())
        if (window.key == entry.key && window.windowNumber)
            entry.windowNumber = window.windowNumber;
    return entry.windowNumber;
}

void ToolbarWindowContentState::showDialog(Tools tool)
{
    auto const n = pooledWindowNumber(tool);
    if (!n)
        return;
    cancelDialogDestruction(tool);
    hiddenDialogs().erase(*n);
    auto& casement = Casement::instance();
    casement.setHideFromSwitcher(*n, false);
    casement.makeActive(*n);
    m_state->openDialogTool.setValue(std::nullopt);
    m_state->openDialogTool.setValue(tool);
    // The show gives the window back the opacity it was hidden with, and a content of the same size fits nothing
    // that would end opaque: once the show is answered, the dialog is made opaque unless hidden again meanwhile.
    auto answered = Casement::instance().showsAnswered();
    answered.then([number = *n] {
        if (!isDialogHidden(number))
            Casement::instance().setAlpha(number, 1.0);
    });
}

void ToolbarWindowContentState::hideDialog(Tools tool)
{
    auto const n = pooledWindowNumber(tool);
    if (!n) {
        // Not numbered yet, so it cannot be made transparent; it has shown nothing yet and goes instead of ending
        // opaque beside the dialog asked for after it.
        if (auto pooled = m_dialogPool.find(tool); pooled != m_dialogPool.end())
            if (auto controller = pooled->second.controller; controller && !controller->isDestroyed())
                controller->destroy();
        return;
    }
    Casement::instance().setAlpha(*n, 0.0);
    hiddenDialogs().insert(*n);
    Casement::instance().setHideFromSwitcher(*n, true);
    scheduleDialogDestruction(tool);
}

void ToolbarWindowContentState::hideCurrentDialog()
{
    if (auto open = m_state->openDialogTool.value(); open && m_currentDialogKey)
        hideDialog(*open);
}

void ToolbarWindowContentState::scheduleDialogDestruction(Tools tool)
{
    cancelDialogDestruction(tool);
    m_destructionTimers[tool] = Timer::run(kDialogDestruction, [weak = weak_from_this(), tool] {
        if (auto self = std::static_pointer_cast<ToolbarWindowContentState>(weak.lock()))
            self->destroyPooledDialog(tool);
    });
}

void ToolbarWindowContentState::cancelDialogDestruction(Tools tool)
{
    if (auto timer = m_destructionTimers.find(tool); timer != m_destructionTimers.end()) {
        timer->second->cancel();
        m_destructionTimers.erase(timer);
    }
}

void ToolbarWindowContentState::destroyPooledDialog(Tools tool)
{
    auto pooled = m_dialogPool.find(tool);
    if (pooled == m_dialogPool.end())
        return;
    auto controller = pooled->second.controller;
    m_dialogPool.erase(pooled);
    m_destructionTimers.erase(tool);
    if (controller && !controller->isDestroyed())
        controller->destroy();
    printLine("[Toolbar] Pooled dialog for " + toString(tool) + " destroyed after timeout");
}

void ToolbarWindowContentState::closeAllDialogs()
{
    auto& casement = Casement::instance();
    for (auto const& entry : registry().windows()) {
        if (!entry.controller || entry.controller->kind() != WindowController::Kind::dialog || !entry.windowNumber)
            continue;
        if (auto* bindings = casement.bindings())
            bindings->casement_set_alpha(*entry.windowNumber, 0.0);
        hiddenDialogs().insert(*entry.windowNumber);
        casement.setHideFromSwitcher(*entry.windowNumber, true);
    }
}

} // namespace inkvane
