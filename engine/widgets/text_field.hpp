#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/widgets/focus.hpp"
#include "engine/widgets/framework.hpp"
#include "engine/widgets/text.hpp"

#include <functional>
#include <optional>
#include <string>

// A one-line text field and its controller.
namespace inkvane {

// The text of a field and its caret (a byte offset at a character boundary). Listeners hear every change.
class TextEditingController : public ChangeNotifier {
public:
    explicit TextEditingController(std::string text = {})
        : m_text(std::move(text))
        , m_caret(m_text.size())
    {
    }

    std::string const& text() const { return m_text; }
    // Replaces the text and puts the caret at its end.
    void setText(std::string text);
    void clear() { setText({}); }
    size_t caret() const { return m_caret; }
    void setCaret(size_t caret);

    // Editing at the caret.
    void insert(std::string const& text);
    void deleteBackward();
    void deleteForward();
    void moveCaret(int characters);

private:
    std::string m_text;
    size_t m_caret;
};

struct InputDecoration {
    std::string hintText;
    // The look of the hint: the field's size and weight in the hint colour (the framework's, kHintColor, unless
    // given).
    std::optional<Color> hintColor;
    bool isDense = true;
    EdgeInsets contentPadding;
};

struct TextFieldOptions {
    TextEditingController* controller = nullptr; // null: the field keeps its own
    FocusNode* focusNode = nullptr; // null: the field keeps its own
    TextStyle style;
    InputDecoration decoration;
    bool autofocus = false;
    std::function<void(std::string const&)> onSubmitted;
    std::function<void(std::string const&)> onChanged;
};

// A one-line editable text: typing inserts at the caret, Backspace and Delete remove, the arrows, Home and End
// move the caret, Enter submits; a press places the caret and takes the focus. Keys it does not use (Escape, keys
// with Control or Super) pass on to the handlers above it. The field is as wide as it may be.
class TextField final : public StatefulWidget {
public:
    explicit TextField(TextFieldOptions options, KeyRef key = {})
        : StatefulWidget(std::move(key))
        , m_options(std::move(options))
    {
    }
    TextFieldOptions const& options() const { return m_options; }
    std::unique_ptr<StateBase> createState() const override;

private:
    TextFieldOptions m_options;
};

} // namespace inkvane
