#include "nodes/control/switches.h"

#include <algorithm>

#include "nodes/common/edges.h"
#include "nodes/common/frame.h"
#include "nodes/common/lists.h"
#include "nodes/common/knob_values.h"
#include "nodes/common/toggle.h"

namespace vt {

namespace {

// Per frame, which of two sources a switch takes: 0 the first, 1 the second.
using Selection = uint8_t[kMaxBlockSize];

// The kinds a switch passes: the four scalar kinds but notes and their lists.
bool switchable(PortKind k) {
    return (k >= PortKind::Audio && k <= PortKind::Integer) || (k >= PortKind::AudioList && k <= PortKind::IntegerList);
}

// Integer and list signals switch for the whole block: the selection of the
// block's last frame holds throughout.
void holdLastForBlockKinds(PortKind kind, uint8_t* sel) {
    if (kind == PortKind::Integer || isListKind(kind)) std::fill_n(sel, block_size, sel[block_size - 1]);
}

template <class T>
void selectFrames(const uint8_t* sel, const T* a, const T* b, T* out, size_t frames) {
    for (size_t i = 0; i < frames; ++i) out[i] = sel[i] ? b[i] : a[i];
}

// Writes buffer `out` of `kind` from buffer `a` or `b` (pool indices; 0 is
// silence) as `sel` says: frame by frame for Audio, Control and Gate; integer
// entry k by the selection of frame 4k + entry_frame; a list whole, by the
// block's last frame, copied into the output's own lanes.
void switchInto(BufferPool& pool, PortKind kind, const uint8_t* sel, uint64_t a, uint64_t b, uint64_t out,
            size_t entry_frame) {
    const size_t frames = block_size;
    switch (kind) {
        case PortKind::Audio: {
            const AudioBuffer& x = pool.audio(a);
            const AudioBuffer& y = pool.audio(b);
            AudioBuffer& o = pool.audio(out);
            selectFrames(sel, x.left.data(), y.left.data(), o.left.data(), frames);
            selectFrames(sel, x.right.data(), y.right.data(), o.right.data(), frames);
            break;
        }
        case PortKind::Control: selectFrames(sel, pool.control(a), pool.control(b), pool.control(out), frames); break;
        case PortKind::Gate: selectFrames(sel, pool.gate(a), pool.gate(b), pool.gate(out), frames); break;
        case PortKind::Integer: {
            const int16_t* x = pool.integer(a);
            const int16_t* y = pool.integer(b);
            int16_t* o = pool.integer(out);
            for (size_t k = 0; k < integerEntries(); ++k) o[k] = sel[firstFrameOfEntry(k) + entry_frame] ? y[k] : x[k];
            break;
        }
        default:
            if (isListKind(kind))
                copyList(listAt(pool, kind, sel[frames - 1] ? b : a), listAt(pool, kind, out));
            break;
    }
}

// Two inputs into one output. The integer entry follows the selection after
// its last frame.
void selectInputs(const Node& n, PortKind kind, const uint8_t* sel) {
    if (!outputWritable(n, 0, kind)) return;
    switchInto(*n.pool, kind, sel, n.inputs[1].buffer, n.inputs[2].buffer, n.outputs[0].buffer, 3);
}

// One input to one of two outputs; the other output gets silence (an empty
// list for lists).
void routeInput(const Node& n, PortKind kind, const uint8_t* sel) {
    if (!outputWritable(n, 0, kind) || !outputWritable(n, 1, kind)) return;
    const uint64_t in = n.inputs[1].buffer;
    switchInto(*n.pool, kind, sel, in, 0, n.outputs[0].buffer, 3);
    switchInto(*n.pool, kind, sel, 0, in, n.outputs[1].buffer, 3);
}

void followEdges(ABSwitchState& s, const uint8_t* ctrl, uint8_t* sel) {
    toggleOnEdges(s.state, s.prev_ctrl, ctrl, sel, block_size);
}

void followLevels(const uint8_t* gate, uint8_t* sel) {
    for (size_t i = 0; i < block_size; ++i) sel[i] = gateHigh(gate[i]) ? 1 : 0;
}

bool bothOutputsConnected(const Node& n) { return isConnected(n.outputs[0]) && isConnected(n.outputs[1]); }

}  // namespace

namespace TwoIntoOneABswitch {

// With either input missing nothing is written and "Ctrl" is not watched.
void process(Node* node) {
    const Node& n = *node;
    const PortKind kind = n.inputs[1].kind;
    if (!inputConnected(n, 1) || !inputConnected(n, 2) || !switchable(kind)) return;
    Selection sel;
    followEdges(n.stateAs<State>(), gateIn(n, 0), sel);
    selectInputs(n, kind, sel);
}

}  // namespace TwoIntoOneABswitch

namespace {

// The 1→2 types write only with "Ctrl" (or "Gate"), "In" and both outputs
// connected; `choose` fills the per-frame selection.
template <class Choose>
void routeWhenComplete(const Node& n, Choose choose) {
    const PortKind kind = n.inputs[1].kind;
    if (!bothOutputsConnected(n) || !inputConnected(n, 0) || !inputConnected(n, 1) || !switchable(kind)) return;
    Selection sel;
    choose(gateIn(n, 0), sel);
    holdLastForBlockKinds(kind, sel);
    routeInput(n, kind, sel);
}

}  // namespace

namespace OneIntoTwoABswitch {

void process(Node* node) {
    routeWhenComplete(*node, [&](const uint8_t* ctrl, uint8_t* sel) { followEdges(node->stateAs<State>(), ctrl, sel); });
}

}  // namespace OneIntoTwoABswitch

namespace OneIntoTwoGate {

void process(Node* node) { routeWhenComplete(*node, followLevels); }

}  // namespace OneIntoTwoGate

namespace TwoIntoOneGate {

// An unconnected "Gate" reads low: A passes.
void process(Node* node) {
    const Node& n = *node;
    const PortKind kind = n.inputs[1].kind;
    if (!inputConnected(n, 1) || !inputConnected(n, 2) || !switchable(kind)) return;
    Selection sel;
    followLevels(gateIn(n, 0), sel);
    holdLastForBlockKinds(kind, sel);
    selectInputs(n, kind, sel);
}

}  // namespace TwoIntoOneGate

namespace Mute {

// A connected gate alone decides, frame by frame; otherwise the button does.
// An integer entry is muted by the level at its first frame.
void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    bindModInput(s.state, n);
    const PortKind kind = n.inputs[0].kind;
    if (!inputConnected(n, 0) || kind < PortKind::Audio || kind > PortKind::Integer) return;
    if (!outputWritable(n, 0, kind)) return;
    Selection muted;
    if (s.state.mod_active)
        followLevels(s.state.pool->gate(s.state.mod_buffer), muted);
    else
        std::fill_n(muted, block_size, uint8_t{s.state.value ? uint8_t{1} : uint8_t{0}});
    switchInto(*n.pool, kind, muted, n.inputs[0].buffer, 0, n.outputs[0].buffer, 0);
}

}  // namespace Mute

