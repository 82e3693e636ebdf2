// The conversion of captured frames for the encoder: whatever the size, and however many threads share the work, the
// frame comes out exactly as one conversion of the whole image makes it, and no byte past the image is read.
#include "platform/media/frame_converter.hpp"
#include "testing/guarded_memory.hpp"

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace media = inkvane::media;

namespace {

struct FrameDeleter {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

Frame yuvFrame(int width, int height)
{
    Frame frame(av_frame_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    return frame;
}

// What one converter given the whole image at once makes of it (from a copy with room to read past the end).
Frame reference(std::uint8_t const* pixels, int width, int height, std::size_t bytesPerRow, int toWidth, int toHeight)
{
    std::vector<std::uint8_t> copy(bytesPerRow * height + media::FrameConverter::kSlack);
    std::memcpy(copy.data(), pixels, bytesPerRow * (height - 1) + static_cast<std::size_t>(width) * 4);
    Frame frame = yuvFrame(toWidth, toHeight);
    SwsContext* scaler = sws_getContext(
        width, height, AV_PIX_FMT_BGRA, toWidth, toHeight, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    std::uint8_t const* source[4] = {copy.data(), nullptr, nullptr, nullptr};
    int const stride[4] = {static_cast<int>(bytesPerRow), 0, 0, 0};
    sws_scale(scaler, source, stride, 0, height, frame->data, frame->linesize);
    sws_freeContext(scaler);
    return frame;
}

// The first row of any plane where the frames differ, as text; empty when they are the same.
std::string difference(AVFrame const& actual, AVFrame const& expected)
{
    for (int plane = 0; plane < 3; ++plane) {
        int const rows = plane ? (expected.height + 1) / 2 : expected.height;
        int const bytes = plane ? (expected.width + 1) / 2 : expected.width;
        for (int y = 0; y < rows; ++y) {
            if (std::memcmp(actual.data[plane] + static_cast<std::ptrdiff_t>(y) * actual.linesize[plane],
                    expected.data[plane] + static_cast<std::ptrdiff_t>(y) * expected.linesize[plane],
                    static_cast<std::size_t>(bytes))
                != 0)
                return "plane " + std::to_string(plane) + ", row " + std::to_string(y);
        }
    }
    return {};
}

} // namespace

TEST(FrameConverter, EverySizeComesOutAsOneWholeConversionWithoutReadingPastTheImage)
{
    struct Case {
        int width, height;
        std::size_t bytesPerRow; // 0: 4 x width
        int toWidth, toHeight;
    };
    Case const cases[] = {
        {3840, 2160, 0, 3840, 2160}, // cut into bands on a machine with several cores
        {1920, 1080, 0, 1920, 1080},
        {1280, 722, 5200, 1280, 722}, // rows further apart than their pixels
        {64, 16384, 0, 64, 16384}, // tall: bands, and the last one's rows end at the memory's end
        {4, 16384, 0, 4, 16384}, // narrow: rows so short that the reads past the last one span several rows
        {2, 2, 0, 2, 2},
        {1920, 1080, 0, 1280, 720}, // scaled: one converter for all rows
        {6, 4096, 0, 12, 8192},
    };
    std::mt19937 random(7);
    for (auto const& c : cases) {
        std::string const what = std::to_string(c.width) + " x " + std::to_string(c.height) + " into "
            + std::to_string(c.toWidth) + " x " + std::to_string(c.toHeight);
        inkvane::testing::GuardedImage const image(c.width, c.height, c.bytesPerRow);
        for (std::size_t i = 0; i < image.size; ++i)
            image.data()[i] = static_cast<std::uint8_t>(random());
        Frame const expected = reference(image.data(), c.width, c.height, image.bytesPerRow, c.toWidth, c.toHeight);

        media::FrameConverter converter;
        Frame frame = yuvFrame(c.toWidth, c.toHeight);
        // Twice: the second frame reuses what the first one set up.
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(converter.convert({image.data(), c.width, c.height, image.bytesPerRow, image.size}, *frame))
                << what;
            EXPECT_EQ(difference(*frame, *expected), "") << what << ", frame " << round;
        }
    }
}
