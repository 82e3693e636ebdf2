#include "engine/painting/coverage_record.hpp"

namespace inkvane {

namespace {

// A stretch of one value at least this long is kept once.
constexpr int kRepeatFrom = 8;
// Uncovered pixels inside a run cost less than starting another run (a run's head is 4 bytes) below this many.
constexpr int kGapFrom = 4;

int sameFrom(uint8_t const* row, int i, int to, int limit)
{
    int n = 1;
    while (i + n < to && n < limit && row[i + n] == row[i])
        ++n;
    return n;
}

} // namespace

void CoverageRecord::putRun(int skip, int length, bool repeated)
{
    if (skip < 0x80) {
        m_runs.push_back(static_cast<uint8_t>(skip));
    } else {
        m_runs.push_back(static_cast<uint8_t>(0x80 | skip >> 8));
        m_runs.push_back(static_cast<uint8_t>(skip));
    }
    const uint8_t flag = repeated ? kRepeated : 0;
    if (length <= kShortLength) {
        m_runs.push_back(static_cast<uint8_t>(flag | length));
        return;
    }
    m_runs.push_back(flag | kLongLength);
    auto const v = static_cast<uint16_t>(length);
    uint8_t bytes[2];
    std::memcpy(bytes, &v, 2);
    m_runs.insert(m_runs.end(), bytes, bytes + 2);
}

size_t CoverageRecord::bytes() const
{
    return sizeof(*this) + m_shapes.capacity() * sizeof(Shape) + m_rowLengths.capacity() * sizeof(uint16_t)
        + m_blockStarts.capacity() * sizeof(uint32_t) + m_runs.capacity();
}

// Encodes the pixels of a row from column `from` up to `to` (counted from the shape's left), after the runs that end
// at column x.
void CoverageRecord::encodeRow(uint8_t const* row, int from, int to, int& x)
{
    int i = from;
    while (i < to) {
        uint64_t eight;
        while (i + 8 <= to && (std::memcpy(&eight, row + i, 8), eight == 0))
            i += 8;
        while (i < to && row[i] == 0)
            ++i;
        if (i >= to)
            return;
        int const same = sameFrom(row, i, to, 0x7FFF);
        if (same >= kRepeatFrom) {
            putRun(i - x, same, true);
            m_runs.push_back(row[i]);
            x = i = i + same;
            continue;
        }
        // A run of its own values, up to a gap or a stretch of one value.
        int end = i;
        while (end < to) {
            if (row[end] == 0) {
                int zeros = 1;
                while (end + zeros < to && zeros < kGapFrom && row[end + zeros] == 0)
                    ++zeros;
                if (zeros >= kGapFrom || end + zeros == to)
                    break;
                end += zeros;
                continue;
            }
            int const stretch = sameFrom(row, end, to, kRepeatFrom);
            if (stretch >= kRepeatFrom)
                break;
            end += stretch;
        }
        putRun(i - x, end - i, false);
        m_runs.insert(m_runs.end(), row + i, row + end);
        x = i = end;
    }
}

void CoverageRecord::addShape(
    Color color, PixelRect box, uint8_t const* pixels, int stride, std::vector<PixelRect> const& within)
{
    const size_t firstRow = m_rowLengths.size(), firstBlock = m_blockStarts.size(), runsBefore = m_runs.size();
    size_t next = 0; // the first box of `within` that does not end above the row
    for (int y = box.top(); y < box.bottom(); ++y) {
        if ((y - box.top()) % kBlockRows == 0)
            m_blockStarts.push_back(static_cast<uint32_t>(m_runs.size()));
        const size_t rowStart = m_runs.size();
        while (next < within.size() && within[next].bottom() <= y)
            ++next;
        uint8_t const* row = pixels + static_cast<size_t>(y - box.top()) * static_cast<size_t>(stride);
        int x = 0;
        for (size_t k = next; k < within.size() && within[k].top() <= y; ++k)
            if (within[k].bottom() > y)
                encodeRow(row, within[k].left() - box.left(), within[k].right() - box.left(), x);
        m_rowLengths.push_back(static_cast<uint16_t>(m_runs.size() - rowStart));
    }
    if (m_runs.size() == runsBefore) {
        // Nothing covered.
        m_rowLengths.resize(firstRow);
        m_blockStarts.resize(firstBlock);
        return;
    }
    m_shapes.push_back({color, box, firstRow, firstBlock});
}

void CoverageRecord::compact()
{
    m_shapes.shrink_to_fit();
    m_rowLengths.shrink_to_fit();
    m_blockStarts.shrink_to_fit();
    m_runs.shrink_to_fit();
}

} // namespace inkvane
