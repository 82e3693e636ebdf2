#include "logic/models/display_info.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(DisplayInfo, EqualityIsByIdAlone)
{
    DisplayInfo const a {.id = 2, .bounds = {0, 0, 100, 100}};
    DisplayInfo const b {.id = 2, .bounds = {5, 5, 50, 50}};
    DisplayInfo const c {.id = 1, .bounds = {0, 0, 100, 100}};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(DisplayInfo, TextForm)
{
    Rect const r {0, 0, 1920, 1080.5};
    DisplayInfo const d {.id = 255,
        .bounds = r,
        .workArea = r,
        .dpiX = 2.0 * 96,
        .dpiY = 2.0 * 96,
        .isPrimary = true,
        .deviceName = "Display 255"};
    EXPECT_EQ(d.toString(),
        "DisplayInfo(id: 0xff, bounds: Rect.fromLTRB(0.0, 0.0, 1920.0, 1080.5), workArea: Rect.fromLTRB(0.0, 0.0, "
        "1920.0, 1080.5), dpi: 192.0x192.0, isPrimary: true, deviceName: Display 255)");
}

} // namespace
} // namespace inkvane
