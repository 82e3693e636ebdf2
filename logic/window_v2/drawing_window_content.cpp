#include "logic/window_v2/drawing_window_content.hpp"

#include "engine/foundation/errors.hpp"
#include "engine/foundation/event_loop.hpp"
#include "engine/foundation/text_form.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/focus.hpp"
#include "engine/widgets/material.hpp"
#include "engine/widgets/pointer_widgets.hpp"
#include "engine/widgets/widget_view.hpp"
#include "logic/models/stroke_builder.hpp"
#include "logic/widgets/custom_cursor_overlay.hpp"
#include "logic/window_v2/annotation_painter.hpp"
#include "logic/window_v2/drawing_window_cursor.hpp"
#include "logic/window_v2/drawing_window_log.hpp"
#include "logic/window_v2/drawing_window_placement.hpp"
#include "logic/window_v2/drawing_window_text_box.hpp"
#include "logic/window_v2/screenshot_interaction_handler.hpp"
#include "logic/window_v2/services/window_v2_keyboard_handler.hpp"
#include "logic/window_v2/services/window_v2_screenshot_service.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "packages/casement/lib/casement.hpp"

#include <exception>
#include <initializer_list>
#include <string_view>
#include <vector>

// Section index: widget; window number, position and fade-in; click-through rule and listeners; build; pointer input
// (5 handlers); screenshot capture. The text box, the drawn cursor and the window's placement have files of their own.
namespace inkvane {

using drawing_window::log;
using drawing_window::logParts;

namespace {

constexpr double kMouseTrackingPressure = 0.5;
constexpr auto kFadeInDelay = std::chrono::milliseconds(100);
constexpr auto kRedrawDelay = std::chrono::milliseconds(400);

std::string numberText(std::optional<std::int64_t> n)
{
    return nullableText(n, [](std::int64_t v) { return std::to_string(v); });
}

class DrawingWindowState final : public State<DrawingWindowContent> {
public:
    void initState() override;
    void didChangeDependencies() override;
    void didUpdateWidget(Widget const& oldWidget) override;
    WidgetRef build(BuildContext& context) override;
    void dispose() override;

private:
    WindowV2State& shared() const { return widget().state(); }
    // Every change of this state but a cursor move may change the window's outer widgets: they are built anew.
    void setState(std::function<void()> const& fn = {})
    {
        m_outerChanged = true;
        StateBase::setState(fn);
    }
    void didChangeMetrics(double ratio);
    void scheduleFadeIn();

    void onStrokeStoreChanged();
    void onUndoRedoChanged();
    void onToolChanged();
    void onScreenshotActiveChanged();
    void onCapturingDesktopChanged();
    void onWindowPositionsChanged();
    void updateMouseEvents();
    void updateSelectionKeyboard();

    WidgetRef buildDrawingLayer();
    WidgetRef buildCursorLayer();

    std::optional<Offset> globalOf(Offset local) const;
    double pressureOf(BoxPointerEvent const& event) const;
    bool cancelScreenshotOnSecondary(BoxPointerEvent const& event, std::string const& line);
    void onPointerDown(BoxPointerEvent const& event);
    void startStroke(Tools tool, Offset global, double pressure);
    void onPointerMove(BoxPointerEvent const& event);
    void extendStroke(Tools tool, Offset global, double pressure);
    void trackTextHover(BoxPointerEvent const& event, Offset global);
    void onPointerUp(BoxPointerEvent const& event);
    void onPointerCancel(BoxPointerEvent const& event);
    void onPointerHover(BoxPointerEvent const& event);
    void onScreenshotHover(BoxPointerEvent const& event);
    void finalizeStroke();
    void closeAllDialogs();
    void setPointerDown(bool down);
    // Runs `step` after the next frame, unless the window is gone by then.
    void afterFrame(std::function<void()> step);

    ScreenshotInteractionHandler& ensureScreenshotHandler();
    Future<void> onScreenshotCapture(bool isClick, bool hasHoveredWindow);

