#include "testing/temporary_folder.hpp"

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

} // namespace inkvane::testing
