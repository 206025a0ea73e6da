#pragma once
// What the process hooks of every node family share: reading and writing
// port buffers, the fall-back to the engine's global clock, reset and pitch
// buffers, and integer signals at a quarter of the frame rate.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/buffer_pool.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/node.h"

namespace vt {

// ---- Port buffers ----------------------------------------------------------
// An input reads the buffer of its kind at its index; an unconnected input
// holds index 0, the silent buffer.

inline bool isConnected(const Port& p) { return p.connection_count != 0; }
inline bool inputConnected(const Node& n, size_t i) { return isConnected(n.inputs[i]); }

inline const AudioBuffer& audioIn(const Node& n, size_t i) { return n.pool->audio(n.inputs[i].buffer); }
inline const float* controlIn(const Node& n, size_t i) { return n.pool->control(n.inputs[i].buffer); }
inline const uint8_t* gateIn(const Node& n, size_t i) { return n.pool->gate(n.inputs[i].buffer); }
inline const int16_t* integerIn(const Node& n, size_t i) { return n.pool->integer(n.inputs[i].buffer); }

inline AudioBuffer& audioOut(const Node& n, size_t i) { return n.pool->audio(n.outputs[i].buffer); }
inline float* controlOut(const Node& n, size_t i) { return n.pool->control(n.outputs[i].buffer); }
inline uint8_t* gateOut(const Node& n, size_t i) { return n.pool->gate(n.outputs[i].buffer); }
inline int16_t* integerOut(const Node& n, size_t i) { return n.pool->integer(n.outputs[i].buffer); }

// Zeroes both channels of an Audio buffer over the block.
inline void clearAudio(AudioBuffer& b) {
    std::fill_n(b.left.data(), block_size, 0.0f);
    std::fill_n(b.right.data(), block_size, 0.0f);
}

// ---- Generic ports -----------------------------------------------------------

// The kind the engine gave a node's Generic ports, read from input 0; Generic
// while unresolved.
inline PortKind resolvedKind(const Node& n) {
    return n.inputs.empty() ? PortKind::Generic : n.inputs[0].kind;
}

// Whether output i holds a buffer of kind k that the node may write. A Generic
// output keeps index 0, the silent buffer, until its kind is resolved.
inline bool outputWritable(const Node& n, size_t i, PortKind k) {
    return n.outputs[i].buffer >= kFirstPoolIndex && n.outputs[i].kind == k;
}

// ---- Global fall-backs -------------------------------------------------------
// Clock, reset and root inputs of some types read the engine's per-block
// global buffers while they are unconnected (filled before any node runs).

inline const uint8_t* clockIn(const Node& n, size_t i) {
    return inputConnected(n, i) ? gateIn(n, i) : globalClockBuffer.data();
}
inline const uint8_t* resetIn(const Node& n, size_t i) {
    return inputConnected(n, i) ? gateIn(n, i) : globalResetBuffer.data();
}
inline const int16_t* pitchIn(const Node& n, size_t i) {
    return inputConnected(n, i) ? integerIn(n, i) : globalPitchBuffer.data();
}

// ---- Integer signals at a quarter of the frame rate --------------------------
// Entry k of an integer buffer stands for frames 4k to 4k+3. A per-frame
// writer stores into entry i / 4 at every frame i, so entry k ends with the
// value of frame 4k+3; a per-entry writer computes entry k from frame 4k of
// its other inputs; a per-frame reader takes entry i / 4 for frame i.

inline size_t integerEntries() { return block_size / 4; }
constexpr size_t entryOfFrame(size_t frame) { return frame >> 2; }
constexpr size_t firstFrameOfEntry(size_t entry) { return entry << 2; }

// Writes one entry's value to its four frames.
inline void spreadEntry(float* frames, size_t entry, float v) {
    std::fill_n(frames + firstFrameOfEntry(entry), 4, v);
}

// Integer signals are signed 16-bit; arithmetic on them saturates.
constexpr int16_t saturate16(int32_t v) {
    return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX));
}

}  // namespace vt
