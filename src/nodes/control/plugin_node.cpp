/*
 * Hosts an external plugin as a graph node: setup finds the plugin's descriptor in the registry,
 * builds the node's ports and state block from its tables, and the hooks forward each engine call
 * to the plugin's own functions. The plugin reads and writes its signals only through the
 * accessors in the host context, which resolve a per-direction port number to a pool buffer. Setup
 * must run before any hook, because every hook and restore reads the descriptor that setup stores.
 * Panel widgets point straight into the state block, and the payload functions move the saved
 * leading bytes of that block between live state, snapshot records, hexadecimal text and back into
 * the block by restore.
 */
#include "nodes/control/plugin_node.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <string>

#include "engine/globals.h"
#include "engine/log.h"
#include "nodes/common/node_gui.h"
#include "nodes/common/plugin_registry.h"

namespace vt {

// hostGetNotes hands the host's NoteBuffer to the plugin as a PluginNoteBuffer by pointer cast, so
// these checks keep the two layouts the same size and the count at the same offset.
static_assert(offsetof(NoteBuffer, count) == offsetof(PluginNoteBuffer, count));
static_assert(sizeof(NoteEvent) == sizeof(PluginNoteEvent));
static_assert(sizeof(NoteBuffer) == sizeof(PluginNoteBuffer));

void logPluginIndexNotFound(uint16_t index) { logError("Plugin index %u not found in registry", index); }

namespace {

// What an accessor hands out for a port it cannot find: silence of the
// largest block size.
alignas(64) float silent_floats[kMaxBlockSize];
alignas(64) uint8_t silent_gates[kMaxBlockSize];
// A quarter of the block length, matching the int_frames that hostContext reports for integer
// buffers.
alignas(64) int16_t silent_integers[kMaxBlockSize / 4];
NoteBuffer silent_notes;

// The port the plugin asks for, or null when the index is out of range or the
// port is of another kind than the accessor reads: a buffer index means
// something only in the pool of its own kind.
const Port* findPort(PluginHostContext* ctx, uint8_t port, bool is_output, PortKind kind) {
    // ctx->node is the Node that hostContext stored, so every accessor reads the same node the
    // hook was called for.
    const Node* n = static_cast<const Node*>(ctx->node);
    // The plugin numbers inputs and outputs separately, in the order setup laid them out from its
    // port table.
    std::span<const Port> ports = is_output ? n->outputs : n->inputs;
    if (port >= ports.size()) return nullptr;
    const Port& p = ports[port];
    return p.kind == kind ? &p : nullptr;
}

BufferPool& poolOf(PluginHostContext* ctx) { return *static_cast<Node*>(ctx->node)->pool; }

float* hostGetAudioLeft(PluginHostContext* ctx, uint8_t port, bool is_output) {
    const Port* p = findPort(ctx, port, is_output, PortKind::Audio);
    // A failed lookup still returns a writable block-sized buffer, so a plugin never gets null;
    // writes to it go into the shared silent buffer.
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
    // Valid only because of the layout checks at the top of the file.
    return reinterpret_cast<PluginNoteBuffer*>(&b);
}

uint16_t hostGetConnectionCount(PluginHostContext* ctx, uint8_t port, bool is_output) {
    const Node* n = static_cast<const Node*>(ctx->node);
    std::span<const Port> ports = is_output ? n->outputs : n->inputs;
    // An out-of-range port counts as unconnected rather than failing.
    return port < ports.size() ? ports[port].connection_count : 0;
}

void forward(Node* node, PluginFn PluginFunctions::*slot) {
    const PluginNode::State& s = node->stateAs<PluginNode::State>();
    // The pointer-to-member picks which of the plugin's functions to call; a plugin that leaves a
    // slot null makes that hook do nothing.
    PluginFn fn = s.descriptor->functions.*slot;
    if (!fn) return;
    // A fresh context is built for each call, so the frame count and sample rate are read at call
    // time.
    PluginHostContext ctx = PluginNode::hostContext(node);
    fn(&ctx);
}

// Where a widget's value lies in the state block; null for a kind without a
// value (a label), whose offset nothing checks. The registry holds only
// descriptors whose widget values lie inside the block.
uint8_t* widgetValue(const PluginWidgetDesc& w, uint8_t* block) {
    // A kind whose value size is zero has no storage, and without a block nothing has storage
    // either.
    return block && pluginWidgetValueSize(w.kind) ? block + w.offset : nullptr;
}

// Writes each widget's default at its offset.
void writeWidgetDefaults(const PluginDescriptor& d, uint8_t* block) {
    for (unsigned i = 0; i < d.widget_count; ++i) {
        const PluginWidgetDesc& w = d.widgets[i];
        uint8_t* at = widgetValue(w, block);
        if (!at) continue;
        switch (w.kind) {
            // Knob, integer knob, fader and dropdown values take four bytes each; a toggle takes
            // one.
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
    // A descriptor asking for more than PLUGIN_MAX_PARAM_BYTES saves only that many leading bytes
    // of its block; the cap also fits the result in 16 bits.
    return static_cast<uint16_t>(std::min<uint64_t>(d.param_size, PLUGIN_MAX_PARAM_BYTES));
}

}  // namespace

namespace PluginNode {

PluginHostContext hostContext(Node* node) {
    PluginHostContext ctx{};
    ctx.state = node->stateAs<State>().state_block;
    ctx.frames = static_cast<uint32_t>(block_size);
    // Integer buffers hold one value per four frames, so a 256-frame block gives 64.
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
    // A refused index is logged and setup fails, leaving the node without ports or state block.
    if (index >= reg.count || !reg.entries[index].in_use || !reg.entries[index].descriptor) {
        logPluginIndexNotFound(index);
        return Error::OutOfMemory;
    }
    const PluginRegistryEntry& entry = reg.entries[index];
    const PluginDescriptor& d = *entry.descriptor;

    // The ports go into the node as soon as they exist, so a refusal further
    // down gives them back with the node.
    size_t n_in = 0, n_out = 0;
    // First pass only counts each direction so both arrays can be sized before they are filled.
    for (unsigned i = 0; i < d.port_count; ++i) (d.ports[i].is_output ? n_out : n_in)++;
    Port* ins = n_in ? ctx.alloc.make<Port>(n_in) : nullptr;
    if (n_in && !ins) return Error::OutOfMemory;
    // Assigned before the outputs are made, so a failed output allocation still leaves the inputs
    // owned by the node.
    node.inputs = std::span<Port>(ins, n_in);
    Port* outs = n_out ? ctx.alloc.make<Port>(n_out) : nullptr;
    if (n_out && !outs) return Error::OutOfMemory;
    node.outputs = std::span<Port>(outs, n_out);
    size_t i_in = 0, i_out = 0;
    for (unsigned i = 0; i < d.port_count; ++i) {
        const PluginPortDesc& p = d.ports[i];
        // The plugin's kind number is shifted by two and wrapped into 0..15 to give the host
        // PortKind; plugin kind 1 becomes 3, 15 becomes 1.
        const auto kind = static_cast<PortKind>((p.kind + 2) % 16);
        // Ports are filled in descriptor order within each direction, so the third output in the
        // table becomes output 2.
        if (p.is_output)
            outs[i_out++] = Port{0, 0, kind, 1, 0};
        else
            ins[i_in++] = Port{0, 0, kind, 0, 0};
    }

    // Plugins lay their own structs over the block, so it is aligned for any
    // of their fields.
    uint8_t* block = nullptr;
    if (d.state_size) {
        // With state_size zero the block stays null, widgets get no value storage and there are no
        // parameter bytes to save.
        block = static_cast<uint8_t*>(ctx.alloc.allocate(d.state_size, alignof(std::max_align_t), true));
        if (!block) return Error::OutOfMemory;
        writeWidgetDefaults(d, block);
    }

    State& s = node.stateAs<State>();
    // An id longer than kPluginIdBytes is cut, so plugin_id_len always fits in a byte.
    size_t id_len = std::min(entry.id_len, kPluginIdBytes);
    std::memcpy(s.plugin_id, entry.id, id_len);
    s.plugin_id_len = static_cast<uint8_t>(id_len);
    // params and state_block start as the same pointer; snapshotPayload saves through params, and
    // restore points it back at the block.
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

namespace {

// Box sizes are whole cells: the descriptor's float is truncated.
uint8_t wholeCells(float v) { return static_cast<uint8_t>(std::isfinite(v) ? std::clamp(v, 0.0f, 255.0f) : 0.0f); }

WidgetValue plainValue(ValueTag tag, void* at) {
    WidgetValue v;
    v.tag = tag;
    v.ptr = at;
    return v;
}

// One panel widget from its description, its value at `offset` in the state
// block. A plugin places its rectangles as every panel does, in cells up from
// the box's bottom-left corner. False when the dropdown's option list cannot
// be stored.
bool pluginWidget(const PluginWidgetDesc& d, uint8_t* block, Allocator& a, Widget& w) {
    w.label = d.label ? d.label : "?";
    // The descriptor's rectangle is taken as is, with no clamping to the box.
    w.rect = {d.x, d.y, d.w, d.h};
    // Null for labels and whenever the node has no state block, so such a widget holds no value.
    void* at = widgetValue(d, block);
    switch (d.kind) {
    case PLUGIN_WIDGET_KNOB: {
        const auto& k = d.u.knob;
        w.kind = WidgetKind::Knob;
        w.config.knob = {k.min, k.max, k.def, 0, false, k.skew, k.show_value != 0};
        w.value = plainValue(ValueTag::Float, at);
        break;
    }
    case PLUGIN_WIDGET_INT_KNOB: {
        const auto& k = d.u.int_knob;
        w.kind = WidgetKind::IntKnob;
        w.config.int_knob = {k.min, k.max, k.def, 0, false, 1, k.show_value != 0};
        w.value = plainValue(ValueTag::Int, at);
        break;
    }
    case PLUGIN_WIDGET_TOGGLE:
        w.kind = WidgetKind::Toggle;
        w.config.toggle = {d.u.toggle.def != 0, {}, false, {}, false};
        w.value = plainValue(ValueTag::Bool, at);
        break;
    case PLUGIN_WIDGET_DROPDOWN: {
        const auto& k = d.u.dropdown;
        // A null option list counts as no options whatever option_count says.
        const uint32_t n = k.options ? k.option_count : 0;
        // The option pointers are stored in the panel's allocator, so they live as long as the
        // panel.
        const char** texts = n ? a.make<const char*>(n) : nullptr;
        if (n && !texts) return false;
        // A null option text shows as an empty string.
        for (uint32_t i = 0; i < n; ++i) texts[i] = k.options[i].text ? k.options[i].text : "";
        w.kind = WidgetKind::Dropdown;
        w.config.dropdown = {texts, n, false};
        w.value = plainValue(ValueTag::Int, at);
        break;
    }
    case PLUGIN_WIDGET_FADER: {
        const auto& k = d.u.fader;
        w.kind = WidgetKind::Fader;
        w.config.fader = {k.min, k.max, k.def, 0, false, k.show_value != 0, true, k.vertical != 0, false, false, false};
        w.value = plainValue(ValueTag::Float, at);
        break;
    }
    case PLUGIN_WIDGET_LABEL:
        w.kind = WidgetKind::Label;
        // The text size is clamped to 0..1000 and rounded, so 12.6 gives 13; a non-finite size
        // gives 0.
        w.config.label = {static_cast<int32_t>(std::isfinite(d.u.label.text_size)
                                                   ? std::lround(std::clamp(d.u.label.text_size, 0.0f, 1000.0f))
                                                   : 0),
                          {235, 219, 178, 255}};
        w.value = plainValue(ValueTag::Float, block);  // not read
        break;
    default:  // the loader admits no other kind; anything else shows as a lamp
        w.kind = WidgetKind::Led;
        w.config.led = {{255, 255, 255, 255}};
        w.value = plainValue(ValueTag::Bool, at);
        break;
    }
    // The config's kind tag is set once here so it always matches the widget kind chosen above.
    w.config.kind = w.kind;
    return true;
}

}  // namespace

Error setupGUI(NodeGUI& gui, Node& node, Allocator& a) {
    const State& s = node.stateAs<State>();
    // A node whose setup never stored a descriptor gets an empty panel, not an error.
    if (!s.descriptor) return Error::None;
    const PluginDescriptor& d = *s.descriptor;

    // Widgets past PLUGIN_MAX_WIDGETS are not shown.
    const unsigned nw = std::min<unsigned>(d.widget_count, PLUGIN_MAX_WIDGETS);
    Widget* widgets = nw ? a.make<Widget>(nw) : nullptr;
    if (nw && !widgets) return Error::OutOfMemory;
    for (unsigned i = 0; i < nw; ++i) {
        // Each slot is default-constructed before it is filled, so fields pluginWidget leaves
        // alone hold their defaults.
        Widget* w = new (&widgets[i]) Widget();
        // A failure returns before the spans are assigned, so gui keeps whatever it held before.
        if (!pluginWidget(d.widgets[i], s.state_block, a, *w)) return Error::OutOfMemory;
    }

    const unsigned np = std::min<unsigned>(d.port_count, PLUGIN_MAX_PORTS);
    GUIPort* ports = np ? a.make<GUIPort>(np) : nullptr;
    if (np && !ports) return Error::OutOfMemory;
    uint8_t n_in = 0, n_out = 0;
    for (unsigned i = 0; i < np; ++i) {
        const PluginPortDesc& p = d.ports[i];
        GUIPort* g = new (&ports[i]) GUIPort();
        g->name = p.name ? p.name : "?";
        g->position = p.position;
        // Only the low two bits of the side are kept, so any byte gives one of four sides.
        g->side = static_cast<PortSide>(p.side & 3);
        g->is_output = p.is_output != 0;
        // Counted per direction like setup's numbering, so each panel port refers to the engine
        // port of the same position.
        g->index = g->is_output ? n_out++ : n_in++;
        g->visible = true;
    }

    // The panel takes the arrays only once every widget and port is built.
    gui.widgets = std::span<Widget>(widgets, nw);
    gui.ports = std::span<GUIPort>(ports, np);
    gui.width = wholeCells(d.box_width);
    gui.height = wholeCells(d.box_height);
    return Error::None;
}

void restore(Node* node) {
    State& s = node->stateAs<State>();
    // Requires a descriptor, so restore only makes sense after setup succeeded.
    const uint16_t cap = paramCap(*s.descriptor);
    // A load that supplied fewer bytes than the cap leaves the rest of the block as setup left it;
    // with none loaded the block is untouched.
    const size_t n = std::min<size_t>(s.loaded_param_len, cap);
    if (n) std::memcpy(s.state_block, s.param_data, n);
    s.params = s.state_block;
    s.param_size = cap;
}

void snapshotPayload(const void* live, void* record) {
    const State& from = *static_cast<const State*>(live);
    State& to = *static_cast<State*>(record);
    to.plugin_index = from.plugin_index;
    to.loaded_param_len = from.loaded_param_len;
    std::memcpy(to.plugin_id, from.plugin_id, kPluginIdBytes);
    // Clamped again in case the live length exceeds the array.
    to.plugin_id_len = std::min<uint8_t>(from.plugin_id_len, kPluginIdBytes);
    to.param_size = std::min<uint16_t>(from.param_size, PLUGIN_MAX_PARAM_BYTES);
    if (from.params && to.param_size) {
        // The record gets its own copy and its params points into itself, so writing the record
        // never reads the plugin's live block.
        std::memcpy(to.param_data, from.params, to.param_size);
        to.params = to.param_data;
    }
}

void applyPayload(const void* record, void* live) {
    const State& from = *static_cast<const State*>(record);
    State& to = *static_cast<State*>(live);
    // Only the index and the loaded bytes reach the live state; they enter the plugin's block when
    // restore runs.
    to.plugin_index = from.plugin_index;
    to.loaded_param_len = std::min<uint16_t>(from.loaded_param_len, PLUGIN_MAX_PARAM_BYTES);
    std::memcpy(to.param_data, from.param_data, PLUGIN_MAX_PARAM_BYTES);
}

void writePayload(const void* record, PayloadWriter& w) {
    const State& s = *static_cast<const State*>(record);
    w.text(w.out, "plugin_id", s.plugin_id, std::min<size_t>(s.plugin_id_len, kPluginIdBytes));
    w.integer(w.out, "plugin_index", s.plugin_index);
    // A record without parameter bytes writes only the id and index.
    if (!s.params || s.param_size == 0) return;
    static constexpr char hex[] = "0123456789abcdef";
    uint8_t text[2 * PLUGIN_MAX_PARAM_BYTES];
    const size_t n = std::min<size_t>(s.param_size, PLUGIN_MAX_PARAM_BYTES);
    for (size_t i = 0; i < n; ++i) {
        // High nibble first, so the byte 0xa7 becomes the two characters a7.
        text[2 * i] = static_cast<uint8_t>(hex[s.params[i] >> 4]);
        text[2 * i + 1] = static_cast<uint8_t>(hex[s.params[i] & 15]);
    }
    w.text(w.out, "param_data", text, 2 * n);
}

namespace {

// Both cases are accepted; any other character gives -1.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

Error readPayload(PayloadReader& r, void* record) {
    State& s = *static_cast<State*>(record);
    std::string bytes;
    bool found = false;
    // A reader error stops the load at once; a missing key leaves the field as it was.
    if (Error e = r.text(r.in, "plugin_id", bytes, found); !ok(e)) return e;
    if (found) {
        s.plugin_id_len = static_cast<uint8_t>(std::min(bytes.size(), kPluginIdBytes));
        std::memcpy(s.plugin_id, bytes.data(), s.plugin_id_len);
    }
    uint64_t index = 0;
    // The reader is given UINT16_MAX as the largest value it may accept, so the narrowing below
    // keeps the number.
    if (Error e = r.integer(r.in, "plugin_index", UINT16_MAX, index, found); !ok(e)) return e;
    if (found) s.plugin_index = static_cast<uint16_t>(index);
    if (Error e = r.text(r.in, "param_data", bytes, found); !ok(e)) return e;
    // Malformed hexadecimal is no error: an odd or out-of-range length gives
    // no bytes, a pair that is not hexadecimal gives a zero byte.
    if (found && bytes.size() % 2 == 0 && bytes.size() >= 2 && bytes.size() <= 2 * PLUGIN_MAX_PARAM_BYTES) {
        for (size_t i = 0; i < bytes.size() / 2; ++i) {
            const int hi = hexDigit(bytes[2 * i]), lo = hexDigit(bytes[2 * i + 1]);
            // Pairs are decoded in order, so "0aff" gives the bytes 0x0a and 0xff with
            // loaded_param_len 2, and "0g" gives one zero byte.
            s.param_data[i] = hi < 0 || lo < 0 ? 0 : static_cast<uint8_t>(hi << 4 | lo);
        }
        // Only a well-formed length changes loaded_param_len; otherwise any length from an earlier
        // load stays.
        s.loaded_param_len = static_cast<uint16_t>(bytes.size() / 2);
    }
    return Error::None;
}

}  // namespace PluginNode

}  // namespace vt
