#include "logic/window_v2/annotation_raster_cache.hpp"

#include "engine/painting/surface.hpp"
#include "logic/window_v2/same_object.hpp"
#include "logic/window_v2/stroke_painter.hpp"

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

// Walks two lists whose ids rise, calling left(i) for each entry of `before` and came(entry) for each of `now` that
// the other list does not hold with the same id and stroke; false, perhaps after some calls, where the ids do not rise.
template <typename Left, typename Came>
bool mergeById(PaintedStrokes const& before, PaintedStrokes const& now, Left&& left, Came&& came)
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

// The same for lists in any order of ids, by their stroke objects: false where the strokes in both changed their
// order.
template <typename Left, typename Came>
bool mergeByStroke(PaintedStrokes const& before, PaintedStrokes const& now, Left&& left, Came&& came)
{
    std::unordered_map<Stroke const*, size_t> beforeIndex;
    for (size_t i = 0; i < before.size(); ++i)
        beforeIndex.emplace(before[i].stroke.get(), i);
    std::vector<bool> kept(before.size());
    std::optional<size_t> last;
    for (auto const& entry : now) {
        auto it = beforeIndex.find(entry.stroke.get());
        if (it == beforeIndex.end()) {
            came(entry);
            continue;
        }
        if (last && it->second <= *last)
            return false;
        last = it->second;
        kept[it->second] = true;
    }
    for (size_t i = 0; i < before.size(); ++i)
        if (!kept[i])
            left(i);
    return true;
}

PaintedStrokes const& listOf(StoredStrokes const& stored)
{
    static const PaintedStrokes none;
    return stored.list ? *stored.list : none;
}

} // namespace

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
    friend bool operator==(Key const&, Key const&) = default;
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

void AnnotationRasterCache::paint(Canvas& canvas, StoredStrokes const& stored)
{
    ToolOptions const& tools = stored.painter.toolOptions();
    const Key key {canvas.deviceWidth(), canvas.deviceHeight(), canvas.transform(), stored.windowOrigin,
        stored.painter.strokeOptions(), tools.arrows.twoSidedArrow, tools.shapes.shape, tools.shapes.fillStyle,
        tools.shapes.borderPattern};
    PaintedStrokes const& strokes = listOf(stored);

    bool const sameKey = m_layer && m_key && *m_key == key;
    bool prefix = sameKey && m_textEditMarker == stored.textEditMarker && m_strokes.size() <= strokes.size();
    bool const sameList = sameObject(m_list, stored.list);
    for (size_t i = 0; prefix && !sameList && i < m_strokes.size(); ++i)
        prefix = m_strokes[i] == strokes[i].stroke;

    if (prefix) {
        m_scratch.reset();
        // Strokes appended since are drawn onto the raster.
        if (m_strokes.size() < strokes.size())
            drawOntoLayer(stored, m_strokes.size());
    } else if (!sameKey || !redrawChangedRegions(stored)) {
        rebuild(key, stored);
    }
    m_list = stored.list;
    if (!strokes.empty())
        canvas.drawSurface(*m_layer);
}

void AnnotationRasterCache::rebuild(Key const& key, StoredStrokes const& stored)
{
    if (!m_layer || m_layer->width() != key.width || m_layer->height() != key.height)
        m_layer = std::make_unique<Surface>(key.width, key.height);
    else
        m_layer->clear();
    m_key = std::make_unique<Key>(key);
    m_scratch.reset();
    m_strokes.clear();
    m_ink.clear();
    m_coverage.clear();
    m_left.clear();
    drawOntoLayer(stored, 0);
    ++m_rebuilds;
}

