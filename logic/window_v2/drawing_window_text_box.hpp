#pragma once

#include "engine/painting/geometry.hpp"
#include "engine/widgets/focus.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/text_field.hpp"
#include "logic/models/stroke.hpp"
#include "logic/models/stroke_store.hpp"

#include <functional>
#include <optional>

namespace inkvane {

class WindowV2State;

// The text box of one overlay window: a press of the text tool opens it on an empty spot or reopens the text
// annotation there; Enter or the next press commits it as one undoable step, Escape or another tool discards it.
// While open, its field is part of the window's content. UI loop only; the window's state owns it.
class DrawingWindowTextBox {
public:
    // Runs a change of the box and rebuilds the window; once the window is gone, does neither.
    using SetStateCallback = std::function<void(std::function<void()> const&)>;
    // Runs a step after the next frame unless the window is gone by then.
    using AfterFrameCallback = std::function<void(std::function<void()>)>;

    DrawingWindowTextBox(WindowV2State& state, SetStateCallback setState, AfterFrameCallback afterFrame);

    bool isEditing() const { return m_isEditingText; }

    // Opens a box at the desktop position, or reopens the text annotation found there. The field takes the focus
    // after the next frame; keys typed meanwhile, in whichever of our windows they land, wait for it.
    void open(Offset position);
    // Commits the open box and opens the next at `position` after the next frame: what is typed from now on belongs
    // to the next box.
    void openNextAt(Offset position);
    void submit();
    void cancel();
    // The field over the open box, placed for a window whose top-left corner is `origin` on the desktop; null while
    // no box is open.
    WidgetRef build(Offset origin);
    void dispose();

    static bool isTextAnnotation(Stroke const& stroke) { return stroke.tool == Tools::text && stroke.text.has_value(); }

private:
    void close();
    void focusFieldAfterFrame();

    WindowV2State& m_state;
    SetStateCallback m_setState;
    AfterFrameCallback m_afterFrame;
    TextEditingController m_textController;
    FocusNode m_textFocusNode;
    std::optional<Offset> m_textPosition;
    bool m_isEditingText = false;
    std::optional<StrokeId> m_editingTextStrokeId;
};

} // namespace inkvane
