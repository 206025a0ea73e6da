#pragma once
// Patch files on disk. They are read with readRegularFile and written with
// writeFileAtomically (engine/files.h).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/files.h"

namespace vt {

// Larger files are refused before anything is read.
constexpr uint64_t kMaxPatchFileBytes = 64ull << 20;

// A path saved on another system, with "\" separators, as this one reads it.
std::string portablePath(std::string_view saved);

}  // namespace vt
