#include "logic/window_v2/services/screenshot_files.hpp"

#include "platform/system/exit_tasks.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <regex>
#include <stdio.h>
#include <sys/file.h>
#include <sys/random.h>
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

// The files that writes under way have made and not finished. When the program ends before they are done, it removes
// them (an exit task). A file is made and noted under the lock, so that the ending program finds every one; having
// removed them, it keeps the lock, so that no write makes another before the process is gone.
struct UnfinishedFiles {
    std::timed_mutex mutex;
    std::vector<std::string> paths;
};

UnfinishedFiles& unfinishedFiles()
{
    static UnfinishedFiles& files = []() -> UnfinishedFiles& {
        auto& instance = *new UnfinishedFiles;
        system::addExitTask([&instance] {
            // A write stuck in the file system must not hold up the end: what it leaves, the next start removes.
            if (!instance.mutex.try_lock_for(std::chrono::seconds(2)))
                return;
            for (auto const& path : instance.paths)
                ::unlink(path.c_str());
        });
        return instance;
    }();
    return files;
}

// Makes a file by open(path, flags | O_CREAT | O_EXCL, kNewFileMode) and notes it as unfinished; its descriptor, or
// -1 with errno. locked: the file is locked (flock) before it is noted, for as long as the descriptor is open.
int createUnfinished(std::string const& path, int flags, bool locked)
{
    auto& files = unfinishedFiles();
    std::lock_guard lock(files.mutex);
    int const fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (fd < 0)
        return -1;
    // A start of the program that removes abandoned temporaries may have taken this one before it was locked; it
    // is then gone, and another name is needed. Where the file system has no locks, nothing is taken for abandoned.
    struct stat st {};
    if (locked && ::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink == 0) {
        ::close(fd);
        errno = EEXIST;
        return -1;
    }
    files.paths.push_back(path);
    return fd;
}

// Once a write is done with a file (it took its final name, is complete, or was removed).
void forgetUnfinished(std::string const& path)
{
    auto& files = unfinishedFiles();
    std::lock_guard lock(files.mutex);
    if (auto it = std::find(files.paths.begin(), files.paths.end(), path); it != files.paths.end())
        files.paths.erase(it);
}

// Creates the temporary file of a write: name followed by six random letters and digits, which are added to name.
// It is locked while it is written, so that a start of the program does not take it for abandoned. Its descriptor,
// or -1 with errno.
int createTemporary(std::string& name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::size_t const stem = name.size();
    for (int attempt = 0; attempt < 100; ++attempt) {
        name.resize(stem);
        std::uint64_t bits = 0;
        if (::getrandom(&bits, sizeof bits, 0) != sizeof bits)
            bits = std::random_device {}();
        for (int i = 0; i < 6; ++i, bits /= 62)
            name += kLetters[bits % 62];
        int const fd = createUnfinished(name, O_WRONLY, true);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The names of the temporaries: "." and the prefix of a screenshot file, its milliseconds, "-" and six random letters
// and digits.
bool isTemporaryName(char const* name)
{
    static std::regex const pattern(R"(\.inkvane_([a-z]+_)*[0-9]+-[A-Za-z0-9]{6})");
    return std::regex_match(name, pattern);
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

int systemLink(char const* from, char const* to) { return ::link(from, to); }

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
    FileDescriptor out(createUnfinished(path, O_WRONLY, false));
    if (out.get() < 0)
        return errno;
    if (!writeAll(out.get(), bytes) || out.close() != 0) {
        int const error = errno;
        ::unlink(path.c_str()); // ours: O_EXCL made it
        forgetUnfinished(path);
        return error;
    }
    forgetUnfinished(path);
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
    // The temporary stays locked through its placement; the written descriptor is closed before, for close's error.
    FileDescriptor const lock(::dup(file.get()));
    auto const removeTemporary = [&] {
        ::unlink(temporary.c_str());
        forgetUnfinished(temporary);
    };
    if (lock.get() < 0 || !writeAll(file.get(), bytes) || file.close() != 0) {
        int const error = errno;
        removeTemporary();
        fail(error, "Cannot write a file in " + folder);
    }

    Placement placement = Placement::rename;
    for (int suffix = 0; suffix <= kMaxSuffix; ++suffix) {
        std::string path = folder + "/" + prefix + std::to_string(milliseconds);
        if (suffix)
            path.append("_").append(std::to_string(suffix));
        path.append(".png");
        int const error = place(placement, temporary, path, bytes, fileSystem);
        if (error == EEXIST)
            continue;
        if (error != 0) {
            removeTemporary();
            fail(error, "Cannot write " + path);
        }
        forgetUnfinished(temporary);
        syncFolder(folder, path);
        return path;
    }
    removeTemporary();
    fail(EEXIST, "No free file name for " + prefix + std::to_string(milliseconds) + " in " + folder);
}

void removeAbandonedScreenshotTemporaries(std::string const& folder)
{
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
    if (!dir)
        return;
    int const at = ::dirfd(dir.get());
    while (dirent const* entry = ::readdir(dir.get())) {
        if (!isTemporaryName(entry->d_name))
            continue;
        // Not following links, and not waiting on a pipe that has the name.
        FileDescriptor file(::openat(at, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
            continue;
        // A program that is writing it holds its lock; one that ended holds nothing. The name must still be this
        // file's: a writer may have given the file its final name meanwhile.
        struct stat now {};
        if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0 && ::fstatat(at, entry->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0
            && now.st_ino == st.st_ino && now.st_dev == st.st_dev)
            ::unlinkat(at, entry->d_name, 0);
    }
}

} // namespace inkvane
