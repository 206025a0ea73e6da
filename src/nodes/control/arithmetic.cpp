#include "nodes/control/arithmetic.h"

namespace vt {

namespace {

constexpr PortDesc kTwoOperandPorts[] = {
    inPort("A", 2, PortKind::Generic),
    inPort("B", 0, PortKind::Generic),
    outPort("Out", 1, PortKind::Generic),
};

}  // namespace

namespace Add {

constexpr NodeTypeRows rows{"Adds two signals together sample by sample", kTwoOperandPorts, {}};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode(NodeType::Add, id, alloc, pool, process);
}

// Unconnected operands read the silent buffer of the resolved kind, so a lone
// operand passes through. While the ports are unresolved nothing is written.
void process(Node* node) {
    const Node& n = *node;
    const PortKind kind = resolvedKind(n);
    if (!outputWritable(n, 0, kind)) return;
    const size_t frames = block_size;
    switch (kind) {
        case PortKind::Audio: {
            const AudioBuffer& a = audioIn(n, 0);
            const AudioBuffer& b = audioIn(n, 1);
            AudioBuffer& y = audioOut(n, 0);
            for (size_t i = 0; i < frames; ++i) y.left[i] = a.left[i] + b.left[i];
            for (size_t i = 0; i < frames; ++i) y.right[i] = a.right[i] + b.right[i];
            break;
        }
        case PortKind::Control: {
            const float* a = controlIn(n, 0);
            const float* b = controlIn(n, 1);
            float* y = controlOut(n, 0);
            for (size_t i = 0; i < frames; ++i) y[i] = a[i] + b[i];
            break;
        }
        case PortKind::Gate: {
            const uint8_t* a = gateIn(n, 0);
            const uint8_t* b = gateIn(n, 1);
            uint8_t* y = gateOut(n, 0);
            for (size_t i = 0; i < frames; ++i) y[i] = (a[i] | b[i]) != 0 ? 1 : 0;
            break;
        }
        case PortKind::Integer: {
            const int16_t* a = integerIn(n, 0);
            const int16_t* b = integerIn(n, 1);
            int16_t* y = integerOut(n, 0);
            const size_t entries = integerEntries();
            for (size_t k = 0; k < entries; ++k) y[k] = saturate16(int32_t{a[k]} + b[k]);
            break;
        }
        default:
            break;
    }
}

}  // namespace Add

}  // namespace vt
