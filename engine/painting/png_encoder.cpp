#include "engine/painting/png_encoder.hpp"

#include "engine/painting/png_rows.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <thread>
#include <utility>

#include <isa-l/igzip_lib.h>
#include <zlib.h>

namespace inkvane {

namespace {

// ISA-L's fastest level deflates a screenshot ten times as fast as zlib's default level. Its matches reach back
// as far as the window lets them, and a nearer copy is cheaper to name: each band is deflated under a short window,
// which suits runs and flat areas, and a longer one, which suits shapes repeated across a row, and the smaller is
// kept.
constexpr int kLevel = 1;
constexpr std::array<std::uint16_t, 2> kWindowBits {8, 13};
constexpr int kMinRowsPerBand = 16;
// Rows of a band deflated at a time. Each call ends a block of the stream, so fewer rows make a larger file (a
// quarter of them 1.3 % larger); more hold more memory on every core.
constexpr int kRowsPerChunk = 16;
// The deflater's own buffer, for 8 Ki tokens: half ISA-L's small one, a quarter of its default, and the file no
// larger.
constexpr std::size_t kLevelBufferBytes = ISAL_DEF_LVL1_REQ + ISAL_DEF_LVL1_TOKEN_SIZE * 8 * 1024;

// Bytes written from the front, whose room is not filled ahead: pages never written stay out of the resident size.
struct Output {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t capacity = 0;
    std::size_t size = 0;

    void reserve(std::size_t room)
    {
        if (room <= capacity)
            return;
        auto larger = std::make_unique_for_overwrite<std::uint8_t[]>(room);
        if (size)
            std::memcpy(larger.get(), bytes.get(), size);
        bytes = std::move(larger);
        capacity = room;
    }
};

struct Band {
    int first = 0;
    int end = 0;
    Output deflated;
    std::uint32_t adler = 1;
    std::size_t rawBytes = 0;
    bool failed = false;
};

// One way of deflating a band: a stream and what it has written.
struct Deflation {
    isal_zstream stream;
    std::unique_ptr<std::uint8_t[]> levelBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(kLevelBufferBytes);
    Output out;

    void start(std::uint16_t windowBits, std::size_t expected)
    {
        isal_deflate_init(&stream);
        stream.level = kLevel;
        stream.level_buf = levelBuffer.get();
        stream.level_buf_size = kLevelBufferBytes;
        stream.hist_bits = windowBits;
        out.size = 0;
        out.reserve(expected);
    }

    // Runs the stream until it has taken all of input (and, at the end of the band, written everything out).
    bool take(std::uint8_t* input, std::size_t bytes, bool endsBand, bool last)
    {
        stream.next_in = input;
        stream.avail_in = static_cast<std::uint32_t>(bytes);
        stream.end_of_stream = endsBand && last;
        stream.flush = endsBand && !last ? SYNC_FLUSH : NO_FLUSH;
        for (;;) {
            out.size = stream.total_out;
            if (out.size == out.capacity)
                out.reserve(out.capacity * 2);
            stream.next_out = out.bytes.get() + out.size;
            stream.avail_out = static_cast<std::uint32_t>(out.capacity - out.size);
            if (isal_deflate(&stream) != COMP_OK)
                return false;
            bool const finished = stream.end_of_stream ? stream.internal_state.state == ZSTATE_END
                                                       : stream.avail_in == 0 && stream.avail_out > 0;
            if (finished)
                return true;
        }
    }
};

class BandEncoder {
public:
    explicit BandEncoder(PremultipliedPixels const& pixels)
        : m_pixels(pixels)
        , m_rowBytes(static_cast<std::size_t>(pixels.width) * 4)
        , m_rows(2, std::vector<std::uint8_t>(m_rowBytes))
        , m_filtered(static_cast<std::size_t>(kRowsPerChunk) * (m_rowBytes + 1))
    {
    }

    // Deflates the band's filtered rows; all but the last band end byte-aligned and not final, so that the bands
    // joined in order are one stream. Every row takes the Up filter: on a desktop it deflates as small as the best
    // of the five chosen band by band, and it is the cheapest.
    void encode(Band& band, bool last)
    {
        // A desktop's band deflates to a thirtieth of its size or so; more room is made as needed.
        std::size_t const expected = std::max<std::size_t>(4096, (band.end - band.first) * m_rowBytes / 32);
        for (std::size_t i = 0; i < kWindowBits.size(); ++i)
            m_ways[i].start(kWindowBits[i], expected);
        // The first row of the image has zeros above it.
        std::uint8_t* above = m_zeros();
        std::uint8_t* row = m_rows[0].data();
        if (band.first > 0) {
            convertRow(band.first - 1, m_rows[1].data());
            above = m_rows[1].data();
        }
        for (int chunk = band.first; chunk < band.end; chunk += kRowsPerChunk) {
            int const rows = std::min(kRowsPerChunk, band.end - chunk);
            std::uint8_t* out = m_filtered.data();
            for (int y = chunk; y < chunk + rows; ++y) {
                convertRow(y, row);
                *out++ = png::up;
                png::filterRow(png::up, row, above, m_rowBytes, out);
                out += m_rowBytes;
                std::uint8_t* const done = row;
                row = above == m_zeroRow.data() ? m_rows[1].data() : above;
                above = done;
            }
            std::size_t const bytes = static_cast<std::size_t>(out - m_filtered.data());
            band.adler = isal_adler32(band.adler, m_filtered.data(), bytes);
            band.rawBytes += bytes;
            bool const ending = chunk + rows >= band.end;
            for (Deflation& way : m_ways) {
                if (!way.take(m_filtered.data(), bytes, ending, last)) {
                    band.failed = true;
                    return;
                }
            }
        }
        Deflation& smaller = *std::min_element(m_ways.begin(), m_ways.end(),
            [](Deflation const& a, Deflation const& b) { return a.stream.total_out < b.stream.total_out; });
        smaller.out.size = smaller.stream.total_out;
        band.deflated = std::exchange(smaller.out, {});
    }

private:
    std::uint8_t* m_zeros()
    {
        if (m_zeroRow.size() != m_rowBytes)
            m_zeroRow.assign(m_rowBytes, 0);
        return m_zeroRow.data();
    }

