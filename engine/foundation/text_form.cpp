#include "engine/foundation/text_form.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

namespace inkvane {

namespace {

// The shortest round-trip digits of a finite, non-zero |value| and its decimal exponent: value = 0.d1d2... x 10^point.
struct ShortestDigits {
    std::string digits;
    int point = 0;
};

ShortestDigits shortestDigits(double magnitude)
{
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    std::string_view text(buffer, result.ptr - buffer);
    auto e = text.find('e');
    ShortestDigits out;
    for (char c : text.substr(0, e)) {
        if (c != '.')
            out.digits.push_back(c);
    }
    int exponent = 0;
    auto expText = text.substr(e + 1);
    if (!expText.empty() && expText.front() == '+')
        expText.remove_prefix(1);
    std::from_chars(expText.data(), expText.data() + expText.size(), exponent);
    out.point = exponent + 1;
    return out;
}

std::string nonFiniteText(double value)
{
    if (std::isnan(value))
        return "NaN";
    return value < 0 ? "-Infinity" : "Infinity";
}

} // namespace

std::string doubleText(double value)
{
    if (!std::isfinite(value))
        return nonFiniteText(value);
    std::string text = std::signbit(value) ? "-" : "";
    if (value == 0)
        return text + "0.0";
    auto [digits, point] = shortestDigits(std::fabs(value));
    int const count = static_cast<int>(digits.size());
    if (point > 21 || point <= -6) {
        text += digits[0];
        if (count > 1)
            text.append(".").append(digits, 1);
        int const exponent = point - 1;
        text += exponent < 0 ? "e-" : "e+";
        text += std::to_string(std::abs(exponent));
        return text;
    }
    if (point <= 0)
        return text + "0." + std::string(-point, '0') + digits;
    if (point >= count)
        return text + digits + std::string(point - count, '0') + ".0";
    return text + digits.substr(0, point) + "." + digits.substr(point);
}

std::string fixedText(double value, int digits)
{
    if (!std::isfinite(value) || std::fabs(value) >= 1e21)
        return doubleText(value);
    // A double is m x 2^e with m odd, and 2^-k has exactly k fractional decimal digits: with that many (and at least
    // one past those kept) the text is the exact expansion, so the rounding below can see true ties, without
    // writing the up to 1074 digits the smallest values have.
    double const magnitude = std::fabs(value);
    int exactDigits = 0;
    if (magnitude != 0) {
        int exponent = 0;
        auto mantissa = static_cast<std::uint64_t>(std::ldexp(std::frexp(magnitude, &exponent), 53));
        exponent -= 53 - std::countr_zero(mantissa);
        exactDigits = std::max(0, -exponent);
    }
    char buffer[1400];
    int const precision = std::max(exactDigits, digits + 1);
    char* end = nullptr;
    // Few fractional digits and a small value (positions on a screen): magnitude x 10^k is then an integer below
    // 2^53, which the product gives exactly, and integer digits are quicker to write than a double's.
    static constexpr double kPowersOfTen[]
        = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    if (double const scaled = exactDigits <= 15 ? magnitude * kPowersOfTen[exactDigits] : 0x1p53; scaled < 0x1p53) {
        char number[24];
        char* const numberEnd = std::to_chars(number, number + sizeof number, static_cast<std::uint64_t>(scaled)).ptr;
        std::size_t const count = numberEnd - number, fraction = exactDigits;
        // Zeros in front where the number has no more digits than fractional places, then the point put in.
        std::size_t const width = std::max(count, fraction + 1);
        std::copy(number, numberEnd, std::fill_n(buffer, width - count, '0'));
        std::copy_backward(buffer + width - fraction, buffer + width, buffer + width + 1);
        buffer[width - fraction] = '.';
        end = std::fill_n(buffer + width + 1, precision - exactDigits, '0');
    } else {
        end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::fixed, precision).ptr;
    }
    std::string_view const exact(buffer, end - buffer);
    auto const dot = exact.find('.');
    // The whole digits and the kept fractional ones, as one run of digits to round.
    char kept[1400];
    std::size_t size = 0;
    for (char c : exact.substr(0, dot))
        kept[size++] = c;
    for (char c : exact.substr(dot + 1, digits))
        kept[size++] = c;
    bool const roundUp = exact[dot + 1 + digits] >= '5';
    bool carry = false;
    if (roundUp) {
        int i = static_cast<int>(size) - 1;
        while (i >= 0 && kept[i] == '9')
            kept[i--] = '0';
        if (i < 0)
            carry = true;
        else
            ++kept[i];
    }
    std::string text;
    text.reserve(size + 3);
    if (std::signbit(value))
        text += '-';
    if (carry)
        text += '1';
    std::size_t const wholeDigits = size - digits;
    text.append(kept, wholeDigits);
    if (digits > 0) {
        text += '.';
        text.append(kept + wholeDigits, digits);
    }
    return text;
}

