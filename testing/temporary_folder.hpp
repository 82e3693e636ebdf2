#pragma once

#include <filesystem>
#include <string>

namespace inkvane::testing {

// A fresh folder of its own under the system's temporary folder (a program's HOME, a test's output), removed with
// everything in it at the end.
class TemporaryFolder {
public:
    explicit TemporaryFolder(std::string const& prefix = "inkvane");
    ~TemporaryFolder();
    TemporaryFolder(TemporaryFolder const&) = delete;
    TemporaryFolder& operator=(TemporaryFolder const&) = delete;

    std::filesystem::path const& path() const { return m_path; }
    operator std::filesystem::path const&() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace inkvane::testing
