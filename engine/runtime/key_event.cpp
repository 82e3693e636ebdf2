#include "engine/runtime/key_event.hpp"

#include "engine/foundation/text_form.hpp"

namespace inkvane {

namespace {

struct Named {
    LogicalKey key;
    char const* label;
};

constexpr Named kNames[] = {
    {logical_keys::unidentified, "Unidentified"},
    {logical_keys::escape, "Escape"},
    {logical_keys::enter, "Enter"},
    {logical_keys::tab, "Tab"},
    {logical_keys::backspace, "Backspace"},
    {logical_keys::deleteKey, "Delete"},
    {logical_keys::arrowLeft, "Arrow Left"},
    {logical_keys::arrowRight, "Arrow Right"},
    {logical_keys::arrowUp, "Arrow Up"},
    {logical_keys::arrowDown, "Arrow Down"},
    {logical_keys::home, "Home"},
    {logical_keys::end, "End"},
    {logical_keys::pageUp, "Page Up"},
    {logical_keys::pageDown, "Page Down"},
    {logical_keys::shiftLeft, "Shift Left"},
    {logical_keys::shiftRight, "Shift Right"},
    {logical_keys::controlLeft, "Control Left"},
    {logical_keys::controlRight, "Control Right"},
    {logical_keys::altLeft, "Alt Left"},
    {logical_keys::altRight, "Alt Right"},
    {logical_keys::metaLeft, "Meta Left"},
    {logical_keys::metaRight, "Meta Right"},
    {logical_keys::capsLock, "Caps Lock"},
    {logical_keys::space, "Space"},
};

unsigned g_modifiers = 0;

} // namespace

std::string LogicalKey::keyLabel() const
{
    for (auto const& named : kNames) {
        if (named.key == *this)
            return named.label;
    }
    if (keyId >= 'a' && keyId <= 'z')
        return std::string("Key ") + static_cast<char>(keyId - 'a' + 'A');
    if (keyId >= '0' && keyId <= '9')
        return std::string("Digit ") + static_cast<char>(keyId);
    return "Key 0x" + hexText(static_cast<long long>(keyId));
}

unsigned keyboardModifiers() { return g_modifiers; }

namespace detail {

void setKeyboardModifiers(unsigned modifiers) { g_modifiers = modifiers; }

} // namespace detail

} // namespace inkvane
