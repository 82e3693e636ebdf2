#pragma once

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <linux/fs.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

// Helpers of the services' tests: log lines.
namespace inkvane::testing_support {

inline std::vector<std::string> linesOf(std::string const& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline bool contains(std::vector<std::string> const& lines, std::string const& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Makes an existing folder refuse new files while this lives: by its mode, and for a superuser (whom modes do not
// stop) by the immutable flag. ok() is false where neither takes effect.
class UnwritableFolder {
public:
    explicit UnwritableFolder(std::filesystem::path folder)
        : m_folder(std::move(folder))
    {
        std::filesystem::create_directories(m_folder);
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
        setImmutable(true);
        std::filesystem::path const probe = m_folder / "probe";
        int const fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        m_ok = fd < 0;
        if (fd >= 0) {
            ::close(fd);
            std::filesystem::remove(probe);
        }
    }
    ~UnwritableFolder()
    {
        setImmutable(false);
        std::filesystem::permissions(m_folder, std::filesystem::perms::owner_all);
    }
    UnwritableFolder(UnwritableFolder const&) = delete;
    UnwritableFolder& operator=(UnwritableFolder const&) = delete;

    bool ok() const { return m_ok; }

private:
    void setImmutable(bool on)
    {
        int const fd = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0)
            return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }

    std::filesystem::path m_folder;
    bool m_ok = false;
};

} // namespace inkvane::testing_support
