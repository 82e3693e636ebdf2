#include "engine/painting/path.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace inkvane {

namespace {

// Cubic control-point distance of a quarter ellipse.
constexpr double kKappa = 0.5522847498307936;
// Flattening tolerance of curves for measuring, in points.
constexpr double kFlatness = 0.05;
constexpr int kMaxPieces = 64;

Offset lerp(Offset a, Offset b, double t) { return {a.dx + (b.dx - a.dx) * t, a.dy + (b.dy - a.dy) * t}; }

// Blossoms of the Bernstein forms: a sub-curve between parameters a and b has the control points
// B(a,a), B(a,b), B(b,b) (quadratic) and B(a,a,a), B(a,a,b), B(a,b,b), B(b,b,b) (cubic).
Offset quadBlossom(Offset const* p, double u, double v)
{
    double b0 = (1 - u) * (1 - v), b1 = (1 - u) * v + u * (1 - v), b2 = u * v;
    return {b0 * p[0].dx + b1 * p[1].dx + b2 * p[2].dx, b0 * p[0].dy + b1 * p[1].dy + b2 * p[2].dy};
}

Offset cubicBlossom(Offset const* p, double u, double v, double w)
{
    double b0 = (1 - u) * (1 - v) * (1 - w);
    double b1 = u * (1 - v) * (1 - w) + (1 - u) * v * (1 - w) + (1 - u) * (1 - v) * w;
    double b2 = u * v * (1 - w) + u * (1 - v) * w + (1 - u) * v * w;
    double b3 = u * v * w;
    return {b0 * p[0].dx + b1 * p[1].dx + b2 * p[2].dx + b3 * p[3].dx,
        b0 * p[0].dy + b1 * p[1].dy + b2 * p[2].dy + b3 * p[3].dy};
}

int pieceCount(double deviation)
{
    if (!(deviation > 0))
        return 1;
    return std::clamp(static_cast<int>(std::ceil(std::sqrt(deviation / kFlatness))), 1, kMaxPieces);
}

} // namespace

void Path::reserve(size_t verbs, size_t points)
{
    m_verbs.reserve(verbs);
    m_points.reserve(points);
}

std::vector<Path::Chunk> const& Path::chunks() const
{
    // A chunk left open at the end takes the verbs added since.
    if (m_chunkedVerbs % kChunkVerbs != 0) {
        m_chunkedVerbs -= m_chunkedVerbs % kChunkVerbs;
        m_chunkedPoints = m_chunks.back().firstPoint;
        m_chunks.pop_back();
    }
    while (m_chunkedVerbs < m_verbs.size()) {
        const size_t endVerb = std::min(m_chunkedVerbs + kChunkVerbs, m_verbs.size());
        Chunk chunk {m_chunkedPoints, true, {}};
        size_t endPoint = m_chunkedPoints;
        for (size_t v = m_chunkedVerbs; v < endVerb; ++v) {
            const PathVerb verb = m_verbs[v];
            chunk.segmentsOnly = chunk.segmentsOnly && verb != PathVerb::move && verb != PathVerb::close;
            endPoint += pointsOf(verb);
        }
        if (chunk.segmentsOnly) {
            // With the point its first segment starts from (a chunk of segments never holds the path's first).
            Offset const* p = m_points.data();
            Rect& b = chunk.bounds;
            b = {p[m_chunkedPoints - 1].dx, p[m_chunkedPoints - 1].dy, p[m_chunkedPoints - 1].dx,
                p[m_chunkedPoints - 1].dy};
            double finite = 0; // NaN once a coordinate is infinite or NaN
            for (size_t i = m_chunkedPoints - 1; i < endPoint; ++i) {
                finite += (p[i].dx - p[i].dx) + (p[i].dy - p[i].dy);
                b.left = std::min(b.left, p[i].dx);
                b.top = std::min(b.top, p[i].dy);
                b.right = std::max(b.right, p[i].dx);
                b.bottom = std::max(b.bottom, p[i].dy);
            }
            chunk.segmentsOnly = finite == 0;
        }
        m_chunks.push_back(chunk);
        m_chunkedVerbs = endVerb;
        m_chunkedPoints = endPoint;
    }
    return m_chunks;
}

