#pragma once
// The chunk structure of the RIFF family of sound files (RIFF, RIFX, RF64 and
// Sony Wave64), checked before a decoder reads one: a decoding library that
// trusts a chunk's size can run far past its file, or spin on it. It also
// refuses a file cut off inside its data chunk, which libsndfile would
// quietly play in part.
#include <cstdint>

namespace vt {

// More chunks than this (sub-chunks included) in one file is not a sound
// file a user made.
constexpr int kMaxWavChunks = 4096;

// Whether the open file `fd` (read with pread; its offset stays where it is)
// is a WAVE file of the family whose every chunk, and every sub-chunk of a
// RIFF LIST, lies within its parent and within the file, the form's own size
// within the file, with at most kMaxWavChunks chunks. A chunk's pad byte may
// be missing at the end of its parent, as some writers leave it out.
bool wavChunksWellFormed(int fd, uint64_t file_size);

}  // namespace vt
