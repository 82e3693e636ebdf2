#include "engine/foundation/text_form.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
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
    // The exact decimal expansion of a double has at most 1074 fractional digits, so this text is exact and the
    // rounding below can see true ties.
    std::vector<char> buffer(1400);
    std::snprintf(buffer.data(), buffer.size(), "%.1100f", std::fabs(value));
    std::string exact(buffer.data());
    auto dot = exact.find('.');
    std::string whole = exact.substr(0, dot);
    std::string fraction = exact.substr(dot + 1);
    bool const roundUp = fraction[digits] >= '5';
    std::string kept = whole + fraction.substr(0, digits);
    if (roundUp) {
        int i = static_cast<int>(kept.size()) - 1;
        while (i >= 0 && kept[i] == '9')
            kept[i--] = '0';
        if (i < 0)
            kept.insert(kept.begin(), '1');
        else
            ++kept[i];
    }
    std::string text = std::signbit(value) ? "-" : "";
    int const wholeDigits = static_cast<int>(kept.size()) - digits;
    text += kept.substr(0, wholeDigits);
    if (digits > 0)
        text += "." + kept.substr(wholeDigits);
    return text;
}

std::string hexText(long long value)
{
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, 16).ptr;
    return (value < 0 ? "-" : "") + std::string(buffer, end);
}

std::string offsetText(double dx, double dy)
{
    return "Offset(" + fixedText(dx, 1) + ", " + fixedText(dy, 1) + ")";
}

std::string sizeText(double width, double height)
{
    return "Size(" + fixedText(width, 1) + ", " + fixedText(height, 1) + ")";
}

std::string rectText(double left, double top, double right, double bottom)
{
    return "Rect.fromLTRB(" + fixedText(left, 1) + ", " + fixedText(top, 1) + ", " + fixedText(right, 1) + ", " +
        fixedText(bottom, 1) + ")";
}

} // namespace inkvane