std::vector<Path::Chunk> const& Path::chunkGroups() const
{
    auto const& chunks = this->chunks();
    m_groups.resize(std::min(m_groups.size(), m_wholeGroups)); // a group left open takes the chunks added since
    for (size_t first = m_groups.size() * kGroupChunks; first < chunks.size(); first += kGroupChunks) {
        Chunk group = chunks[first];
        for (size_t c = first + 1; c < std::min(first + kGroupChunks, chunks.size()); ++c) {
            group.segmentsOnly = group.segmentsOnly && chunks[c].segmentsOnly;
            group.bounds = {std::min(group.bounds.left, chunks[c].bounds.left),
                std::min(group.bounds.top, chunks[c].bounds.top), std::max(group.bounds.right, chunks[c].bounds.right),
                std::max(group.bounds.bottom, chunks[c].bounds.bottom)};
        }
        m_groups.push_back(group);
    }
    m_wholeGroups = m_verbs.size() / (kChunkVerbs * kGroupChunks);
    return m_groups;
}

void Path::truncate(size_t verbs)
{
    if (verbs >= m_verbs.size())
        return;
    size_t points = m_points.size();
    bool contourDropped = false; // a move or a close, after which the contour state is another
    for (size_t v = verbs; v < m_verbs.size(); ++v) {
        points -= pointsOf(m_verbs[v]);
        bool const contourVerb = m_verbs[v] == PathVerb::move || m_verbs[v] == PathVerb::close;
        m_contourVerbs -= contourVerb;
        contourDropped = contourDropped || contourVerb;
    }
    m_verbs.resize(verbs);
    m_points.resize(points);
    if (m_chunkedVerbs > verbs) {
        const size_t kept = verbs / kChunkVerbs;
        m_chunkedPoints = m_chunks[kept].firstPoint;
        m_chunks.resize(kept);
        m_chunkedVerbs = kept * kChunkVerbs;
    }
    m_wholeGroups = std::min(m_wholeGroups, verbs / (kChunkVerbs * kGroupChunks));
    if (!contourDropped)
        return;
    // As the last move or close kept left it: in the contour of a move, or after a close with its move.
    m_inContour = false;
    m_lastMove = {};
    bool closed = false;
    for (size_t v = verbs; v-- > 0;) {
        points -= pointsOf(m_verbs[v]);
        if (m_verbs[v] == PathVerb::close)
            closed = true;
        if (m_verbs[v] == PathVerb::move) {
            m_lastMove = m_points[points];
            m_inContour = !closed;
            return;
        }
    }
}

void Path::ensureContour()
{
    if (m_inContour)
        return;
    m_verbs.push_back(PathVerb::move);
    ++m_contourVerbs;
    m_points.push_back(m_lastMove);
    m_inContour = true;
}

void Path::moveTo(double x, double y)
{
    m_verbs.push_back(PathVerb::move);
    ++m_contourVerbs;
    m_points.push_back({x, y});
    m_lastMove = {x, y};
    m_inContour = true;
}

void Path::lineTo(double x, double y)
{
    ensureContour();
    m_verbs.push_back(PathVerb::line);
    m_points.push_back({x, y});
}

void Path::quadraticBezierTo(double x1, double y1, double x2, double y2)
{
    ensureContour();
    m_verbs.push_back(PathVerb::quad);
    m_points.push_back({x1, y1});
    m_points.push_back({x2, y2});
}

void Path::cubicTo(double x1, double y1, double x2, double y2, double x3, double y3)
{
    ensureContour();
    m_verbs.push_back(PathVerb::cubic);
    m_points.push_back({x1, y1});
    m_points.push_back({x2, y2});
    m_points.push_back({x3, y3});
}

void Path::close()
{
    if (!m_inContour)
        return;
    m_verbs.push_back(PathVerb::close);
    ++m_contourVerbs;
    m_inContour = false;
}

void Path::addRect(Rect const& r)
{
    moveTo(r.left, r.top);
    lineTo(r.right, r.top);
    lineTo(r.right, r.bottom);
    lineTo(r.left, r.bottom);
    close();
}

void Path::addOval(Rect const& r)
{
    double cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    double kx = (r.right - r.left) / 2 * kKappa, ky = (r.bottom - r.top) / 2 * kKappa;
    moveTo(r.right, cy);
    cubicTo(r.right, cy + ky, cx + kx, r.bottom, cx, r.bottom);
    cubicTo(cx - kx, r.bottom, r.left, cy + ky, r.left, cy);
    cubicTo(r.left, cy - ky, cx - kx, r.top, cx, r.top);
    cubicTo(cx + kx, r.top, r.right, cy - ky, r.right, cy);
    close();
}

