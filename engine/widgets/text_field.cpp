#include "engine/widgets/text_field.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/text_layout.hpp"
#include "engine/widgets/basic.hpp"
#include "engine/widgets/binding.hpp"
#include "engine/widgets/material.hpp"

#include <algorithm>

namespace inkvane {

namespace {

// The caret moves and deletes by whole grapheme clusters: an emoji with its skin tone is one character to the user.
size_t positionBefore(std::string const& text, size_t caret)
{
    auto const positions = cursorPositions(text);
    auto const at = std::lower_bound(positions.begin(), positions.end(), caret);
    return at == positions.begin() ? 0 : *std::prev(at);
}

size_t positionAfter(std::string const& text, size_t caret)
{
    auto const positions = cursorPositions(text);
    auto const at = std::upper_bound(positions.begin(), positions.end(), caret);
    return at == positions.end() ? text.size() : *at;
}

} // namespace

// ---- Controller ----------------------------------------------------------------------------------------------------

void TextEditingController::setText(std::string text)
{
    m_text = std::move(text);
    m_caret = m_text.size();
    notifyListeners();
}

void TextEditingController::setCaret(size_t caret)
{
    caret = std::min(caret, m_text.size());
    if (caret < m_text.size())
        caret = positionBefore(m_text, caret + 1);
    if (caret == m_caret)
        return;
    m_caret = caret;
    notifyListeners();
}

void TextEditingController::insert(std::string const& text)
{
    m_text.insert(m_caret, text);
    m_caret += text.size();
    notifyListeners();
}

void TextEditingController::deleteBackward()
{
    if (m_caret == 0)
        return;
    size_t const start = positionBefore(m_text, m_caret);
    m_text.erase(start, m_caret - start);
    m_caret = start;
    notifyListeners();
}

void TextEditingController::deleteForward()
{
    if (m_caret >= m_text.size())
        return;
    m_text.erase(m_caret, positionAfter(m_text, m_caret) - m_caret);
    notifyListeners();
}

void TextEditingController::moveCaret(int characters)
{
    size_t caret = m_caret;
    for (; characters < 0 && caret > 0; ++characters)
        caret = positionBefore(m_text, caret);
    for (; characters > 0 && caret < m_text.size(); --characters)
        caret = positionAfter(m_text, caret);
    setCaret(caret);
}

// ---- Rendering -----------------------------------------------------------------------------------------------------

namespace {

constexpr double kCaretWidth = 2.0;

struct EditableConfig {
    std::string text;
    size_t caret = 0;
    bool focused = false;
    TextStyle style;
    std::string hint;
    Color hintColor = kHintColor;
    std::function<void(size_t caret)> onPress;
};

class RenderEditable final : public RenderBox {
public:
    explicit RenderEditable(EditableConfig config)
        : m_text("", {})
        , m_hint("", {})
    {
        setConfig(std::move(config));
    }

    void setConfig(EditableConfig config)
    {
        m_text = TextPainter(config.text, config.style);
        m_text.layout();
        TextStyle hintStyle = config.style;
        hintStyle.color = config.hintColor;
        m_hint = TextPainter(config.hint, hintStyle);
        m_hint.layout();
        m_config = std::move(config);
        markNeedsLayout();
    }

    bool isGestureHandler() const override { return true; }
    void acceptGesture(BoxPointerEvent const& down) override
    {
        if ((down.buttons & kPrimaryButton) && m_config.onPress)
            m_config.onPress(m_text.caretIndexAt(down.localPosition.dx + m_scroll));
    }

protected:
    bool hitTestSelf(Offset) override { return true; }
    void performLayout() override
    {
        double const natural = std::max(m_text.width(), m_config.text.empty() ? m_hint.width() : 0.0) + kCaretWidth;
        double const width = constraints().hasBoundedWidth() ? constraints().maxWidth : natural;
        setSize(constraints().constrain({width, m_text.height()}));
        keepCaretInSight();
    }
    double computeMinIntrinsicWidth(double) override { return kCaretWidth; }
    double computeMaxIntrinsicWidth(double) override { return m_text.width() + kCaretWidth; }
    double computeMinIntrinsicHeight(double) override { return m_text.height(); }
    double computeMaxIntrinsicHeight(double) override { return m_text.height(); }

    void paint(Canvas& canvas, Offset offset) override
    {
        canvas.save();
        canvas.clipRect(Rect::fromLTWH(offset.dx, offset.dy, size().width, size().height));
        Offset const scrolled {offset.dx - m_scroll, offset.dy};
        if (m_config.text.empty())
            m_hint.paint(canvas, offset);
        else
            m_text.paint(canvas, scrolled);
        if (m_config.focused) {
            Paint caret;
            caret.color = m_config.style.color;
            canvas.drawRect(Rect::fromLTWH(scrolled.dx + caretX(), offset.dy, kCaretWidth, size().height), caret);
        }
        canvas.restore();
    }

private:
    double caretX() const { return m_config.text.empty() ? 0 : m_text.caretOffset(m_config.caret); }

