#include "logic/window_v2/drawing_window_text_box.hpp"

#include "engine/widgets/basic.hpp"
#include "engine/widgets/flex.hpp"
#include "engine/widgets/material.hpp"
#include "engine/widgets/pointer_widgets.hpp"
#include "logic/models/stroke_builder.hpp"
#include "logic/utils/white_space.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

namespace inkvane {

namespace {

constexpr Color kTextBoxBorder {0xFF2196F3};

// The empty box's hint stands out from the box as the framework's hint, 60 % black, does from the light theme's white:
// on a box where 60 % white stands out more, it is 60 % white. A box that lets the desktop through shows the hint in
// the text's colour, which the user chose to stand out there.
Color hintColorOn(Color fill, Color text)
{
    constexpr int kHintAlpha = 0x99;
    if (fill.alpha() < 0x80)
        return text.withAlpha(text.alpha() * kHintAlpha / 0xFF);
    // top over an opaque bottom, channel by channel as the painter blends them.
    auto over = [](Color top, Color bottom) {
        auto channel
            = [a = top.opacity()](int t, int b) { return static_cast<std::uint32_t>(t * a + b * (1 - a) + 0.5); };
        return Color(0xFF000000 | channel(top.red(), bottom.red()) << 16 | channel(top.green(), bottom.green()) << 8
            | channel(top.blue(), bottom.blue()));
    };
    // A fill that is not opaque is darkest over black, where a dark hint would vanish first.
    Color const box = over(fill, Color(0xFF000000));
    auto contrast = [l = box.computeLuminance()](Color hint) {
        double const h = hint.computeLuminance();
        return (std::max(h, l) + 0.05) / (std::min(h, l) + 0.05);
    };
    Color const light = Color(0xFFFFFFFF).withAlpha(kHintAlpha);
    return contrast(over(kHintColor, box)) >= contrast(over(light, box)) ? kHintColor : light;
}

} // namespace

DrawingWindowTextBox::DrawingWindowTextBox(
    WindowV2State& state, SetStateCallback setState, AfterFrameCallback afterFrame)
    : m_state(state)
    , m_setState(std::move(setState))
    , m_afterFrame(std::move(afterFrame))
{
}

void DrawingWindowTextBox::open(Offset position)
{
    auto const& store = m_state.strokeStore;
    auto const hit = store.findStrokeAt(position);
    auto const stroke = hit ? store.strokesById().find(*hit) : nullptr;
    m_setState([&] {
        m_isEditingText = true;
        if (stroke && isTextAnnotation(*stroke) && !stroke->points.empty()) {
            m_textPosition = stroke->points.front();
            m_textController.setText(*stroke->text);
            m_editingTextStrokeId = hit;
        } else {
            m_textPosition = position;
            m_textController.clear();
            m_editingTextStrokeId.reset();
        }
    });
    m_textFocusNode.holdInputUntilFocused();
    focusFieldAfterFrame();
}

void DrawingWindowTextBox::openNextAt(Offset position)
{
    submit();
    m_textFocusNode.holdInputUntilFocused();
    m_afterFrame([this, position] { open(position); });
}

void DrawingWindowTextBox::focusFieldAfterFrame()
{
    m_afterFrame([this] {
        if (m_isEditingText)
            m_textFocusNode.requestFocus();
        else
            m_textFocusNode.releaseInput();
    });
}

void DrawingWindowTextBox::submit()
{
    std::string const typed = m_textController.text();
    // Blank in any script: a no-break or ideographic space alone is no text either.
    if (isBlank(typed)) {
        if (m_editingTextStrokeId) {
            auto const before = m_state.captureSnapshot();
            auto const count = m_state.strokeStore.size();
            m_state.strokeStore.removeStroke(*m_editingTextStrokeId);
            if (m_state.strokeStore.size() != count)
                m_state.commitSnapshotChange(before);
        }
        close();
        return;
    }
    if (!m_textPosition) {
        close();
        return;
    }
    auto const edited
        = m_editingTextStrokeId ? m_state.strokeStore.strokesById().find(*m_editingTextStrokeId) : nullptr;
    auto text = std::make_shared<Stroke>(
        textBoxStroke(m_state.toolOptions.value().text, *m_textPosition, typed, edited.get()));
    auto const before = m_state.captureSnapshot();
    if (edited)
        m_state.strokeStore.removeStroke(*m_editingTextStrokeId);
    m_state.strokeStore.addStroke(std::move(text));
    m_state.commitSnapshotChange(before);
    close();
}

void DrawingWindowTextBox::close()
{
    m_setState([this] {
        m_isEditingText = false;
        m_textPosition.reset();
        m_editingTextStrokeId.reset();
    });
    m_textController.clear();
}

void DrawingWindowTextBox::cancel()
{
    m_textFocusNode.releaseInput();
    m_setState([this] {
        m_isEditingText = false;
        m_textPosition.reset();
    });
    m_textController.clear();
}

void DrawingWindowTextBox::dispose() { m_textFocusNode.dispose(); }

WidgetRef DrawingWindowTextBox::build(Offset origin)
{
    if (!m_isEditingText || !m_textPosition)
        return nullptr;
    TextToolOptions const& options = m_state.toolOptions.value().text;
    TextFieldOptions field;
    field.controller = &m_textController;
    field.focusNode = &m_textFocusNode;
    field.style.color = options.textColor;
    field.style.fontSize = options.fontSize;
    field.style.fontWeight = options.isBold ? FontWeight::bold : FontWeight::normal;
    field.decoration.hintText = "Type text...";
    field.decoration.hintColor = hintColorOn(options.backgroundColor, options.textColor);
    field.decoration.isDense = true;
    field.decoration.contentPadding = EdgeInsets::all(0);
    field.autofocus = true;
    field.onSubmitted = [this](std::string const&) { submit(); };

    ContainerOptions box;
    BoxDecoration decoration;
    decoration.color = options.backgroundColor;
    decoration.border = Border::all(2.0, kTextBoxBorder);
    decoration.borderRadius = BorderRadius::all(4);
    box.decoration = decoration;
    BoxConstraints limit;
    limit.maxWidth = 400;
    GestureDetectorOptions absorb;
    absorb.onTapDown = [](TapDownDetails const&) {};
    absorb.behavior = HitTestBehavior::opaque;
    MaterialOptions surface;
    surface.type = MaterialType::transparency;
    PositionedConfig at;
    at.left = m_textPosition->dx - origin.dx;
    at.top = m_textPosition->dy - origin.dy;
    return make<Positioned>(at,
        make<GestureDetector>(absorb,
            make<Material>(surface,
                make<ConstrainedBox>(limit,
                    make<Container>(box, make<Padding>(EdgeInsets::all(4), make<TextField>(std::move(field))))))));
}

} // namespace inkvane
