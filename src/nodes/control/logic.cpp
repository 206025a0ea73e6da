#include "nodes/control/logic.h"

#include "nodes/common/binary_op.h"
#include "nodes/common/toggle.h"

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
    toggleOnEdges(s.state, s.prev_in, gateIn(*node, 0), gateOut(*node, 0), block_size);
}

}  // namespace FlipFlop

}  // namespace vt
