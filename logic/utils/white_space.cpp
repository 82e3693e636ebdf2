#include "logic/utils/white_space.hpp"

#include <optional>

namespace inkvane {

namespace {

// The code point starting at text[at], and how many bytes it takes; none for a byte that starts no well-formed
// sequence.
std::optional<char32_t> decodeAt(std::string_view text, std::size_t& at)
{
    auto const lead = static_cast<unsigned char>(text[at]);
    int const length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || at + std::size_t(length) > text.size())
        return std::nullopt;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i) {
        auto const next = static_cast<unsigned char>(text[at + std::size_t(i)]);
        if ((next & 0xC0) != 0x80)
            return std::nullopt;
        code = code << 6 | (next & 0x3F);
    }
    at += std::size_t(length);
    return code;
}

} // namespace

bool isWhiteSpace(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000
        || c == 0xFEFF;
}

bool isBlank(std::string_view utf8)
{
    for (std::size_t at = 0; at < utf8.size();) {
        auto const code = decodeAt(utf8, at);
        if (!code || !isWhiteSpace(*code))
            return false;
    }
    return true;
}

} // namespace inkvane
