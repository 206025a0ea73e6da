#pragma once
// Small pieces shared by the node families: the create of a type that is
// exactly its catalogue row plus a state record, and port buffer access.
#include <algorithm>

#include "engine/globals.h"
#include "engine/node_create.h"

namespace vt {

template <class S>
Result<Node> createWithState(NodeType type, NodeId id, Allocator& alloc, BufferPool* pool, NodeHook process) {
    auto node = buildNodeFromRow(type, id, alloc, pool);
    if (!node) return node;
    auto state = makeState<S>(alloc);
    if (!state) return std::unexpected(state.error());
    node->state = *state;
    node->process = process;
    return node;
}

// The same for a stateless type.
inline Result<Node> createStateless(NodeType type, NodeId id, Allocator& alloc, BufferPool* pool,
                                    NodeHook process) {
    auto node = buildNodeFromRow(type, id, alloc, pool);
    if (node) node->process = process;
    return node;
}

// Catalogue rows: an Audio port on the left (input) or right (output) edge,
// and a knob with a Control modulation input on the left edge.
constexpr PortDesc audioInPort(const char* name, float position) {
    return PortDesc{.name = name, .position = position, .is_output = false, .kind = PortKind::Audio,
                    .role = PortRole::Audio, .side = PortSide::Left};
}
constexpr PortDesc audioOutPort(const char* name, float position) {
    return PortDesc{.name = name, .position = position, .is_output = true, .kind = PortKind::Audio,
                    .role = PortRole::Audio, .side = PortSide::Right};
}
constexpr ParamDesc modulatedKnob(const char* key, const char* label, float x, float y, float mod_position) {
    return ParamDesc{.key = key, .widget = ParamWidget::Knob, .label = label, .x = x, .y = y, .w = 2, .h = 2,
                     .on_panel = true, .has_mod_port = true, .mod_position = mod_position,
                     .mod_side = PortSide::Left, .mod_kind = PortKind::Control};
}

// The Audio buffer behind a port (the silent buffer for an unconnected input).
inline AudioBuffer& audioAt(const Node* node, const Port& port) { return node->pool->audio(port.buffer); }
inline AudioBuffer& inputAudio(const Node* node, size_t k) { return audioAt(node, node->inputs[k]); }
inline AudioBuffer& outputAudio(const Node* node, size_t k) { return audioAt(node, node->outputs[k]); }
inline bool inputConnected(const Node* node, size_t k) { return node->inputs[k].connection_count != 0; }

// Zeroes both channels over the block.
inline void clearAudio(AudioBuffer& b) {
    std::fill_n(b.left.data(), block_size, 0.0f);
    std::fill_n(b.right.data(), block_size, 0.0f);
}

}  // namespace vt