namespace {

// out = in * amount + offset per frame and channel, Audio or Control; an
// unconnected input reads zeros, so the output then carries the offset.
void scaleAndOffset(const Node& n, ModParam& amount, ModParam* offset) {
    const PortKind kind = n.inputs[0].kind;
    if ((kind != PortKind::Audio && kind != PortKind::Control) || !outputWritable(n, 0, kind)) return;
    const size_t frames = block_size;
    const bool per_frame = amount.mod_active || (offset && offset->mod_active);
    auto apply = [&](const float* in, float* out) {
        if (!per_frame) {
            const float g = steadyValue(amount), o = offset ? steadyValue(*offset) : 0.0f;
            for (size_t i = 0; i < frames; ++i) out[i] = in[i] * g + o;
            return;
        }
        float g[kMaxBlockSize], o[kMaxBlockSize];
        finiteValues(amount, g, frames);
        if (offset)
            finiteValues(*offset, o, frames);
        else
            std::fill_n(o, frames, 0.0f);
        for (size_t i = 0; i < frames; ++i) out[i] = in[i] * g[i] + o[i];
    };
    if (kind == PortKind::Audio) {
        const AudioBuffer& in = audioIn(n, 0);
        AudioBuffer& out = audioOut(n, 0);
        apply(in.left.data(), out.left.data());
        apply(in.right.data(), out.right.data());
    } else {
        apply(controlIn(n, 0), controlOut(n, 0));
    }
}

}  // namespace

namespace Attenuverter {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.amount, *node);
    bindModInput(s.offset, *node);
    scaleAndOffset(*node, s.amount, &s.offset);
}

}  // namespace Attenuverter

namespace Attenuator {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.amount, *node);
    scaleAndOffset(*node, s.amount, nullptr);
}

}  // namespace Attenuator

namespace ChangeDetect {

// A change seen at entry k starts a 1-ms pulse at frame 4k; a change during a
// pulse starts it again. The first value seen only primes the node.
void process(Node* node) {
    const Node& n = *node;
    if (!isConnected(n.outputs[0])) return;
    uint8_t* trig = gateOut(n, 0);
    if (!inputConnected(n, 0)) {
        std::fill_n(trig, block_size, uint8_t{0});
        return;
    }
    auto& s = n.stateAs<State>();
    const int32_t pulse = static_cast<int32_t>(triggerPulseFrames());
    const int16_t* in = integerIn(n, 0);
    const size_t entries = integerEntries();
    int32_t left = std::max(s.pulse_frames, 0);
    int16_t last = s.last_value;
    bool primed = s.primed != 0;
    for (size_t i = 0; i < block_size; ++i) {
        const size_t k = entryOfFrame(i);
        if (k < entries) {
            const int16_t v = in[k];
            if (!primed) {
                last = v;
                primed = true;
            } else if (v != last) {
                last = v;
                left = pulse;
            }
        }
        trig[i] = left != 0 ? 1 : 0;
        if (left != 0) --left;
    }
    s.pulse_frames = left;
    s.last_value = last;
    s.primed = primed ? 1 : 0;
}

}  // namespace ChangeDetect

}  // namespace vt
