#pragma once
// What every node type of the control and harmony families shares: the
// create steps, reading and writing port buffers, the fall-back to the
// engine's global clock, reset and pitch buffers, and integer signals at a
// quarter of the frame rate.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "engine/buffer_pool.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/node.h"
#include "engine/node_create.h"

namespace vt {

// The create every type shares: ports from the type's catalogue rows (declared
// inputs, then one modulation input per knob that has one; the outputs), the
// state record S with its defaults (none when S is void), the process hook.
// Output buffers are given afterwards by instantiateNode.
template <class S = void>
Result<Node> createNode(NodeType type, NodeId id, Allocator& alloc, BufferPool* pool, NodeHook process) {
    auto node = buildNodeFromRow(type, id, alloc, pool);
    if (!node) return node;
    if constexpr (!std::is_void_v<S>) {
        auto state = makeState<S>(alloc);
        if (!state) return std::unexpected(state.error());
        node->state = *state;
    }
    node->process = process;
    return node;
}

// Catalogue port rows: inputs on the left edge, outputs on the right. A port
// of kind Generic is declared Generic, so it returns to Generic when its node
// loses its last connection.
constexpr PortDesc inPort(const char* name, float position, PortKind kind, PortRole role = PortRole::None) {
    return PortDesc{name, position, false, kind, role, kind == PortKind::Generic, PortSide::Left, true};
}
constexpr PortDesc outPort(const char* name, float position, PortKind kind, PortRole role = PortRole::None,
                           bool visible = true) {
    return PortDesc{name, position, true, kind, role, kind == PortKind::Generic, PortSide::Right, visible};
}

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

// ---- Generic ports -----------------------------------------------------------


// The kind the engine gave a node's Generic ports, read from input 0; Generic
// while unresolved.
inline PortKind resolvedKind(const Node& n) {
    return n.inputs.empty() ? PortKind::Generic : n.inputs[0].portKind();
}

// Whether output i holds a buffer of kind k that the node may write. A Generic
// output keeps index 0, the silent buffer, until its kind is resolved.
inline bool outputWritable(const Node& n, size_t i, PortKind k) {
    return n.outputs[i].buffer >= kFirstPoolIndex && n.outputs[i].portKind() == k;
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
