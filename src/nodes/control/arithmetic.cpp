#include "nodes/control/arithmetic.h"

#include <cmath>

#include "nodes/common/binary_op.h"
#include "nodes/common/edges.h"
#include "nodes/common/knob_values.h"
#include "nodes/common/random.h"

namespace vt {

namespace Add {

// Gates combine as "A or B"; integers saturate.
struct Op {
    static float number(float a, float b) { return a + b; }
    static uint8_t gate(uint8_t a, uint8_t b) { return (a | b) != 0 ? 1 : 0; }
    static int16_t integer(int16_t a, int16_t b) { return saturate16(int32_t{a} + b); }
};

// Unconnected operands read silence, so a lone operand passes through.
void process(Node* node) { processBinary<Op>(node); }

}  // namespace Add

namespace Subtract {

// Gates combine as "A and not B"; integers saturate, so 0 - (-32768) is 32767.
struct Op {
    static float number(float a, float b) { return a - b; }
    static uint8_t gate(uint8_t a, uint8_t b) { return (a != 0 && b == 0) ? 1 : 0; }
    static int16_t integer(int16_t a, int16_t b) { return saturate16(int32_t{a} - b); }
};

void process(Node* node) { processBinary<Op>(node); }

}  // namespace Subtract

namespace Multiply {

// Gates combine as "A and B"; integers saturate.
struct Op {
    static float number(float a, float b) { return a * b; }
    static uint8_t gate(uint8_t a, uint8_t b) { return (a != 0 && b != 0) ? 1 : 0; }
    static int16_t integer(int16_t a, int16_t b) { return saturate16(int32_t{a} * b); }
};

void process(Node* node) { processBinary<Op>(node); }

}  // namespace Multiply

namespace Divide {

// A zero divisor (either sign) gives 0; any other divides, NaN included.
// Gates combine as "not (A and B)". The one integer quotient that does not fit,
// -32768 / -1, saturates to 32767.
struct Op {
    static float number(float a, float b) { return b == 0.0f ? 0.0f : a / b; }
    static uint8_t gate(uint8_t a, uint8_t b) { return (a != 0 && b != 0) ? 0 : 1; }
    static int16_t integer(int16_t a, int16_t b) { return b == 0 ? 0 : saturate16(int32_t{a} / b); }
};

void process(Node* node) { processBinary<Op>(node); }

}  // namespace Divide

namespace MinMax {

// On floats a lone NaN loses to the other operand; equal operands (+0 and -0)
// give A. Gates have no order, so nothing is written for them.
struct MinOp {
    static float number(float a, float b) {
        if (std::isnan(a)) return b;
        if (std::isnan(b)) return a;
        return b < a ? b : a;
    }
    static int16_t integer(int16_t a, int16_t b) { return b < a ? b : a; }
};
struct MaxOp {
    static float number(float a, float b) {
        if (std::isnan(a)) return b;
        if (std::isnan(b)) return a;
        return b > a ? b : a;
    }
    static int16_t integer(int16_t a, int16_t b) { return b > a ? b : a; }
};

void process(Node* node) {
    if (node->stateAs<State>().mode == kMax)
        processBinary<MaxOp>(node);
    else
        processBinary<MinOp>(node);
}

}  // namespace MinMax

namespace Comparator {

namespace {

template <class Test>
void compare(const float* a, const float* x, uint8_t* gate, size_t n, Test test) {
    for (size_t i = 0; i < n; ++i) gate[i] = test(a[i], x[i]) ? 1 : 0;
}

// Every comparison with NaN is false, so NaN gives a low gate in every mode.
// A mode outside the five (from a patch) compares as Greater.
void compareAll(int32_t mode, const float* a, const float* x, uint8_t* gate, size_t n) {
    switch (mode) {
        case Less: compare(a, x, gate, n, [](float p, float q) { return p < q; }); break;
        case GreaterEq: compare(a, x, gate, n, [](float p, float q) { return p >= q; }); break;
        case LessEq: compare(a, x, gate, n, [](float p, float q) { return p <= q; }); break;
        case Equal: compare(a, x, gate, n, [](float p, float q) { return std::fabs(p - q) < 0.001f; }); break;
        default: compare(a, x, gate, n, [](float p, float q) { return p > q; }); break;
    }
}

// Integer entries spread over their four frames, as floats.
void expandEntries(const int16_t* entries, float* frames) {
    for (size_t k = 0; k < integerEntries(); ++k) spreadEntry(frames, k, entries[k]);
}

}  // namespace

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    bindModInput(s.threshold, n);
    uint8_t* gate = gateOut(n, 0);
    const size_t frames = block_size;
    const PortKind kind = n.inputs[0].kind;
    // Only Control and Integer are offered; any other kind that reaches the
    // node through the engine's propagation compares nothing.
    if (!inputConnected(n, 0) || (kind != PortKind::Control && kind != PortKind::Integer)) {
        std::fill_n(gate, frames, uint8_t{0});
        return;
    }
    float a_frames[kMaxBlockSize];
    float x_frames[kMaxBlockSize];
    const float* a = a_frames;
    const float* x = x_frames;
    const bool with_b = inputConnected(n, 1);
    if (kind == PortKind::Integer) {
        expandEntries(integerIn(n, 0), a_frames);
        if (with_b) expandEntries(integerIn(n, 1), x_frames);
    } else {
        a = controlIn(n, 0);
        if (with_b) x = controlIn(n, 1);
    }
    if (!with_b) finiteValues(s.threshold, x_frames, frames);
    compareAll(s.mode, a, x, gate, frames);
}

}  // namespace Comparator

namespace RandInt {

// Each rising edge of the trigger draws from the shared source; every frame
// stores into its entry, so entry k shows the draw made by frame 4k + 3.
void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    bindModInput(s.min, n);
    bindModInput(s.max, n);
    const int32_t lo = effectiveValue(s.min);
    const int32_t hi = effectiveValue(s.max);
    const uint8_t* trig = gateIn(n, 0);
    int16_t* out = integerOut(n, 0);
    int32_t value = s.current_value;
    uint8_t prev = s.prev_trig;
    const size_t entries = integerEntries();
    for (size_t i = 0; i < block_size; ++i) {
        if (risingEdge(prev, trig[i])) value = GlobalRandom::uniform(lo, hi);
        if (entryOfFrame(i) < entries) out[entryOfFrame(i)] = static_cast<int16_t>(value);
    }
    s.current_value = value;
    s.prev_trig = prev;
}

}  // namespace RandInt

}  // namespace vt
