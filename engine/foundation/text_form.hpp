#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The UI framework's text forms of values. Log lines and record text forms are built from these, so their exact
// spelling is part of the program's output.
namespace inkvane {

// The shortest text that reads back to the same double; whole numbers keep one decimal ("100.0"). Magnitudes from
// 1e21 up and below 1e-6 use an exponent ("1e+21", "1.5e-7"). Non-finite values are "NaN", "Infinity", "-Infinity".
std::string doubleText(double value);

// The value rounded to `digits` decimals, ties away from zero ("0.25" -> "0.3"); magnitudes from 1e21 up fall back to
// doubleText.
std::string fixedText(double value, int digits);

// Lower-case hexadecimal without leading zeros; negative values get a minus sign ("-ff").
std::string hexText(long long value);

inline std::string boolText(bool value) { return value ? "true" : "false"; }

inline constexpr std::string_view kNullText = "null";

// "Type.value", the text form of an enumeration value.
inline std::string enumText(std::string_view typeName, std::string_view valueName)
{
    std::string text;
    text.reserve(typeName.size() + 1 + valueName.size());
    text.append(typeName).append(".").append(valueName);
    return text;
}

// The text form of an optional value, "null" when it is empty; `form` gives the text of a present value.
template <typename T, typename Form> std::string nullableText(std::optional<T> const& value, Form form)
{
    return value ? std::string(form(*value)) : std::string(kNullText);
}

// "Offset(1.0, 2.0)", "Size(3.0, 4.0)" and "Rect.fromLTRB(1.0, 2.0, 3.0, 4.0)": each number with one decimal.
std::string offsetText(double dx, double dy);
std::string sizeText(double width, double height);
std::string rectText(double left, double top, double right, double bottom);

// "[a, b, c]": a list of the elements' text forms.
std::string listText(std::vector<std::string> const& elements);

// "(a, b, c)": a lazily listed sequence in its short form. Past about 80 characters it shows the first elements,
// "..." and the last two; past 100 elements, the first ones and "...".
std::string iterableText(std::vector<std::string> const& elements);

} // namespace inkvane
