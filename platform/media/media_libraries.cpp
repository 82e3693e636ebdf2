#include "platform/media/media_libraries.hpp"

#include <array>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <dlfcn.h>

// The forwarders are this library's own: hidden, so that the real libraries, once loaded, still call their own.
#pragma GCC visibility push(hidden)
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/macros.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

// Every function of the libraries that the writer calls: return type, name, parameters, arguments.
#define INKVANE_MEDIA_FUNCTIONS(X)                                                                                     \
    X(AVFrame*, av_frame_alloc, (void), ())                                                                            \
    X(void, av_frame_free, (AVFrame * *frame), (frame))                                                                \
    X(int, av_frame_get_buffer, (AVFrame * frame, int align), (frame, align))                                          \
    X(int, av_frame_make_writable, (AVFrame * frame), (frame))                                                         \
    X(void, av_free, (void* ptr), (ptr))                                                                               \
    X(void, av_freep, (void* ptr), (ptr))                                                                              \
    X(void*, av_malloc, (size_t size), (size))                                                                         \
    X(void, av_log_set_level, (int level), (level))                                                                    \
    X(int, av_opt_set, (void* obj, char const* name, char const* val, int flags), (obj, name, val, flags))             \
    X(int, av_strerror, (int errnum, char* errbuf, size_t size), (errnum, errbuf, size))                               \
    X(int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))                                   \
    X(AVPacket*, av_packet_alloc, (void), ())                                                                          \
    X(void, av_packet_free, (AVPacket * *pkt), (pkt))                                                                  \
    X(void, av_packet_rescale_ts, (AVPacket * pkt, AVRational src, AVRational dst), (pkt, src, dst))                   \
    X(int, av_interleaved_write_frame, (AVFormatContext * s, AVPacket * pkt), (s, pkt))                                \
    X(int, av_write_trailer, (AVFormatContext * s), (s))                                                               \
    X(AVCodecContext*, avcodec_alloc_context3, (AVCodec const* codec), (codec))                                        \
    X(AVCodec const*, avcodec_find_encoder, (enum AVCodecID id), (id))                                                 \
    X(AVCodec const*, avcodec_find_encoder_by_name, (char const* name), (name))                                        \
    X(void, avcodec_free_context, (AVCodecContext * *avctx), (avctx))                                                  \
    X(int, avcodec_open2, (AVCodecContext * avctx, AVCodec const* codec, AVDictionary** options),                      \
        (avctx, codec, options))                                                                                       \
    X(int, avcodec_parameters_from_context, (AVCodecParameters * par, AVCodecContext const* codec), (par, codec))      \
    X(int, avcodec_receive_packet, (AVCodecContext * avctx, AVPacket * avpkt), (avctx, avpkt))                         \
    X(int, avcodec_send_frame, (AVCodecContext * avctx, AVFrame const* frame), (avctx, frame))                         \
    X(int, avformat_alloc_output_context2,                                                                             \
        (AVFormatContext * *ctx, AVOutputFormat const* oformat, char const* formatName, char const* filename),         \
        (ctx, oformat, formatName, filename))                                                                          \
    X(void, avformat_free_context, (AVFormatContext * s), (s))                                                         \
    X(AVStream*, avformat_new_stream, (AVFormatContext * s, AVCodec const* c), (s, c))                                 \
    X(int, avformat_write_header, (AVFormatContext * s, AVDictionary * *options), (s, options))                        \
    X(AVIOContext*, avio_alloc_context,                                                                                \
        (unsigned char* buffer, int size, int writeFlag, void* opaque, int (*readPacket)(void*, uint8_t*, int),        \
            int (*writePacket)(void*, uint8_t*, int), int64_t (*seek)(void*, int64_t, int)),                           \
        (buffer, size, writeFlag, opaque, readPacket, writePacket, seek))                                              \
    X(void, avio_context_free, (AVIOContext * *s), (s))                                                                \
    X(void, avio_flush, (AVIOContext * s), (s))                                                                        \
    X(SwsContext*, sws_getContext,                                                                                     \
        (int srcW, int srcH, enum AVPixelFormat srcFormat, int dstW, int dstH, enum AVPixelFormat dstFormat,           \
            int flags, SwsFilter* srcFilter, SwsFilter* dstFilter, double const* param),                               \
        (srcW, srcH, srcFormat, dstW, dstH, dstFormat, flags, srcFilter, dstFilter, param))                            \
    X(void, sws_freeContext, (SwsContext * context), (context))                                                        \
    X(int, sws_scale,                                                                                                  \
        (SwsContext * c, uint8_t const* const srcSlice[], int const srcStride[], int srcSliceY, int srcSliceH,         \
            uint8_t* const dst[], int const dstStride[]),                                                              \
        (c, srcSlice, srcStride, srcSliceY, srcSliceH, dst, dstStride))

namespace inkvane::media {

namespace {

enum class Function {
#define INKVANE_MEDIA_ENUM(ret, name, params, args) name,
    INKVANE_MEDIA_FUNCTIONS(INKVANE_MEDIA_ENUM)
#undef INKVANE_MEDIA_ENUM
        count
};

char const* const kNames[] = {
#define INKVANE_MEDIA_NAME(ret, name, params, args) #name,
    INKVANE_MEDIA_FUNCTIONS(INKVANE_MEDIA_NAME)
#undef INKVANE_MEDIA_NAME
};

struct Loaded {
    std::array<void*, static_cast<std::size_t>(Function::count)> functions {};
    std::optional<std::string> problem;
};

Loaded const& loaded()
{
    static Loaded const result = [] {
        Loaded l;
        // Each with what it needs; kept for the program's life.
        char const* const libraries[] = {"libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
            "libswscale.so." AV_STRINGIFY(LIBSWSCALE_VERSION_MAJOR),
            "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
            "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR)};
        std::array<void*, 4> handles {};
        for (std::size_t i = 0; i < handles.size(); ++i) {
            handles[i] = dlopen(libraries[i], RTLD_NOW | RTLD_LOCAL);
            if (!handles[i]) {
                char const* why = dlerror();
                l.problem = std::string("The video encoder cannot be loaded: ") + (why ? why : libraries[i]) + ".";
                return l;
            }
        }
        for (std::size_t f = 0; f < l.functions.size(); ++f) {
            for (void* handle : handles)
                if ((l.functions[f] = dlsym(handle, kNames[f])))
                    break;
            if (!l.functions[f]) {
                l.problem = std::string("The video encoder lacks ") + kNames[f] + ".";
                return l;
            }
        }
        return l;
    }();
    return result;
}

} // namespace

std::optional<std::string> loadMediaLibraries() { return loaded().problem; }

} // namespace inkvane::media

// Reached only once loadMediaLibraries found every function.
#define INKVANE_MEDIA_FORWARD(ret, name, params, args)                                                                 \
    ret name params                                                                                                    \
    {                                                                                                                  \
        using Real = decltype(&name);                                                                                  \
        return reinterpret_cast<Real>(                                                                                 \
            inkvane::media::loaded().functions[static_cast<std::size_t>(inkvane::media::Function::name)]) args;        \
    }
extern "C" {
INKVANE_MEDIA_FUNCTIONS(INKVANE_MEDIA_FORWARD)
}
#undef INKVANE_MEDIA_FORWARD
#pragma GCC visibility pop
