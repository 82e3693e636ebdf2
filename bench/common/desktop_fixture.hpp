#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

// The 4K desktop fixture the benchmarks put on the screen or encode. It lives outside the repository, in the shared
// folder beside the checkout (../shared/bench/ of a clone, or of any folder above one, as a worktree under
// <team>/wt/<name> has it); INKVANE_BENCH_DESKTOP names the file for a clone elsewhere.
namespace inkvane::bench {

inline constexpr char const* kDesktopFixtureVariable = "INKVANE_BENCH_DESKTOP";
inline constexpr char const* kDesktopFixtureName = "desktop-3840x2160.png";

// The places looked at, in order: the variable's file, then shared/bench/ beside the checkout and beside every folder
// above it, then the same from the working folder up.
inline std::vector<std::filesystem::path> desktopFixtureCandidates()
{
    namespace fs = std::filesystem;
    std::vector<fs::path> places;
    if (char const* named = std::getenv(kDesktopFixtureVariable); named && *named)
        places.emplace_back(named);
    std::error_code ignored;
    for (fs::path const& start : {fs::path(INKVANE_SOURCE_DIR), fs::current_path(ignored)}) {
        for (fs::path dir = start.lexically_normal(); !dir.empty(); dir = dir.parent_path()) {
            places.push_back(dir / "shared" / "bench" / kDesktopFixtureName);
            if (dir == dir.root_path())
                break;
        }
    }
    return places;
}

// The fixture's path; empty, after saying where it was looked for, when there is none.
inline std::string findDesktopFixture(char const* program)
{
    auto const places = desktopFixtureCandidates();
    std::error_code ignored;
    for (auto const& place : places) {
        if (std::filesystem::is_regular_file(place, ignored))
            return place.string();
    }
    std::fprintf(
        stderr, "%s: no %s; set %s to its path. Looked at:\n", program, kDesktopFixtureName, kDesktopFixtureVariable);
    for (auto const& place : places)
        std::fprintf(stderr, "  %s\n", place.c_str());
    return {};
}

// The fixture's path, looked up once; ends the program with status 1 when there is none.
inline std::string const& desktopFixture(char const* program)
{
    static std::string const path = findDesktopFixture(program);
    if (path.empty())
        std::exit(1);
    return path;
}

} // namespace inkvane::bench
