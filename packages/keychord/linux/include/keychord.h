/* Keychord: system-wide hotkeys that call one callback with the hotkey's id when pressed. */
#ifndef KEYCHORD_H
#define KEYCHORD_H

#include <stdint.h>

#if defined(__cplusplus)
#define KEYCHORD_NOEXCEPT noexcept
extern "C" {
#else
#define KEYCHORD_NOEXCEPT
#endif

#define KEYCHORD_API __attribute__((visibility("default")))

/* Called on the main thread with the id a pressed hotkey was registered under. */
typedef void (*KeychordHotkeyCallback)(int32_t hotkey_id);

/* 0 when the hotkey handler is installed (also when it already was), -1 when it could not be installed. */
KEYCHORD_API int32_t keychord_init(void) KEYCHORD_NOEXCEPT;
/* NULL stops the calls; registrations stay. */
KEYCHORD_API void keychord_set_callback(KeychordHotkeyCallback callback) KEYCHORD_NOEXCEPT;
/* Registers key_code (a virtual key code: digits 1 to 5 are 18, 19, 20, 21, 23) with modifiers (command 0x100, shift
 * 0x200, option 0x800) under hotkey_id, replacing an earlier registration of that id. 0; -1 the handler could not
 * be installed; -2 the system refused the combination (the earlier registration is gone too); -3 no reference. */
KEYCHORD_API int32_t keychord_register_hotkey(int32_t hotkey_id, int32_t key_code, int32_t modifiers) KEYCHORD_NOEXCEPT;
/* Always 0, also for an id that was never registered. */
KEYCHORD_API int32_t keychord_unregister_hotkey(int32_t hotkey_id) KEYCHORD_NOEXCEPT;
KEYCHORD_API void keychord_unregister_all(void) KEYCHORD_NOEXCEPT;

#if defined(__cplusplus)
}
#endif

#endif
