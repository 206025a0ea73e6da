#include "nodes/control/logic.h"

#include "nodes/common/binary_op.h"
#include "nodes/common/edges.h"

namespace vt {

namespace OrGate {
struct Op {
    static bool logic(bool a, bool b) { return a || b; }
};
void process(Node* node) { processBinary<Op>(node); }
}  // namespace OrGate

namespace AndGate {
struct Op {
    static bool logic(bool a, bool b) { return a && b; }
};
void process(Node* node) { processBinary<Op>(node); }
}  // namespace AndGate

namespace XorGate {
struct Op {
    static bool logic(bool a, bool b) { return a != b; }
};
void process(Node* node) { processBinary<Op>(node); }
}  // namespace XorGate

namespace NorGate {
struct Op {
    static bool logic(bool a, bool b) { return !(a || b); }
};
void process(Node* node) { processBinary<Op>(node); }
}  // namespace NorGate

namespace NotGate {
// The second operand is the silent buffer: the gate has one input.
struct Op {
    static bool logic(bool a, bool) { return !a; }
};
void process(Node* node) { processBinary<Op>(node); }
}  // namespace NotGate

namespace NandGate {
struct Op {
    static bool logic(bool a, bool b) { return !(a && b); }
};
void process(Node* node) { processBinary<Op>(node); }
}  // namespace NandGate

namespace FlipFlop {

// Every rising edge flips the output, several times within a block if need be.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const uint8_t* in = gateIn(*node, 0);
    uint8_t* out = gateOut(*node, 0);
    bool state = s.state;
    uint8_t prev = s.prev_in;
    for (size_t i = 0; i < block_size; ++i) {
        if (risingEdge(prev, in[i])) state = !state;
        out[i] = state ? 1 : 0;
    }
    s.state = state;
    s.prev_in = prev;
}

}  // namespace FlipFlop

}  // namespace vt
