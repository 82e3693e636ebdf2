#include "keychord.h"

#include "platform/carbon/event_hot_keys.hpp"

#include <atomic>
#include <map>
#include <mutex>

namespace carbon = inkvane::carbon;

namespace {

// Marks every hotkey this library registers; presses of other hotkeys are left alone.
constexpr std::uint32_t kSignature = carbon::fourCharCode("Kchd");

std::atomic<KeychordHotkeyCallback> g_callback {nullptr};

// The exports are meant for the main thread, but nothing stops another caller; one lock keeps the registry whole.
// It is never held while the callback runs.
struct State {
    std::mutex mutex;
    bool installed = false;
    carbon::EventHandlerRef handler = nullptr;
    std::map<std::int32_t, carbon::EventHotKeyRef> registry;
};

State& state()
{
    static auto& instance = *new State;
    return instance;
}

carbon::OSStatus handleHotKey(carbon::Event const& event, void*)
{
    carbon::EventHotKeyId id;
    carbon::OSStatus const status
        = carbon::getEventParameter(event, carbon::kEventParamDirectObject, carbon::kTypeEventHotKeyId, sizeof id, &id);
    if (status != carbon::kNoErr)
        return status;
    if (id.signature == kSignature) {
        if (KeychordHotkeyCallback callback = g_callback.load())
            callback(static_cast<std::int32_t>(id.id));
    }
    return carbon::kNoErr;
}

bool installLocked(State& s)
{
    if (s.installed)
        return true;
    carbon::EventTypeSpec const type {carbon::kEventClassKeyboard, carbon::kEventHotKeyPressed};
    carbon::OSStatus const status = carbon::installEventHandler(
        carbon::getEventDispatcherTarget(), handleHotKey, {&type, 1}, nullptr, &s.handler);
    s.installed = status == carbon::kNoErr;
    return s.installed;
}

} // namespace

extern "C" {

KEYCHORD_API int32_t keychord_init(void) noexcept
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    return installLocked(s) ? 0 : -1;
}

KEYCHORD_API void keychord_set_callback(KeychordHotkeyCallback callback) noexcept { g_callback.store(callback); }

KEYCHORD_API int32_t keychord_register_hotkey(int32_t hotkey_id, int32_t key_code, int32_t modifiers) noexcept
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (!installLocked(s))
        return -1;
    if (auto it = s.registry.find(hotkey_id); it != s.registry.end()) {
        carbon::unregisterEventHotKey(it->second);
        s.registry.erase(it);
    }
    carbon::EventHotKeyRef ref = nullptr;
    carbon::EventHotKeyId const id {kSignature, static_cast<std::uint32_t>(hotkey_id)};
    carbon::OSStatus const status = carbon::registerEventHotKey(static_cast<std::uint32_t>(key_code),
        static_cast<std::uint32_t>(modifiers), id, carbon::getEventDispatcherTarget(), 0, &ref);
    if (status != carbon::kNoErr)
        return -2;
    if (!ref)
        return -3;
    s.registry[hotkey_id] = ref;
    return 0;
}

KEYCHORD_API int32_t keychord_unregister_hotkey(int32_t hotkey_id) noexcept
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (auto it = s.registry.find(hotkey_id); it != s.registry.end()) {
        carbon::unregisterEventHotKey(it->second);
        s.registry.erase(it);
    }
    return 0;
}

KEYCHORD_API void keychord_unregister_all(void) noexcept
{
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (auto const& [id, ref] : s.registry)
        carbon::unregisterEventHotKey(ref);
    s.registry.clear();
}

} // extern "C"
