#pragma once

#include "testing/xvfb_server.hpp"

#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <poll.h>
#include <xcb/xcb.h>

namespace inkvane::testing {

// A test that runs once on each kind of desktop (instantiate it with INKVANE_ON_BOTH_DESKTOPS). The platform keeps
// the X connection it opened first for the life of the process, so a process serves one server: the first test
// starts it with its desktop, and a test for the other desktop in the same process is skipped. ctest runs every test
// in a process of its own, so there each one runs.
class DesktopTest : public ::testing::TestWithParam<Desktop> {
protected:
    // Starts the process's server (width x height, on the first call) and connects the peer, or skips the test; call
    // from SetUp and check IsSkipped() and HasFatalFailure() after it.
    void startServer(int width, int height)
    {
        auto& server = processServer();
        if (!server) {
            server = std::make_unique<XvfbServer>();
            ASSERT_TRUE(server->start(width, height, GetParam())) << server->error();
            if (GetParam() == Desktop::managed) {
                ASSERT_TRUE(windowManagerMapsWindows(server->display())) << "the window manager maps no window";
            }
        }
        if (server->desktop() != GetParam())
            GTEST_SKIP() << "this process serves the " << desktopName(server->desktop()) << " desktop";
        m_peer = xcb_connect(server->display().c_str(), nullptr);
        ASSERT_FALSE(xcb_connection_has_error(m_peer));
    }

    void TearDown() override
    {
        if (m_peer)
            xcb_disconnect(m_peer);
    }

    static XvfbServer& server() { return *processServer(); }
    // A client of the server of its own, as the user's other programs are.
    xcb_connection_t* peer() const { return m_peer; }
    xcb_window_t peerRoot() const { return xcb_setup_roots_iterator(xcb_get_setup(m_peer)).data->root; }
    // A round trip of the peer: the server has handled all it sent.
    void syncPeer() const { std::free(xcb_get_input_focus_reply(m_peer, xcb_get_input_focus(m_peer), nullptr)); }

private:
    // The window manager names itself before it serves requests, and drops the map requests that come in between:
    // it is ready once a window mapped now is shown. Asks again, as one request may be dropped.
    static bool windowManagerMapsWindows(std::string const& display)
    {
        xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
        xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_window_t const probe = xcb_generate_id(c);
        xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
            XCB_COPY_FROM_PARENT, 0, nullptr);
        bool shown = false;
        for (int attempt = 0; attempt < 100 && !shown; ++attempt) {
            xcb_map_window(c, probe);
            for (int i = 0; i < 10 && !shown; ++i) {
                auto* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, probe), nullptr);
                shown = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
                std::free(a);
                if (!shown)
                    poll(nullptr, 0, 20);
            }
        }
        xcb_destroy_window(c, probe);
        xcb_disconnect(c);
        return shown;
    }

    static std::unique_ptr<XvfbServer>& processServer()
    {
        static std::unique_ptr<XvfbServer> instance;
        return instance;
    }

    xcb_connection_t* m_peer = nullptr;
};

inline std::string desktopParamName(::testing::TestParamInfo<Desktop> const& info)
{
    return desktopName(info.param);
}

} // namespace inkvane::testing

#define INKVANE_ON_BOTH_DESKTOPS(Fixture)                                                                              \
    INSTANTIATE_TEST_SUITE_P(Desktops, Fixture,                                                                        \
        ::testing::Values(::inkvane::testing::Desktop::bare, ::inkvane::testing::Desktop::managed),                    \
        ::inkvane::testing::desktopParamName)
