/*
 * Builds engine nodes for external plugins from a registry descriptor and runs each one by
 * forwarding the engine's callbacks to the plugin's function table. create reads the registry slot
 * from pending_plugin_index and splits the descriptor's ports into input and output arrays. It
 * then allocates a state block holding the widget defaults and records the descriptor in
 * PluginNodeState. Every forwarded call gets a fresh PluginHostContext whose accessors map a
 * plugin's port number to the node's pool buffers, or to shared silent buffers when that port is
 * missing. restore copies loaded parameter bytes back into the state block, capped at the
 * descriptor's parameter size.
 */
#include "app/plugins/plugin_node.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "app/plugins/plugins.h"
#include "engine/globals.h"
#include "engine/log.h"

namespace vt {

// Plugins receive a NoteBuffer through a reinterpret_cast to PluginNoteBuffer, so the count field
// and the event size must match between the two layouts.
static_assert(offsetof(NoteBuffer, count) == offsetof(PluginNoteBuffer, count));
static_assert(sizeof(NoteEvent) == sizeof(PluginNoteEvent));

// create logs this when pending_plugin_index names no usable registry entry.
void logPluginIndexNotFound(uint16_t index) { logError("Plugin index %u not found in registry", index); }

namespace {

// What an accessor hands out for a port it cannot find: silence of the
// largest block size.
alignas(64) float silent_floats[kMaxBlockSize];
alignas(64) uint8_t silent_gates[kMaxBlockSize];
// Integer ports carry a quarter as many values as a block has frames (int_frames is block_size /
// 4), so this fallback needs only a quarter of the largest block.
alignas(64) int16_t silent_integers[kMaxBlockSize / 4];
NoteBuffer silent_notes;

// The port the plugin asks for, or null when the index is out of range or the
// port is of another kind than the accessor reads: a buffer index means
// something only in the pool of its own kind.
const Port* findPort(PluginHostContext* ctx, uint8_t port, bool is_output, PortKind kind) {
    // ctx->node is the Node that hostContext stored when it built the context.
    const Node* n = static_cast<const Node*>(ctx->node);
    std::span<const Port> ports = is_output ? n->outputs : n->inputs;
    // For example, asking for port 3 of a node with three inputs returns null.
    if (port >= ports.size()) return nullptr;
    const Port& p = ports[port];
    return p.portKind() == kind ? &p : nullptr;
}

BufferPool& poolOf(PluginHostContext* ctx) { return *static_cast<Node*>(ctx->node)->pool; }

float* hostGetAudioLeft(PluginHostContext* ctx, uint8_t port, bool is_output) {
    const Port* p = findPort(ctx, port, is_output, PortKind::Audio);
    // The left and right accessors fall back to the same silent array.
    return p ? poolOf(ctx).audio(p->buffer).left.data() : silent_floats;
}

float* hostGetAudioRight(PluginHostContext* ctx, uint8_t port, bool is_output) {
    const Port* p = findPort(ctx, port, is_output, PortKind::Audio);
    return p ? poolOf(ctx).audio(p->buffer).right.data() : silent_floats;
}

float* hostGetControl(PluginHostContext* ctx, uint8_t port, bool is_output) {
    const Port* p = findPort(ctx, port, is_output, PortKind::Control);
    return p ? poolOf(ctx).control(p->buffer) : silent_floats;
}

uint8_t* hostGetGate(PluginHostContext* ctx, uint8_t port, bool is_output) {
    const Port* p = findPort(ctx, port, is_output, PortKind::Gate);
    return p ? poolOf(ctx).gate(p->buffer) : silent_gates;
}

int16_t* hostGetInteger(PluginHostContext* ctx, uint8_t port, bool is_output) {
    const Port* p = findPort(ctx, port, is_output, PortKind::Integer);
    return p ? poolOf(ctx).integer(p->buffer) : silent_integers;
}

PluginNoteBuffer* hostGetNotes(PluginHostContext* ctx, uint8_t port, bool is_output) {
    const Port* p = findPort(ctx, port, is_output, PortKind::Note);
    NoteBuffer& b = p ? poolOf(ctx).notes(p->buffer) : silent_notes;
    return reinterpret_cast<PluginNoteBuffer*>(&b);
}

// Unlike the buffer accessors, this does not check the port's kind; a port number past the list
// counts zero connections.
uint16_t hostGetConnectionCount(PluginHostContext* ctx, uint8_t port, bool is_output) {
    const Node* n = static_cast<const Node*>(ctx->node);
    std::span<const Port> ports = is_output ? n->outputs : n->inputs;
    return port < ports.size() ? ports[port].connection_count : 0;
}

// slot picks one member of PluginFunctions; a plugin that leaves it null makes the call do
// nothing. The context is rebuilt on every call, so it carries the current block size and sample
// rate.
void forward(Node* node, PluginFn PluginFunctions::*slot) {
    const PluginNodeState& s = node->stateAs<PluginNodeState>();
    PluginFn fn = s.descriptor->functions.*slot;
    if (!fn) return;
    PluginHostContext ctx = PluginNode::hostContext(node);
    fn(&ctx);
}

// Writes each widget's default at its offset. The registry holds only
// descriptors whose widget values lie inside the state block.
void writeWidgetDefaults(const PluginDescriptor& d, uint8_t* block) {
    // w.offset places each value inside the block; toggles take one byte and the other widgets
    // four.
    for (unsigned i = 0; i < d.widget_count; ++i) {
        const PluginWidgetDesc& w = d.widgets[i];
        uint8_t* at = block + w.offset;
        switch (w.kind) {
            case PLUGIN_WIDGET_KNOB: std::memcpy(at, &w.u.knob.def, 4); break;
            case PLUGIN_WIDGET_INT_KNOB: std::memcpy(at, &w.u.int_knob.def, 4); break;
            case PLUGIN_WIDGET_FADER: std::memcpy(at, &w.u.fader.def, 4); break;
            case PLUGIN_WIDGET_TOGGLE: *at = w.u.toggle.def; break;
            case PLUGIN_WIDGET_DROPDOWN: std::memcpy(at, &w.u.dropdown.def, 4); break;
            default: break;  // labels and leds keep zero
        }
    }
}

uint16_t paramCap(const PluginDescriptor& d) {
    // A descriptor declaring more than PLUGIN_MAX_PARAM_BYTES is cut to that limit before the
    // value is narrowed to 16 bits.
    return static_cast<uint16_t>(std::min<uint64_t>(d.param_size, PLUGIN_MAX_PARAM_BYTES));
}

}  // namespace

namespace PluginNode {

const NodeTypeRows rows{"External plugin node", {}, {}};

PluginHostContext hostContext(Node* node) {
    PluginHostContext ctx{};
    ctx.state = node->stateAs<PluginNodeState>().state_block;
    ctx.frames = static_cast<uint32_t>(block_size);
    // With a block_size of 256, the plugin sees 64 integer frames.
    ctx.int_frames = static_cast<uint32_t>(block_size / 4);
    ctx.sample_rate = sample_rate;
    ctx.hostGetAudioLeft = hostGetAudioLeft;
    ctx.hostGetAudioRight = hostGetAudioRight;
    ctx.hostGetControl = hostGetControl;
    ctx.hostGetGate = hostGetGate;
    ctx.hostGetInteger = hostGetInteger;
    ctx.hostGetNotes = hostGetNotes;
    ctx.hostGetConnectionCount = hostGetConnectionCount;
    ctx.node = node;
    return ctx;
}

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    // The index comes from a global that is set before create runs; create only reads it.
    const uint16_t index = pending_plugin_index;
    const PluginRegistry& reg = pluginRegistry();
    if (index >= reg.count || !reg.entries[index].in_use || !reg.entries[index].descriptor) {
        logPluginIndexNotFound(index);
        // An unusable index is reported as OutOfMemory, the same error an allocation failure
        // gives.
        return std::unexpected(Error::OutOfMemory);
    }
    const PluginRegistryEntry& entry = reg.entries[index];
    const PluginDescriptor& d = *entry.descriptor;

