#include "nodes/control/arithmetic.h"

#include "nodes/common/binary_op.h"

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

}  // namespace vt
