#pragma once

#include "glimpser_state.hpp"

#include <cstdint>
#include <set>

namespace inkvane::glimpser {

// Captures every display through capture streams without the windows in excluded and composites the displays into
// the frame record. Blocks at most 10 seconds; a capture that takes longer goes on by itself and its results are
// dropped. Call with the state's lock held.
CaptureFrame* captureAllDisplays(State& s, std::set<std::uint32_t> const& excluded, bool showsCursor);

} // namespace inkvane::glimpser
