#pragma once

#include "engine/painting/geometry.hpp"

#include <cstdint>
#include <vector>

namespace inkvane {

enum class PathVerb : uint8_t { move, line, quad, cubic, close };

// A vector path of contours made of lines, quadratic and cubic curves, kept as verbs and points so that it can be
// measured and cut (see PathMetrics) as well as drawn. A segment added without a current contour starts one at the
// last move point, as after a close.
class Path {
public:
    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void quadraticBezierTo(double x1, double y1, double x2, double y2);
    void cubicTo(double x1, double y1, double x2, double y2, double x3, double y3);
    void close();

    // Closed contours, clockwise on screen: the rectangle from its top-left corner, the inscribed oval from its
    // rightmost point.
    void addRect(Rect const& rect);
    void addOval(Rect const& rect);
    void addRRect(RRect const& rrect);
    // Appends every contour of the other path moved by the offset.
    void addPath(Path const& other, Offset offset);

    // Drops the verbs from this count on, with their points: a path that changes only at its end is edited there.
    void truncate(size_t verbs);

    bool isEmpty() const { return m_verbs.empty(); }
    // How many of the verbs are moves and closes: a path of one move followed by segments alone has one.
    size_t contourVerbs() const { return m_contourVerbs; }
    // The box of every point, control points included.
    Rect bounds() const;

    std::vector<PathVerb> const& verbs() const { return m_verbs; }
    // Points by verb: move and line one, quad two, cubic three, close none.
    std::vector<Offset> const& points() const { return m_points; }
    static constexpr size_t pointsOf(PathVerb verb)
    {
        return verb == PathVerb::close ? 0 : verb == PathVerb::quad ? 2 : verb == PathVerb::cubic ? 3 : 1;
    }

    // The verbs taken kChunkVerbs at a time, each chunk with the box of its points and of the point its first segment
    // starts from: a walk over a long path can pass over a chunk that lies wholly where it needs nothing. The box
    // counts only for a chunk of segments alone (no move or close) with finite points. Chunks are found when first
    // asked for, from the first one that changed since the last ask, so a path that is never culled pays nothing.
    static constexpr size_t kChunkVerbs = 16;
    struct Chunk {
        size_t firstPoint;
        bool segmentsOnly;
        Rect bounds;
    };
    std::vector<Chunk> const& chunks() const;
    // The chunks taken kGroupChunks at a time, as chunks of their own: a long stretch that lies wholly where a walk
    // needs nothing is passed over in one step.
    static constexpr size_t kGroupChunks = 16;
    std::vector<Chunk> const& chunkGroups() const;

    void reserve(size_t verbs, size_t points);

private:
    void ensureContour();

    std::vector<PathVerb> m_verbs;
    std::vector<Offset> m_points;
    mutable std::vector<Chunk> m_chunks;
    mutable size_t m_chunkedVerbs = 0;
    mutable size_t m_chunkedPoints = 0;
    mutable std::vector<Chunk> m_groups;
    mutable size_t m_wholeGroups = 0; // groups made when all of their verbs were there
    Offset m_lastMove;
    bool m_inContour = false;
    size_t m_contourVerbs = 0;
};

// The measure of one contour: its length, whether it is closed, and the piece between two distances.
class PathMetric {
public:
    double length() const { return m_length; }
    bool isClosed() const { return m_closed; }
    int contourIndex() const { return m_contourIndex; }

    // The part of the contour between the two distances. A start below 0 is raised to 0 and an end above the
    // length lowered to it; nothing when the start is then not below the end. Begins with a move when asked to,
    // else continues the last contour of the destination.
    Path extractPath(double start, double end, bool startWithMoveTo = true) const;
    void extractPathInto(Path& destination, double start, double end, bool startWithMoveTo = true) const;

    // The position at a distance along the contour (clamped to it).
    Offset positionAt(double distance) const;

private:
    friend class PathMetrics;

    struct Segment {
        PathVerb kind;
        uint32_t firstPoint; // index into m_points: the start point, then the control and end points
    };
    // One row of the length table: the distance at the end of a flattened piece of a segment.
    struct Sample {
        double distance;
        double t;
        uint32_t segment;
    };

    void segmentTo(Path& destination, uint32_t segment, double t0, double t1, bool moveFirst) const;
    Offset pointAt(uint32_t segment, double t) const;
    size_t sampleAt(double distance, double& t) const;

    std::vector<Offset> m_points;
    std::vector<Segment> m_segments;
    std::vector<Sample> m_samples;
    double m_length = 0.0;
    bool m_closed = false;
    int m_contourIndex = 0;
};

// The contours of a path with a length above zero, in order; contours are not forced closed, and a closed contour
// includes its closing segment.
class PathMetrics {
public:
    explicit PathMetrics(Path const& path);

    std::vector<PathMetric> const& contours() const { return m_contours; }
    auto begin() const { return m_contours.begin(); }
    auto end() const { return m_contours.end(); }

private:
    std::vector<PathMetric> m_contours;
};

} // namespace inkvane
