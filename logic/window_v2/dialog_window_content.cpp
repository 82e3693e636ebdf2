#include "logic/window_v2/dialog_window_content.hpp"

#include "engine/foundation/print.hpp"
#include "engine/foundation/text_form.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/layout_builder.hpp"
#include "engine/widgets/material.hpp"
#include "engine/widgets/widget_view.hpp"
#include "logic/services/dialog_position_service.hpp"
#include "logic/theme_provider.hpp"
#include "logic/utils/delay.hpp"
#include "logic/widgets/size_interceptor.hpp"
#include "logic/window_v2/services/casement_service.hpp"
#include "logic/window_v2/services/dialog_positioning_service.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "logic/window_v2/toolbar_window_content.hpp"
#include "logic/window_v2/tool_options_content.hpp"
#include "packages/casement/lib/casement.hpp"

namespace inkvane {

namespace {

using namespace std::chrono_literals;

constexpr double kMinimumSettledExtent = 200;

int dialogInstanceCounter = 0;

} // namespace

std::unique_ptr<StateBase> DialogWindowContent::createState() const
{
    return std::make_unique<DialogWindowContentState>();
}

std::optional<std::int64_t> DialogWindowContentState::findWindowNumberByFlutterViewId(std::int64_t viewId)
{
    auto& casement = Casement::instance();
    for (std::int64_t n : casement.getTrackedWindows()) {
        std::int64_t const nativeId = casement.getFlutterViewId(n);
        std::string const fields = " window: windowNumber=" + std::to_string(n)
            + ", flutterViewId=" + std::to_string(viewId) + ", nativeViewId=" + std::to_string(nativeId);
        if (nativeId == viewId) {
            printLine("[Dialog] Found." + fields);
            return n;
        }
        printLine("[Dialog] Not found." + fields);
    }
    return std::nullopt;
}

void DialogWindowContentState::didChangeDependencies()
{
    if (m_initialized)
        return;
    std::int64_t const viewId = View::of(context()).viewId;
    m_windowNumber = findWindowNumberByFlutterViewId(viewId).value_or(viewId + 1);
    m_initialized = true;
    m_instanceId = ++dialogInstanceCounter;
    m_liveInstanceId = m_instanceId;
    m_liveWindowNumber = m_windowNumber;
    m_isResizing = false;
    m_lastTool.reset();
    WidgetsBinding::instance().addPostFrameCallback(
        [weak = weak_from_this(), key = widget().window.key, number = m_windowNumber](std::chrono::microseconds) {
            auto self = weak.lock();
            if (self && self->mounted())
                CasementService::instance().windowManager->updateWindowByKey(key, number);
        });
}

void DialogWindowContentState::dispose()
{
    m_liveInstanceId.reset();
    m_liveWindowNumber.reset();
    m_isResizing = false;
}

bool DialogWindowContentState::isValid() const
{
    return m_initialized && m_instanceId && m_instanceId == m_liveInstanceId && m_windowNumber == m_liveWindowNumber;
}

WidgetRef DialogWindowContentState::build(BuildContext&)
{
    return make<LayoutBuilder>([weak = weak_from_this()](BuildContext& context, BoxConstraints const&) -> WidgetRef {
        auto const& theme = ThemeProvider::of(context);
        auto& state = WindowV2State::instance();
        WidgetRef panel = make<ValueListenableBuilder<std::optional<Tools>>>(
            state.openDialogTool, [](BuildContext&, const std::optional<Tools>& tool, const WidgetRef&) -> WidgetRef {
                // Only when the current dialog's window went away; the title then names no tool.
                return make<ToolOptionsContent>(tool);
            });
        BoxConstraints limit;
        limit.maxWidth = 250;
        WidgetRef sized = make<SizeInterceptor>(
            make<ConstrainedBox>(limit, make<Padding>(EdgeInsets::all(14), panel)), [weak](Size size) {
                WidgetsBinding::instance().addPostFrameCallback([weak, size](std::chrono::microseconds) {
                    if (auto self = std::static_pointer_cast<DialogWindowContentState>(weak.lock()))
                        self->resizeDialogWindow(size);
                });
            });
        return make<Scaffold>(theme.background,
            make<ClipRect>(
                make<UnconstrainedBox>(make<IntrinsicHeight>(make<IntrinsicWidth>(sized)), Alignment::topLeft())));
    });
}

void DialogWindowContentState::resizeDialogWindow(Size size)
{
    if (!isValid() || m_isResizing)
        return;
    m_isResizing = true;
    auto const tool = WindowV2State::instance().openDialogTool.value();
    bool const toolChanged = tool != m_lastTool;
    if (m_lastSize && m_lastSize->width == size.width && m_lastSize->height == size.height && !toolChanged
        && size.width >= kMinimumSettledExtent && size.height >= kMinimumSettledExtent) {
        m_isResizing = false;
        return;
    }
    if (toolChanged && tool)
        m_lastTool = tool;
    m_lastSize = size;
    if (tool)
        CasementService::instance().setDialogSize(size, *tool);
    doResize(weak_from_this(), wholeWindowExtent(size.width), wholeWindowExtent(size.height));
}

Future<void> DialogWindowContentState::doResize(std::weak_ptr<StateBase> weak, int width, int height)
{
    auto self = std::static_pointer_cast<DialogWindowContentState>(weak.lock());
    if (!self)
        co_return;
    // Every stop below ends the fit, so that the next size report can start one.
    struct EndFit {
        std::weak_ptr<StateBase> weak;
        ~EndFit()
        {
            if (auto state = std::static_pointer_cast<DialogWindowContentState>(weak.lock()))
                state->m_isResizing = false;
        }
    } endFit {weak};
    auto valid = [&weak]() -> DialogWindowContentState* {
        auto state = std::static_pointer_cast<DialogWindowContentState>(weak.lock());
        return state && state->isValid() ? state.get() : nullptr;
    };
    std::int64_t const n = *self->m_windowNumber;
    self.reset();
    auto& casement = Casement::instance();

    auto nextFrame = delayed(16ms);
    co_await nextFrame;
    if (!valid())
        co_return;
    if (!casement.getFrame(n)) {
        printLine("[Dialog] Window " + std::to_string(n) + " not ready yet, deferring resize");
        auto retryLater = delayed(100ms);
        co_await retryLater;
        if (!valid())
            co_return;
        if (!casement.getFrame(n)) {
            printLine("[Dialog] Window " + std::to_string(n) + " still not ready, skipping resize");
            co_return;
        }
    }
    auto const toolbarFrame = casement.getFrame(kToolbarWindowNumber);
    if (!toolbarFrame)
        co_return;
    auto const [tx, ty, tw, th] = *toolbarFrame;
    double const cx = tx + tw / 2;
    double const cy = ty + th / 2;
    std::optional<int> const displayIndex = DialogPositioningService::getDisplayForPoint({cx, cy});
    std::optional<CasementDisplayInfo> display;
    if (displayIndex)
        display = casement.getDisplayInfo(*displayIndex);
    if (!display) {
        printLine("[Dialog] Could not determine toolbar display, using window display");
        display = casement.getDisplayInfo(casement.getWindowDisplay(n));
        if (!display)
            co_return;
    }
    printLine("[Dialog] Resizing on display " + nullableText(displayIndex, [](int i) { return std::to_string(i); })
        + " at (" + doubleText(display->x) + ", " + doubleText(display->y) + "), size " + doubleText(display->width)
        + "x" + doubleText(display->height));

    auto& placement = DialogPositioningService::instance();
    Size const dialogSize {double(width), double(height)};
    Rect const toolbarRect = DialogPositioningService::convertFrameToTopLeft(*toolbarFrame, *display);
    auto const tool = WindowV2State::instance().openDialogTool.value();
    Offset const position = tool ? placement.calculateDialogPositionForToolbar(*tool, toolbarRect, dialogSize)
                                 : placement.calculateDialogPositionForToolbar(Tools::cursor, toolbarRect, dialogSize);
    Offset const native = DialogPositioningService::convertPositionToNative(position, dialogSize, *display);
    printLine("[Dialog] Repositioned to " + offsetText(native.dx, native.dy) + " (from "
        + offsetText(position.dx, position.dy) + " display-relative)");

    double const x = keepInsideDisplay(native.dx, width, display->x, display->width);
    double const y = keepInsideDisplay(native.dy, height, display->y, display->height);
    casement.setFrame(n, x, y, width, height);
    auto settling = delayed(50ms);
    co_await settling;
    // The toolbar may have hidden the dialog while it was being fitted.
    if (isDialogHidden(n))
        co_return;
    printLine("[DDDDIALOGGGGG] setalpha 1");
    casement.setAlpha(n, 1.0);
}

} // namespace inkvane
