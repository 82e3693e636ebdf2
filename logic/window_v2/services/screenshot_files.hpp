#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace inkvane {

// The two calls by which a finished temporary file takes its final name. Some file systems (NFS, ecryptfs, many
// FUSE homes) lack one or both; tests stand in for them with calls that fail the way those do.
struct ScreenshotFileSystem {
    // Renames without replacing an existing file; 0, or -1 with errno.
    int (*renameNoReplace)(char const* from, char const* to);
    // Makes a second name for a file; 0, or -1 with errno.
    int (*link)(char const* from, char const* to);

    static ScreenshotFileSystem const& system();
};

// Writes the bytes to <folder>/<prefix><milliseconds>.png, never replacing a file: a name taken already gets "_1",
// "_2", ... before ".png". The bytes go to a temporary file first, which takes the final name by a no-replace
// rename, else by a hard link, else by an exclusive create and a copy; file and folder are flushed to the disk
// before the path is returned, so a screenshot reported saved survives a crash. The file and its temporary are
// created with the mode the user's umask leaves of 0666. Creates the folder with its parents.
// Throws std::system_error with a message naming what could not be done; nothing is left behind then, nor when the
// program ends on purpose during the write (the exit button, a termination signal).
std::string writeScreenshotFile(std::string const& folder, std::string const& prefix, std::int64_t milliseconds,
    std::vector<std::uint8_t> const& bytes, ScreenshotFileSystem const& fileSystem = ScreenshotFileSystem::system());

// Removes from folder the temporary files that writes of an earlier run left when it crashed or was killed: regular
// files of ours named as writeScreenshotFile names its temporaries, that no running write holds. Nothing else.
void removeAbandonedScreenshotTemporaries(std::string const& folder);

} // namespace inkvane
