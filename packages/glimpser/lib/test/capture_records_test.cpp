#include "packages/glimpser/lib/capture_records.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

TEST(CaptureRecords, TextForms)
{
    EXPECT_EQ(CaptureException("No display available", -2).toString(),
        "CaptureException: No display available (code: -2)");
    CaptureException const plain("Capture returned null data");
    EXPECT_STREQ(plain.what(), "CaptureException: Capture returned null data");
    EXPECT_FALSE(plain.code().has_value());
    EXPECT_EQ(plain.message(), "Capture returned null data");

    WindowInfoData const w {4096, -10, 20, 810, 620, "Notes \"draft\"", "Editor"};
    EXPECT_EQ(w.toString(),
        "WindowInfoData(hwnd: 0x1000, title: \"Notes \"draft\"\", class: \"Editor\", bounds: (-10, 20, 810, 620))");
}

} // namespace
} // namespace inkvane
