#include "logic/window_v2/services/screenshot_files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <stdio.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace inkvane {

namespace {

// Far more than a burst of screenshots in one millisecond can take; ends the search on a folder that answers every
// name with "exists".
constexpr int kMaxSuffix = 100'000;

[[noreturn]] void fail(int error, std::string const& what)
{
    throw std::system_error(error, std::generic_category(), what);
}

// A descriptor closed when it goes out of scope, unless released.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    int get() const { return m_fd; }
    // Closes now; the error of close() counts, since a file system may report a failed write only there.
    int close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

// New files are as private as the user's umask makes them (which the system applies to this).
constexpr mode_t kNewFileMode = 0666;

// Creates a file of a name not taken yet: name followed by six random letters and digits, which are added to name.
// Its descriptor, or -1 with errno.
int createTemporary(std::string& name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 random {std::random_device {}()};
    std::size_t const stem = name.size();
    for (int attempt = 0; attempt < 100; ++attempt) {
        name.resize(stem);
        std::uint64_t bits = random();
        for (int i = 0; i < 6; ++i, bits /= 62)
            name += kLetters[bits % 62];
        int const fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes everything and flushes it to the disk; false with errno on failure.
bool writeAll(int fd, std::vector<std::uint8_t> const& bytes)
{
    for (std::size_t written = 0; written < bytes.size();) {
        ssize_t const n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        written += std::size_t(n);
    }
    return ::fsync(fd) == 0;
}

// The errors by which a file system says it lacks an operation (rather than that the operation failed).
bool unsupported(int error)
{
    return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EPERM
        || error == EXDEV || error == EMLINK;
}

int systemRenameNoReplace(char const* from, char const* to)
{
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

int systemLink(char const* from, char const* to)
{
    return ::link(from, to);
}

// How the temporary file takes a final name; each way is tried until the file system turns it down for good.
enum class Placement { rename, link, copy };

// Gives the temporary file's content the name path. 0 on success; EEXIST when the name is taken; another errno when
// this way failed (placement then moves on when the file system lacks the way).
int place(Placement& placement, std::string const& temporary, std::string const& path,
    std::vector<std::uint8_t> const& bytes, ScreenshotFileSystem const& fs)
{
    if (placement == Placement::rename) {
        if (fs.renameNoReplace(temporary.c_str(), path.c_str()) == 0)
            return 0;
        if (errno == EEXIST || !unsupported(errno))
            return errno;
        placement = Placement::link;
    }
    if (placement == Placement::link) {
        if (fs.link(temporary.c_str(), path.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return 0;
        }
        if (errno == EEXIST || !unsupported(errno))
            return errno;
        placement = Placement::copy;
    }
    FileDescriptor out(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode));
    if (out.get() < 0)
        return errno;
    if (!writeAll(out.get(), bytes) || out.close() != 0) {
        int const error = errno;
        ::unlink(path.c_str()); // ours: O_EXCL made it
        return error;
    }
    ::unlink(temporary.c_str());
    return 0;
}

// Makes the new name itself durable. A folder that cannot be flushed on its own (EINVAL) has nothing more to flush.
void syncFolder(std::string const& folder, std::string const& path)
{
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0 || (::fsync(dir.get()) != 0 && errno != EINVAL))
        fail(errno, "Cannot flush " + path + " to the disk");
}

} // namespace

ScreenshotFileSystem const& ScreenshotFileSystem::system()
{
    static ScreenshotFileSystem const fs {systemRenameNoReplace, systemLink};
    return fs;
}

std::string writeScreenshotFile(std::string const& folder, std::string const& prefix, std::int64_t milliseconds,
    std::vector<std::uint8_t> const& bytes, ScreenshotFileSystem const& fileSystem)
{
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made)
        fail(made.value(), "Cannot create the folder " + folder);

    std::string temporary = folder + "/." + prefix + std::to_string(milliseconds) + "-";
    FileDescriptor file(createTemporary(temporary));
    if (file.get() < 0)
        fail(errno, "Cannot create a file in " + folder);
    if (!writeAll(file.get(), bytes) || file.close() != 0) {
        int const error = errno;
        ::unlink(temporary.c_str());
        fail(error, "Cannot write a file in " + folder);
    }

    Placement placement = Placement::rename;
    for (int suffix = 0; suffix <= kMaxSuffix; ++suffix) {
        std::string path = folder + "/" + prefix + std::to_string(milliseconds)
            + (suffix ? "_" + std::to_string(suffix) : std::string()) + ".png";
        int const error = place(placement, temporary, path, bytes, fileSystem);
        if (error == EEXIST)
            continue;
        if (error != 0) {
            ::unlink(temporary.c_str());
            fail(error, "Cannot write " + path);
        }
        syncFolder(folder, path);
        return path;
    }
    ::unlink(temporary.c_str());
    fail(EEXIST, "No free file name for " + prefix + std::to_string(milliseconds) + " in " + folder);
}

} // namespace inkvane
