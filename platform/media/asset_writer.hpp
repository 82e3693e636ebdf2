#pragma once

#include "platform/screencapture/stream.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The MPEG-4 asset writer: one H.264 video input fed with BGRA pixel buffers through an adaptor. The file is written
// into a temporary file made exclusively beside the output path and moved onto the output path only once it is
// complete, so an existing file there is replaced by a whole new one or not at all. Only a regular file is ever
// replaced: a symlink, device node, FIFO, socket or folder at the output path is left alone. Every object here is
// thread-safe.
namespace inkvane::media {

struct Error {
    std::string localizedDescription;
};

enum class FileType { mpeg4 };
enum class MediaType { video };
enum class VideoCodec { h264 };
enum class ProfileLevel { h264HighAutoLevel };

struct VideoSettings {
    VideoCodec codec = VideoCodec::h264;
    // Pixels; H.264 in 4:2:0 needs even sizes, so an odd width or height is encoded one pixel larger, the last column
    // or row repeated.
    int width = 0;
    int height = 0;
    std::int64_t averageBitRate = 0; // bits per second; 0 leaves the rate to the encoder
    ProfileLevel profileLevel = ProfileLevel::h264HighAutoLevel;
};

namespace detail {
struct WriterState;
}

class AssetWriterInput {
public:
    AssetWriterInput(MediaType type, VideoSettings settings);

    MediaType mediaType() const { return m_type; }
    VideoSettings const& outputSettings() const { return m_settings; }
    // Set before the input is added to a writer: a writer of live data encodes as fast as it can.
    void setExpectsMediaDataInRealTime(bool value) { m_realTime = value; }
    bool expectsMediaDataInRealTime() const { return m_realTime; }
    // True while the writer is writing and the input is not finished.
    bool isReadyForMoreMediaData() const;
    // No more data follows; appends fail from now on.
    void markAsFinished();

private:
    friend class AssetWriter;
    friend class AssetWriterInputPixelBufferAdaptor;
    MediaType m_type;
    VideoSettings m_settings;
    bool m_realTime = false;
    std::shared_ptr<detail::WriterState> m_writer; // set once the input is added
};

class AssetWriter {
public:
    enum class Status { unknown, writing, completed, failed, cancelled };

    // A writer for the file at path. Null (with error) when path names no file, its name is too long for the folder,
    // something other than a regular file stands there, or no file can be made in its folder.
    static std::shared_ptr<AssetWriter> create(std::string const& path, FileType type, Error* error);
    // A writer that was neither finished nor cancelled leaves no file behind.
    ~AssetWriter();
    AssetWriter(AssetWriter const&) = delete;
    AssetWriter& operator=(AssetWriter const&) = delete;

    bool canAddInput(AssetWriterInput const& input) const;
    void addInput(std::shared_ptr<AssetWriterInput> input);
    // Opens the encoder and writes the file's header; false (status failed, error set) when that fails.
    bool startWriting();
    // Samples are timed from sourceTime on; call once, before the first append.
    void startSession(screencapture::Time sourceTime);
    // Drains the encoder, completes the file and moves it onto the output path (failing when something other than a
    // regular file stands there by then), then runs completion on a global queue. status() tells how it ended.
    void finishWriting(std::function<void()> completion);
    void cancelWriting();

    Status status() const;
    std::optional<Error> error() const;

private:
    explicit AssetWriter(std::shared_ptr<detail::WriterState> state);
    std::shared_ptr<detail::WriterState> m_state;
};

struct SourcePixelBufferAttributes {
    std::uint32_t pixelFormat = screencapture::kPixelFormat32Bgra;
    int width = 0;
    int height = 0;
};

class AssetWriterInputPixelBufferAdaptor {
public:
    AssetWriterInputPixelBufferAdaptor(std::shared_ptr<AssetWriterInput> input, SourcePixelBufferAttributes attributes);

    // Encodes one BGRA frame at presentationTime (scaled to the input's size when its own differs). False when the
    // input takes no data now, the time does not follow the previous frame's, or encoding failed (the writer then
    // fails).
    bool append(screencapture::PixelBuffer const& buffer, screencapture::Time presentationTime);

private:
    std::shared_ptr<AssetWriterInput> m_input;
    SourcePixelBufferAttributes m_attributes;
};

// Frames appended by every writer of the process so far, for diagnostics and tests.
std::uint64_t appendedFrameCount();

} // namespace inkvane::media
