#include "platform/carbon/key_codes.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace carbon = inkvane::carbon;

TEST(KeyCodes, VirtualKeyCodesReadAsTheUsLayout)
{
    struct Case {
        uint32_t keyCode;
        uint32_t keysym;
    };
    // The screenshot digits (note 22 is 6 and 23 is 5), a letter, and keys outside the letter block.
    Case const cases[] = {{18, XK_1}, {19, XK_2}, {20, XK_3}, {21, XK_4}, {23, XK_5}, {22, XK_6}, {29, XK_0},
        {0x00, XK_a}, {0x31, XK_space}, {0x35, XK_Escape}, {0x7A, XK_F1}, {0x7E, XK_Up}};
    for (auto const& c : cases)
        EXPECT_EQ(carbon::keysymForKeyCode(c.keyCode), c.keysym) << c.keyCode;
    for (uint32_t unknown : {0x34u, 0x37u, 0x80u, 0xFFFFFFFFu})
        EXPECT_EQ(carbon::keysymForKeyCode(unknown), std::nullopt) << unknown;
}

TEST(KeyCodes, CommandIsControlAndOptionIsAlt)
{
    constexpr uint16_t shift = 1, lock = 2, control = 4, alt = 8;
    EXPECT_EQ(carbon::xModifiersFor(0xB00), control | shift | alt);
    EXPECT_EQ(carbon::xModifiersFor(carbon::kControlKey), control);
    EXPECT_EQ(carbon::xModifiersFor(carbon::kCmdKey | carbon::kControlKey), control);
    EXPECT_EQ(carbon::xModifiersFor(carbon::kRightShiftKey | carbon::kRightOptionKey), shift | alt);
    EXPECT_EQ(carbon::xModifiersFor(carbon::kAlphaLock), lock);
    EXPECT_EQ(carbon::xModifiersFor(0x0001 | 0x0080), 0); // bits that name no key
}
