#include "nodes/control/plugin_node.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/globals.h"
#include "engine/log.h"
#include "nodes/common/plugin_registry.h"

namespace vt {

static_assert(offsetof(NoteBuffer, count) == offsetof(PluginNoteBuffer, count));
static_assert(sizeof(NoteEvent) == sizeof(PluginNoteEvent));

void logPluginIndexNotFound(uint16_t index) { logError("Plugin index %u not found in registry", index); }

namespace {

// What an accessor hands out for a port it cannot find: silence of the
// largest block size.
alignas(64) float silent_floats[kMaxBlockSize];
alignas(64) uint8_t silent_gates[kMaxBlockSize];
alignas(64) int16_t silent_integers[kMaxBlockSize / 4];
NoteBuffer silent_notes;

// The port the plugin asks for, or null when the index is out of range or the
// port is of another kind than the accessor reads: a buffer index means
// something only in the pool of its own kind.
const Port* findPort(PluginHostContext* ctx, uint8_t port, bool is_output, PortKind kind) {
    const Node* n = static_cast<const Node*>(ctx->node);
    std::span<const Port> ports = is_output ? n->outputs : n->inputs;
    if (port >= ports.size()) return nullptr;
    const Port& p = ports[port];
    return p.kind == kind ? &p : nullptr;
}

BufferPool& poolOf(PluginHostContext* ctx) { return *static_cast<Node*>(ctx->node)->pool; }

float* hostGetAudioLeft(PluginHostContext* ctx, uint8_t port, bool is_output) {
    const Port* p = findPort(ctx, port, is_output, PortKind::Audio);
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

uint16_t hostGetConnectionCount(PluginHostContext* ctx, uint8_t port, bool is_output) {
    const Node* n = static_cast<const Node*>(ctx->node);
    std::span<const Port> ports = is_output ? n->outputs : n->inputs;
    return port < ports.size() ? ports[port].connection_count : 0;
}

void forward(Node* node, PluginFn PluginFunctions::*slot) {
    const PluginNode::State& s = node->stateAs<PluginNode::State>();
    PluginFn fn = s.descriptor->functions.*slot;
    if (!fn) return;
    PluginHostContext ctx = PluginNode::hostContext(node);
    fn(&ctx);
}

// Writes each widget's default at its offset. The registry holds only
// descriptors whose widget values lie inside the state block.
void writeWidgetDefaults(const PluginDescriptor& d, uint8_t* block) {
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
    return static_cast<uint16_t>(std::min<uint64_t>(d.param_size, PLUGIN_MAX_PARAM_BYTES));
}

}  // namespace

namespace PluginNode {

PluginHostContext hostContext(Node* node) {
    PluginHostContext ctx{};
    ctx.state = node->stateAs<State>().state_block;
    ctx.frames = static_cast<uint32_t>(block_size);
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

Error setup(Node& node, CreateContext& ctx) {
    const uint16_t index = ctx.plugin_index;
    const PluginRegistry& reg = pluginRegistry();
    if (index >= reg.count || !reg.entries[index].in_use || !reg.entries[index].descriptor) {
        logPluginIndexNotFound(index);
        return Error::OutOfMemory;
    }
    const PluginRegistryEntry& entry = reg.entries[index];
    const PluginDescriptor& d = *entry.descriptor;

    // The ports go into the node as soon as they exist, so a refusal further
    // down gives them back with the node.
    size_t n_in = 0, n_out = 0;
    for (unsigned i = 0; i < d.port_count; ++i) (d.ports[i].is_output ? n_out : n_in)++;
    Port* ins = n_in ? ctx.alloc.make<Port>(n_in) : nullptr;
    if (n_in && !ins) return Error::OutOfMemory;
    node.inputs = std::span<Port>(ins, n_in);
    Port* outs = n_out ? ctx.alloc.make<Port>(n_out) : nullptr;
    if (n_out && !outs) return Error::OutOfMemory;
    node.outputs = std::span<Port>(outs, n_out);
    size_t i_in = 0, i_out = 0;
    for (unsigned i = 0; i < d.port_count; ++i) {
        const PluginPortDesc& p = d.ports[i];
        const auto kind = static_cast<PortKind>((p.kind + 2) % 16);
        if (p.is_output)
            outs[i_out++] = Port{0, 0, kind, 1, 0};
        else
            ins[i_in++] = Port{0, 0, kind, 0, 0};
    }

    // Plugins lay their own structs over the block, so it is aligned for any
    // of their fields.
    uint8_t* block = nullptr;
    if (d.state_size) {
        block = static_cast<uint8_t*>(ctx.alloc.allocate(d.state_size, alignof(std::max_align_t), true));
        if (!block) return Error::OutOfMemory;
        writeWidgetDefaults(d, block);
    }

    State& s = node.stateAs<State>();
    size_t id_len = std::min(entry.id_len, kPluginIdBytes);
    std::memcpy(s.plugin_id, entry.id, id_len);
    s.plugin_id_len = static_cast<uint8_t>(id_len);
    s.params = block;
    s.plugin_index = index;
    s.param_size = paramCap(d);
    s.descriptor = &d;
    s.state_block = block;
    s.index = index;
    return Error::None;
}

void process(Node* node) { forward(node, &PluginFunctions::process); }
void pause(Node* node) { forward(node, &PluginFunctions::pause); }
void resume(Node* node) { forward(node, &PluginFunctions::resume); }
void connectionsChanged(Node* node) { forward(node, &PluginFunctions::connections_changed); }
void release(Node* node) { forward(node, &PluginFunctions::release); }

void restore(Node* node) {
    State& s = node->stateAs<State>();
    const uint16_t cap = paramCap(*s.descriptor);
    const size_t n = std::min<size_t>(s.loaded_param_len, cap);
    if (n) std::memcpy(s.state_block, s.param_data, n);
    s.params = s.state_block;
    s.param_size = cap;
}

}  // namespace PluginNode

}  // namespace vt
