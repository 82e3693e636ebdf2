#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace inkvane::system {

// text with every ill-formed UTF-8 sequence replaced by U+FFFD (one per maximal ill-formed subpart).
std::string sanitizeUtf8(std::string_view text);

// The longest prefix of well-formed UTF-8 text that fits in maxBytes and ends on a character boundary.
std::string_view truncateUtf8(std::string_view text, std::size_t maxBytes);

} // namespace inkvane::system
