#pragma once

#include <optional>
#include <string>

namespace inkvane::media {

// The encoder and muxer libraries are loaded when the first video is made, not with the program: they and what they
// pull in are about a hundred libraries, which would double the time to the first window. Until then, the calls the
// writer makes into them go through forwarders of the same names.
//
// Loads them once; the reason when they or a function the writer calls cannot be found.
std::optional<std::string> loadMediaLibraries();

} // namespace inkvane::media
