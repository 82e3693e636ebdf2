#pragma once

#include <string_view>

namespace inkvane {

// Whether code point is white space as text trimming knows it: the ASCII blanks and line breaks, the no-break, em,
// thin, ideographic and other Unicode spaces, the line and paragraph separators and the byte-order mark.
bool isWhiteSpace(char32_t codePoint);

// Whether the UTF-8 text holds nothing but white space (the empty text included). A byte that is not UTF-8 counts as
// something.
bool isBlank(std::string_view utf8);

} // namespace inkvane