    std::optional<std::int64_t> m_windowNumber;
    double m_displayScale = 1.0;
    bool m_initialized = false;
    bool m_fadeInScheduled = false;
    bool m_fadedIn = false;
    std::unique_ptr<WindowV2KeyboardHandler> m_keyboardHandler;
    std::unique_ptr<WindowV2ScreenshotService> m_screenshotService;
    std::unique_ptr<ScreenshotInteractionHandler> m_screenshotHandler;
    std::int64_t m_strokeStoreVersion = 0;
    std::unique_ptr<DrawingWindowCursor> m_cursor;
    Offset m_paintedOrigin;
    bool m_isPointerDown = false;
    std::optional<StrokeId> m_hoveredTextStrokeId;

    std::unique_ptr<DrawingWindowTextBox> m_textBox;
    // Focused while a screenshot selection waits, so that Escape reaches us and not the program the user typed in.
    FocusNode m_selectionFocusNode;
    bool m_selectionHoldsKeyboard = false;

    std::int64_t m_viewId = 0;
    std::shared_ptr<const PaintedStrokes> m_paintedStrokes;
    AnnotationRasterCache m_rasterCache;
    struct Subscription {
        ChangeNotifier* notifier;
        ChangeNotifier::ListenerId id;
    };
    std::vector<Subscription> m_subscriptions;

