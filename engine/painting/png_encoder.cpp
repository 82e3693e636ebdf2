#include "engine/painting/png_encoder.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <thread>

#include <isa-l/igzip_lib.h>
#include <zlib.h>

namespace inkvane {

namespace {

// ISA-L's fastest level deflates a desktop screenshot smaller than the common capture tools' files, ten times as
// fast as zlib's default level.
constexpr int kLevel = 1;
constexpr int kMinRowsPerBand = 16;
// Rows of a band deflated at a time: little memory, few calls.
constexpr int kRowsPerChunk = 16;
constexpr int kSampleRows = 8;

enum Filter : std::uint8_t { none, sub, up, average, paeth };

std::uint8_t unpremultiply(std::uint8_t c, std::uint8_t a)
{
    return a == 0 ? 0 : static_cast<std::uint8_t>((c * 255 + a / 2) / a);
}

bool opaque(PremultipliedPixels const& p)
{
    for (int y = 0; y < p.height; ++y) {
        auto const* row = p.data + p.stride * static_cast<std::size_t>(y);
        std::uint32_t all = 0xFF000000;
        for (int x = 0; x < p.width; ++x) {
            std::uint32_t word;
            std::memcpy(&word, row + static_cast<std::size_t>(x) * 4, 4);
            all &= word;
        }
        if ((all & 0xFF000000) != 0xFF000000)
            return false;
    }
    return true;
}

// One row in the file's byte order: R, G, B (and A) a pixel.
void convertRow(PremultipliedPixels const& p, int y, int channels, std::uint8_t* out)
{
    auto const* in = p.data + p.stride * static_cast<std::size_t>(y);
    if (channels == 3) {
        for (int x = 0; x < p.width; ++x, in += 4, out += 3) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
        }
        return;
    }
    for (int x = 0; x < p.width; ++x, in += 4, out += 4) {
        std::uint8_t const a = in[3];
        out[0] = unpremultiply(in[2], a);
        out[1] = unpremultiply(in[1], a);
        out[2] = unpremultiply(in[0], a);
        out[3] = a;
    }
}

std::uint8_t paethOf(int a, int b, int c)
{
    int const p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Filters row (n bytes, bpp bytes a pixel) against the row above it (zeros for the first row) into out.
void filterRow(Filter f, std::uint8_t const* row, std::uint8_t const* above, std::size_t n, int bpp, std::uint8_t* out)
{
    std::size_t const b = static_cast<std::size_t>(bpp);
    switch (f) {
    case none:
        std::memcpy(out, row, n);
        break;
    case sub:
        std::memcpy(out, row, b);
        for (std::size_t i = b; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - row[i - b]);
        break;
    case up:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
        break;
    case average:
        for (std::size_t i = 0; i < b; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - (above[i] >> 1));
        for (std::size_t i = b; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - ((row[i - b] + above[i]) >> 1));
        break;
    case paeth:
        for (std::size_t i = 0; i < b; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
        for (std::size_t i = b; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(row[i] - paethOf(row[i - b], above[i], above[i - b]));
        break;
    }
}

// The sum of the filtered bytes read as signed: the usual guess at how well a filter lets a row compress.
std::size_t cost(std::uint8_t const* filtered, std::size_t n)
{
    std::size_t sum = 0;
    for (std::size_t i = 0; i < n; ++i)
        sum += static_cast<std::size_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(filtered[i]))));
    return sum;
}

struct Band {
    int first = 0;
    int end = 0;
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    std::size_t rawBytes = 0;
    bool failed = false;
};

class BandEncoder {
public:
    BandEncoder(PremultipliedPixels const& pixels, int channels)
        : m_pixels(pixels)
        , m_channels(channels)
        , m_rowBytes(static_cast<std::size_t>(pixels.width) * channels)
        , m_rows(2, std::vector<std::uint8_t>(m_rowBytes))
        , m_filtered(static_cast<std::size_t>(kRowsPerChunk) * (m_rowBytes + 1))
        , m_levelBuffer(ISAL_DEF_LVL1_DEFAULT)
    {
    }

    // Deflates the band's filtered rows; all but the last band end byte-aligned and not final, so that the bands
    // joined in order are one stream.
    void encode(Band& band, bool last)
    {
        Filter const filter = chooseFilter(band);
        isal_zstream stream;
        isal_deflate_init(&stream);
        stream.level = kLevel;
        stream.level_buf = m_levelBuffer.data();
        stream.level_buf_size = static_cast<std::uint32_t>(m_levelBuffer.size());
        band.deflated.resize(std::max<std::size_t>(4096, (band.end - band.first) * m_rowBytes / 8));
        // The row above the band's first is needed for its filter; the first row of the image has zeros above it.
        std::uint8_t* above = m_zeros();
        std::uint8_t* row = m_rows[0].data();
        if (band.first > 0) {
            convertRow(m_pixels, band.first - 1, m_channels, m_rows[1].data());
            above = m_rows[1].data();
        }
        for (int chunk = band.first; chunk < band.end; chunk += kRowsPerChunk) {
            int const rows = std::min(kRowsPerChunk, band.end - chunk);
            std::uint8_t* out = m_filtered.data();
            for (int y = chunk; y < chunk + rows; ++y) {
                convertRow(m_pixels, y, m_channels, row);
                *out++ = filter;
                filterRow(filter, row, above, m_rowBytes, m_channels, out);
                out += m_rowBytes;
                std::uint8_t* const done = row;
                row = above == m_zeroRow.data() ? m_rows[1].data() : above;
                above = done;
            }
            std::size_t const bytes = static_cast<std::size_t>(out - m_filtered.data());
            band.adler = isal_adler32(band.adler, m_filtered.data(), bytes);
            band.rawBytes += bytes;
            bool const ending = chunk + rows >= band.end;
            stream.next_in = m_filtered.data();
            stream.avail_in = static_cast<std::uint32_t>(bytes);
            stream.end_of_stream = ending && last;
            stream.flush = ending && !last ? SYNC_FLUSH : NO_FLUSH;
            if (!deflate(stream, band)) {
                band.failed = true;
                return;
            }
        }
        band.deflated.resize(stream.total_out);
    }

private:
    std::uint8_t* m_zeros()
    {
        if (m_zeroRow.size() != m_rowBytes)
            m_zeroRow.assign(m_rowBytes, 0);
        return m_zeroRow.data();
    }