    size_t n_in = 0, n_out = 0;
    // The counts size the two arrays; for example, ports out, in, in give n_in 2 and n_out 1.
    for (unsigned i = 0; i < d.port_count; ++i) (d.ports[i].is_output ? n_out : n_in)++;
    Port* ins = n_in ? alloc.make<Port>(n_in) : nullptr;
    Port* outs = n_out ? alloc.make<Port>(n_out) : nullptr;
    uint8_t* block = nullptr;
    // A refused create gives back what it took.
    auto refuse = [&](Error e) -> Result<Node> {
        // If refuse runs before the state block is allocated, block is still null here.
        alloc.release(block, d.state_size);
        alloc.release(ins, sizeof(Port) * n_in);
        alloc.release(outs, sizeof(Port) * n_out);
        return std::unexpected(e);
    };
    // An array is required only when its count is nonzero, so a plugin without inputs keeps ins
    // null.
    if ((n_in && !ins) || (n_out && !outs)) return refuse(Error::OutOfMemory);
    size_t i_in = 0, i_out = 0;
    for (unsigned i = 0; i < d.port_count; ++i) {
        const PluginPortDesc& p = d.ports[i];
        // The plugin's kind number is shifted by two and wrapped to 16 to get the host's kind;
        // plugin kind 1 becomes 3.
        uint8_t kind = static_cast<uint8_t>((p.kind + 2) % 16);
        if (p.is_output)
            outs[i_out++] = Port{0, 0, kind, 1, 0};
        else
            ins[i_in++] = Port{0, 0, kind, 0, 0};
    }

