#pragma once
// Whole files on disk: reading one, and replacing one so that a failed or
// interrupted write never leaves a partial file in its place. Patch files and
// the settings file are written through here.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error.h"

namespace vt {

// The longest name of one file or folder, in bytes, that file systems take.
constexpr size_t kMaxFileNameBytes = 255;

// The error a failed call on a file or folder names by its errno: a missing
// file, a plain file where a folder of the path should be (NotDir), no
// permission, a full disk, a name too long.
Error errorFromErrno(int e);

// A regular file open for reading; the descriptor is closed when the record
// goes.
struct OpenFile {
    int fd = -1;
    uint64_t size = 0;  // as it was at the open
    OpenFile() = default;
    OpenFile(OpenFile&& o) noexcept;
    OpenFile& operator=(OpenFile&&) = delete;
    ~OpenFile();
};

// Opens `path` for reading without waiting on it (a named pipe with no writer
// would hold a plain open until something writes) and refuses anything that
// is not a regular file (InvalidFile) before a byte is read. Every reader of
// a file the user names goes through here.
Result<OpenFile> openRegularFile(const char* path);

// The bytes of a regular file of at most max_bytes (FileTooBig above that),
// opened as openRegularFile does.
Result<std::string> readRegularFile(const std::string& path, uint64_t max_bytes);

// Writes the bytes into a new file beside `path` and renames it over `path`
// once every byte is on disk; on failure the old file stays as it was. A
// symbolic link stays a link: the file it leads to is the one replaced. The
// new file keeps the old one's permission bits (a new path gets the usual
// ones of a created file).
Error writeFileAtomically(const std::string& path, std::string_view bytes);

// Whether something other than a folder (a file, a link, even a dangling
// one) is at `path`: what writing a file there would replace.
bool fileExists(const std::string& path);

// Creates the folder `path` (one level); a folder already there is fine.
Error createDirectory(const std::string& path);
// Creates the folder `path` and every folder on the way to it that is
// missing, from the top down: what a save into a fresh working folder needs.
Error createFolders(const std::string& path);

// When the file or folder `path` was last modified, in ns since the epoch. A
// folder's time moves when an item is added to it, removed or renamed.
Result<int64_t> modificationTime(const std::string& path);

// One item of a folder. A symbolic link is never a folder here, so a walk
// over folders cannot follow a link back into itself.
struct FolderItem {
    std::string name;
    bool is_folder = false;
};
// The items of the folder `path` in the order the file system lists them
// ("." and ".." left out).
Result<std::vector<FolderItem>> listFolder(const std::string& path);

}  // namespace vt
