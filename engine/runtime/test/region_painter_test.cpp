#include "engine/runtime/region_painter.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/path.hpp"
#include "engine/painting/surface.hpp"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include <gtest/gtest.h>

using namespace inkvane;

namespace {

Paint fill(std::uint32_t argb, double blur = 0)
{
    Paint p;
    p.color = Color(argb);
    if (blur > 0)
        p.maskFilterBlurSigma = blur;
    return p;
}

std::uint32_t pixelAt(Surface const& s, int x, int y)
{
    std::uint32_t word;
    std::memcpy(&word, s.data() + static_cast<std::size_t>(s.stride()) * y + x * 4, 4);
    return word;
}

// A wave filled under a line that crosses every region, and a marker that moves: a blurred halo, a ring and a dot.
void paintScene(Canvas& c, double ratio, Offset marker)
{
    c.scale(ratio, ratio);
    Paint line = fill(0xFF2040C0);
    line.style = PaintingStyle::stroke;
    line.strokeWidth = 3.3;
    line.strokeCap = StrokeCap::round;
    c.drawLine({3.7, 5.2}, {196.1, 93.9}, line);
    Path wave;
    wave.moveTo(2.5, 70.1);
    for (int i = 1; i <= 50; ++i)
        wave.quadraticBezierTo(i * 3.9, 70 + 20 * std::sin(i * 0.4), i * 3.9 + 2, 72 + 15 * std::sin(i * 0.45));
    wave.lineTo(196, 98);
    wave.lineTo(2, 98);
    wave.close();
    c.drawPath(wave, fill(0x99E03030));
    c.drawCircle(marker, 9.5, fill(0xFFFFFFFF, 2.0));
    Paint ring = fill(0xFF000000);
    ring.style = PaintingStyle::stroke;
    ring.strokeWidth = 1.5;
    c.drawCircle(marker, 7, ring);
    c.drawCircle(marker, 3.25, fill(0xC0008000));
}

} // namespace

// Moves of the marker repainted as regions show what a whole paint shows there, leave every other pixel as it was,
// and name exactly the box of the pixels that changed, whether a region fits on the band or is painted in strips.
TEST(RegionPainterTest, ARepaintShowsTheWholePaintInItsAreaAndNamesExactlyWhatChanged)
{
    constexpr double kWidth = 200, kHeight = 100;
    // A band of 7 rows paints every region in strips.
    for (auto [ratio, bandRows] : {std::pair {1.0, 0}, {1.5, 0}, {2.0, 0}, {1.0, 7}, {1.5, 7}, {2.0, 7}}) {
        int const width = static_cast<int>(kWidth * ratio), height = static_cast<int>(kHeight * ratio);
        Offset marker {40, 60};
        Surface shown(width, height);
        {
            Canvas canvas(shown);
            paintScene(canvas, ratio, marker);
        }
        RegionPainter painter(bandRows ? static_cast<std::size_t>(width) * bandRows : RegionPainter::kBandPixels);
        for (Offset next : {Offset {41, 60}, Offset {120.5, 40.25}, Offset {121.75, 41.5}, Offset {13.3, 18.6},
                 Offset {185, 88}, Offset {185, 88}, Offset {60, 30}}) {
            SCOPED_TRACE(
                "ratio " + std::to_string(ratio) + " band " + std::to_string(bandRows) + " marker " + next.toString());
            Rect const logical = Rect::fromCircle(marker, 18).expandToInclude(Rect::fromCircle(next, 18));
            marker = next;
            PixelRect const area = PixelRect::fromLTRB(static_cast<int>(std::floor(logical.left * ratio)),
                static_cast<int>(std::floor(logical.top * ratio)), static_cast<int>(std::ceil(logical.right * ratio)),
                static_cast<int>(std::ceil(logical.bottom * ratio)));
            Surface before(width, height);
            before.copyFrom(shown);
            PixelRect const changed = painter.repaint(
                shown, area, Color(0x00000000), [&](Canvas& canvas) { paintScene(canvas, ratio, marker); });

            Surface whole(width, height);
            {
                Canvas canvas(whole);
                paintScene(canvas, ratio, marker);
            }
            PixelRect differ = PixelRect::fromLTRB(width, height, 0, 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    std::uint32_t const pixel = pixelAt(shown, x, y);
                    bool const inside = area.contains(x, y);
                    ASSERT_EQ(pixel, inside ? pixelAt(whole, x, y) : pixelAt(before, x, y)) << x << "," << y;
                    if (pixel != pixelAt(before, x, y))
                        differ = PixelRect::fromLTRB(std::min(differ.left(), x), std::min(differ.top(), y),
                            std::max(differ.right(), x + 1), std::max(differ.bottom(), y + 1));
                }
            EXPECT_EQ(changed, differ.empty() ? PixelRect {} : differ);
        }
    }
}

// The background fills the area before the paint, and an area reaching past the pixels is cut to them.
TEST(RegionPainterTest, TheAreaStartsAsTheBackgroundAndIsCutToThePixels)
{
    Surface shown(64, 48);
    RegionPainter painter;
    PixelRect const changed = painter.repaint(shown, PixelRect::fromLTRB(-10, 40, 20, 60), Color(0xFF336699),
        [](Canvas& c) { c.drawRect(Rect::fromLTWH(5, 44, 2, 2), fill(0xFFFF0000)); });
    EXPECT_EQ(changed, PixelRect::fromLTRB(0, 40, 20, 48));
    EXPECT_EQ(pixelAt(shown, 0, 40), 0xFF336699u);
    EXPECT_EQ(pixelAt(shown, 5, 44), 0xFFFF0000u);
    EXPECT_EQ(pixelAt(shown, 20, 40), 0u);
    EXPECT_EQ(pixelAt(shown, 0, 39), 0u);
    EXPECT_TRUE(painter.repaint(shown, PixelRect::fromLTRB(70, 0, 80, 10), Color(0xFF336699), [](Canvas&) {}).empty());
}
