// A stroke drawn in a window that repaints only the regions its painter names: what the window shows equals a whole
// paint of the same stroke, while it is drawn and once it is stored.
#include "logic/window_v2/annotation_painter.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"
#include "engine/runtime/test/runtime_testing.hpp"
#include "platform/appkit/screen.hpp"
#include "platform/appkit/window.hpp"
#include "platform/x11/session.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace inkvane {

namespace {

constexpr Size kWindow {320, 220};
constexpr Offset kOrigin {40, 30}; // the window's place on the desktop

class AnnotationViewRepaint : public ::testing::Test {
protected:
    static void SetUpTestSuite() { x11::forceHeadless(); }
    static void TearDownTestSuite() { appkit::Screen::setHeadlessScreens({}); }
};

// A pressure-varying stroke that loops across itself, so that its end passes over rows and columns its earlier part
// already covers, in desktop points.
void addPoint(Stroke& stroke)
{
    double const t = static_cast<double>(stroke.points.size()) * 0.09;
    stroke.points.push_back({kOrigin.dx + 160 + 120 * std::sin(t * 1.3), kOrigin.dy + 110 + 80 * std::sin(t * 2.1)});
    stroke.pressures.push_back(0.25 + 0.6 * std::abs(std::sin(t * 0.7)));
}

std::shared_ptr<const PaintedStrokes> listOf(StrokePtr const& stroke)
{
    auto list = std::make_shared<PaintedStrokes>();
    list->push_back({1, stroke, stroke->bounds()});
    return list;
}

// Compares the window's pixels with a whole paint of the fields; with `exact` false, an anti-aliased edge may differ
// by one of Cairo's 15 sub-rows of coverage: a pixel of the stroke's older part is kept as an earlier paint left it,
// and a repaint of the stroke's end samples its pixel rows as the edges there let it, not as the whole stroke does.
void expectShowsWholePaint(
    appkit::Window const& window, WindowV2AnnotationPainter::Fields fields, double scale, bool exact)
{
    fields.rasterCache = nullptr;
    auto const shown = window.contents();
    ASSERT_TRUE(shown);
    Surface whole(shown->width, shown->height);
    {
        Canvas canvas(whole);
        canvas.scale(scale, scale);
        WindowV2AnnotationPainter(fields).paint(canvas, kWindow);
    }
    for (int y = 0; y < shown->height; ++y)
        for (int x = 0; x < shown->width; ++x) {
            const std::uint32_t pixel = shown->pixels[std::size_t(y) * shown->width + x];
            std::uint32_t expected;
            std::memcpy(&expected, whole.data() + std::size_t(whole.stride()) * y + std::size_t(x) * 4, 4);
            if (pixel == expected)
                continue;
            ASSERT_FALSE(exact) << x << "," << y << ": " << std::hex << pixel << " instead of " << expected;
            for (int shift : {0, 8, 16, 24})
                ASSERT_LE(std::abs(int((pixel >> shift) & 0xFF) - int((expected >> shift) & 0xFF)), 255 / 15)
                    << x << "," << y;
        }
}

} // namespace

TEST_F(AnnotationViewRepaint, AStrokeDrawnPointByPointShowsAsAWholePaintOfIt)
{
    struct Tool {
        Tools tool;
        Color color;
        int minWidth, maxWidth; // the widths the options panel offers
    };
    for (const Tool tool :
        {Tool {Tools::draw, Color(0xFFE53935), 1, 20}, Tool {Tools::hightlight, Color(0x66FFEB3B), 5, 50}})
        for (double scale : {1.0, 1.25, 2.0}) {
            appkit::Screen::setHeadlessScreens({{PixelRect::fromXYWH(0, 0, 1600, 1200), std::nullopt}}, scale);
            RegularWindowController controller(kWindow, "Strokes");
            std::shared_ptr<const WindowV2AnnotationPainter> painter;
            controller.view().setOnPaint([&](Canvas& canvas, Size size) {
                if (painter)
                    painter->paint(canvas, size);
            });
            ASSERT_TRUE(testing::pumpFrame());
            AnnotationRasterCache cache;
            for (int width = tool.minWidth; width <= tool.maxWidth; ++width) {
                SCOPED_TRACE(
                    std::string(name(tool.tool)) + " " + std::to_string(width) + " at " + std::to_string(scale));
                auto stroke = std::make_shared<Stroke>(
                    Stroke {.tool = tool.tool, .color = tool.color, .width = static_cast<double>(width)});
                WindowV2AnnotationPainter::Fields fields;
                fields.windowOrigin = kOrigin;
                fields.rasterCache = &cache;
                fields.strokes = std::make_shared<PaintedStrokes>();
                fields.activeStroke = stroke;
                // A new painter for each change, repainting the region it names, as the window's render tree does.
                auto show = [&] {
                    auto next = std::make_shared<const WindowV2AnnotationPainter>(fields);
                    std::optional<Rect> region;
                    if (painter)
                        region = next->repaintRegion(*painter, kWindow);
                    painter = next;
                    if (region)
                        controller.view().markNeedsPaint(*region);
                    else
                        controller.view().markNeedsPaint();
                    FrameScheduler::instance().drawFrame(); // at once, not at the next tick
                };
                addPoint(*stroke);
                show();
                for (int point = 2; point <= 75; ++point) {
                    addPoint(*stroke); // in place, as the shared state does
                    ++fields.version;
                    show();
                    if (point % 25 == 0) {
                        SCOPED_TRACE(point);
                        expectShowsWholePaint(*controller.window(), fields, scale, false);
                    }
                }
                fields.strokes = listOf(stroke);
                fields.activeStroke = nullptr;
                show();
                expectShowsWholePaint(*controller.window(), fields, scale, true);
                // The next width starts on an empty window.
                fields.strokes = std::make_shared<PaintedStrokes>();
                show();
                if (::testing::Test::HasFatalFailure())
                    return;
            }
        }
}

} // namespace inkvane
