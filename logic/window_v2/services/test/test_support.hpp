#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

// Helpers of the services' tests: log lines and a scratch home folder for screenshot files.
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

// A new, empty folder that HOME points at while this lives.
class ScratchHome {
public:
    ScratchHome()
    {
        char pattern[] = "/tmp/inkvane-home-XXXXXX";
        m_path = mkdtemp(pattern);
        if (char const* home = std::getenv("HOME"))
            m_previous = home;
        setenv("HOME", m_path.c_str(), 1);
    }
    ~ScratchHome()
    {
        if (m_previous)
            setenv("HOME", m_previous->c_str(), 1);
        else
            unsetenv("HOME");
        std::filesystem::remove_all(m_path);
    }
    ScratchHome(ScratchHome const&) = delete;
    ScratchHome& operator=(ScratchHome const&) = delete;

    std::string const& path() const { return m_path; }

private:
    std::string m_path;
    std::optional<std::string> m_previous;
};

} // namespace inkvane::testing_support