void Path::addRRect(RRect const& rr)
{
    Rect const& r = rr.rect;
    double radius = std::min({rr.radius, std::abs(r.width()) / 2, std::abs(r.height()) / 2});
    if (!(radius > 0)) {
        addRect(r);
        return;
    }
    double k = radius * (1 - kKappa);
    moveTo(r.left + radius, r.top);
    lineTo(r.right - radius, r.top);
    cubicTo(r.right - k, r.top, r.right, r.top + k, r.right, r.top + radius);
    lineTo(r.right, r.bottom - radius);
    cubicTo(r.right, r.bottom - k, r.right - k, r.bottom, r.right - radius, r.bottom);
    lineTo(r.left + radius, r.bottom);
    cubicTo(r.left + k, r.bottom, r.left, r.bottom - k, r.left, r.bottom - radius);
    lineTo(r.left, r.top + radius);
    cubicTo(r.left, r.top + k, r.left + k, r.top, r.left + radius, r.top);
    close();
}

void Path::addPath(Path const& other, Offset offset)
{
    if (&other == this) {
        // Reading the vectors while appending to them is undefined.
        const Path copy = other;
        addPath(copy, offset);
        return;
    }
    m_verbs.insert(m_verbs.end(), other.m_verbs.begin(), other.m_verbs.end());
    m_contourVerbs += other.m_contourVerbs;
    m_points.reserve(m_points.size() + other.m_points.size());
    for (Offset p : other.m_points)
        m_points.push_back(p + offset);
    if (!other.m_verbs.empty()) {
        m_lastMove = other.m_lastMove + offset;
        m_inContour = other.m_inContour;
    }
}

Rect Path::bounds() const
{
    if (m_points.empty())
        return {};
    Rect r {m_points[0].dx, m_points[0].dy, m_points[0].dx, m_points[0].dy};
    for (Offset p : m_points) {
        r.left = std::min(r.left, p.dx);
        r.top = std::min(r.top, p.dy);
        r.right = std::max(r.right, p.dx);
        r.bottom = std::max(r.bottom, p.dy);
    }
    return r;
}

// ---- metrics ----

PathMetrics::PathMetrics(Path const& path)
{
    auto const& verbs = path.verbs();
    auto const& points = path.points();
    size_t pi = 0;
    int contourIndex = 0;
    PathMetric current;
    bool open = false;

    auto finish = [&](bool closed) {
        if (open && current.m_length > 0) {
            current.m_closed = closed;
            current.m_contourIndex = contourIndex++;
            m_contours.push_back(std::move(current));
        }
        current = PathMetric();
        open = false;
    };
    auto addSegment = [&](PathVerb kind, Offset const* p, int count) {
        // p[-1] is the current point; p[0..count-1] the segment's remaining points.
        Offset start = current.m_points.back();
        double length = 0;
        uint32_t first = static_cast<uint32_t>(current.m_points.size() - 1);
        uint32_t index = static_cast<uint32_t>(current.m_segments.size());
        std::vector<PathMetric::Sample> samples;
        if (kind == PathVerb::line) {
            length = (p[0] - start).distance();
            samples.push_back({current.m_length + length, 1.0, index});
        } else {
            Offset cp[4] = {start, p[0], p[1], count == 3 ? p[2] : Offset()};
            double deviation = kind == PathVerb::quad
                ? (cp[0] - cp[1] * 2 + cp[2]).distance()
                : std::max((cp[0] - cp[1] * 2 + cp[2]).distance(), (cp[1] - cp[2] * 2 + cp[3]).distance()) * 3;
            int n = pieceCount(deviation);
            Offset prev = start;
            for (int i = 1; i <= n; ++i) {
                double t = static_cast<double>(i) / n;
                Offset q = kind == PathVerb::quad ? quadBlossom(cp, t, t) : cubicBlossom(cp, t, t, t);
                length += (q - prev).distance();
                prev = q;
                samples.push_back({current.m_length + length, t, index});
            }
        }
        if (!(length > 0))
            return; // zero-length segments add nothing to the measure
        current.m_segments.push_back({kind, first});
        for (int i = 0; i < count; ++i)
            current.m_points.push_back(p[i]);
        current.m_samples.insert(current.m_samples.end(), samples.begin(), samples.end());
        current.m_length += length;
    };

    for (PathVerb verb : verbs) {
        switch (verb) {
        case PathVerb::move:
            finish(false);
            current.m_points.push_back(points[pi++]);
            open = true;
            break;
        case PathVerb::line:
            addSegment(verb, &points[pi], 1);
            pi += 1;
            break;
        case PathVerb::quad:
            addSegment(verb, &points[pi], 2);
            pi += 2;
            break;
        case PathVerb::cubic:
            addSegment(verb, &points[pi], 3);
            pi += 3;
            break;
        case PathVerb::close:
            if (open) {
                Offset first = current.m_points.front();
                addSegment(PathVerb::line, &first, 1);
            }
            finish(true);
            break;
        }
    }
    finish(false);
}

