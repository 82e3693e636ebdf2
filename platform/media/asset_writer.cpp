#include "platform/media/asset_writer.hpp"

#include "platform/dispatch/queue.hpp"
#include "platform/media/frame_converter.hpp"
#include "platform/media/media_libraries.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <tuple>
#include <vector>

#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace inkvane::media {

namespace {

constexpr AVRational kTimeBase {1, 90000};
constexpr int kMaxSide = 16384; // H.264's largest picture side
constexpr AVRational kNominalFrameRate {30, 1}; // what the rate control plans for; frames are timed by their stamps
constexpr int kEncoderThreads = 4;

std::atomic<std::uint64_t> s_appendedFrames {0};

std::string describe(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

std::string systemError(char const* what) { return std::string(what) + ": " + std::strerror(errno) + "."; }

std::string folderOf(std::string const& path)
{
    auto const slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Why path cannot take a new video, checked before any work: only a regular file there is replaced, and a name the
// folder cannot hold would only fail once the whole video is written.
std::optional<std::string> outputPathProblem(std::string const& path)
{
    std::string const folder = folderOf(path);
    std::string const base = path.substr(folder.size());
    if (base.empty())
        return "The output path names no file.";
    long nameMax = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    if (path.size() >= PATH_MAX || base.size() > static_cast<std::size_t>(nameMax))
        return "The output file name is too long.";
    struct stat st = {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return "The output path is not a regular file.";
    } else if (errno != ENOENT) {
        return systemError("The output path cannot be used");
    }
    return std::nullopt;
}

// A fresh file beside path, made exclusively so that no other file is ever written to: its name and the open
// descriptor the video is written through.
std::optional<std::pair<std::string, int>> createTemporaryFile(std::string const& path, Error* error)
{
    std::string const folder = folderOf(path);
    std::string const base = path.substr(folder.size());
    static std::atomic<std::uint64_t> counter {std::random_device {}()};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[32];
        std::snprintf(
            suffix, sizeof suffix, ".%012llx.part", static_cast<unsigned long long>(counter++ & 0xFFFFFFFFFFFF));
        std::string const name = folder + "." + base.substr(0, 200) + suffix;
        int const fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return std::pair {name, fd};
        if (errno != EEXIST) {
            *error = {systemError("The output file could not be created")};
            return std::nullopt;
        }
    }
    *error = {"The output file could not be created."};
    return std::nullopt;
}

// Gives the finished file the output name: over nothing, or over a regular file, never over anything else that was
// put there meanwhile. The error text when it could not.
std::optional<std::string> moveIntoPlace(std::string const& from, std::string const& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    // EINVAL: the file system cannot refuse to replace; look first.
    if (errno != EEXIST && errno != EINVAL)
        return systemError("The file could not be moved into place");
    struct stat st = {};
    if (::lstat(to.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return "The file could not be moved into place: the output path is no longer a regular file.";
    if (::rename(from.c_str(), to.c_str()) != 0)
        return systemError("The file could not be moved into place");
    return std::nullopt;
}

// The muxer writes through the descriptor of the exclusively created file, never reopening it by name.
int writeToFile(void* opaque, std::uint8_t* data, int size)
{
    int const fd = *static_cast<int*>(opaque);
    for (int done = 0; done < size;) {
        ssize_t const n = ::write(fd, data + done, static_cast<std::size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? AVERROR(errno) : AVERROR(EIO);
        done += static_cast<int>(n);
    }
    return size;
}

std::int64_t seekInFile(void* opaque, std::int64_t offset, int whence)
{
    int const fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat st = {};
        return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    off_t const at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

// The libraries' objects, freed by their own functions.
template <typename T, auto free> struct HandleDeleter {
    void operator()(T* object) const { free(object); }
};
template <typename T, auto free> using Handle = std::unique_ptr<T, HandleDeleter<T, free>>;

void closeFormat(AVFormatContext* format)
{
    if (format->pb) {
        av_freep(&format->pb->buffer);
        avio_context_free(&format->pb);
    }
    avformat_free_context(format);
}
void freeEncoder(AVCodecContext* encoder) { avcodec_free_context(&encoder); }
void freeFrame(AVFrame* frame) { av_frame_free(&frame); }
void freePacket(AVPacket* packet) { av_packet_free(&packet); }

} // namespace

namespace detail {

// The muxer, the encoder and the file, behind one mutex: samples arrive on the recording queue while the writer is
// finished from another thread.
struct WriterState {
    std::mutex mutex;
    std::string path;
    std::string temporaryPath; // empty once moved into place or removed
    int fd = -1; // the temporary file's, open until the file is complete
    AssetWriter::Status status = AssetWriter::Status::unknown;
    std::optional<Error> error;
    std::optional<VideoSettings> settings; // of the one input, once added (the input holds this state, not back)
    bool realTime = false; // whether that input expects its data in real time
    bool inputFinished = false;
    std::optional<screencapture::Time> sessionStart;
    std::int64_t lastPts = -1;
    std::uint64_t framesWritten = 0;

    Handle<AVFormatContext, closeFormat> format;
    AVStream* stream = nullptr; // owned by format
    Handle<AVCodecContext, freeEncoder> encoder;
    std::unique_ptr<FrameConverter> converter; // runs threads of its own while the encoder is open
    Handle<AVFrame, freeFrame> frame;
    Handle<AVPacket, freePacket> packet;
    std::vector<std::uint8_t> padded; // an odd-sized frame made even

    ~WriterState()
    {
        release();
        removeTemporaryFile();
    }

    void fail(std::string text)
    {
        status = AssetWriter::Status::failed;
        error = Error {std::move(text)};
        release();
        removeTemporaryFile();
    }

    void release()
    {
        stream = nullptr;
        format.reset();
        encoder.reset();
        converter.reset();
        frame.reset();
        packet.reset();
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    void removeTemporaryFile()
    {
        if (!temporaryPath.empty())
            ::unlink(temporaryPath.c_str());
        temporaryPath.clear();
    }

    bool openEncoder(VideoSettings const& video)
    {
        AVCodec const* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec) {
            fail("No H.264 encoder is available.");
            return false;
        }
        if (video.width <= 0 || video.height <= 0 || video.width > kMaxSide || video.height > kMaxSide) {
            fail("The video size is invalid.");
            return false;
        }
        encoder.reset(avcodec_alloc_context3(codec));
        if (!encoder)
            throw std::bad_alloc();
        encoder->width = (video.width + 1) & ~1;
        encoder->height = (video.height + 1) & ~1;
        encoder->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder->time_base = kTimeBase;
        encoder->framerate = kNominalFrameRate;
        encoder->bit_rate = video.averageBitRate;
        // Frames carry their capture stamps, which are not evenly spaced. Without reordering each frame is decoded
        // at the time it shows, so the file lasts exactly from the first stamp to the last one plus a frame.
        encoder->max_b_frames = 0;
        av_opt_set(encoder->priv_data, "profile", "high", 0);
        // Frames encoded on threads of the encoder's own, each a frame of its own at a time: a live 4K stream takes
        // four on the fastest preset, and each more holds frames that cost memory.
        encoder->thread_count = kEncoderThreads;
        if (realTime) {
            // Live capture drops what the encoder cannot take in time: the fastest preset, with the 8x8 transform
            // the High profile is made of.
            av_opt_set(encoder->priv_data, "preset", "ultrafast", 0);
            av_opt_set(encoder->priv_data, "x264-params", "8x8dct=1", 0);
        } else {
            av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
        }
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (int const code = avcodec_open2(encoder.get(), codec, nullptr); code < 0) {
            fail("The H.264 encoder could not be opened: " + describe(code) + ".");
            return false;
        }
        frame.reset(av_frame_alloc());
        packet.reset(av_packet_alloc());
        if (!frame || !packet)
            throw std::bad_alloc();
        frame->format = encoder->pix_fmt;
        frame->width = encoder->width;
        frame->height = encoder->height;
        if (int const code = av_frame_get_buffer(frame.get(), 0); code < 0) {
            fail("The frame buffer could not be made: " + describe(code) + ".");
            return false;
        }
        converter = std::make_unique<FrameConverter>();
        return true;
    }

    bool startWriting()
    {
        if (status != AssetWriter::Status::unknown || !settings) {
            fail("The writer cannot start writing.");
            return false;
        }
        if (!openEncoder(*settings))
            return false;
        stream = avformat_new_stream(format.get(), nullptr);
        if (!stream)
            throw std::bad_alloc();
        stream->time_base = encoder->time_base;
        if (int code = avcodec_parameters_from_context(stream->codecpar, encoder.get());
            code < 0 || (code = avformat_write_header(format.get(), nullptr)) < 0) {
            fail("The file header could not be written: " + describe(code) + ".");
            return false;
        }
        status = AssetWriter::Status::writing;
        return true;
    }

    // Hands the encoder's finished packets to the muxer.
    bool drain()
    {
        for (;;) {
            int code = avcodec_receive_packet(encoder.get(), packet.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code >= 0) {
                // The last frame shows until a frame time after its stamp, not for no time at all; the others last
                // until the next frame's stamp whatever this says.
                if (packet->duration <= 0)
                    packet->duration = av_rescale_q(1, av_inv_q(kNominalFrameRate), encoder->time_base);
                av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
                packet->stream_index = stream->index;
                code = av_interleaved_write_frame(format.get(), packet.get());
            }
            if (code < 0) {
                fail("The video could not be written: " + describe(code) + ".");
                return false;
            }
        }
    }

    // Converts BGRA into the frame's planes, scaling when the buffer's size is not the video's. A video of odd size
    // is encoded one pixel larger: its buffers are copied with the last column and row repeated.
    bool convert(screencapture::PixelBuffer const& buffer)
    {
        BgraImage image {buffer.baseAddress(), buffer.width(), buffer.height(), buffer.bytesPerRow(),
            buffer.bytesPerRow() * static_cast<std::size_t>(buffer.height() - 1)
                + static_cast<std::size_t>(buffer.width()) * 4};
        if (image.width == settings->width && image.height == settings->height
            && (image.width != frame->width || image.height != frame->height)) {
            auto const rowBytes = static_cast<std::size_t>(frame->width) * 4;
            padded.resize(rowBytes * frame->height + FrameConverter::kSlack);
            for (int y = 0; y < frame->height; ++y) {
                std::uint8_t* row = padded.data() + y * rowBytes;
                std::memcpy(row, image.base + std::min(y, image.height - 1) * image.bytesPerRow,
                    static_cast<std::size_t>(image.width) * 4);
                if (frame->width > image.width)
                    std::memcpy(row + image.width * 4, row + (image.width - 1) * 4, 4);
            }
            image = {padded.data(), frame->width, frame->height, rowBytes, padded.size()};
        }
        return av_frame_make_writable(frame.get()) >= 0 && converter->convert(image, *frame);
    }

    bool append(screencapture::PixelBuffer const& buffer, screencapture::Time time)
    {
        if (status != AssetWriter::Status::writing || inputFinished || !sessionStart || !buffer.baseAddress()
            || buffer.width() <= 0 || buffer.height() <= 0 || time.timescale <= 0
            || buffer.bytesPerRow() < static_cast<std::size_t>(buffer.width()) * 4)
            return false;
        std::int64_t const pts = av_rescale_q(time.value, {1, time.timescale}, kTimeBase)
            - av_rescale_q(sessionStart->value, {1, sessionStart->timescale}, kTimeBase);
        if (pts < 0 || pts <= lastPts || !convert(buffer))
            return false;
        frame->pts = pts;
        if (int const code = avcodec_send_frame(encoder.get(), frame.get()); code < 0) {
            fail("The video could not be encoded: " + describe(code) + ".");
            return false;
        }
        lastPts = pts;
        ++framesWritten;
        ++s_appendedFrames;
        return drain();
    }

    void finish()
    {
        if (status != AssetWriter::Status::writing)
            return;
        inputFinished = true;
        if (int const code = avcodec_send_frame(encoder.get(), nullptr); code < 0)
            return fail("The video could not be encoded: " + describe(code) + ".");
        if (!drain())
            return;
        if (framesWritten == 0)
            return fail("The recording holds no frames.");
        int code = av_write_trailer(format.get());
        if (code >= 0) {
            avio_flush(format->pb);
            code = format->pb->error;
        }
        if (code < 0)
            return fail("The file could not be completed: " + describe(code) + ".");
        int const closing = fd;
        fd = -1;
        if (::close(closing) != 0)
            return fail(systemError("The file could not be completed"));
        if (auto problem = moveIntoPlace(temporaryPath, path))
            return fail(std::move(*problem));
        temporaryPath.clear();
        release();
        status = AssetWriter::Status::completed;
    }
};

} // namespace detail

AssetWriterInput::AssetWriterInput(MediaType type, VideoSettings settings)
    : m_type(type)
    , m_settings(settings)
{
}

bool AssetWriterInput::isReadyForMoreMediaData() const
{
    if (!m_writer)
        return false;
    std::lock_guard lock(m_writer->mutex);
    return m_writer->status == AssetWriter::Status::writing && !m_writer->inputFinished;
}

void AssetWriterInput::markAsFinished()
{
    if (!m_writer)
        return;
    std::lock_guard lock(m_writer->mutex);
    m_writer->inputFinished = true;
}

AssetWriter::AssetWriter(std::shared_ptr<detail::WriterState> state)
    : m_state(std::move(state))
{
}

AssetWriter::~AssetWriter() = default;

std::shared_ptr<AssetWriter> AssetWriter::create(std::string const& path, FileType, Error* error)
{
    Error ignored;
    Error& e = error ? *error : ignored;
    if (auto problem = loadMediaLibraries()) {
        e = {std::move(*problem)};
        return nullptr;
    }
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
    if (auto problem = outputPathProblem(path)) {
        e = {std::move(*problem)};
        return nullptr;
    }
    auto temporary = createTemporaryFile(path, &e);
    if (!temporary)
        return nullptr;
    auto state = std::make_shared<detail::WriterState>();
    state->path = path;
    std::tie(state->temporaryPath, state->fd) = *temporary;
    AVFormatContext* format = nullptr;
    avformat_alloc_output_context2(&format, nullptr, "mp4", nullptr);
    state->format.reset(format);
    if (!state->format) {
        e = {"The MPEG-4 muxer is not available."};
        return nullptr;
    }
    constexpr int kBufferSize = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferSize));
    state->format->pb
        = buffer ? avio_alloc_context(buffer, kBufferSize, 1, &state->fd, nullptr, writeToFile, seekInFile) : nullptr;
    if (!state->format->pb) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    state->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    return std::shared_ptr<AssetWriter>(new AssetWriter(std::move(state)));
}

bool AssetWriter::canAddInput(AssetWriterInput const& input) const
{
    std::lock_guard lock(m_state->mutex);
    return !m_state->settings && !input.m_writer && m_state->status == Status::unknown
        && input.mediaType() == MediaType::video;
}

void AssetWriter::addInput(std::shared_ptr<AssetWriterInput> input)
{
    if (!input || !canAddInput(*input))
        return;
    std::lock_guard lock(m_state->mutex);
    input->m_writer = m_state;
    m_state->settings = input->outputSettings();
    m_state->realTime = input->expectsMediaDataInRealTime();
}

bool AssetWriter::startWriting()
{
    std::lock_guard lock(m_state->mutex);
    return m_state->startWriting();
}

void AssetWriter::startSession(screencapture::Time sourceTime)
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->sessionStart)
        m_state->sessionStart = sourceTime;
}

void AssetWriter::finishWriting(std::function<void()> completion)
{
    dispatch::globalAsync(dispatch::QualityOfService::defaultClass, [state = m_state, completion] {
        {
            std::lock_guard lock(state->mutex);
            state->finish();
        }
        if (completion)
            completion();
    });
}

void AssetWriter::cancelWriting()
{
    std::lock_guard lock(m_state->mutex);
    if (m_state->status == Status::completed || m_state->status == Status::failed)
        return;
    m_state->status = Status::cancelled;
    m_state->release();
    m_state->removeTemporaryFile();
}

AssetWriter::Status AssetWriter::status() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->status;
}

std::optional<Error> AssetWriter::error() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->error;
}

AssetWriterInputPixelBufferAdaptor::AssetWriterInputPixelBufferAdaptor(
    std::shared_ptr<AssetWriterInput> input, SourcePixelBufferAttributes attributes)
    : m_input(std::move(input))
    , m_attributes(attributes)
{
}

bool AssetWriterInputPixelBufferAdaptor::append(
    screencapture::PixelBuffer const& buffer, screencapture::Time presentationTime)
{
    if (!m_input || !m_input->m_writer || m_attributes.pixelFormat != screencapture::kPixelFormat32Bgra)
        return false;
    std::lock_guard lock(m_input->m_writer->mutex);
    return m_input->m_writer->append(buffer, presentationTime);
}

std::uint64_t appendedFrameCount() { return s_appendedFrames.load(); }

} // namespace inkvane::media
