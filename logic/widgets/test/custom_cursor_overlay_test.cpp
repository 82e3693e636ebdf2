#include "logic/widgets/custom_cursor_overlay.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"
#include "engine/widgets/test/widget_tester.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

std::unique_ptr<Surface> render(CursorPainter::Fields f)
{
    auto surface = std::make_unique<Surface>(200, 200);
    Canvas canvas(*surface);
    CursorPainter(std::move(f)).paint(canvas, {200, 200});
    return surface;
}

TEST(CursorPainter, PreviewSizeByTool)
{
    ToolOptions o;
    o.draw.strokeWidth = 3;
    o.line.strokeWidth = 5;
    o.shapes.borderWidth = 6;
    o.arrows.strokeWidth = 7;
    o.text.fontSize = 24;
    o.highlight.strokeWidth = 30;
    struct Case {
        Tools tool;
        std::optional<double> size;
    };
    for (Case c : {Case {Tools::draw, 3}, Case {Tools::line, 5}, Case {Tools::shapes, 6}, Case {Tools::arrows, 7},
             Case {Tools::erase, 40}, Case {Tools::text, 24}, Case {Tools::hightlight, 30},
             Case {Tools::cursor, std::nullopt}, Case {Tools::move, std::nullopt},
             Case {Tools::screenshot, std::nullopt}}) {
        SCOPED_TRACE(toString(c.tool));
        EXPECT_EQ(CursorPainter::previewSize(c.tool, o), c.size);
    }
    // A pen width of 3 previews a radius of 1.5 at scale 1, below 2: no disc; at scale 2 a radius of 3.
    EXPECT_EQ(CursorPainter::previewRadius(Tools::draw, o, 1), std::nullopt);
    EXPECT_EQ(CursorPainter::previewRadius(Tools::draw, o, 2), 3);
    EXPECT_EQ(CursorPainter::previewRadius(Tools::line, o, 1), 2.5);
    o.text.fontSize = 0;
    EXPECT_EQ(CursorPainter::previewRadius(Tools::text, o, 4), std::nullopt);
}

TEST(CursorPainter, CrosshairPreviewAndBadgeScaleWithTheDisplay)
{
    auto options = std::make_shared<const ToolOptions>();
    // Scale 2: arms of 16 points each way, the eraser's disc of radius 40, the badge centred 24 right and below.
    auto s = render({.position = {60, 60}, .tool = Tools::erase, .toolOptions = options, .scale = 2});
    // The black arms (under the preview's faint white disc) reach 16 points from the pointer.
    for (Offset p : {Offset {60, 60}, Offset {75, 60}, Offset {60, 45}}) {
        EXPECT_LT(s->pixel(static_cast<int>(p.dx), static_cast<int>(p.dy)).red(), 0x40);
        EXPECT_EQ(s->pixel(static_cast<int>(p.dx), static_cast<int>(p.dy)).alpha(), 255);
    }
    EXPECT_GT(s->pixel(60 - 19, 60).red(), 0xC0); // beyond the arm: the disc
    EXPECT_GT(s->pixel(60, 60 - 30).alpha(), 0); // inside the disc
    EXPECT_EQ(s->pixel(60, 60 - 30).red(), 255);
    EXPECT_GT(s->pixel(60 - 40, 60).alpha(), 200); // the white ring at radius 40
    EXPECT_EQ(s->pixel(60 - 50, 60).alpha(), 0);
    EXPECT_GT(s->pixel(84 + 24, 84).alpha(), 100); // the badge ring, radius 24 around (84, 84)

    auto thick = render({.position = {60, 60}, .tool = Tools::erase, .toolOptions = options});
    auto pressed = render({.position = {60, 60}, .tool = Tools::erase, .toolOptions = options, .isPointerDown = true});
    auto noPreview = render({.position = {60, 60}, .tool = Tools::move, .toolOptions = options});
    EXPECT_EQ(thick->pixel(60 - 22, 60).alpha(), 0); // a ring of 1.5 ends at 20.75
    EXPECT_GT(pressed->pixel(60 - 22, 60).alpha(), 0); // a ring of 3 reaches 21.5
    EXPECT_EQ(noPreview->pixel(60, 60 - 15).alpha(), 0);
}

