#include "platform/system/utf8.hpp"

#include <gtest/gtest.h>

using inkvane::system::sanitizeUtf8;
using inkvane::system::truncateUtf8;

TEST(Utf8, IllFormedSequencesBecomeReplacementCharacters)
{
    std::string const r = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    Case const cases[] = {
        {"plain", "plain"}, {"caf\xC3\xA9", "caf\xC3\xA9"}, {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"a\xFF"
         "b",
            "a" + r + "b"},
        {"\xC3", r}, // cut short
        {"\xE2\x82", r}, // one maximal subpart
        {"\xED\xA0\x80", r + r + r}, // a surrogate
        {"\xC0\xAF", r + r}, // overlong
        {"\xF4\x90\x80\x80", r + r + r + r}, // beyond U+10FFFF
    };
    for (auto const& c : cases)
        EXPECT_EQ(sanitizeUtf8(c.in), c.out) << c.in;
}

TEST(Utf8, TruncationEndsOnACharacterBoundary)
{
    std::string const text = "ab\xC3\xA9\xE2\x82\xAC"; // a b é €
    EXPECT_EQ(truncateUtf8(text, 100), text);
    EXPECT_EQ(truncateUtf8(text, 3), "ab");
    EXPECT_EQ(truncateUtf8(text, 4), "ab\xC3\xA9");
    EXPECT_EQ(truncateUtf8(text, 6), "ab\xC3\xA9");
    EXPECT_EQ(truncateUtf8(text, 0), "");
}