    // Runs the stream until it has taken all its input (and, at the end of the band, written everything out).
    static bool deflate(isal_zstream& stream, Band& band)
    {
        for (;;) {
            if (stream.total_out == band.deflated.size())
                band.deflated.resize(band.deflated.size() * 2);
            stream.next_out = band.deflated.data() + stream.total_out;
            stream.avail_out = static_cast<std::uint32_t>(band.deflated.size() - stream.total_out);
            if (isal_deflate(&stream) != COMP_OK)
                return false;
            bool const finished = stream.end_of_stream ? stream.internal_state.state == ZSTATE_END
                                                       : stream.avail_in == 0 && stream.avail_out > 0;
            if (finished)
                return true;
        }
    }

    // The filter whose output of a few rows spread over the band sums smallest.
    Filter chooseFilter(Band const& band)
    {
        std::array<std::size_t, 5> costs {};
        std::vector<std::uint8_t>& row = m_rows[0];
        std::vector<std::uint8_t>& above = m_rows[1];
        int const step = std::max(1, (band.end - band.first) / kSampleRows);
        for (int y = band.first; y < band.end; y += step) {
            convertRow(m_pixels, y, m_channels, row.data());
            bool const top = y == 0;
            if (!top)
                convertRow(m_pixels, y - 1, m_channels, above.data());
            for (int f = none; f <= paeth; ++f) {
                filterRow(static_cast<Filter>(f), row.data(), top ? m_zeros() : above.data(), m_rowBytes, m_channels,
                    m_filtered.data());
                costs[f] += cost(m_filtered.data(), m_rowBytes);
            }
        }
        return static_cast<Filter>(std::min_element(costs.begin(), costs.end()) - costs.begin());
    }

    PremultipliedPixels m_pixels;
    int m_channels;
    std::size_t m_rowBytes;
    std::vector<std::vector<std::uint8_t>> m_rows;
    std::vector<std::uint8_t> m_filtered;
    std::vector<std::uint8_t> m_levelBuffer;
    std::vector<std::uint8_t> m_zeroRow;
};

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    std::uint8_t const bytes[]
        = { std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v) };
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
    int const channels = opaque(pixels) ? 3 : 4;

    int const threads = std::max(1u, std::thread::hardware_concurrency());
    int const bandCount = std::clamp(pixels.height / kMinRowsPerBand, 1, 4 * threads);
    std::vector<Band> bands(static_cast<std::size_t>(bandCount));
    for (int b = 0; b < bandCount; ++b) {
        bands[b].first = static_cast<int>(static_cast<long>(pixels.height) * b / bandCount);
        bands[b].end = static_cast<int>(static_cast<long>(pixels.height) * (b + 1) / bandCount);
    }
    std::atomic<int> next { 0 };
    std::atomic<bool> outOfMemory { false };
    auto work = [&] {
        try {
            BandEncoder encoder(pixels, channels);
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
        deflated += band.deflated.size();
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.rawBytes));
    }

    std::vector<std::uint8_t> png;
    png.reserve(deflated + 128 + bands.size() * 12);
    static constexpr std::uint8_t kSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n' };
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
    header[9] = channels == 3 ? 2 : 6; // truecolour, with alpha or without
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, no interlace
    putChunk(png, "IHDR", { { header, sizeof header } });
    // One IDAT a band: the zlib header (a 32 KiB window, fastest compression) goes before the first band's data,
    // the checksum of all the filtered rows after the last's.
    static constexpr std::uint8_t kZlibHeader[] = { 0x78, 0x01 };
    std::uint8_t trailer[4];
    be32(trailer, static_cast<std::uint32_t>(adler));
    for (std::size_t b = 0; b < bands.size(); ++b) {
        bool const first = b == 0, last = b + 1 == bands.size();
        putChunk(png, "IDAT",
            { { first ? kZlibHeader : nullptr, first ? sizeof kZlibHeader : 0 },
                { bands[b].deflated.data(), bands[b].deflated.size() }, { last ? trailer : nullptr, last ? 4u : 0u } });
        std::vector<std::uint8_t>().swap(bands[b].deflated);
    }
    putChunk(png, "IEND", {});
    return png;
}

} // namespace inkvane
