#pragma once

#include "engine/widgets/framework.hpp"
#include "logic/window_v2/services/window_manager.hpp"

#include <cstdint>
#include <memory>
#include <optional>

namespace inkvane {

class WindowV2State;

// The content of one drawing overlay window: it paints the annotations and the screenshot overlays, shows the drawn
// cursor and the text box being edited, turns pointer input into annotations (or into the screenshot selection while
// a screenshot is active) and key events into shortcuts, and keeps its native window click-through while the cursor
// tool is selected and no screenshot is active. It finds its Casement window number by its view, records its
// desktop position in the shared state and fades in once positioned.
class DrawingWindowContent final : public StatefulWidget {
public:
    // `registry` learns the window's number; `state` is the shared one unless a test brings its own.
    DrawingWindowContent(
        KeyedWindow window, std::shared_ptr<WindowManager> registry, WindowV2State* state = nullptr, KeyRef key = {});

    KeyedWindow const& window() const { return m_window; }
    std::shared_ptr<WindowManager> const& registry() const { return m_registry; }
    WindowV2State& state() const;

    std::unique_ptr<StateBase> createState() const override;

private:
    KeyedWindow m_window;
    std::shared_ptr<WindowManager> m_registry;
    WindowV2State* m_state;
};

} // namespace inkvane
