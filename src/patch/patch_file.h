#pragma once
// Patch files on disk: reading a whole document, and writing one so that a
// failed or interrupted save never leaves a partial file in its place.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/error.h"

namespace vt {

// Larger files are refused before anything is read.
constexpr uint64_t kMaxPatchFileBytes = 64ull << 20;

// The bytes of a regular file of at most max_bytes (FileTooBig above that).
Result<std::string> readRegularFile(const std::string& path, uint64_t max_bytes = kMaxPatchFileBytes);

// Writes the text into a new file beside `path` and renames it over `path`
// once every byte is on disk; on failure the old file stays as it was.
Error writeFileAtomically(const std::string& path, std::string_view text);

// Creates the folder `path` (one level); a folder already there is fine.
Error createDirectory(const std::string& path);

// A path saved on another system, with "\" separators, as this one reads it.
std::string portablePath(std::string_view saved);

}  // namespace vt
