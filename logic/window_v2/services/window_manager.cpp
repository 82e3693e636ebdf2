#include "logic/window_v2/services/window_manager.hpp"

#include "engine/foundation/errors.hpp"
#include "engine/foundation/text_form.hpp"
#include "engine/runtime/engine_app_delegate.hpp"

#include <algorithm>

namespace inkvane {

namespace {
std::uint64_t nextWindowKeyId = 1;
}

WindowKey::WindowKey()
    : m_id(nextWindowKeyId++)
{
}

std::string WindowKey::toString() const
{
    // Spread consecutive ids over the five digits so that keys made one after the other do not look alike.
    std::uint64_t const mixed = (m_id * 0x9E3779B97F4A7C15ull) >> 44;
    std::string digits = hexText(static_cast<long long>(mixed & 0xFFFFF));
    return "[#" + std::string(5 - std::min<std::size_t>(5, digits.size()), '0') + digits + "]";
}

std::string toString(DialogType type)
{
    switch (type) {
    case DialogType::toolOptions: return enumText("DialogType", "toolOptions");
    }
    return enumText("DialogType", "unknown");
}

void KeyedWindow::updateInfo(std::optional<std::int64_t> number)
{
    if (number)
        windowNumber = number;
}

void WindowManager::add(KeyedWindow window)
{
    m_windows.push_back(std::move(window));
    notifyListeners();
}

void WindowManager::remove(WindowKey const& key)
{
    std::erase_if(m_windows, [&](KeyedWindow const& w) { return w.key == key; });
    notifyListeners();
}

KeyedWindow& WindowManager::entry(WindowKey const& key)
{
    auto it = std::find_if(m_windows.begin(), m_windows.end(), [&](KeyedWindow const& w) { return w.key == key; });
    if (it == m_windows.end())
        throw Exception("Window with key " + key.toString() + " not found");
    return *it;
}

void WindowManager::updateWindowByKey(WindowKey const& key, std::optional<std::int64_t> windowNumber)
{
    entry(key).updateInfo(windowNumber);
    notifyListeners();
}

void WindowManager::updateDisplayByKey(WindowKey const& key, int displayIndex, std::string title)
{
    KeyedWindow& window = entry(key);
    window.displayIndex = displayIndex;
    window.title = std::move(title);
    notifyListeners();
}

void WindowManager::closeDialogWindows(std::function<void(KeyedWindow const&)> const& announce)
{
    std::vector<KeyedWindow> const windows = m_windows;
    for (KeyedWindow const& w : windows) {
        if (!w.controller || w.controller->kind() != WindowController::Kind::dialog)
            continue;
        announce(w);
        if (!w.controller->isDestroyed())
            w.controller->destroy();
    }
}

void MainControllerWindowDelegate::onWindowDestroyed(WindowDestroyReason reason)
{
    if (reason != WindowDestroyReason::user)
        return;
    exitProcess(0);
}

void CallbackDialogWindowControllerDelegate::onWindowDestroyed(WindowDestroyReason)
{
    if (m_callback)
        m_callback();
}

} // namespace inkvane
