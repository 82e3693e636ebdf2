#include "logic/main.hpp"

#include "engine/foundation/errors.hpp"
#include "engine/foundation/print.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/builders.hpp"
#include "engine/widgets/material.hpp"
#include "engine/widgets/windows.hpp"
#include "logic/theme_provider.hpp"
#include "logic/window_v2/dialog_window_content.hpp"
#include "logic/window_v2/drawing_window_content.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"
#include "logic/window_v2/toolbar_window_content.hpp"
#include "logic/window_v2/services/screenshot_files.hpp"
#include "packages/screenwarden/lib/screenwarden.hpp"
#include "platform/dispatch/queue.hpp"

namespace inkvane {

namespace {

constexpr Size kToolbarPreferredSize {32, 32};

// A registry entry's key as the key of its window widget, so that the window keeps its state across rebuilds.
class RegistryKey final : public Key {
public:
    explicit RegistryKey(WindowKey key)
        : m_key(key)
    {
    }
    bool equals(Key const& other) const override
    {
        auto const* registry = dynamic_cast<RegistryKey const*>(&other);
        return registry && registry->m_key == m_key;
    }

private:
    WindowKey m_key;
};

} // namespace

CasementService& casementService() { return CasementService::instance(); }

Casement& lifecycle() { return Casement::instance(); }

WindowManager& windowManager()
{
    auto& registry = casementService().windowManager;
    if (!registry)
        throw StateError("The window manager has not been set");
    return *registry;
}

void main()
{
    auto& binding = WidgetsBinding::ensureInitialized();
    binding.addPersistentFrameCallback(
        [](std::chrono::microseconds) { WidgetsBinding::instance().scheduleForcedFrame(); });
    auto& service = casementService();
    service.windowManager = std::make_shared<WindowManager>();
    Screenwarden::instance().init();
    // What an earlier run left of a screenshot it was writing when it crashed or was killed.
    dispatch::globalAsync(dispatch::QualityOfService::background, [] {
        try {
            removeAbandonedScreenshotTemporaries(WindowV2ScreenshotService::screenshotFolder());
        } catch (std::exception const&) {
            // No home folder: the first save says so.
        }
    });
    runWidget(make<MultipleWindow>());
}

std::unique_ptr<StateBase> MultipleWindow::createState() const { return std::make_unique<MultipleWindowState>(); }

MultipleWindowState::MultipleWindowState()
    : m_toolbarController(std::make_shared<RegularWindowController>(kToolbarPreferredSize,
        std::string(CasementService::kToolbarTitle), std::make_shared<MainControllerWindowDelegate>()))
    , m_screenshotService(WindowV2State::instance())
    , m_modeHandler(casementService().windowManager, m_screenshotService, WindowV2State::instance())
{
}

void MultipleWindowState::initState()
{
    HotkeyService::instance().init([this](ScreenshotMode mode) { m_modeHandler.receiveScreenshotMode(mode); });
    KeyedWindow toolbar;
    toolbar.isMainWindow = true;
    toolbar.controller = m_toolbarController;
    toolbar.title = m_toolbarController->title();
    windowManager().add(std::move(toolbar));
    createInitialDrawingWindows();
}

void MultipleWindowState::createInitialDrawingWindows()
{
    auto& casement = Casement::instance();
    int const count = casement.getDisplayCount();
    printLine("[Main] Creating " + std::to_string(count) + " drawing windows at startup");
    for (int i = 0; i < count; ++i) {
        auto info = casement.getDisplayInfo(i);
        if (!info)
            continue;
        std::string const title = std::string(CasementService::kDrawingWindowPrefix) + " " + std::to_string(i);
        KeyedWindow entry;
        entry.controller = std::make_shared<RegularWindowController>(
            Size {info->width, info->height}, title, std::make_shared<MainControllerWindowDelegate>());
        entry.title = title;
        entry.displayIndex = i;
        windowManager().add(std::move(entry));
        printLine("[Main] Created drawing window for display " + std::to_string(i));
    }
}

WidgetRef MultipleWindowState::build(BuildContext&)
{
    auto& state = WindowV2State::instance();
    auto registry = casementService().windowManager;
    return make<ValueListenableBuilder<bool>>(
        state.isDarkMode, [this, registry](BuildContext&, bool const& dark, WidgetRef const&) -> WidgetRef {
            auto windows = make<ListenableBuilder>(std::vector<ChangeNotifier*> {registry.get()},
                [this, registry](BuildContext&, const WidgetRef&) -> WidgetRef {
                    auto const& entries = registry->windows();
                    WidgetList views;
                    if (!entries.empty())
                        views.push_back(
                            make<RegularWindow>(m_toolbarController, make<ToolbarWindowContent>(entries.front())));
                    for (auto const& entry : entries) {
                        if (entry.isMainWindow)
                            continue;
                        auto key = std::make_shared<const RegistryKey>(entry.key);
                        if (auto dialog = std::dynamic_pointer_cast<DialogWindowController>(entry.controller)) {
                            views.push_back(make<DialogWindow>(
                                dialog, make<MaterialApp>(make<DialogWindowContent>(entry, entry.dialogType)), key));
                        } else if (auto regular
                            = std::dynamic_pointer_cast<RegularWindowController>(entry.controller)) {
                            views.push_back(
                                make<RegularWindow>(regular, make<DrawingWindowContent>(entry, registry), key));
                        }
                    }
                    return make<ViewCollection>(std::move(views));
                });
            return make<ThemeProvider>(MyTheme::forDarkMode(dark), windows);
        });
}

void MultipleWindowState::dispose()
{
    // The hotkey service outlives this state, whose mode handler its callback reaches.
    HotkeyService::instance().onScreenshotMode = nullptr;
    m_screenshotService.dispose();
    if (!m_toolbarController->isDestroyed())
        m_toolbarController->destroy();
}

} // namespace inkvane
