// Marks painted on 64 x 64 white tiles and compared pixel by pixel with the PNGs in golden/, each looked at once when
// it was written. A channel may differ by one level (what the PNG round trip can cost); a changed cap, join, outline,
// pattern or fill moves edge pixels by far more. INKVANE_UPDATE_GOLDENS=1 writes the tiles instead of comparing.
#include "logic/window_v2/annotation_painter.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/image.hpp"
#include "engine/painting/surface.hpp"

#include <gtest/gtest.h>
#include <spng.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace inkvane {
namespace {

constexpr int kTile = 64;
constexpr int kTolerance = 1;

struct DecodedPng {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

std::optional<DecodedPng> readPng(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), spng_ctx_free);
    spng_ihdr ihdr {};
    size_t size = 0;
    if (spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()) || spng_get_ihdr(ctx.get(), &ihdr)
        || spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size))
        return std::nullopt;
    DecodedPng png {static_cast<int>(ihdr.width), static_cast<int>(ihdr.height), std::vector<uint8_t>(size)};
    if (spng_decode_image(ctx.get(), png.rgba.data(), size, SPNG_FMT_RGBA8, 0))
        return std::nullopt;
    return png;
}

void writePng(Surface const& surface, std::filesystem::path const& path)
{
    auto png = surface.toImage()->encodePng();
    ASSERT_TRUE(png);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char const*>(png->data()), png->size());
}

// Empty when the tile matches the golden; otherwise what differs, with the painted tile written to the temporary
// folder.
std::string compareWithGolden(Surface const& tile, std::string const& name)
{
    const std::filesystem::path golden = std::filesystem::path(INKVANE_PAINTER_GOLDENS) / (name + ".png");
    if (std::getenv("INKVANE_UPDATE_GOLDENS")) {
        writePng(tile, golden);
        return {};
    }
    auto png = readPng(golden);
    if (!png)
        return "cannot read " + golden.string();
    if (png->width != tile.width() || png->height != tile.height())
        return golden.string() + " has another size";
    int differing = 0;
    std::string first;
    for (int y = 0; y < tile.height(); ++y)
        for (int x = 0; x < tile.width(); ++x) {
            uint8_t const* want = &png->rgba[(static_cast<size_t>(y) * png->width + x) * 4];
            const Color got = tile.pixel(x, y);
            int const channels[4][2]
                = {{got.red(), want[0]}, {got.green(), want[1]}, {got.blue(), want[2]}, {got.alpha(), want[3]}};
            bool same = true;
            for (auto [a, b] : channels)
                same = same && std::abs(a - b) <= kTolerance;
            if (!same && differing++ == 0)
                first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    if (differing == 0)
        return {};
    const std::filesystem::path actual = std::filesystem::temp_directory_path() / ("inkvane-" + name + ".actual.png");
    writePng(tile, actual);
    return std::to_string(differing) + " pixels differ, " + first + "; painted: " + actual.string();
}

StrokePtr make(Stroke s) { return std::make_shared<const Stroke>(std::move(s)); }

std::vector<Offset> wave(double fromX, double toX, double y, double amplitude)
{
    std::vector<Offset> points;
    for (double x = fromX; x <= toX; x += 2)
        points.push_back({x, y + amplitude * std::sin((x - fromX) / 7)});
    return points;
}

std::vector<double> rising(size_t count)
{
    std::vector<double> pressures;
    for (size_t i = 0; i < count; ++i)
        pressures.push_back(0.1 + 0.9 * static_cast<double>(i) / static_cast<double>(count - 1));
    return pressures;
}

TEST(WindowV2AnnotationPainterGolden, MarksMatchTheirTiles)
{
    const Color red(0xFFF44336), blue(0xFF2196F3);
    auto const penWave = wave(8, 56, 32, 10);
    struct Fixture {
        char const* name;
        std::vector<Stroke> strokes;
    };
    const Fixture fixtures[] = {
        {"pen_pressure",
            {{.tool = Tools::draw, .color = red, .width = 10, .points = penWave, .pressures = rising(penWave.size())}}},
        // Each dash of the outline is stroked, not filled.
        {"pen_dashed",
            {{.tool = Tools::draw,
                .color = blue,
                .width = 6,
                .points = penWave,
                .pressures = std::vector<double>(penWave.size(), 0.6),
                .strokePattern = StrokePattern::dashed}}},
        // The highlighter has no dashed form: its pattern is ignored.
        {"highlighter_dashed_pattern",
            {{.tool = Tools::hightlight,
                .color = Color(0x99E0C000),
                .width = 16,
                .points = wave(10, 54, 32, 6),
                .strokePattern = StrokePattern::dashed}}},
        {"line_round_caps", {{.tool = Tools::line, .color = red, .width = 12, .points = {{14, 18}, {50, 46}}}}},
        {"arrow_two_sided_dashed",
            {{.tool = Tools::arrows,
                .color = blue,
                .width = 3,
                .points = {{6, 50}, {58, 14}},
                .strokePattern = StrokePattern::dashed,
                .twoSidedArrow = true}}},
        {"diamond_outline",
            {{.tool = Tools::shapes,
                .color = red,
                .width = 4,
                .startPosition = Offset {8, 12},
                .endPosition = Offset {56, 52},
                .shapeKind = ShapeKind::diamond,
                .fillStyle = ShapeFillStyle::stroke}}},
        // Flat borders show their joins: square corners on the rectangle, cut tips on the diamond (past the miter
        // limit).
        {"flat_shape_borders",
            {{.tool = Tools::shapes,
                 .color = red,
                 .width = 8,
                 .startPosition = Offset {10, 8},
                 .endPosition = Offset {54, 22},
                 .shapeKind = ShapeKind::square,
                 .fillStyle = ShapeFillStyle::stroke},
                {.tool = Tools::shapes,
                    .color = blue,
                    .width = 6,
                    .startPosition = Offset {8, 40},
                    .endPosition = Offset {56, 50},
                    .shapeKind = ShapeKind::diamond,
                    .fillStyle = ShapeFillStyle::stroke}}},
    };
    for (Fixture const& f : fixtures) {
        SCOPED_TRACE(f.name);
        auto list = std::make_shared<PaintedStrokes>();
        for (Stroke const& s : f.strokes) {
            auto stroke = make(s);
            list->push_back({static_cast<StrokeId>(list->size()), stroke, stroke->bounds()});
        }
        WindowV2AnnotationPainter::Fields fields;
        fields.strokes = list;
        Surface tile(kTile, kTile);
        tile.clear(Color(0xFFFFFFFF));
        Canvas canvas(tile);
        WindowV2AnnotationPainter(fields).paint(canvas, {kTile, kTile});
        EXPECT_EQ(compareWithGolden(tile, f.name), "");
    }
}

} // namespace
} // namespace inkvane
