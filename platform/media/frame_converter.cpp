#include "platform/media/frame_converter.hpp"

#include <algorithm>
#include <cstring>
#include <new>
#include <system_error>

namespace inkvane::media {

namespace {

// A band converts at least this many pixels: fewer are not worth waking a thread for.
constexpr std::int64_t kBandPixels = 1 << 18;
constexpr int kMaxBands = 8;
// Rows of its neighbours a band is converted with: the chroma filter reaches two rows across, and an even number
// keeps the band's chroma rows where the whole frame has them.
constexpr int kBandOverlap = 8;

// How many rows from the top can be converted in place: those whose reads past their end stay in readable memory.
int readableInPlace(BgraImage const& image)
{
    std::size_t const reach = static_cast<std::size_t>(image.width) * 4 + FrameConverter::kSlack;
    if (image.readable < reach)
        return 0;
    std::size_t const rows = (image.readable - reach) / image.bytesPerRow + 1;
    return static_cast<int>(std::min<std::size_t>(rows, static_cast<std::size_t>(image.height)));
}

} // namespace

Crew::Crew(int size)
{
    try {
        for (int i = 0; i < size; ++i)
            m_threads.emplace_back([this, i] { serve(i); });
    } catch (...) {
        stop();
        throw;
    }
}

Crew::~Crew() { stop(); }

void Crew::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
    m_threads.clear();
}

void Crew::run(std::function<void(int)> part, std::function<void()> const& own)
{
    {
        std::lock_guard lock(m_mutex);
        m_part = std::move(part);
        m_pending = size();
        ++m_job;
    }
    m_wake.notify_all();
    own();
    std::unique_lock lock(m_mutex);
    m_finished.wait(lock, [this] { return m_pending == 0; });
    m_part = nullptr;
}

void Crew::serve(int index)
{
    std::uint64_t done = 0;
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [&] { return m_stopping || m_job != done; });
        if (m_stopping)
            return;
        done = m_job;
        lock.unlock();
        m_part(index);
        lock.lock();
        if (--m_pending == 0)
            m_finished.notify_one();
    }
}

int FrameConverter::bandCount(BgraImage const& image, AVFrame const& frame)
{
    if (image.width != frame.width || image.height != frame.height)
        return 1; // scaling: one converter sees every row
    auto const pixels = static_cast<std::int64_t>(image.width) * image.height;
    int const threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    auto const bands = std::min<std::int64_t>(
        {pixels / kBandPixels, std::min(threads, kMaxBands), image.height / (4 * kBandOverlap)});
    return static_cast<int>(std::max<std::int64_t>(bands, 1));
}

// Whether a crew of this size is at hand; without threads to start, frames are converted on the caller's alone.
bool FrameConverter::hasCrew(int size)
{
    if (m_crew && m_crew->size() == size)
        return true;
    m_crew.reset();
    try {
        m_crew = std::make_unique<Crew>(size);
    } catch (std::system_error const&) {
        return false;
    }
    return true;
}

bool FrameConverter::plan(BgraImage const& image, AVFrame const& frame, int bands)
{
    if (static_cast<int>(m_bands.size()) == bands && m_planWidth == image.width && m_planHeight == image.height
        && m_planFrameWidth == frame.width && m_planFrameHeight == frame.height)
        return true;
    m_planWidth = 0; // no plan until this one is whole
    m_bands.clear();
    m_bands.resize(static_cast<std::size_t>(bands));
    for (int i = 0; i < bands; ++i) {
        Band& band = m_bands[static_cast<std::size_t>(i)];
        // Even boundaries: a 4:2:0 chroma row covers two rows.
        band.top = static_cast<int>(static_cast<std::int64_t>(image.height) * i / bands) & ~1;
        band.bottom = i + 1 == bands ? image.height
                                     : static_cast<int>(static_cast<std::int64_t>(image.height) * (i + 1) / bands) & ~1;
        band.sourceTop = bands == 1 ? 0 : std::max(0, band.top - kBandOverlap);
        band.sourceBottom = bands == 1 ? image.height : std::min(image.height, band.bottom + kBandOverlap);
        int const rows = band.sourceBottom - band.sourceTop;
        int const outWidth = bands == 1 ? frame.width : image.width;
        int const outHeight = bands == 1 ? frame.height : rows;
        band.scaler.reset(sws_getContext(image.width, rows, AV_PIX_FMT_BGRA, outWidth, outHeight, AV_PIX_FMT_YUV420P,
            SWS_BILINEAR, nullptr, nullptr, nullptr));
        if (!band.scaler) {
            m_bands.clear();
            return false;
        }
        if (bands == 1)
            continue;
        band.picture.reset(av_frame_alloc());
        if (!band.picture)
            throw std::bad_alloc();
        band.picture->format = AV_PIX_FMT_YUV420P;
        band.picture->width = outWidth;
        band.picture->height = outHeight;
        if (av_frame_get_buffer(band.picture.get(), 0) < 0)
            throw std::bad_alloc();
    }
    m_planWidth = image.width;
    m_planHeight = image.height;
    m_planFrameWidth = frame.width;
    m_planFrameHeight = frame.height;
    return true;
}

