#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

// What a decoder makes of an MP4 file the recorder wrote, for tests that check what a recording holds.
namespace inkvane::testing {

struct Video {
    unsigned streams = 0;
    AVCodecID codec = AV_CODEC_ID_NONE;
    int profile = FF_PROFILE_UNKNOWN;
    int width = 0;
    int height = 0;
    double seconds = 0;
    int frames = 0;
    std::vector<std::uint32_t> firstFrame; // 0xAARRGGBB, row by row
    std::vector<std::uint32_t> centres; // each frame's centre pixel, in presentation order
    std::vector<double> times; // each frame's presentation time, seconds

    std::uint32_t at(int x, int y) const { return firstFrame[static_cast<std::size_t>(y) * width + x]; }
};

// Every frame of the file's first stream; nothing when the file cannot be read.
std::optional<Video> decodeVideo(std::string const& path);

// Each channel within 16 of the expected value: the colours went through 4:2:0 and a lossy encoder.
::testing::AssertionResult nearColour(std::uint32_t actual, std::uint32_t expected);

} // namespace inkvane::testing