    void convertRow(int y, std::uint8_t* out) const
    {
        png::convertRow(m_pixels.data + m_pixels.stride * static_cast<std::size_t>(y), m_pixels.width, out);
    }

    PremultipliedPixels m_pixels;
    std::size_t m_rowBytes;
    std::vector<std::vector<std::uint8_t>> m_rows;
    std::vector<std::uint8_t> m_filtered;
    std::vector<std::uint8_t> m_zeroRow;
    std::array<Deflation, kWindowBits.size()> m_ways;
};

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t const bytes[] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

// Appends a chunk of the given type whose data is the pieces in order.
void putChunk(std::vector<std::uint8_t>& out, std::string_view type,
    std::initializer_list<std::pair<std::uint8_t const*, std::size_t>> pieces)
{
    std::size_t length = 0;
    for (auto const& [data, size] : pieces)
        length += size;
    put32(out, static_cast<std::uint32_t>(length));
    std::size_t const start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    for (auto const& [data, size] : pieces)
        out.insert(out.end(), data, data + size);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32_z(crc, out.data() + start, out.size() - start);
    put32(out, static_cast<std::uint32_t>(crc));
}

} // namespace

std::optional<std::vector<std::uint8_t>> encodePng(PremultipliedPixels pixels)
{
    if (!pixels.data || pixels.width <= 0 || pixels.height <= 0
        || pixels.stride < static_cast<std::size_t>(pixels.width) * 4)
        return std::nullopt;

    int const threads = std::max(1u, std::thread::hardware_concurrency());
    int const bandCount = std::clamp(pixels.height / kMinRowsPerBand, 1, 4 * threads);
    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    for (int b = 0; b < bandCount; ++b) {
        bands[b].first = static_cast<int>(static_cast<long>(pixels.height) * b / bandCount);
        bands[b].end = static_cast<int>(static_cast<long>(pixels.height) * (b + 1) / bandCount);
    }
    std::atomic<int> next {0};
    std::atomic<bool> outOfMemory {false};
    auto work = [&] {
        try {
            BandEncoder encoder(pixels);
            for (int b = next++; b < bandCount; b = next++)
                encoder.encode(bands[b], b == bandCount - 1);
        } catch (std::bad_alloc const&) {
            outOfMemory = true;
        }
    };
    {
        std::vector<std::jthread> helpers;
        for (int t = 1; t < std::min(threads, bandCount); ++t)
            helpers.emplace_back(work);
        work();
    }
    if (outOfMemory)
        throw std::bad_alloc();

    std::size_t deflated = 0;
    uLong adler = 1;
    for (Band const& band : bands) {
        if (band.failed)
            return std::nullopt;
        deflated += band.deflated.size;
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.rawBytes));
    }

    std::vector<std::uint8_t> png;
    png.reserve(deflated + 128 + bands.size() * 12);
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.insert(png.end(), std::begin(kSignature), std::end(kSignature));
    std::uint8_t header[13];
    auto be32 = [](std::uint8_t* at, std::uint32_t v) {
        at[0] = std::uint8_t(v >> 24);
        at[1] = std::uint8_t(v >> 16);
        at[2] = std::uint8_t(v >> 8);
        at[3] = std::uint8_t(v);
    };
    be32(header, static_cast<std::uint32_t>(pixels.width));
    be32(header + 4, static_cast<std::uint32_t>(pixels.height));
    header[8] = 8; // bits a channel
    header[9] = 6; // truecolour with alpha
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, no interlace
    putChunk(png, "IHDR", {{header, sizeof header}});
    // One IDAT a band: the zlib header (a 32 KiB window, fastest compression) goes before the first band's data,
    // the checksum of all the filtered rows after the last's.
    static constexpr std::uint8_t kZlibHeader[] = {0x78, 0x01};
    std::uint8_t trailer[4];
    be32(trailer, static_cast<std::uint32_t>(adler));
    for (std::size_t b = 0; b < bands.size(); ++b) {
        bool const first = b == 0, last = b + 1 == bands.size();
        putChunk(png, "IDAT",
            {{first ? kZlibHeader : nullptr, first ? sizeof kZlibHeader : 0},
                {bands[b].deflated.bytes.get(), bands[b].deflated.size}, {last ? trailer : nullptr, last ? 4u : 0u}});
        bands[b].deflated = {};
    }
    putChunk(png, "IEND", {});
    return png;
}

} // namespace inkvane