TEST(CursorPainter, NegativePositionHidesTheCursor)
{
    auto options = std::make_shared<const ToolOptions>();
    for (Offset p : {Offset {-1, 50}, Offset {50, -0.5}}) {
        auto s = render({.position = p, .tool = Tools::draw, .toolOptions = options});
        int inked = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                inked += s->pixel(x, y).alpha() > 0;
        EXPECT_EQ(inked, 0);
    }
    auto origin = render({.position = {0, 0}, .tool = Tools::draw, .toolOptions = options});
    EXPECT_GT(origin->pixel(0, 0).alpha(), 0);
}

TEST(CursorPainter, RepaintsOnValueOfPositionAndIdentityOfOptions)
{
    auto options = std::make_shared<const ToolOptions>();
    CursorPainter::Fields base {.position = {5, 5}, .tool = Tools::draw, .toolOptions = options};
    CursorPainter old(base);
    auto with = [&](auto change) {
        auto f = base;
        change(f);
        return CursorPainter(f).shouldRepaint(old);
    };
    EXPECT_FALSE(with([](auto&) {}));
    EXPECT_TRUE(with([](auto& f) { f.position = {5, 6}; }));
    EXPECT_TRUE(with([](auto& f) { f.tool = Tools::line; }));
    EXPECT_TRUE(with([&](auto& f) { f.toolOptions = std::make_shared<const ToolOptions>(*options); }));
    EXPECT_TRUE(with([](auto& f) { f.isPointerDown = true; }));
    EXPECT_TRUE(with([](auto& f) { f.scale = 2; }));
}

TEST(CursorPainter, RepaintsWhereTheCursorWasAndIsOnly)
{
    auto options = std::make_shared<const ToolOptions>();
    CursorPainter::Fields const from {.position = {60, 70}, .tool = Tools::erase, .toolOptions = options};
    struct Case {
        char const* what;
        CursorPainter::Fields to;
    };
    auto moved = from, pressed = from, hidden = from, bigger = from;
    moved.position = {130, 90};
    pressed.isPointerDown = true;
    hidden.position = {-1, -1};
    bigger.scale = 1.5;
    for (Case const& c :
        {Case {"moved", moved}, Case {"pressed", pressed}, Case {"hidden", hidden}, Case {"scaled", bigger}}) {
        SCOPED_TRACE(c.what);
        auto const region = CursorPainter(c.to).repaintRegion(CursorPainter(from), {200, 200});
        ASSERT_TRUE(region);
        auto const before = render(from), after = render(c.to);
        bool changed = false;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                if (before->pixel(x, y) == after->pixel(x, y))
                    continue;
                changed = true;
                ASSERT_TRUE(region->contains({x + 0.5, y + 0.5})) << x << "," << y;
            }
        EXPECT_TRUE(changed);
        EXPECT_LT(region->width() * region->height(), 200 * 200 / 2) << "not the whole window";
    }
}

TEST(CustomCursorOverlay, FillsTheWindowWithTheCursorExceptForTheCursorTool)
{
    for (Tools tool : {Tools::cursor, Tools::erase}) {
        SCOPED_TRACE(toString(tool));
        CursorPainter::Fields f;
        f.position = {100, 80};
        f.tool = tool;
        f.toolOptions = std::make_shared<const ToolOptions>();
        testing::WidgetTester tester(make<CustomCursorOverlay>(f), {200, 160});
        auto const pixels = tester.render();
        EXPECT_EQ(pixels->pixel(105, 80).alpha() > 0, tool != Tools::cursor) << "the crosshair";
        EXPECT_EQ(pixels->pixel(100, 99).alpha() > 0, tool != Tools::cursor) << "the eraser's ring";
    }
}

} // namespace
} // namespace inkvane