std::optional<Rect> AnnotationRasterCache::storedChange(StoredStrokes const& o, StoredStrokes const& f) const
{
    PaintedStrokes const& now = listOf(f);
    PaintedStrokes const& before = listOf(o);
    if ((f.list != o.list || f.textEditMarker != o.textEditMarker) && !m_key)
        return std::nullopt; // nothing drawn yet to measure ink by
    std::optional<Rect> region;
    // Stored strokes by the ink that drawing them records, which reaches past their boxes (caps, miters, marks
    // stacked above text): the raster's record of a stroke that went, a fresh one of a stroke that came.
    auto addInk = [&](InkCover const& ink) {
        const Rect r = desktopRect(ink.bounds(), f.windowOrigin);
        if (!r.isEmpty())
            region = region ? region->expandToInclude(r) : r;
    };
    if (f.list != o.list) {
        bool const cachedBefore = m_strokes.size() == before.size();
        auto came = [&](StrokeMap::Entry const& entry) {
            if (!entry.stroke)
                return;
            if (const InkCover* ink = leftInk(entry.stroke.get()))
                addInk(*ink);
            else
                addInk(measureInk(f, *entry.stroke, f.hovered(entry)));
        };
        auto left = [&](size_t i) {
            if (!before[i].stroke)
                return;
            if (cachedBefore && m_strokes[i] == before[i].stroke)
                addInk(m_ink[i]);
            else
                addInk(measureInk(f, *before[i].stroke, o.textEditMarker == before[i].id));
        };
        // Both lists in the order of their ids, as the store keeps them: an entry in both, with the same stroke,
        // stays where it was among the others, and the picture changes only where the others went or came.
        if (!mergeById(before, now, left, came) && !mergeByStroke(before, now, left, came))
            return std::nullopt;
    }
    if (f.textEditMarker != o.textEditMarker)
        for (auto const* list : {&before, &now})
            for (auto const& entry : *list)
                if (entry.stroke && (entry.id == f.textEditMarker || entry.id == o.textEditMarker))
                    addInk(measureInk(f, *entry.stroke, true)); // the outline only adds ink
    return region.value_or(Rect::zero());
}

void AnnotationRasterCache::keepLeft(StrokePtr stroke, InkCover ink, CoverageRecord coverage)
{
    // A few strokes, as an eraser's drag removes them one change at a time; undone, they come back one by one.
    static constexpr size_t kKept = 32;
    static constexpr size_t kBytesKept = 8 << 20;
    if (!stroke || !coverage.complete())
        return;
    m_left.push_back({std::move(stroke), std::move(ink), std::move(coverage)});
    size_t bytes = 0;
    for (auto const& left : m_left)
        bytes += left.coverage.bytes();
    while (m_left.size() > kKept || (bytes > kBytesKept && m_left.size() > 1)) {
        bytes -= m_left.front().coverage.bytes();
        m_left.erase(m_left.begin());
    }
}

bool AnnotationRasterCache::takeLeft(Stroke const* stroke, InkCover& ink, CoverageRecord& coverage)
{
    for (auto it = m_left.rbegin(); it != m_left.rend(); ++it) {
        if (it->stroke.get() != stroke)
            continue;
        ink = std::move(it->ink);
        coverage = std::move(it->coverage);
        m_left.erase(std::next(it).base());
        return true;
    }
    return false;
}

InkCover const* AnnotationRasterCache::leftInk(Stroke const* stroke) const
{
    for (auto it = m_left.rbegin(); it != m_left.rend(); ++it)
        if (it->stroke.get() == stroke)
            return &it->ink;
    return nullptr;
}

Rect AnnotationRasterCache::raster() const { return Rect::fromLTWH(0, 0, m_key->width, m_key->height); }

InkCover AnnotationRasterCache::drawRecordingInk(
    Canvas& canvas, StoredStrokes const& stored, Stroke const& stroke, bool hoveredText, CoverageRecord* coverage) const
{
    InkCover ink(raster());
    canvas.recordInkInto(&ink);
    canvas.recordCoverageInto(coverage);
    stored.painter.draw(canvas, stroke, hoveredText);
    canvas.recordInkInto(nullptr);
    canvas.recordCoverageInto(nullptr);
    ink.compact();
    if (coverage && coverage->complete())
        coverage->compact();
    else if (coverage)
        *coverage = incompleteRecord(); // drawn again when needed
    return ink;
}

InkCover AnnotationRasterCache::measureInk(
    StoredStrokes const& stored, Stroke const& stroke, bool hoveredText, CoverageRecord* coverage) const
{
    // Drawn onto a pixel of its own, as a corner of the raster: the ink and the coverage are recorded whatever the
    // surface, and nearly nothing is drawn.
    Surface probe(1, 1);
    Canvas canvas(probe, DevicePart {0, 0, m_key->width, m_key->height});
    canvas.setTransform(m_key->transform);
    canvas.translate(-stored.windowOrigin.dx, -stored.windowOrigin.dy);
    return drawRecordingInk(canvas, stored, stroke, hoveredText, coverage);
}

