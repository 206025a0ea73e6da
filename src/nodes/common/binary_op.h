#pragma once
// Two signals combined frame by frame, in whatever kind the node's Generic
// ports resolved to: the block loop of the arithmetic, logic and comparison
// types. An operation is a struct of static functions, one per kind it
// handles:
//   static float number(float a, float b);          // Audio (each channel), Control
//   static uint8_t gate(uint8_t a, uint8_t b);       // Gate bytes, 0 or 1
//   static int16_t integer(int16_t a, int16_t b);    // Integer entries
// A kind the operation has no function for is left unwritten, as is every
// kind while the ports are unresolved.
#include <concepts>

#include "engine/buffer_pool.h"
#include "engine/globals.h"
#include "nodes/common/frame.h"

namespace vt {

template <class Op>
concept NumberOp = requires(float a) { { Op::number(a, a) } -> std::same_as<float>; };
template <class Op>
concept GateOp = requires(uint8_t a) { { Op::gate(a, a) } -> std::same_as<uint8_t>; };
template <class Op>
concept IntegerOp = requires(int16_t a) { { Op::integer(a, a) } -> std::same_as<int16_t>; };

namespace binary_detail {
template <class T, class F>
inline void combine(const T* a, const T* b, T* y, size_t n, F f) {
    for (size_t i = 0; i < n; ++i) y[i] = f(a[i], b[i]);
}
}  // namespace binary_detail

// Inputs 0 and 1 into output 0. Unconnected inputs read the silent buffer of
// the resolved kind.
template <class Op>
void processBinary(Node* node) {
    using binary_detail::combine;
    const Node& n = *node;
    const PortKind kind = resolvedKind(n);
    if (!outputWritable(n, 0, kind)) return;
    const size_t frames = block_size;
    visitPoolKind(kind, [&](auto k) {
        constexpr PortKind K = decltype(k)::value;
        if constexpr (K == PortKind::Audio && NumberOp<Op>) {
            const AudioBuffer& a = audioIn(n, 0);
            const AudioBuffer& b = audioIn(n, 1);
            AudioBuffer& y = audioOut(n, 0);
            combine(a.left.data(), b.left.data(), y.left.data(), frames, Op::number);
            combine(a.right.data(), b.right.data(), y.right.data(), frames, Op::number);
        } else if constexpr (K == PortKind::Control && NumberOp<Op>) {
            combine(controlIn(n, 0), controlIn(n, 1), controlOut(n, 0), frames, Op::number);
        } else if constexpr (K == PortKind::Gate && GateOp<Op>) {
            combine(gateIn(n, 0), gateIn(n, 1), gateOut(n, 0), frames, Op::gate);
        } else if constexpr (K == PortKind::Integer && IntegerOp<Op>) {
            combine(integerIn(n, 0), integerIn(n, 1), integerOut(n, 0), integerEntries(), Op::integer);
        }
    });
}

}  // namespace vt
