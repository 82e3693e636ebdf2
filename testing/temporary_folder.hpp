#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
    // The path of name in the folder.
    std::string file(std::string const& name) const { return (m_path / name).string(); }
    // The names in the folder, sorted.
    std::vector<std::string> names() const;

private:
    std::filesystem::path m_path;
};

// A temporary folder that HOME points at in this process while it lives; HOME is then as it was before.
class TemporaryHome : public TemporaryFolder {
public:
    explicit TemporaryHome(std::string const& prefix = "inkvane-home");
    ~TemporaryHome();

private:
    std::optional<std::string> m_previous;
};

} // namespace inkvane::testing