    // A text wider than the field scrolls as little as keeps the caret inside it, and no further than its end.
    void keepCaretInSight()
    {
        double const room = std::max(0.0, size().width - kCaretWidth);
        double const caret = caretX();
        if (caret - m_scroll > room)
            m_scroll = caret - room;
        else if (caret < m_scroll)
            m_scroll = caret;
        m_scroll = std::clamp(m_scroll, 0.0, std::max(0.0, m_text.width() - room));
    }

    EditableConfig m_config;
    TextPainter m_text;
    TextPainter m_hint;
    double m_scroll = 0; // how far the text is moved left
};

class EditableText final : public LeafRenderObjectWidget {
public:
    explicit EditableText(EditableConfig config)
        : m_config(std::move(config))
    {
    }
    std::unique_ptr<RenderBox> createRenderObject(BuildContext&) const override
    {
        return std::make_unique<RenderEditable>(m_config);
    }
    void updateRenderObject(BuildContext&, RenderBox& box) const override
    {
        static_cast<RenderEditable&>(box).setConfig(m_config);
    }

private:
    EditableConfig m_config;
};

// ---- State ---------------------------------------------------------------------------------------------------------

class TextFieldState final : public State<TextField> {
public:
    void initState() override
    {
        if (!widget().options().controller)
            m_ownController = std::make_unique<TextEditingController>();
        if (!widget().options().focusNode)
            m_ownFocus = std::make_unique<FocusNode>();
        subscribe();
    }
    void didUpdateWidget(Widget const& old) override
    {
        auto const& before = static_cast<TextField const&>(old).options();
        if (before.controller != widget().options().controller || before.focusNode != widget().options().focusNode) {
            unsubscribe(before.controller ? *before.controller : *m_ownController,
                before.focusNode ? *before.focusNode : *m_ownFocus);
            if (!widget().options().controller && !m_ownController)
                m_ownController = std::make_unique<TextEditingController>();
            if (!widget().options().focusNode && !m_ownFocus)
                m_ownFocus = std::make_unique<FocusNode>();
            subscribe();
        }
    }
    void dispose() override { unsubscribe(controller(), focusNode()); }

    WidgetRef build(BuildContext&) override
    {
        auto const& o = widget().options();
        EditableConfig config;
        config.text = controller().text();
        config.caret = controller().caret();
        config.focused = focusNode().hasFocus();
        config.style = o.style;
        config.hint = o.decoration.hintText;
        config.hintColor = o.decoration.hintColor.value_or(kHintColor);
        config.onPress = [this](size_t caret) {
            focusNode().requestFocus();
            controller().setCaret(caret);
        };
        Focus::Options focus;
        focus.focusNode = &focusNode();
        focus.autofocus = o.autofocus;
        focus.onKeyEvent = [this](FocusNode&, KeyEvent const& e) { return handleKey(e); };
        return make<Focus>(focus, make<Padding>(o.decoration.contentPadding, make<EditableText>(std::move(config))));
    }

private:
    TextEditingController& controller() const
    {
        return widget().options().controller ? *widget().options().controller : *m_ownController;
    }
    FocusNode& focusNode() const { return widget().options().focusNode ? *widget().options().focusNode : *m_ownFocus; }

    void subscribe()
    {
        // What is typed must reach the field: while it has the focus, its window takes the keyboard.
        focusNode().takesKeyboard = true;
        m_controllerListener = controller().addListener([this] { setState(); });
        m_focusListener = focusNode().addListener([this] { setState(); });
    }
    void unsubscribe(TextEditingController& c, FocusNode& f)
    {
        c.removeListener(m_controllerListener);
        f.removeListener(m_focusListener);
    }

    KeyEventResult handleKey(KeyEvent const& e)
    {
        if (e.type == KeyEventType::up)
            return KeyEventResult::ignored;
        auto const& o = widget().options();
        TextEditingController& c = controller();
        LogicalKey const key = e.logicalKey;
        std::string const before = c.text();
        if (key == logical_keys::enter) {
            if (o.onSubmitted)
                o.onSubmitted(c.text());
            return KeyEventResult::handled;
        }
        if (key == logical_keys::backspace)
            c.deleteBackward();
        else if (key == logical_keys::deleteKey)
            c.deleteForward();
        else if (key == logical_keys::arrowLeft)
            c.moveCaret(-1);
        else if (key == logical_keys::arrowRight)
            c.moveCaret(1);
        else if (key == logical_keys::home)
            c.setCaret(0);
        else if (key == logical_keys::end)
            c.setCaret(c.text().size());
        else if (!e.character.empty() && !(e.modifiers & (key_modifiers::control | key_modifiers::meta))
            && static_cast<unsigned char>(e.character[0]) >= 0x20 && e.character != "\x7f")
            c.insert(e.character);
        else
            return KeyEventResult::ignored;
        if (o.onChanged && c.text() != before)
            o.onChanged(c.text());
        return KeyEventResult::handled;
    }

    std::unique_ptr<TextEditingController> m_ownController;
    std::unique_ptr<FocusNode> m_ownFocus;
    ChangeNotifier::ListenerId m_controllerListener = 0;
    ChangeNotifier::ListenerId m_focusListener = 0;
};

} // namespace

std::unique_ptr<StateBase> TextField::createState() const { return std::make_unique<TextFieldState>(); }

} // namespace inkvane
