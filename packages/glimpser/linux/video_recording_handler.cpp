#include "video_recording_handler.hpp"

#include "platform/dispatch/semaphore.hpp"

namespace inkvane::glimpser {

namespace sc = screencapture;

namespace {

constexpr std::int64_t kAverageBitRate = 10'000'000;

} // namespace

std::shared_ptr<VideoRecordingHandler> VideoRecordingHandler::create(
    std::string const& path, int width, int height, media::Error* error)
{
    std::shared_ptr<VideoRecordingHandler> handler(new VideoRecordingHandler);
    handler->m_width = width;
    handler->m_height = height;
    // No file is deleted here: the writer moves the new file over an existing one once it is complete.
    handler->m_assetWriter = media::AssetWriter::create(path, media::FileType::mpeg4, error);
    if (!handler->m_assetWriter)
        return nullptr;
    media::VideoSettings const settings {
        media::VideoCodec::h264, width, height, kAverageBitRate, media::ProfileLevel::h264HighAutoLevel};
    handler->m_videoInput = std::make_shared<media::AssetWriterInput>(media::MediaType::video, settings);
    handler->m_videoInput->setExpectsMediaDataInRealTime(true);
    handler->m_pixelBufferAdaptor = std::make_shared<media::AssetWriterInputPixelBufferAdaptor>(
        handler->m_videoInput, media::SourcePixelBufferAttributes {sc::kPixelFormat32Bgra, width, height});
    if (handler->m_assetWriter->canAddInput(*handler->m_videoInput))
        handler->m_assetWriter->addInput(handler->m_videoInput);
    // A writer that cannot start (no encoder for this size) would take the samples of a recording that never ends
    // up in a file.
    if (!handler->m_assetWriter->startWriting()) {
        if (error)
            *error = handler->m_assetWriter->error().value_or(media::Error {"The writer could not start."});
        return nullptr;
    }
    return handler;
}

void VideoRecordingHandler::didOutputSampleBuffer(sc::Stream&, sc::SampleBuffer const& sample, sc::OutputType type)
{
    if (type != sc::OutputType::screen || !sample.dataReady)
        return;
    if (m_isFirstFrame) {
        m_assetWriter->startSession(sample.presentationTime);
        m_isFirstFrame = false;
    }
    if (!m_videoInput->isReadyForMoreMediaData() || !sample.imageBuffer)
        return;
    m_pixelBufferAdaptor->append(*sample.imageBuffer, sample.presentationTime);
}

std::optional<media::Error> VideoRecordingHandler::finish()
{
    m_videoInput->markAsFinished();
    auto done = std::make_shared<dispatch::Semaphore>(0);
    m_assetWriter->finishWriting([done] { done->signal(); });
    done->wait();
    if (m_assetWriter->status() == media::AssetWriter::Status::completed)
        return std::nullopt;
    return m_assetWriter->error().value_or(media::Error {"The recording could not be finished."});
}

} // namespace inkvane::glimpser