std::string hexText(long long value)
{
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, 16).ptr;
    std::string text = value < 0 ? "-" : "";
    text.append(buffer, end);
    return text;
}

std::string listText(std::vector<std::string> const& elements)
{
    std::string text = "[";
    for (std::size_t i = 0; i < elements.size(); ++i)
        text += (i ? ", " : "") + elements[i];
    return text + "]";
}

namespace {

// Lengths are counted in UTF-16 code units, as the framework's strings count them.
long utf16Length(std::string const& s)
{
    long units = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80)
            units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The parts shown of a long sequence: a head run of at least 3 elements and about 80 characters, then "..." where
// elements are left out, then the last two.
std::vector<std::string> shortFormParts(std::vector<std::string> const& all)
{
    constexpr long kLengthLimit = 80, kHeadCount = 3, kTailCount = 2, kMaxCount = 100, kOverhead = 2, kEllipsis = 3;
    std::vector<std::string> parts;
    long length = 0;
    long count = 0;
    std::size_t next = 0;
    while (length < kLengthLimit || count < kHeadCount) {
        if (next == all.size())
            return parts;
        parts.push_back(all[next++]);
        length += utf16Length(parts.back()) + kOverhead;
        ++count;
    }
    std::string penultimate, ultimate;
    long const remaining = static_cast<long>(all.size() - next);
    if (remaining == 0) {
        if (count <= kHeadCount + kTailCount)
            return parts;
        ultimate = std::move(parts.back());
        parts.pop_back();
        penultimate = std::move(parts.back());
        parts.pop_back();
    } else if (remaining == 1) {
        ++count;
        if (count <= kHeadCount + 1) {
            parts.push_back(all[next]);
            return parts;
        }
        ultimate = all[next];
        penultimate = std::move(parts.back());
        parts.pop_back();
        length += utf16Length(ultimate) + kOverhead;
    } else {
        count += remaining;
        if (count > kMaxCount) {
            // The end is too far: show what fits and stop.
            count = kMaxCount + 1;
            while (length > kLengthLimit - kEllipsis - kOverhead && count > kHeadCount) {
                length -= utf16Length(parts.back()) + kOverhead;
                parts.pop_back();
                --count;
            }
            parts.push_back("...");
            return parts;
        }
        penultimate = all[all.size() - 2];
        ultimate = all.back();
        length += utf16Length(ultimate) + utf16Length(penultimate) + 2 * kOverhead;
    }
    bool elided = false;
    if (count > static_cast<long>(parts.size()) + kTailCount) {
        elided = true;
        length += kEllipsis + kOverhead;
    }
    while (length > kLengthLimit && static_cast<long>(parts.size()) > kHeadCount) {
        length -= utf16Length(parts.back()) + kOverhead;
        parts.pop_back();
        if (!elided) {
            elided = true;
            length += kEllipsis + kOverhead;
        }
    }
    if (elided)
        parts.push_back("...");
    parts.push_back(std::move(penultimate));
    parts.push_back(std::move(ultimate));
    return parts;
}

} // namespace

std::string iterableText(std::vector<std::string> const& elements)
{
    std::string text = "(";
    auto const parts = shortFormParts(elements);
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i ? ", " : "") + parts[i];
    return text + ")";
}

std::string offsetText(double dx, double dy)
{
    // Every pointer move logs a few of these: built in one string.
    std::string text;
    text.reserve(32);
    text += "Offset(";
    text += fixedText(dx, 1);
    text += ", ";
    text += fixedText(dy, 1);
    text += ')';
    return text;
}

std::string sizeText(double width, double height)
{
    return "Size(" + fixedText(width, 1) + ", " + fixedText(height, 1) + ")";
}

std::string rectText(double left, double top, double right, double bottom)
{
    return "Rect.fromLTRB(" + fixedText(left, 1) + ", " + fixedText(top, 1) + ", " + fixedText(right, 1) + ", "
        + fixedText(bottom, 1) + ")";
}

} // namespace inkvane
