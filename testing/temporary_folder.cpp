#include "testing/temporary_folder.hpp"

#include <algorithm>
#include <cstdlib>

namespace inkvane::testing {

TemporaryFolder::TemporaryFolder(std::string const& prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

std::vector<std::string> TemporaryFolder::names() const
{
    std::vector<std::string> result;
    for (auto const& entry : std::filesystem::directory_iterator(m_path))
        result.push_back(entry.path().filename().string());
    std::sort(result.begin(), result.end());
    return result;
}

TemporaryHome::TemporaryHome(std::string const& prefix)
    : TemporaryFolder(prefix)
{
    if (char const* home = std::getenv("HOME"))
        m_previous = home;
    ::setenv("HOME", path().c_str(), 1);
}

TemporaryHome::~TemporaryHome()
{
    if (m_previous)
        ::setenv("HOME", m_previous->c_str(), 1);
    else
        ::unsetenv("HOME");
}

} // namespace inkvane::testing