bool FrameConverter::convert(BgraImage const& image, AVFrame& frame)
{
    if (!image.base || image.width <= 0 || image.height <= 0 || image.bytesPerRow < std::size_t(image.width) * 4)
        return false;
    int bands = bandCount(image, frame);
    if (bands > 1 && !hasCrew(bands - 1))
        bands = 1;
    if (!plan(image, frame, bands))
        return false;
    // Copies are made on this thread, so that no allocation fails on the crew.
    int const inPlace = readableInPlace(image);
    for (auto& band : m_bands)
        copyTail(band, image, inPlace);
    if (bands == 1) {
        convertBand(m_bands.front(), image, inPlace, frame.data, frame.linesize);
        return true;
    }
    auto convertAndPlace = [&](Band& band) {
        convertBand(band, image, inPlace, band.picture->data, band.picture->linesize);
        placeBand(band, frame);
    };
    m_crew->run([&](int i) { convertAndPlace(m_bands[static_cast<std::size_t>(i)]); },
        [&] { convertAndPlace(m_bands.back()); });
    return true;
}

// The band's source rows from inPlace on, each at its offset from inPlace, with the slack after the last one.
void FrameConverter::copyTail(Band& band, BgraImage const& image, int inPlace)
{
    int const split = std::clamp(inPlace, band.sourceTop, band.sourceBottom);
    if (split == band.sourceBottom)
        return;
    auto const rowBytes = static_cast<std::size_t>(image.width) * 4;
    band.tail.resize(image.bytesPerRow * static_cast<std::size_t>(band.sourceBottom - split - 1) + rowBytes + kSlack);
    for (int y = split; y < band.sourceBottom; ++y)
        std::memcpy(band.tail.data() + (y - split) * image.bytesPerRow, image.base + y * image.bytesPerRow, rowBytes);
}

// Converts the band's source rows into planes: rows before inPlace straight from the image, the others from the
// band's tail copy. The converter takes an image's rows in slices, top to bottom.
void FrameConverter::convertBand(
    Band& band, BgraImage const& image, int inPlace, std::uint8_t* const planes[], int const strides[])
{
    int const split = std::clamp(inPlace, band.sourceTop, band.sourceBottom);
    int const sourceStride[4] = {static_cast<int>(image.bytesPerRow), 0, 0, 0};
    if (split > band.sourceTop) {
        std::uint8_t const* source[4] = {image.base + band.sourceTop * image.bytesPerRow, nullptr, nullptr, nullptr};
        sws_scale(band.scaler.get(), source, sourceStride, 0, split - band.sourceTop, planes, strides);
    }
    if (split < band.sourceBottom) {
        std::uint8_t const* source[4] = {band.tail.data(), nullptr, nullptr, nullptr};
        sws_scale(band.scaler.get(), source, sourceStride, split - band.sourceTop, band.sourceBottom - split, planes,
            strides);
    }
}

// Copies the band's own rows from its picture into the frame.
void FrameConverter::placeBand(Band const& band, AVFrame& frame)
{
    AVFrame const& picture = *band.picture;
    for (int y = band.top; y < band.bottom; ++y)
        std::memcpy(frame.data[0] + static_cast<std::ptrdiff_t>(y) * frame.linesize[0],
            picture.data[0] + static_cast<std::ptrdiff_t>(y - band.sourceTop) * picture.linesize[0],
            static_cast<std::size_t>(frame.width));
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = band.top / 2; y < band.bottom / 2; ++y)
            std::memcpy(frame.data[plane] + static_cast<std::ptrdiff_t>(y) * frame.linesize[plane],
                picture.data[plane] + static_cast<std::ptrdiff_t>(y - band.sourceTop / 2) * picture.linesize[plane],
                static_cast<std::size_t>(frame.width / 2));
    }
}

} // namespace inkvane::media