    // The widgets around the two layers (the app, focus and stack, the layers' builders) depend on none of what a
    // cursor move changes. A build after cursor moves alone hands them back as they were, which spares their update
    // down to the layers, and rebuilds the layers through this notifier instead, as a new builder widget would.
    WidgetRef m_outer;
    bool m_outerChanged = true;
    ChangeNotifier m_layersChanged;
};

// ---- Window number, position and fade-in -------------------------------------------------------------------------

void DrawingWindowState::initState()
{
    m_selectionFocusNode.takesKeyboard = true;
    WindowV2State& state = shared();
    m_screenshotService = std::make_unique<WindowV2ScreenshotService>(state);
    m_cursor = std::make_unique<DrawingWindowCursor>(weak_from_this(), [this](std::function<void()> const& fn) {
        StateBase::setState(fn);
        m_layersChanged.notifyListeners();
    });
    m_textBox = std::make_unique<DrawingWindowTextBox>(
        state, [this](std::function<void()> const& fn) { setState(fn); },
        [this](std::function<void()> step) { afterFrame(std::move(step)); });
    m_keyboardHandler = std::make_unique<WindowV2KeyboardHandler>(
        state, [](Tools) {},
        [this] {
            if (!m_textBox->isEditing())
                return false;
            m_textBox->cancel();
            return true;
        });
    auto listen = [this](ChangeNotifier& notifier, void (DrawingWindowState::*handler)()) {
        m_subscriptions.push_back({&notifier, notifier.addListener([this, handler] { (this->*handler)(); })});
    };
    listen(state.strokeStore, &DrawingWindowState::onStrokeStoreChanged);
    listen(state.canUndo, &DrawingWindowState::onUndoRedoChanged);
    listen(state.canRedo, &DrawingWindowState::onUndoRedoChanged);
    listen(state.selectedTool, &DrawingWindowState::onToolChanged);
    listen(state.isScreenshotActive, &DrawingWindowState::onScreenshotActiveChanged);
    listen(state.isCapturingDesktop, &DrawingWindowState::onCapturingDesktopChanged);
    listen(state, &DrawingWindowState::onWindowPositionsChanged);
    listen(state.mouseEventsUpdateRequested, &DrawingWindowState::updateMouseEvents);
    log("initState - listening to stroke store");
    log("Initial selectedTool: " + toString(state.selectedTool.value()));
    afterFrame([this] {
        if (m_fadeInScheduled && m_windowNumber)
            m_cursor->startTracking(*m_windowNumber);
    });
}

void DrawingWindowState::didChangeDependencies()
{
    m_outerChanged = true;
    ViewData const& view = View::of(context());
    double const ratio = view.devicePixelRatio;
    bool const metricsChanged = m_initialized && ratio != m_displayScale;
    m_displayScale = ratio;
    log("didChangeDependencies - devicePixelRatio: " + doubleText(ratio));
    if (metricsChanged)
        didChangeMetrics(ratio);
    if (m_initialized)
        return;
    m_initialized = true;

    m_viewId = view.viewId;
    auto const found = drawing_window::findWindowNumberByFlutterViewId(m_viewId);
    std::int64_t const n = found.value_or(m_viewId + 1);
    m_windowNumber = n;
    log("didChangeDependencies - flutterViewId: " + std::to_string(m_viewId) + ", lifecycleSeq: " + numberText(found)
        + ", windowNumber: " + std::to_string(n));
    drawing_window::logFrame(n);
    shared().coordinateService.setDevicePixelRatio(n, ratio);
    if (widget().registry())
        widget().registry()->updateWindowByKey(widget().window().key, n);
    if (!m_fadeInScheduled) {
        scheduleFadeIn();
        m_fadeInScheduled = true;
    }
}

void DrawingWindowState::didChangeMetrics(double ratio)
{
    if (m_windowNumber) {
        try {
            shared().coordinateService.setDevicePixelRatio(*m_windowNumber, ratio);
        } catch (...) {
        }
    }
    setState();
}

void DrawingWindowState::scheduleFadeIn()
{
    std::weak_ptr<StateBase> weak = weak_from_this();
    WidgetsBinding::instance().addPostFrameCallback([this, weak](auto) {
        if (weak.expired() || !mounted())
            return;
        std::int64_t const n = *m_windowNumber;
        drawing_window::updateWindowPosition(shared(), n);
        Timer::run(kFadeInDelay, [this, weak, n] {
            Casement::instance().setAlpha(n, 1.0);
            if (!weak.expired())
                m_fadedIn = true;
        });
        Timer::run(kRedrawDelay, [n] { Casement::instance().forceRedraw(n); });
    });
}

// ---- Click-through rule and listeners ------------------------------------------------------------------------------

void DrawingWindowState::updateMouseEvents()
{
    WindowV2State& state = shared();
    auto const tool = state.selectedTool.value();
    bool const screenshot = state.isScreenshotActive.value();
    bool const ignore = !screenshot && (!tool || *tool == Tools::cursor);
    std::string const n = numberText(m_windowNumber);
    log("Updating mouse events - tool: " + toString(tool) + ", isInScreenshotMode: " + boolText(screenshot)
        + ", shouldIgnore: " + boolText(ignore) + ", windowNumber: " + n);
    log("_updateMouseEvents - flutterViewId: " + std::to_string(m_viewId) + ", windowNumber: " + n);
    if (!m_windowNumber)
        return;
    auto& casement = Casement::instance();
    try {
        casement.setIgnoresMouseEvents(*m_windowNumber, ignore);
        log("setIgnoresMouseEvents called successfully for window #" + n);
    } catch (...) {
        log("ERROR calling setIgnoresMouseEvents: " + errorText(std::current_exception()) + ", windowNumber: " + n);
    }
    if (!ignore) {
        casement.orderFront(*m_windowNumber);
        casement.orderFront(kToolbarWindowNumber);
    }
}

void DrawingWindowState::onToolChanged()
{
    auto const tool = shared().selectedTool.value();
    if (m_windowNumber)
        Casement::instance().makeActive(*m_windowNumber);
    log("Tool changed to " + toString(tool));
    if (m_textBox->isEditing() && tool != Tools::text)
        m_textBox->cancel();
    updateMouseEvents();
}

void DrawingWindowState::onScreenshotActiveChanged()
{
    log("Screenshot active changed: " + boolText(shared().isScreenshotActive.value()));
    updateMouseEvents();
    setState([this] { ++m_strokeStoreVersion; });
    updateSelectionKeyboard();
}

// One overlay window takes the keyboard for a waiting selection: two would hand it to each other, and the last to
// let go would give it to the other overlay instead of back to the user's program. Its focus node is in the tree
// only meanwhile; when it leaves, the focus goes back to the window's own node, which does not take the keyboard.
void DrawingWindowState::updateSelectionKeyboard()
{
    // The first window told of the selection claims the keyboard: the first made of those still open.
    void const*& holder = shared().selectionKeyboardHolder;
    bool const active = shared().isScreenshotActive.value();
    if (active && !holder)
        holder = this;
    else if (!active && holder == this)
        holder = nullptr;
    bool const holds = active && holder == this;
    if (holds == m_selectionHoldsKeyboard)
        return;
    setState([&] { m_selectionHoldsKeyboard = holds; });
    if (!holds)
        return;
    // The window's click-through change is on the main queue already: the keyboard request queues behind it, so the
    // window that has the keyboard takes the pointer too, and a drag begun at once is not let through to the desktop.
    afterFrame([this] {
        std::weak_ptr<StateBase> weak = weak_from_this();
        postTask([this, weak] {
            if (!weak.expired() && mounted() && m_selectionHoldsKeyboard)
                m_selectionFocusNode.requestFocus();
        });
    });
}

void DrawingWindowState::onCapturingDesktopChanged()
{
    // A show a moment ago (a tool change, a hotkey) may have left the window transparent until its restore; the
    // capture must find the annotations as the user sees them. A window not yet faded in stays as it is.
    if (shared().isCapturingDesktop.value() && m_fadedIn && m_windowNumber)
        Casement::instance().setAlpha(*m_windowNumber, 1.0);
    // The painter repaints by version: the screenshot chrome goes and comes back with it. Without chrome the pose
    // changes none of the layer's pixels, and a repaint of a whole display would only hold the capture up.
    if (shared().isScreenshotActive.value())
        setState([this] { ++m_strokeStoreVersion; });
}

void DrawingWindowState::onWindowPositionsChanged()
{
    // The window follows its display when that moves: the annotations are painted from its new corner.
    if (m_windowNumber && shared().getWindowPosition(*m_windowNumber) != m_paintedOrigin)
        setState([this] { ++m_strokeStoreVersion; });
}

void DrawingWindowState::onStrokeStoreChanged()
{
    log("StrokeStore changed - strokes: " + std::to_string(shared().strokeStore.size()));
    setState([this] {
        ++m_strokeStoreVersion;
        m_paintedStrokes.reset();
    });
}

void DrawingWindowState::onUndoRedoChanged()
{
    log("Undo/Redo state changed - canUndo: " + boolText(shared().canUndo.value())
        + ", canRedo: " + boolText(shared().canRedo.value()));
}

void DrawingWindowState::didUpdateWidget(Widget const&) { m_outerChanged = true; }

void DrawingWindowState::dispose()
{
    if (shared().selectionKeyboardHolder == this)
        shared().selectionKeyboardHolder = nullptr;
    if (m_screenshotService)
        m_screenshotService->dispose();
    for (auto const& s : m_subscriptions)
        s.notifier->removeListener(s.id);
    m_subscriptions.clear();
    m_textBox->dispose();
    m_selectionFocusNode.dispose();
    m_cursor->dispose();
}

// ---- Build ---------------------------------------------------------------------------------------------------------

WidgetRef DrawingWindowState::build(BuildContext&)
{
    WindowV2State& state = shared();
    logParts({"build - selectedTool: ", textOf(state.selectedTool.value()), ", strokes: ",
        std::to_string(state.strokeStore.size()), ", activeStroke: ", boolText(state.activeStroke != nullptr)});
    // The text box reads the shared tool options and window position, which change without telling this state.
    bool const reuse = m_outer && !m_outerChanged && !m_textBox->isEditing() && !m_selectionHoldsKeyboard;
    m_outerChanged = false;
    if (reuse)
        return m_outer;
    WidgetList layers {
        make<SizedBox>(1.0, 1.0, make<ColoredBox>(Color(0xFF000000))),
        make<ListenableBuilder>(
            std::vector<ChangeNotifier*> {&state.selectedTool, &state.activeStrokeVersion, &state.hoverVersion,
                &state.screenshotVersion, &state.isCapturingDesktop, &m_layersChanged},
            [this](BuildContext&, WidgetRef const&) { return buildDrawingLayer(); }),
        make<ListenableBuilder>(
            std::vector<ChangeNotifier*> {&state.selectedTool, &state.isCapturingDesktop, &m_layersChanged},
            [this](BuildContext&, WidgetRef const&) { return buildCursorLayer(); }),
    };
    if (auto textBox = m_textBox->build(state.getWindowPosition(m_windowNumber.value_or(0))))
        layers.push_back(std::move(textBox));
    if (m_selectionHoldsKeyboard) {
        Focus::Options selection;
        selection.focusNode = &m_selectionFocusNode;
        layers.push_back(make<Focus>(std::move(selection), SizedBox::shrink()));
    }
    Focus::Options focus;
    focus.autofocus = true;
    focus.onKeyEvent = [this](FocusNode&, KeyEvent const& event) {
        return m_keyboardHandler->handleKeyEvent(event) ? KeyEventResult::handled : KeyEventResult::ignored;
    };
    StackConfig stack;
    stack.clipBehavior = Clip::hardEdge;
    m_outer = make<MaterialApp>(make<Focus>(std::move(focus), make<Stack>(stack, std::move(layers))));
    return m_outer;
}

WidgetRef DrawingWindowState::buildDrawingLayer()
{
    WindowV2State& state = shared();
    auto const tool = state.selectedTool.value();
    logParts({"build ValueListenableBuilder - tool: ", textOf(tool),
        ", version: ", std::to_string(state.activeStrokeVersion.value()),
        ", highlightVer: ", std::to_string(state.hoverVersion.value()),
        ", screenshotVer: ", std::to_string(state.screenshotVersion.value()),
        ", _strokeStoreVersion: ", std::to_string(m_strokeStoreVersion)});
    // The list changes only with the store, so a rebuild for the cursor alone does not repaint the annotations.
    if (!m_paintedStrokes) {
        auto const& byId = state.strokeStore.strokesById();
        m_paintedStrokes = std::make_shared<const PaintedStrokes>(byId.begin(), byId.end());
    }
    bool const screenshot = state.isScreenshotActive.value();
    WindowV2AnnotationPainter::Fields fields;
    fields.strokes = m_paintedStrokes;
    fields.activeStroke = state.activeStroke;
    fields.strokeOptions = state.strokeOptions;
    fields.toolOptions = state.toolOptions.value();
    fields.version = state.activeStrokeVersion.value() + m_strokeStoreVersion + state.screenshotVersion.value();
    fields.hoverVersion = state.hoverVersion.value();
    fields.windowOrigin = state.getWindowPosition(m_windowNumber.value_or(0));
    m_paintedOrigin = fields.windowOrigin;
    // While the desktop is captured the screenshot's own chrome stays out of the picture.
    fields.screenshotState = screenshot && !state.isCapturingDesktop.value() ? &state : nullptr;
    fields.displayScale = m_displayScale;
    fields.textEditMarker = m_hoveredTextStrokeId;
    fields.rasterCache = &m_rasterCache;

    MouseRegionOptions region;
    region.opaque = true;
    region.cursor = (!screenshot && tool && *tool != Tools::cursor) ? MouseCursor::none : MouseCursor::basic;
    region.onHover = [this](BoxPointerEvent const& e) { onScreenshotHover(e); };
    region.onExit = [this](BoxPointerEvent const&) { m_cursor->hideLater(); };
    ListenerOptions listener;
    listener.behavior = HitTestBehavior::opaque;
    listener.onPointerDown = [this](BoxPointerEvent const& e) { onPointerDown(e); };
    listener.onPointerMove = [this](BoxPointerEvent const& e) { onPointerMove(e); };
    listener.onPointerUp = [this](BoxPointerEvent const& e) { onPointerUp(e); };
    listener.onPointerCancel = [this](BoxPointerEvent const& e) { onPointerCancel(e); };
    listener.onPointerHover = [this](BoxPointerEvent const& e) { onPointerHover(e); };
    return make<MouseRegion>(std::move(region),
        make<Listener>(std::move(listener),
            make<CustomPaint>(std::make_shared<WindowV2AnnotationPainter>(std::move(fields)), SizedBox::expand())));
}

WidgetRef DrawingWindowState::buildCursorLayer()
{
    WindowV2State& state = shared();
    auto const tool = state.selectedTool.value();
    if (state.isScreenshotActive.value() || !tool || *tool == Tools::cursor)
        return SizedBox::shrink();
    CursorPainter::Fields fields;
    // The drawn cursor stands beside the real one, which no capture shows either. It is hidden in place, so that
    // only where it was is painted again before the capture (taking the layer away repaints the whole window).
    fields.position = state.isCapturingDesktop.value() ? DrawingWindowCursor::kHidden : m_cursor->position();
    fields.tool = *tool;
    fields.toolOptions = std::make_shared<const ToolOptions>(state.toolOptions.value());
    fields.isPointerDown = m_isPointerDown;
    fields.scale = m_displayScale;
    return make<IgnorePointer>(make<CustomCursorOverlay>(std::move(fields)));
}

// ---- Pointer input -------------------------------------------------------------------------------------------------

std::optional<Offset> DrawingWindowState::globalOf(Offset local) const
{
    if (!m_windowNumber)
        return std::nullopt;
    WindowV2State& state = shared();
    return state.coordinateService.localToGlobal(local, *m_windowNumber, state.getWindowPosition(*m_windowNumber));
}

double DrawingWindowState::pressureOf(BoxPointerEvent const& event) const
{
    return event.kind == PointerDeviceKind::stylus ? event.pressure : kMouseTrackingPressure;
}

bool DrawingWindowState::cancelScreenshotOnSecondary(BoxPointerEvent const& event, std::string const& line)
{
    if (!(event.buttons & kSecondaryButton))
        return false;
    log(line);
    shared().cancelScreenshotMode();
    shared().setTool(Tools::cursor);
    return true;
}

void DrawingWindowState::onPointerDown(BoxPointerEvent const& event)
{
    WindowV2State& state = shared();
    if (state.isScreenshotActive.value()) {
        closeAllDialogs();
        if (!cancelScreenshotOnSecondary(event, "Right-click in screenshot mode - cancelling"))
            ensureScreenshotHandler().onPointerDown(event.localPosition);
        return;
    }
    auto const global = globalOf(event.localPosition);
    if (!global)
        return;
    auto const tool = state.selectedTool.value();
    log("onPointerDown - tool: " + toString(tool) + ", kind: " + pointerDeviceKindText(event.kind)
        + ", local: " + event.localPosition.toString() + ", global: " + global->toString());
    if (!tool || *tool == Tools::cursor) {
        log("onPointerDown - IGNORING (cursor or null tool)");
        return;
    }
    closeAllDialogs();
    setPointerDown(true);
    switch (*tool) {
    case Tools::text:
        if (m_textBox->isEditing()) {
            m_textBox->openNextAt(*global);
        } else {
            log("onPointerDown - TEXT TOOL at global: " + global->toString());
            m_textBox->open(*global);
        }
        return;
    case Tools::erase:
        log("onPointerDown - ERASER at global: " + global->toString());
        state.removeStrokesWithinRadius(*global);
        return;
    default: startStroke(*tool, *global, pressureOf(event)); return;
    }
}

void DrawingWindowState::startStroke(Tools tool, Offset global, double pressure)
{
    WindowV2State& state = shared();
    auto stroke = strokeStartedBy(tool, state.toolOptions.value(), global, pressure);
    if (!stroke)
        return;
    bool const freehand = tool == Tools::draw || tool == Tools::hightlight;
    std::string const what = tool == Tools::shapes ? "shape" : std::string(name(tool)) + (freehand ? " stroke" : "");
    log("onPointerDown - CREATING " + what + " at global: " + global.toString());
    state.activeStroke = std::make_shared<Stroke>(std::move(*stroke));
    state.strokeStartTool = tool;
    if (freehand)
        log("onPointerDown - activeStroke created, points: " + std::to_string(state.activeStroke->points.size()));
    state.notifyActiveStrokeChanged();
}

void DrawingWindowState::onPointerMove(BoxPointerEvent const& event)
{
    WindowV2State& state = shared();
    m_cursor->moveTo(event.localPosition);
    auto const global = globalOf(event.localPosition);
    if (!global)
        return;
    if (state.isScreenshotActive.value()) {
        if (!cancelScreenshotOnSecondary(event, "Right-click during drag - cancelling"))
            ensureScreenshotHandler().onPointerMove(event.localPosition);
        return;
    }
    auto const tool = state.selectedTool.value();
    bool const primary = event.buttons & kPrimaryButton;
    logParts({"onPointerMove - tool: ", textOf(tool), ", hasPrimaryButton: ", boolText(primary),
        ", activeStroke: ", boolText(state.activeStroke != nullptr), ", local: ", event.localPosition.toString(),
        ", global: ", global->toString()});
    if (!tool || *tool == Tools::cursor)
        return;
    if (*tool == Tools::text)
        trackTextHover(event, *global);
    if (*tool == Tools::erase) {
        if (primary) {
            log("onPointerMove - ERASER at global: " + global->toString());
            state.removeStrokesWithinRadius(*global);
        }
        return;
    }
    if (!state.activeStroke)
        return;
    if (!primary) {
        log("onPointerMove - no primary button, finalizing stroke");
        finalizeStroke();
        return;
    }
    extendStroke(*tool, *global, pressureOf(event));
}

void DrawingWindowState::extendStroke(Tools tool, Offset global, double pressure)
{
    WindowV2State& state = shared();
    std::string_view const toolName = name(tool);
    switch (tool) {
    case Tools::draw:
    case Tools::hightlight:
        state.addPointToActiveStroke(global, pressure);
        logParts({"onPointerMove - added point to ", toolName,
            ", total points: ", std::to_string(state.activeStroke->points.size())});
        break;
    case Tools::line:
    case Tools::arrows:
        state.updateActiveStrokeLastPoint(global);
        logParts({"onPointerMove - updated ", toolName, " endpoint"});
        break;
    case Tools::shapes:
        state.updateActiveStrokeEndPosition(global);
        log("onPointerMove - updated shape endPosition");
        break;
    default: break;
    }
}

void DrawingWindowState::trackTextHover(BoxPointerEvent const& event, Offset global)
{
    std::optional<StrokeId> hovered;
    if (!(event.buttons & kPrimaryButton)) {
        auto const& store = shared().strokeStore;
        if (auto const hit = store.findStrokeAt(global)) {
            // The bounds the store measured when the text was added: measuring anew would lay the text out again on
            // every pointer move.
            auto const entry = store.strokesById().findEntry(*hit);
            if (entry && DrawingWindowTextBox::isTextAnnotation(*entry->stroke) && entry->bounds.contains(global))
                hovered = hit;
        }
    }
    if (hovered != m_hoveredTextStrokeId)
        setState([&] { m_hoveredTextStrokeId = hovered; });
}

void DrawingWindowState::onPointerUp(BoxPointerEvent const& event)
{
    if (shared().isScreenshotActive.value()) {
        if (!cancelScreenshotOnSecondary(event, "Right-click - cancelling screenshot"))
            ensureScreenshotHandler().onPointerUp(event);
        return;
    }
    if (!m_windowNumber)
        return;
    log("onPointerUp - finalizing stroke");
    finalizeStroke();
    setPointerDown(false);
}

void DrawingWindowState::onPointerCancel(BoxPointerEvent const&)
{
    WindowV2State& state = shared();
    if (state.isScreenshotActive.value()) {
        log("Pointer cancel - cancelling screenshot");
        ensureScreenshotHandler().onPointerCancel();
        return;
    }
    log("onPointerCancel - cancelling active stroke");
    if (state.activeStroke) {
        state.activeStroke.reset();
        state.strokeStartTool.reset();
        state.notifyActiveStrokeChanged();
    }
    setPointerDown(false);
}

void DrawingWindowState::onPointerHover(BoxPointerEvent const& event) { m_cursor->moveTo(event.localPosition); }

void DrawingWindowState::onScreenshotHover(BoxPointerEvent const& event)
{
    if (!shared().isScreenshotActive.value())
        return;
    if (auto const global = globalOf(event.localPosition))
        m_screenshotService->updateHoveredWindow(*global);
}

void DrawingWindowState::finalizeStroke()
{
    WindowV2State& state = shared();
    log("_finalizeStroke - activeStroke: " + boolText(state.activeStroke != nullptr)
        + ", strokes in store: " + std::to_string(state.strokeStore.size()));
    if (!state.activeStroke)
        return;
    state.finalizeActiveStroke();
    log("_finalizeStroke - after finalize, strokes in store: " + std::to_string(state.strokeStore.size()));
}

void DrawingWindowState::closeAllDialogs()
{
    if (auto const& registry = widget().registry())
        registry->closeDialogWindows([](KeyedWindow const& w) { log("Closing dialog window: " + w.title); });
}

void DrawingWindowState::setPointerDown(bool down)
{
    setState([&] { m_isPointerDown = down; });
}

void DrawingWindowState::afterFrame(std::function<void()> step)
{
    std::weak_ptr<StateBase> weak = weak_from_this();
    WidgetsBinding::instance().addPostFrameCallback([this, weak, step = std::move(step)](auto) {
        if (!weak.expired() && mounted())
            step();
    });
}

// ---- Screenshot capture --------------------------------------------------------------------------------------------

ScreenshotInteractionHandler& DrawingWindowState::ensureScreenshotHandler()
{
    if (!m_screenshotHandler) {
        WindowV2State& state = shared();
        m_screenshotHandler = std::make_unique<ScreenshotInteractionHandler>(
            state, [this](Offset local) { return globalOf(local).value_or(local); },
            [this](Offset, Offset, bool isClick, bool hasHoveredWindow) {
                onScreenshotCapture(isClick, hasHoveredWindow);
            },
            [&state] {
                state.cancelScreenshotMode();
                state.setTool(Tools::cursor);
            });
    }
    return *m_screenshotHandler;
}

Future<void> DrawingWindowState::onScreenshotCapture(bool isClick, bool hasHoveredWindow)
{
    // Keeps the state, and the service it owns, alive until the capture is over.
    auto const self = shared_from_this();
    WindowV2State& state = shared();
    auto const mode = state.screenshotMode();
    std::uint64_t const run = state.screenshotRun;
    bool const window = isClick && hasHoveredWindow;
    try {
        // Named futures only: g++ 12 destroys a temporary awaited in a co_await expression twice.
        if (mode == WindowV2ScreenshotMode::cropped || mode == WindowV2ScreenshotMode::immediateCapture) {
            std::string const prefix = mode == WindowV2ScreenshotMode::cropped ? "Mode 2: " : "Mode 5: ";
            if (window) {
                log(prefix + "Window click - native capture");
                auto capturing = m_screenshotService->captureHoveredWindow(run);
                if (!co_await capturing)
                    log(prefix + "Window click - no screenshot saved");
            } else {
                log(prefix + "Region drag - desktop crop");
                // The immediate mode froze the desktop at its start; the interactive one takes it now, every display,
                // since the selection may lie on any.
                if (!state.capturedImage && mode == WindowV2ScreenshotMode::cropped) {
                    auto capturing = m_screenshotService->captureFullDesktop(Glimpser::DesktopArea::allDisplays);
                    co_await capturing;
                }
                auto saving = m_screenshotService->saveCapturedImage(run);
                if (!co_await saving)
                    log(prefix + "Region drag - no screenshot saved");
            }
        }
    } catch (...) {
        reportError("Screenshot capture failed", std::current_exception());
    }
    // A newer screenshot started meanwhile owns the state and the tool now.
    if (state.screenshotRun != run)
        co_return;
    // A save that returned early leaves the screenshot running; the cursor tool must get click-through windows.
    m_screenshotService->cancelUnfinishedScreenshot();
    state.setTool(Tools::cursor);
}

} // namespace

// ---- Widget --------------------------------------------------------------------------------------------------------

DrawingWindowContent::DrawingWindowContent(
    KeyedWindow window, std::shared_ptr<WindowManager> registry, WindowV2State* state, KeyRef key)
    : StatefulWidget(std::move(key))
    , m_window(std::move(window))
    , m_registry(std::move(registry))
    , m_state(state)
{
}

WindowV2State& DrawingWindowContent::state() const { return m_state ? *m_state : WindowV2State::instance(); }

std::unique_ptr<StateBase> DrawingWindowContent::createState() const { return std::make_unique<DrawingWindowState>(); }

} // namespace inkvane
