#include "logic/window_v2/annotation_painter.hpp"

#include "engine/painting/canvas.hpp"
#include "engine/painting/surface.hpp"
#include "logic/window_v2/screenshot_overlays.hpp"
#include "logic/window_v2/services/window_v2_state.hpp"

#include <algorithm>
#include <unordered_map>

namespace inkvane {

namespace {

// The record of a stroke that is drawn again rather than from what it kept.
CoverageRecord incompleteRecord()
{
    CoverageRecord record;
    record.markIncomplete();
    return record;
}

}

// ---- raster cache ----

// Everything besides the stroke objects that decides the raster's pixels.
struct AnnotationRasterCache::Key {
    int width = 0;
    int height = 0;
    Transform transform;
    Offset windowOrigin;
    StrokeOptions strokeOptions;
    bool twoSidedArrow = false;
    ShapeKind shape = ShapeKind::square;
    ShapeFillStyle fillStyle = ShapeFillStyle::stroke;
    BorderPattern borderPattern = BorderPattern::solid;
    friend bool operator==(const Key&, const Key&) = default;
};

AnnotationRasterCache::AnnotationRasterCache() = default;
AnnotationRasterCache::~AnnotationRasterCache() = default;

void AnnotationRasterCache::clear()
{
    m_layer.reset();
    m_scratch.reset();
    m_key.reset();
    m_strokes.clear();
    m_list.reset();
    m_ink.clear();
    m_coverage.clear();
    m_spareStrokes = {};
    m_spareInk = {};
    m_spareCoverage = {};
    m_left.clear();
    m_textEditMarker.reset();
    m_activeStroke.clearPaths();
}

void AnnotationRasterCache::keepLeft(StrokePtr stroke, InkCover ink, CoverageRecord coverage)
{
    // A few strokes, as an eraser's drag removes them one change at a time; undone, they come back one by one.
    static constexpr size_t kKept = 32;
    static constexpr size_t kBytesKept = 8 << 20;
    if (!stroke || !coverage.complete())
        return;
    m_left.push_back({ std::move(stroke), std::move(ink), std::move(coverage) });
    size_t bytes = 0;
    for (const auto& left : m_left)
        bytes += left.coverage.bytes();
    while (m_left.size() > kKept || (bytes > kBytesKept && m_left.size() > 1)) {
        bytes -= m_left.front().coverage.bytes();
        m_left.erase(m_left.begin());
    }
}

bool AnnotationRasterCache::takeLeft(const Stroke* stroke, InkCover& ink, CoverageRecord* coverage)
{
    for (auto it = m_left.rbegin(); it != m_left.rend(); ++it) {
        if (it->stroke.get() != stroke)
            continue;
        if (!coverage) {
            ink = it->ink; // only looked at
            return true;
        }
        ink = std::move(it->ink);
        *coverage = std::move(it->coverage);
        m_left.erase(std::next(it).base());
        return true;
    }
    return false;
}

// ---- painter ----

WindowV2AnnotationPainter::WindowV2AnnotationPainter(Fields fields)
    : m_fields(std::move(fields))
{
}

bool WindowV2AnnotationPainter::shouldRepaint(const CustomPainter& oldPainter) const
{
    const auto* old = dynamic_cast<const WindowV2AnnotationPainter*>(&oldPainter);
    if (!old)
        return true;
    return m_fields.version != old->m_fields.version || m_fields.hoverVersion != old->m_fields.hoverVersion
        || m_fields.strokes != old->m_fields.strokes
        || m_fields.activeStroke != old->m_fields.activeStroke;
}

namespace {

// Whether the pointer held is to the object, and not to another made where an earlier one was.
template <typename T> bool sameObject(const std::weak_ptr<const T>& held, const std::shared_ptr<const T>& object)
{
    return !held.expired() && !held.owner_before(object) && !object.owner_before(held);
}

} // namespace

namespace {

// Walks two lists whose ids rise, calling left(i) for each entry of `before` and came(entry) for each of `now` that
// the other list does not hold with the same id and stroke; false, perhaps after some calls, where the ids do not rise.
template <typename Left, typename Came>
bool mergeById(const PaintedStrokes& before, const PaintedStrokes& now, Left&& left, Came&& came)
{
    size_t i = 0, k = 0;
    while (i < before.size() || k < now.size()) {
        if ((i > 0 && i < before.size() && before[i].id <= before[i - 1].id)
            || (k > 0 && k < now.size() && now[k].id <= now[k - 1].id))
            return false;
        if (k == now.size() || (i < before.size() && before[i].id < now[k].id)) {
            left(i++);
        } else if (i == before.size() || now[k].id < before[i].id) {
            came(now[k++]);
        } else {
            if (before[i].stroke != now[k].stroke) {
                left(i);
                came(now[k]);
            }
            ++i;
            ++k;
        }
    }
    return true;
}

} // namespace

std::optional<Rect> WindowV2AnnotationPainter::repaintRegion(const CustomPainter& oldPainter, Size) const
{
    const auto* old = dynamic_cast<const WindowV2AnnotationPainter*>(&oldPainter);
    if (!old)
        return std::nullopt;
    const Fields& f = m_fields;
    const Fields& o = old->m_fields;
    const ShapeToolOptions &shapes = f.toolOptions.shapes, &oldShapes = o.toolOptions.shapes;
    // What else shapes the strokes, or the screenshot overlays under them, changes all of the window.
    if (!f.rasterCache || f.rasterCache != o.rasterCache || f.screenshotState || o.screenshotState
        || f.windowOrigin != o.windowOrigin || !(f.strokeOptions == o.strokeOptions)
        || f.toolOptions.arrows.twoSidedArrow != o.toolOptions.arrows.twoSidedArrow || shapes.shape != oldShapes.shape
        || shapes.fillStyle != oldShapes.fillStyle || shapes.borderPattern != oldShapes.borderPattern)
        return std::nullopt;
    std::optional<Rect> region;
    auto add = [&](const std::optional<Rect>& r) {
        if (r && !r->isEmpty())
            region = region ? region->expandToInclude(*r) : *r;
    };

    static const PaintedStrokes none;
    const PaintedStrokes& now = f.strokes ? *f.strokes : none;
    const PaintedStrokes& before = o.strokes ? *o.strokes : none;
    const AnnotationRasterCache& cache = *f.rasterCache;
    if ((f.strokes != o.strokes || f.textEditMarker != o.textEditMarker) && !cache.m_key)
        return std::nullopt; // nothing drawn yet to measure ink by
    // Stored strokes by the ink that drawing them records, which reaches past their boxes (caps, miters, marks
    // stacked above text): the raster's record of a stroke that went, a fresh one of a stroke that came.
    auto addInk = [&](const InkCover& ink) { add(desktopRect(cache, ink.bounds())); };
    if (f.strokes != o.strokes) {
        const bool cachedBefore = cache.m_strokes.size() == before.size();
        auto came = [&](const StrokeMap::Entry& entry) {
            InkCover ink;
            if (entry.stroke && f.rasterCache->takeLeft(entry.stroke.get(), ink, nullptr))
                addInk(ink);
            else if (entry.stroke)
                addInk(measureInk(cache, *entry.stroke, hovered(entry)));
        };
        auto left = [&](size_t i) {
            if (!before[i].stroke)
                return;
            if (cachedBefore && cache.m_strokes[i] == before[i].stroke)
                addInk(cache.m_ink[i]);
            else
                addInk(measureInk(cache, *before[i].stroke, o.textEditMarker == before[i].id));
        };
        // Both lists in the order of their ids, as the store keeps them: an entry in both, with the same stroke,
        // stays where it was among the others, and the picture changes only where the others went or came.
        if (!mergeById(before, now, left, came)) {
            // Strokes that came or went; those in both must keep their order.
            std::unordered_map<const Stroke*, size_t> beforeIndex;
            for (size_t i = 0; i < before.size(); ++i)
                beforeIndex.emplace(before[i].stroke.get(), i);
            std::vector<bool> kept(before.size());
            std::optional<size_t> last;
            for (const auto& entry : now) {
                auto it = beforeIndex.find(entry.stroke.get());
                if (it == beforeIndex.end()) {
                    came(entry);
                    continue;
                }
                if (last && it->second <= *last)
                    return std::nullopt;
                last = it->second;
                kept[it->second] = true;
            }
            for (size_t i = 0; i < before.size(); ++i)
                if (!kept[i])
                    left(i);
        }
    }
    if (f.textEditMarker != o.textEditMarker)
        for (const auto* list : { &before, &now })
            for (const auto& entry : *list)
                if (entry.stroke && (entry.id == f.textEditMarker || entry.id == o.textEditMarker))
                    addInk(measureInk(cache, *entry.stroke, true)); // the outline only adds ink
    add(f.rasterCache->activeStroke().change(f.activeStroke, f.strokeOptions));
    return region ? region->shift(-f.windowOrigin) : Rect::zero();
}

void WindowV2AnnotationPainter::paint(Canvas& canvas, Size size) const
{
    if (m_fields.screenshotState)
        paintScreenshotOverlays(canvas, size);

    // The list is held for the whole paint, so it cannot change under it.
    const std::shared_ptr<const PaintedStrokes> strokes = m_fields.strokes;
    const bool cached = !m_fields.screenshotState && m_fields.rasterCache && paintStoredFromCache(canvas);
    canvas.save();
    canvas.translate(-m_fields.windowOrigin.dx, -m_fields.windowOrigin.dy);
    if (!cached && strokes)
        drawStrokes(canvas, strokes->begin(), strokes->end());
    if (m_fields.activeStroke)
        strokePainter().drawActive(
            canvas, m_fields.activeStroke, m_fields.rasterCache ? &m_fields.rasterCache->activeStroke() : nullptr);
    canvas.restore();
    if (m_fields.rasterCache)
        m_fields.rasterCache->activeStroke().painted(m_fields.activeStroke, m_fields.strokeOptions);
}

void WindowV2AnnotationPainter::drawStrokes(
    Canvas& canvas, PaintedStrokes::const_iterator from, PaintedStrokes::const_iterator to) const
{
    for (auto it = from; it != to; ++it) {
        if (it->stroke)
            drawStroke(canvas, *it->stroke, hovered(*it));
    }
}

bool WindowV2AnnotationPainter::paintStoredFromCache(Canvas& canvas) const
{
    AnnotationRasterCache& cache = *m_fields.rasterCache;
    AnnotationRasterCache::Key key { canvas.deviceWidth(), canvas.deviceHeight(), canvas.transform(),
        m_fields.windowOrigin, m_fields.strokeOptions, m_fields.toolOptions.arrows.twoSidedArrow,
        m_fields.toolOptions.shapes.shape, m_fields.toolOptions.shapes.fillStyle,
        m_fields.toolOptions.shapes.borderPattern };
    static const PaintedStrokes none;
    const PaintedStrokes& strokes = m_fields.strokes ? *m_fields.strokes : none;

    const bool sameKey = cache.m_layer && cache.m_key && *cache.m_key == key;
    bool prefix = sameKey && cache.m_textEditMarker == m_fields.textEditMarker
        && cache.m_strokes.size() <= strokes.size();
    const bool sameList = sameObject(cache.m_list, m_fields.strokes);
    for (size_t i = 0; prefix && !sameList && i < cache.m_strokes.size(); ++i)
        prefix = cache.m_strokes[i] == strokes[i].stroke;

    if (prefix) {
        cache.m_scratch.reset();
        // Strokes appended since are drawn onto the raster.
        if (cache.m_strokes.size() < strokes.size())
            drawOntoLayer(cache, strokes, cache.m_strokes.size());
    } else if (!sameKey || !redrawChangedRegions(cache, strokes)) {
        if (!cache.m_layer || cache.m_layer->width() != key.width || cache.m_layer->height() != key.height)
            cache.m_layer = std::make_unique<Surface>(key.width, key.height);
        else
            cache.m_layer->clear();
        cache.m_key = std::make_unique<AnnotationRasterCache::Key>(key);
        cache.m_scratch.reset();
        cache.m_strokes.clear();
        cache.m_ink.clear();
        cache.m_coverage.clear();
        cache.m_left.clear();
        drawOntoLayer(cache, strokes, 0);
        ++cache.m_rebuilds;
    }
    cache.m_list = m_fields.strokes;
    if (!strokes.empty())
        canvas.drawSurface(*cache.m_layer);
    return true;
}

bool WindowV2AnnotationPainter::hovered(const StrokeMap::Entry& entry) const
{
    return m_fields.textEditMarker && *m_fields.textEditMarker == entry.id;
}

InkCover WindowV2AnnotationPainter::drawRecordingInk(
    Canvas& canvas, const StrokeMap::Entry& entry, const Rect& raster, CoverageRecord& coverage) const
{
    InkCover ink(raster);
    canvas.recordInkInto(&ink);
    canvas.recordCoverageInto(&coverage);
    drawStroke(canvas, *entry.stroke, hovered(entry));
    canvas.recordInkInto(nullptr);
    canvas.recordCoverageInto(nullptr);
    ink.compact();
    if (coverage.complete())
        coverage.compact();
    else
        coverage = incompleteRecord(); // drawn again when needed
    return ink;
}

InkCover WindowV2AnnotationPainter::measureInk(
    const AnnotationRasterCache& cache, const Stroke& stroke, bool hoveredText, CoverageRecord* coverage) const
{
    // Drawn onto a pixel of its own, as a corner of the raster: the ink and the coverage are recorded whatever the
    // surface, and nearly nothing is drawn.
    Surface probe(1, 1);
    Canvas canvas(probe, DevicePart { 0, 0, cache.m_key->width, cache.m_key->height });
    canvas.setTransform(cache.m_key->transform);
    canvas.translate(-m_fields.windowOrigin.dx, -m_fields.windowOrigin.dy);
    InkCover ink(Rect::fromLTWH(0, 0, cache.m_key->width, cache.m_key->height));
    canvas.recordInkInto(&ink);
    canvas.recordCoverageInto(coverage);
    drawStroke(canvas, stroke, hoveredText);
    canvas.recordInkInto(nullptr);
    canvas.recordCoverageInto(nullptr);
    ink.compact();
    if (coverage && !coverage->complete())
        *coverage = incompleteRecord();
    else if (coverage)
        coverage->compact();
    return ink;
}

Rect WindowV2AnnotationPainter::desktopRect(const AnnotationRasterCache& cache, const Rect& device) const
{
    if (device.isEmpty())
        return Rect::zero();
    const Transform& t = cache.m_key->transform;
    const double det = t.xx * t.yy - t.xy * t.yx;
    if (det == 0)
        return Rect::zero();
    std::optional<Rect> out;
    for (Offset p : { device.topLeft(), device.topRight(), device.bottomLeft(), device.bottomRight() }) {
        const double dx = p.dx - t.x0, dy = p.dy - t.y0;
        const Offset q { (t.yy * dx - t.xy * dy) / det, (t.xx * dy - t.yx * dx) / det };
        out = out ? out->expandToInclude(Rect::fromPoints(q, q)) : Rect::fromPoints(q, q);
    }
    return out->shift(m_fields.windowOrigin);
}

void WindowV2AnnotationPainter::drawOntoLayer(
    AnnotationRasterCache& cache, const PaintedStrokes& strokes, size_t from) const
{
    const Rect raster = Rect::fromLTWH(0, 0, cache.m_key->width, cache.m_key->height);
    Canvas canvas(*cache.m_layer);
    canvas.setTransform(cache.m_key->transform);
    canvas.translate(-m_fields.windowOrigin.dx, -m_fields.windowOrigin.dy);
    cache.m_strokes.resize(from);
    cache.m_ink.resize(from);
    cache.m_coverage.resize(from);
    for (size_t i = from; i < strokes.size(); ++i) {
        cache.m_strokes.push_back(strokes[i].stroke);
        cache.m_coverage.emplace_back();
        cache.m_ink.push_back(strokes[i].stroke ? drawRecordingInk(canvas, strokes[i], raster, cache.m_coverage.back())
                                                : InkCover(raster));
        cache.m_strokesDrawn += strokes[i].stroke != nullptr;
    }
    cache.m_textEditMarker = m_fields.textEditMarker;
}

std::optional<WindowV2AnnotationPainter::Changes> WindowV2AnnotationPainter::changes(
    AnnotationRasterCache& cache, const PaintedStrokes& strokes) const
{
    const Rect raster = Rect::fromLTWH(0, 0, cache.m_key->width, cache.m_key->height);
    Changes out { std::move(cache.m_spareStrokes), std::move(cache.m_spareInk), std::move(cache.m_spareCoverage),
        InkCover(raster) };
    out.strokes.clear();
    out.ink.clear();
    out.coverage.clear();
    out.strokes.reserve(strokes.size());
    out.ink.reserve(strokes.size());
    out.coverage.reserve(strokes.size());
    // Where each cached stroke sits, looked up only once the lists part.
    std::unordered_map<const Stroke*, size_t> cachedIndex;
    size_t next = 0; // the first cached stroke not yet matched or given up
    // A stroke new to the raster: its ink and coverage as kept when it left, or measured.
    auto came = [&](const StrokeMap::Entry& entry) {
        out.strokes.push_back(entry.stroke);
        out.ink.emplace_back(raster);
        out.coverage.emplace_back();
        if (entry.stroke && !cache.takeLeft(entry.stroke.get(), out.ink.back(), &out.coverage.back()))
            out.ink.back() = measureInk(cache, *entry.stroke, hovered(entry), &out.coverage.back());
        out.damage.merge(out.ink.back());
    };
    auto left = [&](size_t j) {
        out.damage.merge(cache.m_ink[j]);
        cache.keepLeft(std::move(cache.m_strokes[j]), std::move(cache.m_ink[j]), std::move(cache.m_coverage[j]));
    };
    const bool markerMoved = cache.m_textEditMarker != m_fields.textEditMarker;
    for (size_t k = 0; k < strokes.size(); ++k) {
        const auto& entry = strokes[k];
        size_t at = next;
        const auto cachedAt = [&](size_t j) { return j < cache.m_strokes.size() ? cache.m_strokes[j] : nullptr; };
        if (cachedAt(at) != entry.stroke && cachedAt(at + 1) == entry.stroke && entry.stroke) {
            at = next + 1; // one stroke left here: the usual erase, without a look-up
        } else if (cachedAt(at) != entry.stroke && k + 1 < strokes.size() && cachedAt(at) == strokes[k + 1].stroke
            && cachedAt(at)) {
            came(entry); // one stroke came back here: the usual undo or redo of an erase
            continue;
        } else if (cachedAt(at) != entry.stroke) {
            if (cachedIndex.empty()) {
                for (size_t j = next; j < cache.m_strokes.size(); ++j)
                    if (!cachedIndex.emplace(cache.m_strokes[j].get(), j).second)
                        return std::nullopt; // one stroke twice: positions say nothing
            }
            auto found = cachedIndex.find(entry.stroke.get());
            if (found == cachedIndex.end()) {
                came(entry); // new to the raster: put back by an undo or a redo
                continue;
            }
            if (found->second < next)
                return std::nullopt; // another order
            at = found->second;
        }
        for (size_t j = next; j < at; ++j)
            left(j);
        next = at + 1;
        const bool hoverChanged = markerMoved
            && ((cache.m_textEditMarker && *cache.m_textEditMarker == entry.id) || hovered(entry));
        // Moved: a list of thousands then costs no count taken and given back.
        out.strokes.push_back(std::move(cache.m_strokes[at]));
        if (hoverChanged) {
            // The text box gains or loses its outline.
            out.damage.merge(cache.m_ink[at]);
            out.coverage.emplace_back();
            out.ink.push_back(measureInk(cache, *entry.stroke, hovered(entry), &out.coverage.back()));
            out.damage.merge(out.ink.back());
        } else {
            // The cache takes the covers back when the raster is redrawn, or forgets them all when it is rebuilt.
            out.ink.push_back(std::move(cache.m_ink[at]));
            out.coverage.push_back(std::move(cache.m_coverage[at]));
        }
    }
    for (size_t j = next; j < cache.m_strokes.size(); ++j)
        left(j);
    return out;
}

bool WindowV2AnnotationPainter::redrawChangedRegions(
    AnnotationRasterCache& cache, const PaintedStrokes& strokes) const
{
    auto changed = changes(cache, strokes);
    if (!changed)
        return false;
    const std::vector<Rect> damage = changed->damage.runs();
    const double width = cache.m_key->width, height = cache.m_key->height;
    double area = 0;
    for (const Rect& r : damage)
        area += r.width() * r.height();
    // Past half the window, drawing everything afresh costs about the same.
    if (area > width * height / 2)
        return false;

    if (!damage.empty()) {
        std::vector<size_t> beneath; // the strokes that meet the damage, in order
        bool allKept = true;
        for (size_t i = 0; i < strokes.size(); ++i) {
            if (strokes[i].stroke && changed->ink[i].overlaps(changed->damage)) {
                beneath.push_back(i);
                allKept = allKept && changed->coverage[i].complete();
            }
        }
        if (allKept)
            redrawFromCoverage(cache, *changed, damage, beneath);
        else
            redrawOnScratch(cache, strokes, *changed, damage, beneath);
        cache.m_strokesDrawn += static_cast<int64_t>(beneath.size());
        ++cache.m_regionRedraws;
    }
    std::swap(cache.m_strokes, changed->strokes);
    cache.m_spareStrokes = std::move(changed->strokes);
    std::swap(cache.m_ink, changed->ink);
    std::swap(cache.m_coverage, changed->coverage);
    cache.m_spareInk = std::move(changed->ink);
    cache.m_spareCoverage = std::move(changed->coverage);
    cache.m_textEditMarker = m_fields.textEditMarker;
    return true;
}

// Every stroke that meets the damage kept what it did to the pixels there: the damage is cleared and their coverage
// composited again, in order, only there.
void WindowV2AnnotationPainter::redrawFromCoverage(AnnotationRasterCache& cache, const Changes& changed,
    const std::vector<Rect>& damage, const std::vector<size_t>& beneath) const
{
    Canvas canvas(*cache.m_layer);
    for (const Rect& r : damage)
        canvas.clearRect(r);
    // A stroke has coverage only in the tiles of its ink.
    for (size_t i : beneath)
        canvas.drawRecorded(changed.coverage[i], changed.ink[i].sharedRuns(changed.damage));
}

// The damage is drawn on a surface of the raster's size under the same transform, so that Cairo cuts no stroke
// differently from a full paint: each stroke that is drawn again is clipped to one rectangle, across its whole
// width, for each run of rows in which it meets the damage (Cairo rasterises a shape alike above and below such a
// rectangle, but not beside it, nor in a clip of several rectangles), and each that kept its coverage composites it
// in the damage; then the damaged tiles alone are copied into the raster. A stroke that meets the damage only here
// and there is drawn only there.
void WindowV2AnnotationPainter::redrawOnScratch(AnnotationRasterCache& cache, const PaintedStrokes& strokes,
    const Changes& changed, const std::vector<Rect>& damage, const std::vector<size_t>& beneath) const
{
    const double width = cache.m_key->width, height = cache.m_key->height;
    if (!cache.m_scratch || cache.m_scratch->width() != cache.m_key->width
        || cache.m_scratch->height() != cache.m_key->height)
        cache.m_scratch = std::make_unique<Surface>(cache.m_key->width, cache.m_key->height); // transparent
    Surface& scratch = *cache.m_scratch;
    InkCover drawn(Rect::fromLTWH(0, 0, width, height));
    Canvas canvas(scratch);
    for (size_t i : beneath) {
        const InkCover& ink = changed.ink[i];
        if (changed.coverage[i].complete()) {
            canvas.drawRecorded(changed.coverage[i], ink.sharedRuns(changed.damage));
            continue;
        }
        const Rect across = ink.bounds();
        for (const Rect& rows : ink.sharedRows(changed.damage)) {
            const Rect clip = Rect::fromLTRB(across.left, rows.top, across.right, rows.bottom);
            drawn.addBox(clip);
            canvas.save();
            canvas.clipRect(clip);
            canvas.setTransform(cache.m_key->transform);
            canvas.translate(-m_fields.windowOrigin.dx, -m_fields.windowOrigin.dy);
            drawStroke(canvas, *strokes[i].stroke, hovered(strokes[i]));
            canvas.restore();
        }
    }
    for (const Rect& r : damage) {
        drawn.addBox(r);
        cache.m_layer->copyPixels(scratch, static_cast<int>(r.left), static_cast<int>(r.top),
            static_cast<int>(r.width()), static_cast<int>(r.height()));
    }
    for (const Rect& r : drawn.runs())
        canvas.clearRect(r);
}

void WindowV2AnnotationPainter::drawStroke(Canvas& canvas, const Stroke& stroke, bool hovered) const
{
    strokePainter().draw(canvas, stroke, hovered);
}

StrokePainter WindowV2AnnotationPainter::strokePainter() const
{
    return StrokePainter(m_fields.strokeOptions, m_fields.toolOptions);
}

void WindowV2AnnotationPainter::paintScreenshotOverlays(Canvas& canvas, Size size) const
{
    using namespace screenshot_overlays;
    const WindowV2State& state = *m_fields.screenshotState;
    const Offset origin = m_fields.windowOrigin;
    // Only the immediate mode shows its frozen desktop; the interactive one keeps the live desktop in view.
    if (state.capturedImage && state.screenshotMode() == WindowV2ScreenshotMode::immediateCapture)
        drawCapturedDesktopImage(
            canvas, *state.capturedImage, origin - state.capturedImageOrigin, m_fields.displayScale, size);
    if (state.selectionStart && state.selectionEnd)
        drawSelectionOverlay(canvas, *state.selectionStart, *state.selectionEnd, origin, size);
    if (state.hoveredWindowRect && !state.selectionStart)
        drawSpotlightEffect(canvas, *state.hoveredWindowRect, origin, size);
    if (state.screenshotMode() && !state.selectionStart)
        drawHintText(canvas, size);
}

}