Rect AnnotationRasterCache::desktopRect(Rect const& device, Offset windowOrigin) const
{
    if (device.isEmpty())
        return Rect::zero();
    Transform const& t = m_key->transform;
    double const det = t.xx * t.yy - t.xy * t.yx;
    if (det == 0)
        return Rect::zero();
    std::optional<Rect> out;
    for (Offset p : {device.topLeft(), device.topRight(), device.bottomLeft(), device.bottomRight()}) {
        double const dx = p.dx - t.x0, dy = p.dy - t.y0;
        const Offset q {(t.yy * dx - t.xy * dy) / det, (t.xx * dy - t.yx * dx) / det};
        out = out ? out->expandToInclude(Rect::fromPoints(q, q)) : Rect::fromPoints(q, q);
    }
    return out->shift(windowOrigin);
}

void AnnotationRasterCache::drawOntoLayer(StoredStrokes const& stored, size_t from)
{
    PaintedStrokes const& strokes = listOf(stored);
    Canvas canvas(*m_layer);
    canvas.setTransform(m_key->transform);
    canvas.translate(-stored.windowOrigin.dx, -stored.windowOrigin.dy);
    m_strokes.resize(from);
    m_ink.resize(from);
    m_coverage.resize(from);
    for (size_t i = from; i < strokes.size(); ++i) {
        m_strokes.push_back(strokes[i].stroke);
        m_coverage.emplace_back();
        m_ink.push_back(strokes[i].stroke
                ? drawRecordingInk(canvas, stored, *strokes[i].stroke, stored.hovered(strokes[i]), &m_coverage.back())
                : InkCover(raster()));
        m_strokesDrawn += strokes[i].stroke != nullptr;
    }
    m_textEditMarker = stored.textEditMarker;
}

AnnotationRasterCache::Changes AnnotationRasterCache::spareChanges(size_t strokes)
{
    Changes out {std::move(m_spareStrokes), std::move(m_spareInk), std::move(m_spareCoverage), InkCover(raster())};
    out.strokes.clear();
    out.ink.clear();
    out.coverage.clear();
    out.strokes.reserve(strokes);
    out.ink.reserve(strokes);
    out.coverage.reserve(strokes);
    return out;
}

void AnnotationRasterCache::moveKept(
    Changes& out, size_t at, StoredStrokes const& stored, StrokeMap::Entry const& entry, bool hoverChanged)
{
    // Moved: a list of thousands then costs no count taken and given back.
    out.strokes.push_back(std::move(m_strokes[at]));
    if (hoverChanged) {
        // The text box gains or loses its outline.
        out.damage.merge(m_ink[at]);
        out.coverage.emplace_back();
        out.ink.push_back(measureInk(stored, *entry.stroke, stored.hovered(entry), &out.coverage.back()));
        out.damage.merge(out.ink.back());
    } else {
        // The cache takes the covers back when the raster is redrawn, or forgets them all when it is rebuilt.
        out.ink.push_back(std::move(m_ink[at]));
        out.coverage.push_back(std::move(m_coverage[at]));
    }
}

