#include "logic/models/stroke_store.hpp"

#include <gtest/gtest.h>

namespace inkvane {
namespace {

StrokePtr freehand(std::vector<Offset> points, double width = 4)
{
    return std::make_shared<Stroke const>(Stroke {.tool = Tools::draw, .width = width, .points = std::move(points)});
}

StrokePtr segment(Tools tool, Offset a, Offset b, double width = 4, bool twoSided = false)
{
    return std::make_shared<Stroke const>(
        Stroke {.tool = tool, .width = width, .points = {a, b}, .twoSidedArrow = twoSided});
}

StrokePtr shape(Offset a, Offset b, double width = 4)
{
    return std::make_shared<Stroke const>(
        Stroke {.tool = Tools::shapes, .width = width, .startPosition = a, .endPosition = b});
}

StrokePtr textBox(Offset at, std::string text)
{
    return std::make_shared<Stroke const>(
        Stroke {.tool = Tools::text, .points = {at}, .pressures = {0.5}, .text = std::move(text), .fontSize = 16});
}

// A store that counts its notifications.
struct CountingStore : StrokeStore {
    int notifications = 0;
    CountingStore()
    {
        addListener([this] { ++notifications; });
    }
};

TEST(StrokeStore, IdsFollowInsertionAndRestartAfterClear)
{
    CountingStore store;
    auto a = freehand({{0, 0}}), b = freehand({{1, 1}}), c = freehand({{2, 2}});
    store.addStroke(a);
    store.addStroke(b);
    store.addStroke(c);
    EXPECT_EQ(store.nextId(), 3);
    store.removeStroke(1);
    store.removeStroke(1);
    EXPECT_EQ(store.notifications, 4) << "removing an unknown id does not notify";
    EXPECT_EQ(store.strokes(), (std::vector<StrokePtr> {a, c}));
    store.clear();
    EXPECT_EQ(store.cellCount(), 0u);
    store.addStroke(b);
    EXPECT_EQ(store.strokesById().begin()->id, 0);
}

TEST(StrokeStore, IndexesTheBoundsEnlargedOnceMore)
{
    StrokeStore store;
    store.addStroke(freehand({{0, 0}, {70, 0}}, 4));
    // Bounds (-4, -4, 74, 4), indexed as (-8, -8, 78, 8).
    std::vector<GridCell> const expected = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0}};
    EXPECT_EQ(StrokeStore::cellsForRect({-8, -8, 78, 8}), expected);
    EXPECT_EQ(store.cellCount(), expected.size());
    for (GridCell c : expected)
        EXPECT_EQ(store.idsInCell(c), (std::vector<StrokeId> {0}));

    // A stroke with no points sits in the cells around the origin that its width reaches.
    store.addStroke(freehand({}, 1));
    EXPECT_EQ(store.idsInCell({-1, -1}), (std::vector<StrokeId> {0, 1}));

    store.removeStroke(0);
    store.removeStroke(1);
    EXPECT_EQ(store.cellCount(), 0u) << "emptied cells are dropped";
}

TEST(StrokeStore, FindsTheStrokeUnderAPoint)
{
    StrokeStore store;
    store.addStroke(segment(Tools::line, {0, 0}, {100, 0})); // 0
    store.addStroke(segment(Tools::arrows, {0, 300}, {100, 300})); // 1
    store.addStroke(segment(Tools::arrows, {0, 600}, {100, 600}, 4, true)); // 2
    store.addStroke(std::make_shared<Stroke const>(Stroke {.tool = Tools::line, .width = 4, .points = {{500, 0}}}));
    store.addStroke(shape({300, 300}, {400, 400})); // 4
    store.addStroke(textBox({1000, 1000}, "A rather long text box")); // 5
    store.addStroke(freehand({{700, 700}, {720, 700}})); // 6

    struct Case {
        Offset at;
        std::optional<StrokeId> id;
    };
    Case const cases[] = {
        {{50, 12}, 0}, // 12 from the line: w/2 + 10
        {{50, 13}, {}}, {{93.5, 314}, 1}, // 14 from the shaft, about 9.3 from the wing towards +y
        {{93.5, 315}, {}}, // about 10.3 from it
        {{6.5, 614}, 2}, // the second head of a two-sided arrow
        {{6.5, 314}, {}}, // a one-sided arrow has none there
        {{500, 0}, {}}, // a one-point line is never found
        {{300, 300}, 4}, // inside the box, top-left edge included
        {{350, 350}, 4}, {{400, 350}, {}}, // the right edge is outside
        {{1001, 1001}, 5}, {{1100, 1010}, 5}, // far from the anchor, inside the measured box
        {{705, 708}, 6}, // within 10 of a sampled point
        {{710, 711}, {}}, // near the segment between samples, but not near a sample
    };
    for (auto const& c : cases)
        EXPECT_EQ(store.findStrokeAt(c.at), c.id) << c.at.toString();
}