size_t PathMetric::sampleAt(double distance, double& t) const
{
    auto it = std::lower_bound(
        m_samples.begin(), m_samples.end(), distance, [](Sample const& s, double d) { return s.distance < d; });
    if (it == m_samples.end())
        it = m_samples.end() - 1;
    size_t k = static_cast<size_t>(it - m_samples.begin());
    double prevDistance = k ? m_samples[k - 1].distance : 0.0;
    double prevT = (k && m_samples[k - 1].segment == it->segment) ? m_samples[k - 1].t : 0.0;
    double span = it->distance - prevDistance;
    double fraction = span > 0 ? std::clamp((distance - prevDistance) / span, 0.0, 1.0) : 0.0;
    t = prevT + fraction * (it->t - prevT);
    return it->segment;
}

Offset PathMetric::pointAt(uint32_t segment, double t) const
{
    Segment const& s = m_segments[segment];
    Offset const* p = &m_points[s.firstPoint];
    switch (s.kind) {
    case PathVerb::quad: return quadBlossom(p, t, t);
    case PathVerb::cubic: return cubicBlossom(p, t, t, t);
    default: return lerp(p[0], p[1], t);
    }
}

void PathMetric::segmentTo(Path& d, uint32_t segment, double t0, double t1, bool moveFirst) const
{
    if (moveFirst) {
        Offset start = pointAt(segment, t0);
        d.moveTo(start.dx, start.dy);
    }
    Segment const& s = m_segments[segment];
    Offset const* p = &m_points[s.firstPoint];
    switch (s.kind) {
    case PathVerb::quad: {
        Offset c = quadBlossom(p, t0, t1), e = quadBlossom(p, t1, t1);
        d.quadraticBezierTo(c.dx, c.dy, e.dx, e.dy);
        break;
    }
    case PathVerb::cubic: {
        Offset c1 = cubicBlossom(p, t0, t0, t1), c2 = cubicBlossom(p, t0, t1, t1), e = cubicBlossom(p, t1, t1, t1);
        d.cubicTo(c1.dx, c1.dy, c2.dx, c2.dy, e.dx, e.dy);
        break;
    }
    default: {
        Offset e = lerp(p[0], p[1], t1);
        d.lineTo(e.dx, e.dy);
        break;
    }
    }
}

void PathMetric::extractPathInto(Path& destination, double start, double end, bool startWithMoveTo) const
{
    start = std::max(start, 0.0);
    end = std::min(end, m_length);
    if (!(start < end) || m_segments.empty())
        return;
    double t0 = 0, t1 = 0;
    uint32_t s0 = static_cast<uint32_t>(sampleAt(start, t0));
    uint32_t s1 = static_cast<uint32_t>(sampleAt(end, t1));
    if (s0 == s1) {
        segmentTo(destination, s0, t0, t1, startWithMoveTo);
        return;
    }
    segmentTo(destination, s0, t0, 1.0, startWithMoveTo);
    for (uint32_t s = s0 + 1; s < s1; ++s)
        segmentTo(destination, s, 0.0, 1.0, false);
    segmentTo(destination, s1, 0.0, t1, false);
}

Path PathMetric::extractPath(double start, double end, bool startWithMoveTo) const
{
    Path result;
    extractPathInto(result, start, end, startWithMoveTo);
    return result;
}

Offset PathMetric::positionAt(double distance) const
{
    if (m_segments.empty())
        return m_points.empty() ? Offset() : m_points.front();
    double t = 0;
    uint32_t s = static_cast<uint32_t>(sampleAt(std::clamp(distance, 0.0, m_length), t));
    return pointAt(s, t);
}

} // namespace inkvane