std::optional<AnnotationRasterCache::Changes> AnnotationRasterCache::changes(StoredStrokes const& stored)
{
    PaintedStrokes const& strokes = listOf(stored);
    Changes out = spareChanges(strokes.size());
    // Where each cached stroke sits, looked up only once the lists part.
    std::unordered_map<Stroke const*, size_t> cachedIndex;
    size_t next = 0; // the first cached stroke not yet matched or given up
    // A stroke new to the raster: its ink and coverage as kept when it left, or measured.
    auto came = [&](StrokeMap::Entry const& entry) {
        out.strokes.push_back(entry.stroke);
        out.ink.emplace_back(raster());
        out.coverage.emplace_back();
        if (entry.stroke && !takeLeft(entry.stroke.get(), out.ink.back(), out.coverage.back()))
            out.ink.back() = measureInk(stored, *entry.stroke, stored.hovered(entry), &out.coverage.back());
        out.damage.merge(out.ink.back());
    };
    auto left = [&](size_t j) {
        out.damage.merge(m_ink[j]);
        keepLeft(std::move(m_strokes[j]), std::move(m_ink[j]), std::move(m_coverage[j]));
    };
    bool const markerMoved = m_textEditMarker != stored.textEditMarker;
    for (size_t k = 0; k < strokes.size(); ++k) {
        auto const& entry = strokes[k];
        size_t at = next;
        auto const cachedAt = [&](size_t j) { return j < m_strokes.size() ? m_strokes[j] : nullptr; };
        if (cachedAt(at) != entry.stroke && cachedAt(at + 1) == entry.stroke && entry.stroke) {
            at = next + 1; // one stroke left here: the usual erase, without a look-up
        } else if (cachedAt(at) != entry.stroke && k + 1 < strokes.size() && cachedAt(at) == strokes[k + 1].stroke
            && cachedAt(at)) {
            came(entry); // one stroke came back here: the usual undo or redo of an erase
            continue;
        } else if (cachedAt(at) != entry.stroke) {
            if (cachedIndex.empty()) {
                for (size_t j = next; j < m_strokes.size(); ++j)
                    if (!cachedIndex.emplace(m_strokes[j].get(), j).second)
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
        bool const hoverChanged
            = markerMoved && ((m_textEditMarker && *m_textEditMarker == entry.id) || stored.hovered(entry));
        moveKept(out, at, stored, entry, hoverChanged);
    }
    for (size_t j = next; j < m_strokes.size(); ++j)
        left(j);
    return out;
}

bool AnnotationRasterCache::redrawChangedRegions(StoredStrokes const& stored)
{
    PaintedStrokes const& strokes = listOf(stored);
    auto changed = changes(stored);
    if (!changed)
        return false;
    const std::vector<Rect> damage = changed->damage.runs();
    double const width = m_key->width, height = m_key->height;
    double area = 0;
    for (Rect const& r : damage)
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
            redrawFromCoverage(*changed, damage, beneath);
        else
            redrawOnScratch(stored, *changed, damage, beneath);
        m_strokesDrawn += static_cast<int64_t>(beneath.size());
        ++m_regionRedraws;
    }
    std::swap(m_strokes, changed->strokes);
    m_spareStrokes = std::move(changed->strokes);
    std::swap(m_ink, changed->ink);
    std::swap(m_coverage, changed->coverage);
    m_spareInk = std::move(changed->ink);
    m_spareCoverage = std::move(changed->coverage);
    m_textEditMarker = stored.textEditMarker;
    return true;
}

// Every stroke that meets the damage kept what it did to the pixels there: the damage is cleared and their coverage
// composited again, in order, only there.
void AnnotationRasterCache::redrawFromCoverage(
    Changes const& changed, std::vector<Rect> const& damage, std::vector<size_t> const& beneath)
{
    Canvas canvas(*m_layer);
    for (Rect const& r : damage)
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
void AnnotationRasterCache::redrawOnScratch(StoredStrokes const& stored, Changes const& changed,
    std::vector<Rect> const& damage, std::vector<size_t> const& beneath)
{
    PaintedStrokes const& strokes = listOf(stored);
    if (!m_scratch || m_scratch->width() != m_key->width || m_scratch->height() != m_key->height)
        m_scratch = std::make_unique<Surface>(m_key->width, m_key->height); // transparent
    Surface& scratch = *m_scratch;
    InkCover drawn(raster());
    Canvas canvas(scratch);
    for (size_t i : beneath) {
        InkCover const& ink = changed.ink[i];
        if (changed.coverage[i].complete()) {
            canvas.drawRecorded(changed.coverage[i], ink.sharedRuns(changed.damage));
            continue;
        }
        const Rect across = ink.bounds();
        for (Rect const& rows : ink.sharedRows(changed.damage)) {
            const Rect clip = Rect::fromLTRB(across.left, rows.top, across.right, rows.bottom);
            drawn.addBox(clip);
            canvas.save();
            canvas.clipRect(clip);
            canvas.setTransform(m_key->transform);
            canvas.translate(-stored.windowOrigin.dx, -stored.windowOrigin.dy);
            stored.painter.draw(canvas, *strokes[i].stroke, stored.hovered(strokes[i]));
            canvas.restore();
        }
    }
    for (Rect const& r : damage) {
        drawn.addBox(r);
        m_layer->copyPixels(scratch, static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.width()),
            static_cast<int>(r.height()));
    }
    for (Rect const& r : drawn.runs())
        canvas.clearRect(r);
}

} // namespace inkvane
