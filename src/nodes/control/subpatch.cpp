/*
 * Runs the subpatch boundary nodes, builds the container's box, and writes each block's value for
 * the controls a subpatch exposes. A boundary node copies its input to its output by the kind the
 * output holds, or clears the output when nothing is connected. The container's box gets one port
 * per input, output and modulation port. Each knob-like control first takes its saved range into
 * its live knob, then writes its value.
 */
#include "nodes/control/subpatch.h"

#include <algorithm>

#include "engine/globals.h"
#include "engine/log.h"
#include "nodes/common/node_gui.h"
#include "nodes/common/frame.h"

namespace vt {

namespace {

// The live knob takes the saved range and reads the "Mod" input.
template <class State>
void syncControl(State& s, const Node& node) {
    s.knob.min = s.min;
    s.knob.max = s.max;
    s.knob.default_value = s.default_value;
    s.knob.mod_input = 0;
    s.knob.has_mod_input = true;
    // Runs each block, so a range edited between blocks reaches the knob before its value is read.
    bindModInput(s.knob, node);
}

}  // namespace

namespace SubpatchInput {

// Passes the input through by the kind the output has taken.
void process(Node* node) {
    BufferPool& pool = *node->pool;
    const Port& out = node->outputs[0];
    const Port& in = node->inputs[0];
    // Nothing is written while the output has no pool kind or its buffer is 0.
    if (!isPoolKind(out.kind) || out.buffer == 0) return;
    // With no connection the output is cleared instead of keeping last block's data.
    if (in.connection_count == 0)
        clearPoolBuffer(pool, out.kind, out.buffer);
    else
        copyPoolBuffer(pool, out.kind, in.buffer, out.buffer);
}

}  // namespace SubpatchInput

namespace SubpatchContainer {

Error setupGUI(NodeGUI& gui, Node& node, Allocator& a) {
    const State& s = node.stateAs<State>();
    const size_t in = s.num_inputs, out = s.num_outputs, mod = s.num_mod_controls;
    logInfo("SubpatchContainer.setupGUI: num_in=%zu, num_out=%zu, num_mod=%zu, total=%zu", in, out, mod,
            in + out + mod);
    gui.widgets = {};
    gui.ports = {};
    const size_t total = in + out + mod;
    if (total) {
        GUIPort* p = a.make<GUIPort>(total);
        if (!p) return Error::OutOfMemory;
        // Constructs every port before any field is assigned.
        for (size_t i = 0; i < total; ++i) ::new (p + i) GUIPort{};
        // Ports are numbered In, then Out, then Mod. For example, in=2, out=1, mod=3 gives In 0–1,
        // Out 2 and Mod 3–5.
        for (size_t i = 0; i < in; ++i)
            p[i] = {.name = "In", .position = 2 + 1.5f * i, .index = uint8_t(i), .kind = PortKind::Generic};
        for (size_t j = 0; j < out; ++j)
            p[in + j] = {.name = "Out", .position = 2 + 1.5f * j, .side = PortSide::Right,
                         .index = uint8_t(in + j), .is_output = true, .kind = PortKind::Generic};
        for (size_t k = 0; k < mod; ++k)
            p[in + out + k] = {.name = "Mod", .position = float(k), .index = uint8_t(in + out + k),
                               .kind = PortKind::Control, .visible = false};
        gui.ports = {p, total};
    }
    const size_t n = std::max(in, out);
    gui.width = 7;
    // With n = max(in, out), n ≤ 1 gives 7; otherwise 2n+5, capped at 255, so n=3 gives 11.
    gui.height = 2 * n < 3 ? 7 : static_cast<uint8_t>(std::min<size_t>(2 * n + 5, 255));
    // An override from 0 to 7 falls back to 7; a negative one keeps the computed size.
    if (s.override_width >= 0) gui.width = s.override_width >= 8 ? uint8_t(s.override_width) : 7;
    if (s.override_height >= 0) gui.height = s.override_height >= 8 ? uint8_t(s.override_height) : 7;
    return Error::None;
}

}  // namespace SubpatchContainer

GUIPort* containerModPortOn(NodeGUI& box, const Node& control) {
    const ContainerModPort m = containerModPortOf(control);
    if (!m.index) return nullptr;
    // Only input ports can match, by the control's saved modulation port index.
    for (GUIPort& p : box.ports)
        if (!p.is_output && p.index == *m.index) return &p;
    return nullptr;
}

namespace SubpatchKnob {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    syncControl(s, *node);
    // Unmodulated, the knob's value passes unclamped, even outside the range.
    effectiveValues(s.knob, controlOut(*node, 0), block_size);
}

}  // namespace SubpatchKnob

namespace SubpatchIntKnob {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    syncControl(s, *node);
    int16_t* out = integerOut(*node, 0);
    const size_t n = integerEntries();
    // The integer "Mod" buffer is read only while modulation is active.
    const int16_t* mod = s.knob.mod_active ? node->pool->integer(s.knob.mod_buffer) : nullptr;
    for (size_t k = 0; k < n; ++k) {
        out[k] = saturate16(mod ? modulatedInt(s.knob.value, mod[k], s.min, s.max) : s.knob.value);
    }
}

}  // namespace SubpatchIntKnob

namespace SubpatchButton {

void process(Node* node) {
    // Every frame of the block carries the same 0 or 1.
    std::fill_n(gateOut(*node, 0), block_size, node->stateAs<State>().value ? 1 : 0);
}

}  // namespace SubpatchButton

}  // namespace vt
