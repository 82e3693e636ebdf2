#pragma once

#include "engine/foundation/future.hpp"
#include "engine/widgets/framework.hpp"
#include "logic/models/tools.hpp"
#include "logic/window_v2/services/window_manager.hpp"

#include <cstdint>
#include <optional>

namespace inkvane {

// The content of a tool-options dialog window: the panel of the open dialog tool, with the native window fitted to
// the panel and placed beside the toolbar's button of that tool, then made opaque.
class DialogWindowContent final : public StatefulWidget {
public:
    DialogWindowContent(KeyedWindow window, std::optional<DialogType> type, KeyRef key = {})
        : StatefulWidget(std::move(key))
        , window(std::move(window))
        , type(type)
    {
    }

    KeyedWindow window;
    std::optional<DialogType> type;
    std::unique_ptr<StateBase> createState() const override;
};

class DialogWindowContentState final : public State<DialogWindowContent> {
public:
    void didChangeDependencies() override;
    WidgetRef build(BuildContext& context) override;
    void dispose() override;

    // The tracked window whose view is viewId, logging each number tried; none when no tracked window shows it.
    static std::optional<std::int64_t> findWindowNumberByFlutterViewId(std::int64_t viewId);
    void resizeDialogWindow(Size size);

private:
    static Future<void> doResize(std::weak_ptr<StateBase> weak, int width, int height);
    // Valid for a fit: initialised and not disposed since.
    bool isValid() const;

    std::optional<int> m_instanceId;
    std::optional<int> m_liveInstanceId;
    bool m_isResizing = false;
    std::optional<std::int64_t> m_liveWindowNumber;
    std::optional<std::int64_t> m_windowNumber;
    bool m_initialized = false;
    std::optional<Size> m_lastSize;
    std::optional<Tools> m_lastTool;
};

} // namespace inkvane
