#pragma once

#include "platform/media/asset_writer.hpp"
#include "platform/screencapture/stream.hpp"

#include <memory>
#include <optional>
#include <string>

namespace inkvane::glimpser {

// Receives a recording stream's samples on the recording queue and writes them as H.264 into an MP4 file. The file
// replaces what is at the output path only when finish() succeeds; a handler dropped unfinished leaves no file.
class VideoRecordingHandler final : public screencapture::StreamOutput {
public:
    // Null when no writer can be made for path at this size; error then says why.
    static std::shared_ptr<VideoRecordingHandler> create(
        std::string const& path, int width, int height, media::Error* error);

    void didOutputSampleBuffer(screencapture::Stream& stream, screencapture::SampleBuffer const& sample,
        screencapture::OutputType type) override;

    // Takes no more samples and completes the file (blocking); the writer's error when the file could not be made.
    std::optional<media::Error> finish();

private:
    VideoRecordingHandler() = default;

    std::shared_ptr<media::AssetWriter> m_assetWriter;
    std::shared_ptr<media::AssetWriterInput> m_videoInput;
    std::shared_ptr<media::AssetWriterInputPixelBufferAdaptor> m_pixelBufferAdaptor;
    bool m_isFirstFrame = true; // read and written on the recording queue only
    int m_width = 0;
    int m_height = 0;
};

} // namespace inkvane::glimpser
