// The writer's output path: it replaces a regular file or fills an empty name, and never anything else that stands
// there, whether it stood there at the start or was put there while the video was written. And the frames it takes:
// whatever their size, it reads only the memory they name.
#include "platform/dispatch/semaphore.hpp"
#include "platform/media/asset_writer.hpp"
#include "testing/guarded_memory.hpp"
#include "testing/temporary_folder.hpp"
#include "testing/video_file.hpp"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace fs = std::filesystem;
namespace media = inkvane::media;
namespace sc = inkvane::screencapture;
using namespace std::chrono_literals;

namespace {

std::string read(std::string const& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What may stand at the output path.
enum class Target { nothing, regularFile, symlinkToFile, danglingSymlink, fifo, socket, folder, deviceNode };

struct Kind {
    char const* what;
    Target target;
    bool replaced; // whether the recording may take the name
};

Kind const kKinds[] = {
    {"nothing", Target::nothing, true},
    {"a regular file", Target::regularFile, true},
    {"a symlink to a file", Target::symlinkToFile, false},
    {"a dangling symlink", Target::danglingSymlink, false},
    {"a FIFO", Target::fifo, false},
    {"a socket", Target::socket, false},
    {"a folder", Target::folder, false},
    {"a device node", Target::deviceNode, false},
};

// Puts target at path (a symlink points at victim); false when this process may not make it (device nodes need
// privileges).
bool make(Target target, std::string const& path, std::string const& victim)
{
    switch (target) {
    case Target::nothing: return true;
    case Target::regularFile: std::ofstream(path) << "an older file"; return true;
    case Target::symlinkToFile:
        std::ofstream(victim) << "the victim";
        return ::symlink(victim.c_str(), path.c_str()) == 0;
    case Target::danglingSymlink: return ::symlink(victim.c_str(), path.c_str()) == 0;
    case Target::fifo: return ::mkfifo(path.c_str(), 0600) == 0;
    case Target::socket: {
        int const fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path)
            return false;
        path.copy(address.sun_path, path.size());
        bool const bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return bound;
    }
    case Target::folder: return ::mkdir(path.c_str(), 0700) == 0;
    case Target::deviceNode: return ::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    }
    return false;
}

// The type bits and, for symlinks, where they point: what must not change.
std::string identity(std::string const& path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0)
        return "missing";
    std::string id = std::to_string(st.st_mode & S_IFMT) + ":" + std::to_string(st.st_ino);
    if (S_ISLNK(st.st_mode))
        id += "->" + fs::read_symlink(path).string();
    return id;
}

struct Writer {
    std::shared_ptr<media::AssetWriter> writer;
    std::shared_ptr<media::AssetWriterInput> input;
    std::unique_ptr<media::AssetWriterInputPixelBufferAdaptor> adaptor;
};

// A writer of a video of this size, writing, its session started at 0.
Writer openWriter(std::string const& path, media::Error* error, int width, int height)
{
    Writer w;
    w.writer = media::AssetWriter::create(path, media::FileType::mpeg4, error);
    if (!w.writer)
        return w;
    w.input = std::make_shared<media::AssetWriterInput>(
        media::MediaType::video, media::VideoSettings {media::VideoCodec::h264, width, height, 1'000'000});
    w.adaptor = std::make_unique<media::AssetWriterInputPixelBufferAdaptor>(
        w.input, media::SourcePixelBufferAttributes {sc::kPixelFormat32Bgra, width, height});
    w.writer->addInput(w.input);
    EXPECT_TRUE(w.writer->startWriting());
    w.writer->startSession({0, 30});
    return w;
}

// A writer of 16 x 16 pixels that has taken one frame.
Writer startWriter(std::string const& path, media::Error* error)
{
    Writer w = openWriter(path, error, 16, 16);
    if (!w.writer)
        return w;
    std::shared_ptr<std::uint8_t[]> pixels(new std::uint8_t[16 * 16 * 4]());
    sc::PixelBuffer const frame(16, 16, 64, std::shared_ptr<std::uint8_t const>(pixels, pixels.get()));
    EXPECT_TRUE(w.adaptor->append(frame, {0, 30}));
    return w;
}

media::AssetWriter::Status finish(media::AssetWriter& writer)
{
    inkvane::dispatch::Semaphore done;
    writer.finishWriting([&] { done.signal(); });
    EXPECT_TRUE(done.wait(20s));
    return writer.status();
}

} // namespace

TEST(AssetWriter, OnlyARegularFileOrNothingAtTheOutputPathIsTaken)
{
    for (auto const& kind : kKinds) {
        inkvane::testing::TemporaryFolder folder {"asset-writer"};
        std::string const path = folder.file("out.mp4");
        std::string const victim = folder.file("victim");
        if (!make(kind.target, path, victim)) {
            ASSERT_EQ(kind.target, Target::deviceNode) << kind.what;
            continue;
        }
        auto const before = identity(path);
        auto const namesBefore = folder.names();
        media::Error error;
        Writer w = startWriter(path, &error);
        if (!kind.replaced) {
            EXPECT_EQ(w.writer, nullptr) << kind.what << " is refused at once";
            EXPECT_FALSE(error.localizedDescription.empty()) << kind.what;
            EXPECT_EQ(identity(path), before) << kind.what;
            EXPECT_EQ(folder.names(), namesBefore) << kind.what << ": no file is left";
            if (kind.target == Target::symlinkToFile) {
                EXPECT_EQ(read(victim), "the victim");
            }
            continue;
        }
        ASSERT_NE(w.writer, nullptr) << kind.what << ": " << error.localizedDescription;
        EXPECT_EQ(finish(*w.writer), media::AssetWriter::Status::completed) << kind.what;
        EXPECT_EQ(folder.names(), std::vector<std::string> {"out.mp4"}) << kind.what;
        EXPECT_NE(read(path).find("ftyp"), std::string::npos) << kind.what << ": the new video took the name";
    }
}

