#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

// The asset writer's conversion of captured BGRA frames into the encoder's 4:2:0 planes.
namespace inkvane::media {

// BGRA pixels, top row first, and how much memory lies behind them.
struct BgraImage {
    std::uint8_t const* base = nullptr;
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    // Bytes from base that may be read; at least to the last pixel of the last row.
    std::size_t readable = 0;
};

// Threads that each run one part of a job, side by side with the thread that hands it out.
class Crew {
public:
    explicit Crew(int size);
    ~Crew();
    Crew(Crew const&) = delete;
    Crew& operator=(Crew const&) = delete;

    int size() const { return static_cast<int>(m_threads.size()); }
    // Runs part(0) to part(size() - 1) on the crew and own() on this thread; returns once all have run.
    void run(std::function<void(int)> part, std::function<void()> const& own);

private:
    void serve(int index);
    void stop();

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_finished;
    std::function<void(int)> m_part; // set for one job; the crew reads it only while the job runs
    std::uint64_t m_job = 0;
    int m_pending = 0;
    bool m_stopping = false;
};

// Converts BGRA images into YUV 4:2:0 frames, scaling when the sizes differ. A large image of the frame's own size is
// cut into bands of rows converted side by side: each band with a few rows of its neighbours around it, as the chroma
// filter reaches across rows, into a picture of its own whose middle goes into the frame, so the frame comes out as
// one conversion of the whole image would make it. The converter reads rows in whole vectors, up to kSlack bytes past
// a row's last pixel, and an image's memory may end right after its last pixel (capture memory of a narrow frame
// ends at a page boundary): rows that close to the end are converted from a copy that has the slack.
class FrameConverter {
public:
    static constexpr std::size_t kSlack = 64;

    FrameConverter() = default;
    FrameConverter(FrameConverter const&) = delete;
    FrameConverter& operator=(FrameConverter const&) = delete;

    // False when no converter can be made for these sizes.
    bool convert(BgraImage const& image, AVFrame& frame);

private:
    struct ScalerDeleter {
        void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
    };
    struct FrameDeleter {
        void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    };
    // Rows [top, bottom) of the image go into the frame, converted from rows [sourceTop, sourceBottom).
    struct Band {
        int top = 0;
        int bottom = 0;
        int sourceTop = 0;
        int sourceBottom = 0;
        std::unique_ptr<SwsContext, ScalerDeleter> scaler;
        std::unique_ptr<AVFrame, FrameDeleter> picture; // null for a band that is the whole frame
        std::vector<std::uint8_t> tail; // its last rows with the slack, when they lie at the end of the memory
    };

    static int bandCount(BgraImage const& image, AVFrame const& frame);
    bool hasCrew(int size);
    bool plan(BgraImage const& image, AVFrame const& frame, int bands);
    static void copyTail(Band& band, BgraImage const& image, int inPlace);
    static void convertBand(
        Band& band, BgraImage const& image, int inPlace, std::uint8_t* const planes[], int const strides[]);
    static void placeBand(Band const& band, AVFrame& frame);

    std::vector<Band> m_bands;
    int m_planWidth = 0;
    int m_planHeight = 0;
    int m_planFrameWidth = 0;
    int m_planFrameHeight = 0;
    std::unique_ptr<Crew> m_crew;
};

} // namespace inkvane::media
