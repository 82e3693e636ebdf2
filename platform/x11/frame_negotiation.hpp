#pragma once

#include "platform/x11/pixel_geometry.hpp"

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

namespace inkvane::x11 {

// Which of the server's notices of a window's place answer which of our requests to move or size it. A window
// manager may answer a request with a frame of its own, or place a window it has just mapped before it sees our
// request; the model learns only of frames it did not ask for, and a frame the window manager answered with another
// is not asked for again while the window stays where it was put. The caller sends the requests and reads the
// notices; this class keeps no X state.
class FrameNegotiation {
public:
    // What a notice means for the window model.
    enum class Notice {
        unchanged, // the window did not move: a restack, which answers no request
        expected, // the window is where it was asked to be, or a request still out moves it on
        learned, // another program or the window manager placed it there: the model takes that frame
    };

    FrameNegotiation() = default;
    explicit FrameNegotiation(PixelGeometry shown)
        : m_shown(shown)
    {
    }

    // Where the server last said the window is.
    PixelGeometry const& shown() const { return m_shown; }
    // Whether g must be asked for: not when the last request (with none out, the window's place) is g already, nor
    // when the window manager answered a request for g with the place the window still has.
    bool needsRequest(PixelGeometry const& g) const;
    // A request for g went out with this sequence number.
    void requested(PixelGeometry const& g, std::uint32_t sequence);
    // The server says the window is at now, in a notice sent once it had handled the request with this sequence
    // number; synthetic: a window manager sent it.
    Notice noticed(PixelGeometry const& now, bool synthetic, std::uint32_t sequence);
    // The window was unmapped: no notice answers the requests still out.
    void forgetRequests() { m_requested.clear(); }

private:
    // A frame asked for, with the sequence number of its request: a notice the server sent before it had that request
    // cannot be its answer.
    struct Requested {
        PixelGeometry frame;
        std::uint32_t sequence = 0;
    };

    PixelGeometry m_shown;
    // The frames asked for since, oldest first.
    std::deque<Requested> m_requested;
    // A frame a window manager answered with another one: asked again while the window stays there, it is not sent.
    std::optional<std::pair<PixelGeometry, PixelGeometry>> m_refused;
};

} // namespace inkvane::x11
