#include "platform/x11/frame_negotiation.hpp"

#include "platform/x11/connection.hpp"

#include <algorithm>
#include <cstddef>

namespace inkvane::x11 {

namespace {

// Frames asked for and not yet confirmed are kept this long at most (a window manager need not answer every one).
constexpr std::size_t kMaxPendingFrames = 16;

} // namespace

bool FrameNegotiation::needsRequest(PixelGeometry const& g) const
{
    PixelGeometry const expected = m_requested.empty() ? m_shown : m_requested.back().frame;
    return !(g == expected || (m_refused && m_refused->first == g && m_refused->second == m_shown));
}

void FrameNegotiation::requested(PixelGeometry const& g, std::uint32_t sequence)
{
    m_refused.reset();
    m_requested.push_back({g, sequence});
    if (m_requested.size() > kMaxPendingFrames)
        m_requested.pop_front();
}

FrameNegotiation::Notice FrameNegotiation::noticed(PixelGeometry const& now, bool synthetic, std::uint32_t sequence)
{
    // A real notice that changes nothing comes from a restack; it answers no request of ours.
    if (!synthetic && now == m_shown)
        return Notice::unchanged;
    m_shown = now;
    auto const asked
        = std::find_if(m_requested.begin(), m_requested.end(), [&](Requested const& r) { return r.frame == now; });
    if (asked != m_requested.end()) {
        m_requested.erase(m_requested.begin(), asked + 1); // what we asked for
        return Notice::expected;
    }
    if (!m_requested.empty() && !sequenceAtOrAfter(sequence, m_requested.front().sequence)) {
        // Sent before the server had our oldest request (a window manager still placing the window it mapped):
        // that request is still to be answered, and will move the window on.
        return Notice::expected;
    }
    if (!m_requested.empty()) {
        // The answer to our oldest request is this frame: keep it, and do not ask for that one again.
        m_refused.emplace(m_requested.front().frame, now);
        m_requested.pop_front();
        return m_requested.empty() ? Notice::learned : Notice::expected;
    }
    return Notice::learned; // another program's change, or a window manager's
}

} // namespace inkvane::x11