TEST(AssetWriter, WhatAppearsAtTheOutputPathWhileWritingIsNotReplaced)
{
    for (auto const& kind : kKinds) {
        inkvane::testing::TemporaryFolder folder {"asset-writer"};
        std::string const path = folder.file("out.mp4");
        std::string const victim = folder.file("victim");
        media::Error error;
        Writer w = startWriter(path, &error);
        ASSERT_NE(w.writer, nullptr) << error.localizedDescription;
        if (!make(kind.target, path, victim)) {
            ASSERT_EQ(kind.target, Target::deviceNode) << kind.what;
            continue;
        }
        auto const before = identity(path);
        auto const status = finish(*w.writer);
        if (kind.replaced) {
            EXPECT_EQ(status, media::AssetWriter::Status::completed) << kind.what;
            EXPECT_NE(read(path).find("ftyp"), std::string::npos) << kind.what;
            continue;
        }
        EXPECT_EQ(status, media::AssetWriter::Status::failed) << kind.what;
        EXPECT_TRUE(w.writer->error()) << kind.what;
        EXPECT_EQ(identity(path), before) << kind.what;
        if (kind.target == Target::symlinkToFile) {
            EXPECT_EQ(read(victim), "the victim") << kind.what;
        }
        auto names = folder.names();
        std::erase(names, "victim");
        EXPECT_EQ(names, std::vector<std::string> {"out.mp4"}) << kind.what << ": the unfinished file is removed";
    }
}

TEST(AssetWriter, NarrowAndTallFramesAreReadOnlyWithinTheirMemory)
{
    constexpr std::uint32_t kRed = 0xFFFF0000, kBlue = 0xFF0000FF;
    constexpr int kBlueRows = 16; // at the bottom of each frame, red above them
    struct Case {
        int width, height; // the frame's
        std::size_t bytesPerRow; // 0: 4 x width
        int videoWidth, videoHeight;
    };
    Case const cases[] = {
        {1, 16384, 0, 1, 16384}, {2, 16384, 0, 2, 16384}, {3, 16384, 0, 3, 16384}, {4, 16384, 0, 4, 16384},
        {6, 16384, 0, 6, 16384}, {7, 16384, 0, 7, 16384}, {2, 64, 0, 2, 64}, // short as well
        {6, 4096, 32, 6, 4096}, // rows further apart than their pixels, the last one without its padding
        {4, 16384, 0, 2, 8192}, // scaled down to the video's size
        {3, 4096, 0, 6, 8192}, // scaled up
    };
    for (auto const& c : cases) {
        std::string const what = std::to_string(c.width) + " x " + std::to_string(c.height) + " into "
            + std::to_string(c.videoWidth) + " x " + std::to_string(c.videoHeight);
        inkvane::testing::GuardedImage const image(c.width, c.height, c.bytesPerRow);
        std::size_t const bytesPerRow = image.bytesPerRow;
        for (int y = 0; y < c.height; ++y) {
            std::uint32_t const colour = y < c.height - kBlueRows ? kRed : kBlue;
            for (int x = 0; x < c.width; ++x)
                std::memcpy(image.data() + y * bytesPerRow + x * 4, &colour, 4);
        }
        sc::PixelBuffer const frame(
            c.width, c.height, bytesPerRow, std::shared_ptr<std::uint8_t const>(image.memory, image.data()));

        inkvane::testing::TemporaryFolder folder {"asset-writer"};
        std::string const path = folder.file("out.mp4");
        media::Error error;
        Writer w = openWriter(path, &error, c.videoWidth, c.videoHeight);
        ASSERT_NE(w.writer, nullptr) << what << ": " << error.localizedDescription;
        EXPECT_TRUE(w.adaptor->append(frame, {0, 30})) << what;
        EXPECT_TRUE(w.adaptor->append(frame, {1, 30})) << what;
        ASSERT_EQ(finish(*w.writer), media::AssetWriter::Status::completed) << what;

        auto const video = inkvane::testing::decodeVideo(path);
        ASSERT_TRUE(video) << what;
        EXPECT_EQ(video->width, (c.videoWidth + 1) & ~1) << what;
        EXPECT_EQ(video->height, (c.videoHeight + 1) & ~1) << what;
        EXPECT_EQ(video->frames, 2) << what;
        for (int x = 0; x < video->width; ++x) {
            EXPECT_TRUE(inkvane::testing::nearColour(video->at(x, 0), kRed)) << what << ", column " << x;
            EXPECT_TRUE(inkvane::testing::nearColour(video->at(x, video->height - 1), kBlue))
                << what << ", column " << x << " of the last row";
        }
    }
}
