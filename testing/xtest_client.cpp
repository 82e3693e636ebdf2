#include "testing/xtest_client.hpp"

#include <algorithm>
#include <cstdlib>

#include <X11/keysym.h>
#include <xcb/xtest.h>

namespace inkvane::testing {

PeerClient::PeerClient()
    : m_connection(xcb_connect(nullptr, nullptr))
    , m_symbols(xcb_key_symbols_alloc(m_connection))
    , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root)
{
}

PeerClient::~PeerClient()
{
    xcb_key_symbols_free(m_symbols);
    xcb_disconnect(m_connection);
}

xcb_keycode_t PeerClient::code(xcb_keysym_t keysym)
{
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    xcb_keycode_t const first = codes ? codes[0] : 0;
    std::free(codes);
    return first;
}

void PeerClient::pressHotkey(int digit) { tap({XK_Control_L, XK_Shift_L, XK_Alt_L}, XK_0 + digit); }

void PeerClient::tap(std::vector<xcb_keysym_t> const& modifiers, xcb_keysym_t key) { tapCode(modifiers, code(key)); }

void PeerClient::tapCode(std::vector<xcb_keysym_t> const& modifiers, xcb_keycode_t key)
{
    for (auto m : modifiers)
        fake(XCB_KEY_PRESS, code(m));
    fake(XCB_KEY_PRESS, key);
    fake(XCB_KEY_RELEASE, key);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
        fake(XCB_KEY_RELEASE, code(*it));
    sync();
}

bool PeerClient::grabHotkey(int digit)
{
    uint16_t const mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1;
    auto cookie = xcb_grab_key_checked(
        m_connection, 0, m_root, mods, code(XK_0 + digit), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_generic_error_t* error = xcb_request_check(m_connection, cookie);
    std::free(error);
    return error == nullptr;
}

PeerClient::EmptyKey PeerClient::emptyKey()
{
    xcb_setup_t const* setup = xcb_get_setup(m_connection);
    uint8_t const count = setup->max_keycode - setup->min_keycode + 1;
    auto* mapping = xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, count), nullptr);
    if (!mapping)
        return {};
    uint8_t const perKey = mapping->keysyms_per_keycode;
    xcb_keysym_t const* syms = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t found = 0;
    for (int i = 0; i < count && !found; ++i) {
        bool const empty
            = std::all_of(syms + i * perKey, syms + (i + 1) * perKey, [](xcb_keysym_t s) { return s == 0; });
        if (empty)
            found = static_cast<xcb_keycode_t>(setup->min_keycode + i);
    }
    std::free(mapping);
    return {found, perKey};
}

xcb_keycode_t PeerClient::moveKeysym(xcb_keysym_t keysym)
{
    xcb_keycode_t const from = code(keysym);
    EmptyKey const to = emptyKey();
    if (!to.code || !from)
        return 0;
    std::vector<xcb_keysym_t> row(to.keysymsPerKey, 0);
    xcb_change_keyboard_mapping(m_connection, 1, from, to.keysymsPerKey, row.data());
    row[0] = keysym;
    xcb_change_keyboard_mapping(m_connection, 1, to.code, to.keysymsPerKey, row.data());
    sync();
    return to.code;
}

void PeerClient::remapSpareKey()
{
    if (!m_spareKey.code)
        m_spareKey = emptyKey();
    m_spareMapped = !m_spareMapped;
    std::vector<xcb_keysym_t> row(m_spareKey.keysymsPerKey, 0);
    row[0] = m_spareMapped ? XK_F35 : 0;
    xcb_change_keyboard_mapping(m_connection, 1, m_spareKey.code, m_spareKey.keysymsPerKey, row.data());
    sync();
}

void PeerClient::typeThroughSpareKey(xcb_keysym_t keysym, std::function<void()> const& afterChange)
{
    if (!m_spareKey.code)
        m_spareKey = emptyKey();
    std::vector<xcb_keysym_t> row(m_spareKey.keysymsPerKey, 0);
    std::fill_n(row.begin(), std::min<std::size_t>(row.size(), 2), keysym); // without and with Shift
    xcb_change_keyboard_mapping(m_connection, 1, m_spareKey.code, m_spareKey.keysymsPerKey, row.data());
    sync();
    fake(XCB_KEY_PRESS, m_spareKey.code);
    sync();
    if (afterChange)
        afterChange();
    fake(XCB_KEY_RELEASE, m_spareKey.code);
    sync();
    std::fill(row.begin(), row.end(), 0);
    xcb_change_keyboard_mapping(m_connection, 1, m_spareKey.code, m_spareKey.keysymsPerKey, row.data());
    sync();
    m_spareMapped = false;
    if (afterChange)
        afterChange();
}

std::uint64_t PeerClient::keymapChangesHeard()
{
    sync();
    while (auto* e = xcb_poll_for_event(m_connection)) {
        auto const* mapping = reinterpret_cast<xcb_mapping_notify_event_t const*>(e);
        m_keymapChanges += (e->response_type & 0x7f) == XCB_MAPPING_NOTIFY && mapping->request == XCB_MAPPING_KEYBOARD;
        std::free(e);
    }
    return m_keymapChanges;
}

void PeerClient::movePointer(int x, int y)
{
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, static_cast<int16_t>(x),
        static_cast<int16_t>(y), 0);
    sync();
}

void PeerClient::pressButton(int button)
{
    fake(XCB_BUTTON_PRESS, static_cast<xcb_keycode_t>(button));
    sync();
}

void PeerClient::releaseButton(int button)
{
    fake(XCB_BUTTON_RELEASE, static_cast<xcb_keycode_t>(button));
    sync();
}

void PeerClient::click(int x, int y, int button)
{
    movePointer(x, y);
    pressButton(button);
    releaseButton(button);
}

void PeerClient::sync()
{
    std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
}

void PeerClient::fake(uint8_t type, xcb_keycode_t code)
{
    xcb_test_fake_input(m_connection, type, code, XCB_CURRENT_TIME, m_root, 0, 0, 0);
}

void pressHotkey(int digit)
{
    PeerClient client;
    client.pressHotkey(digit);
}

} // namespace inkvane::testing
