#pragma once

#include "engine/runtime/dynamic_library.hpp"

#include "packages/casement/linux/include/casement.h"

namespace inkvane {

// The Casement exports the application uses, each bound to its declared signature and looked up at its first call.
// Each is called like the export itself: bindings.casement_get_title(window, buffer, size).
struct CasementBindings : NativeBindings {
    using NativeBindings::NativeBindings;
    INKVANE_NATIVE_BINDING(casement_init);
    INKVANE_NATIVE_BINDING(casement_set_callback);
    INKVANE_NATIVE_BINDING(casement_set_event_callback);
    INKVANE_NATIVE_BINDING(casement_proceed);
    INKVANE_NATIVE_BINDING(casement_set_mouse_callback);
    INKVANE_NATIVE_BINDING(casement_get_title);
    INKVANE_NATIVE_BINDING(casement_get_frame);
    INKVANE_NATIVE_BINDING(casement_get_display_count);
    INKVANE_NATIVE_BINDING(casement_get_display_info);
    INKVANE_NATIVE_BINDING(casement_get_window_display);
    INKVANE_NATIVE_BINDING(casement_get_main_window);
    INKVANE_NATIVE_BINDING(casement_get_flutter_view_id);
    INKVANE_NATIVE_BINDING(casement_get_tracked_windows);
    INKVANE_NATIVE_BINDING(casement_start_mouse_tracking);
    INKVANE_NATIVE_BINDING(casement_stop_mouse_tracking);
    INKVANE_NATIVE_BINDING(casement_set_mouse_throttle);
    INKVANE_NATIVE_BINDING(casement_make_titlebar_transparent);
    INKVANE_NATIVE_BINDING(casement_make_frameless);
    INKVANE_NATIVE_BINDING(casement_set_alpha);
    INKVANE_NATIVE_BINDING(casement_set_frame);
    INKVANE_NATIVE_BINDING(casement_set_position);
    INKVANE_NATIVE_BINDING(casement_center);
    INKVANE_NATIVE_BINDING(casement_force_redraw);
    INKVANE_NATIVE_BINDING(casement_set_resizable);
    INKVANE_NATIVE_BINDING(casement_set_shadow);
    INKVANE_NATIVE_BINDING(casement_set_window_effect);
    INKVANE_NATIVE_BINDING(casement_set_always_on_top);
    INKVANE_NATIVE_BINDING(casement_set_window_level);
    INKVANE_NATIVE_BINDING(casement_set_ignores_mouse_events);
    INKVANE_NATIVE_BINDING(casement_set_hide_from_taskbar);
    INKVANE_NATIVE_BINDING(casement_set_hide_from_switcher);
    INKVANE_NATIVE_BINDING(casement_set_hide_from_tab_bar);
    INKVANE_NATIVE_BINDING(casement_order_front);
    INKVANE_NATIVE_BINDING(casement_make_active);
    INKVANE_NATIVE_BINDING(casement_start_drag);
};

} // namespace inkvane