    // Plugins lay their own structs over the block, so it is aligned for any
    // of their fields.
    if (d.state_size) {
        block = static_cast<uint8_t*>(alloc.allocate(d.state_size, alignof(std::max_align_t), true));
        if (!block) return refuse(Error::OutOfMemory);
        // Defaults are written only when the descriptor asks for state, so a zero state_size
        // leaves block null.
        writeWidgetDefaults(d, block);
    }

    auto state = makeState<PluginNodeState>(alloc);
    if (!state) return refuse(state.error());
    PluginNodeState& s = **state;
    // An id longer than kPluginIdBytes is truncated to that length.
    size_t id_len = std::min(entry.id_len, kPluginIdBytes);
    std::memcpy(s.plugin_id, entry.id, id_len);
    s.plugin_id_len = static_cast<uint8_t>(id_len);
    // params and state_block point to the same block; restore points params back at it after
    // loading.
    s.params = block;
    s.plugin_index = index;
    s.param_size = paramCap(d);
    s.descriptor = &d;
    s.state_block = block;
    s.index = index;

    Node node = emptySlot();
    node.inputs = std::span<Port>(ins, n_in);
    node.outputs = std::span<Port>(outs, n_out);
    // Every hook below passes through forward to the matching slot of the plugin's function table.
    node.process = PluginNode::process;
    node.pause = PluginNode::pause;
    node.resume = PluginNode::resume;
    node.connections_changed = PluginNode::connectionsChanged;
    node.release = PluginNode::release;
    node.restore = PluginNode::restore;
    node.state = &s;
    node.pool = pool;
    node.id = id;
    node.node_type = NodeType::PluginNode;
    node.flags = 0;
    return node;
}

void process(Node* node) { forward(node, &PluginFunctions::process); }
void pause(Node* node) { forward(node, &PluginFunctions::pause); }
void resume(Node* node) { forward(node, &PluginFunctions::resume); }
void connectionsChanged(Node* node) { forward(node, &PluginFunctions::connections_changed); }
void release(Node* node) { forward(node, &PluginFunctions::release); }

void restore(Node* node) {
    PluginNodeState& s = node->stateAs<PluginNodeState>();
    const uint16_t cap = paramCap(*s.descriptor);
    // A loaded length over the cap is cut: 300 loaded bytes against a cap of 256 copy only 256.
    // Zero loaded bytes skip the copy and keep the widget defaults.
    const size_t n = std::min<size_t>(s.loaded_param_len, cap);
    if (n) std::memcpy(s.state_block, s.param_data, n);
    s.params = s.state_block;
    s.param_size = cap;
}

}  // namespace PluginNode

}  // namespace vt
