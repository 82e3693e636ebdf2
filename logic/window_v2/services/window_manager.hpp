#pragma once

#include "engine/foundation/change_notifier.hpp"
#include "engine/painting/geometry.hpp"
#include "engine/runtime/window_controller.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace inkvane {

// The identity of one registry entry, also the key of the window widget built for it. Every key made is new: two
// keys are equal only when one is a copy of the other.
class WindowKey {
public:
    WindowKey();

    // "[#" and five hexadecimal digits, "]".
    std::string toString() const;

    friend bool operator==(WindowKey const&, WindowKey const&) = default;

private:
    std::uint64_t m_id;
};

// The toolbar is the first window the application makes, so its sequential window number is 1.
inline constexpr std::int64_t kToolbarWindowNumber = 1;

// The content type of a dialog window.
enum class DialogType { toolOptions };

// "DialogType.toolOptions"
std::string toString(DialogType type);

// One window the application created: the toolbar, an overlay window or a tool-options dialog.
struct KeyedWindow {
    bool isMainWindow = false;
    WindowKey key {};
    std::shared_ptr<WindowController> controller {};
    std::string title {};
    // Casement's sequential window number, once the window's content has found it; never cleared after that.
    std::optional<std::int64_t> windowNumber {};
    // Always empty.
    Rect rect {};
    // The display of an overlay window.
    std::optional<int> displayIndex {};
    std::optional<DialogType> dialogType {};

    // Stores windowNumber when there is one; nothing otherwise.
    void updateInfo(std::optional<std::int64_t> windowNumber);
};

// The windows in registration order, the toolbar first. Listeners are told synchronously after every change. One
// instance serves the program; the window-orchestration service holds it. UI loop only.
class WindowManager : public ChangeNotifier {
public:
    std::vector<KeyedWindow> const& windows() const { return m_windows; }

    void add(KeyedWindow window);
    // Removes every entry with the key; notifies also when there was none.
    void remove(WindowKey const& key);
    // Throws Exception ("Window with key <key> not found") when no entry has the key.
    void updateWindowByKey(WindowKey const& key, std::optional<std::int64_t> windowNumber);
    // An overlay window's display took another index: the entry takes it, and the title that names it. Throws as
    // updateWindowByKey does.
    void updateDisplayByKey(WindowKey const& key, int displayIndex, std::string title);

    // Destroys the native window of every dialog entry that is not destroyed yet; `announce` is told of each dialog
    // entry first. The entries stay: each dialog's own clean-up removes its entry, while the walk goes on.
    void closeDialogWindows(std::function<void(KeyedWindow const&)> const& announce);

private:
    KeyedWindow& entry(WindowKey const& key);

    std::vector<KeyedWindow> m_windows;
};

// The delegate of the toolbar's and every overlay window's controller: the program ends with status 0 when the user or
// the system closes such a window. A window the application destroys itself (an overlay window whose display is
// gone) ends nothing.
class MainControllerWindowDelegate final : public WindowControllerDelegate {
public:
    void onWindowDestroyed(WindowDestroyReason reason) override;
};

// The delegate of every dialog window controller: runs its callback whenever the dialog goes away.
class CallbackDialogWindowControllerDelegate final : public WindowControllerDelegate {
public:
    explicit CallbackDialogWindowControllerDelegate(std::function<void()> callback)
        : m_callback(std::move(callback))
    {
    }

    void onWindowDestroyed(WindowDestroyReason reason) override;

private:
    std::function<void()> m_callback;
};

} // namespace inkvane