TEST(StrokeStore, OverlappingStrokesAreFoundInGridOrder)
{
    // Both strokes are within 10 of (100, 70), whose query box spans rows 0 and 1. The vertical stroke reaches
    // row 0, the horizontal one only row 1: the vertical one is found, whether it is older or newer.
    auto vertical = [] { return freehand({{100, 60}, {100, 140}}); };
    auto horizontal = [] { return freehand({{0, 78}, {100, 78}}); };
    StrokeStore olderVertical;
    olderVertical.addStroke(vertical());
    olderVertical.addStroke(horizontal());
    EXPECT_EQ(olderVertical.findStrokeAt({100, 70}), 0) << "not the topmost";
    StrokeStore newerVertical;
    newerVertical.addStroke(horizontal());
    newerVertical.addStroke(vertical());
    EXPECT_EQ(newerVertical.findStrokeAt({100, 70}), 1) << "not the lowest id";
}

TEST(StrokeStore, EraserRemovesLinesFirstThenNearbyStrokes)
{
    CountingStore store;
    store.addStroke(freehand({{50, 30}})); // 0: within 20 of (50, 15)
    store.addStroke(segment(Tools::line, {0, 0}, {100, 0})); // 1
    store.addStroke(segment(Tools::arrows, {0, 34}, {100, 34})); // 2: 19 away, w/2 + 20 = 22
    store.addStroke(segment(Tools::line, {0, 40}, {100, 40})); // 3: 25 away
    store.addStroke(textBox({400, 400}, "A long text box to erase"));
    store.addStroke(shape({200, 200}, {300, 300}, 2));

    store.notifications = 0;
    store.removeWithinRadius({50, 15});
    EXPECT_EQ(store.notifications, 3) << "one notification per removal";
    std::vector<StrokeId> left;
    for (auto const& e : store.strokesById())
        left.push_back(e.id);
    EXPECT_EQ(left, (std::vector<StrokeId> {3, 4, 5}));

    store.removeWithinRadius({500, 410}); // inside the text box, far from its anchor
    EXPECT_EQ(store.size(), 3u);
    store.removeWithinRadius({415, 412});
    EXPECT_EQ(store.size(), 2u);

    store.removeWithinRadius({250, 178}); // 22 above the top edge: width / 2 + 20 is 21
    EXPECT_EQ(store.size(), 2u);
    store.removeWithinRadius({250, 250}); // inside, far from every edge
    EXPECT_EQ(store.size(), 1u);
}

TEST(StrokeStore, SnapshotsShareStrokesAndRestoreOrderAndIds)
{
    CountingStore store;
    auto a = freehand({{0, 0}}), b = freehand({{500, 500}});
    store.addStroke(a);
    store.addStroke(b);
    StrokeStoreSnapshot const before = store.snapshot();
    store.removeStroke(0);
    store.addStroke(freehand({{900, 900}}));
    store.addStroke(freehand({{950, 950}}));
    EXPECT_EQ(before.strokes->size(), 2u) << "a snapshot never changes";
    EXPECT_EQ(before.strokes->find(0), a);

    store.notifications = 0;
    store.restore(before);
    EXPECT_EQ(store.notifications, 1);
    EXPECT_EQ(store.strokes(), (std::vector<StrokePtr> {a, b}));
    EXPECT_EQ(store.nextId(), 2);
    EXPECT_EQ(store.findStrokeAt({0, 0}), 0) << "the grid was rebuilt";
    EXPECT_EQ(store.findStrokeAt({900, 900}), std::nullopt);

    store.addStroke(freehand({{1, 1}}));
    EXPECT_EQ(store.strokesById().find(2)->points[0], (Offset {1, 1}));
    EXPECT_EQ(before.strokes->size(), 2u);
}

} // namespace
} // namespace inkvane
