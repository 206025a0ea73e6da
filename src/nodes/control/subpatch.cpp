#include "nodes/control/subpatch.h"

#include <algorithm>

#include "engine/globals.h"
#include "nodes/common/frame.h"

namespace vt {

namespace {

// The live knob takes the saved range and reads the "Mod" input, then the
// saved value follows the knob.
template <class State>
void syncControl(State& s, const Node& node) {
    s.knob.min = s.min;
    s.knob.max = s.max;
    s.knob.default_value = s.default_value;
    s.knob.mod_input = 0;
    s.knob.has_mod_input = true;
    s.value = s.knob.value;
    bindModInput(s.knob, node);
}

}  // namespace

namespace SubpatchInput {

// Passes the input through by the kind the output has taken.
void process(Node* node) {
    BufferPool& pool = *node->pool;
    const Port& out = node->outputs[0];
    const Port& in = node->inputs[0];
    if (!isPoolKind(out.kind) || out.buffer == 0) return;
    if (in.connection_count == 0)
        clearPoolBuffer(pool, out.kind, out.buffer);
    else
        copyPoolBuffer(pool, out.kind, in.buffer, out.buffer);
}

}  // namespace SubpatchInput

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
    const int16_t* mod = s.knob.mod_active ? node->pool->integer(s.knob.mod_buffer) : nullptr;
    for (size_t k = 0; k < n; ++k) {
        int32_t v = s.knob.value;
        // min wins when the range is upside down.
        if (mod) v = std::max(std::min(v + mod[k], s.max), s.min);
        out[k] = saturate16(v);
    }
}

}  // namespace SubpatchIntKnob

namespace SubpatchButton {

void process(Node* node) {
    std::fill_n(gateOut(*node, 0), block_size, node->stateAs<State>().value ? 1 : 0);
}

}  // namespace SubpatchButton

}  // namespace vt
