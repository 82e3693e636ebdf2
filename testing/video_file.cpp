#include "testing/video_file.hpp"

#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace inkvane::testing {

namespace {

void keep(Video& video, AVFrame const* frame, AVRational timeBase)
{
    ++video.frames;
    // The converter writes whole vectors: rows padded to 64 bytes and a spare row keep it inside the buffer.
    int const stride = (frame->width * 4 + 63) & ~63;
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(stride) * (frame->height + 1));
    SwsContext* toBgra = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
        frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    std::uint8_t* planes[4] = {bgra.data(), nullptr, nullptr, nullptr};
    int const strides[4] = {stride, 0, 0, 0};
    sws_scale(toBgra, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(toBgra);
    std::uint32_t centre;
    std::memcpy(&centre, &bgra[static_cast<std::size_t>(frame->height / 2) * stride + (frame->width / 2) * 4], 4);
    video.centres.push_back(centre);
    video.times.push_back(static_cast<double>(frame->best_effort_timestamp) * av_q2d(timeBase));
    if (video.frames > 1)
        return;
    video.firstFrame.resize(static_cast<std::size_t>(frame->width) * frame->height);
    for (int y = 0; y < frame->height; ++y)
        std::memcpy(&video.firstFrame[static_cast<std::size_t>(y) * frame->width],
            &bgra[static_cast<std::size_t>(y) * stride], static_cast<std::size_t>(frame->width) * 4);
}

} // namespace

std::optional<Video> decodeVideo(std::string const& path)
{
    AVFormatContext* opened = nullptr;
    if (avformat_open_input(&opened, path.c_str(), nullptr, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVFormatContext*, void (*)(AVFormatContext**)> format(&opened, avformat_close_input);
    if (avformat_find_stream_info(opened, nullptr) < 0 || opened->nb_streams == 0)
        return std::nullopt;
    Video video;
    video.streams = opened->nb_streams;
    AVStream const* stream = opened->streams[0];
    AVCodecParameters const* parameters = stream->codecpar;
    video.codec = parameters->codec_id;
    video.profile = parameters->profile;
    video.width = parameters->width;
    video.height = parameters->height;
    video.seconds = static_cast<double>(stream->duration) * av_q2d(stream->time_base);
    AVCodec const* codec = avcodec_find_decoder(parameters->codec_id);
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(
        avcodec_alloc_context3(codec), [](AVCodecContext* c) { avcodec_free_context(&c); });
    if (!codec || avcodec_parameters_to_context(decoder.get(), parameters) < 0
        || avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return std::nullopt;
    std::unique_ptr<AVPacket, void (*)(AVPacket*)> packet(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
    std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
    auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) == 0)
            keep(video, frame.get(), stream->time_base);
    };
    while (av_read_frame(opened, packet.get()) >= 0) {
        if (packet->stream_index == 0 && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
            receive();
        av_packet_unref(packet.get());
    }
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    return video;
}

::testing::AssertionResult nearColour(std::uint32_t actual, std::uint32_t expected)
{
    for (int shift = 0; shift < 24; shift += 8) {
        int const a = (actual >> shift) & 0xFF, e = (expected >> shift) & 0xFF;
        if (std::abs(a - e) > 16)
            return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not 0x" << expected;
    }
    return ::testing::AssertionSuccess();
}

} // namespace inkvane::testing
