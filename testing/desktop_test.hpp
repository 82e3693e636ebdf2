#pragma once

#include "testing/xvfb_server.hpp"

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace inkvane::testing {

// A test that runs once on each kind of desktop (instantiate it with INKVANE_ON_BOTH_DESKTOPS, the bare server and
// openbox, or INKVANE_ON_EVERY_DESKTOP, which adds the reparenting window managers). The platform keeps
// the X connection it opened first for the life of the process, so a process serves one server, which turns into the
// desktop each test asks for (processServer).
class DesktopTest : public ::testing::TestWithParam<Desktop> {
protected:
    // Starts the process's server (width x height, on the first call) with the test's desktop and connects the peer;
    // call from SetUp and check HasFatalFailure() after it.
    void startServer(int width, int height)
    {
        s_server = &processServer(width, height, GetParam());
        ASSERT_TRUE(s_server->running() && s_server->desktop() == GetParam()) << s_server->error();
        m_peer = xcb_connect(s_server->display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_peer));
    }

    void TearDown() override
    {
        if (m_peer)
            xcb_disconnect(m_peer);
    }

    static XvfbServer& server() { return *s_server; }
    // A client of the server of its own, as the user's other programs are.
    xcb_connection_t* peer() const { return m_peer; }
    xcb_window_t peerRoot() const { return xcb_setup_roots_iterator(xcb_get_setup(m_peer)).data->root; }
    // A round trip of the peer: the server has handled all it sent.
    void syncPeer() const { std::free(xcb_get_input_focus_reply(m_peer, xcb_get_input_focus(m_peer), nullptr)); }

private:
    static inline XvfbServer* s_server = nullptr;
    xcb_connection_t* m_peer = nullptr;
};

inline std::string desktopParamName(::testing::TestParamInfo<Desktop> const& info) { return desktopName(info.param); }

} // namespace inkvane::testing

#define INKVANE_ON_BOTH_DESKTOPS(Fixture)                                                                              \
    INSTANTIATE_TEST_SUITE_P(Desktops, Fixture,                                                                        \
        ::testing::Values(::inkvane::testing::Desktop::bare, ::inkvane::testing::Desktop::managed),                    \
        ::inkvane::testing::desktopParamName)

#define INKVANE_ON_EVERY_DESKTOP(Fixture)                                                                              \
    INSTANTIATE_TEST_SUITE_P(Desktops, Fixture,                                                                        \
        ::testing::Values(::inkvane::testing::Desktop::bare, ::inkvane::testing::Desktop::managed,                     \
            ::inkvane::testing::Desktop::icewm, ::inkvane::testing::Desktop::i3),                                      \
        ::inkvane::testing::desktopParamName)
