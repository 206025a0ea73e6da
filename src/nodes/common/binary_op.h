#pragma once
// Two signals combined frame by frame, in whatever kind the node's Generic
// ports resolved to: the block loop of the arithmetic, logic and comparison
// types. An operation is a struct of static functions, one per kind it
// handles:
//   static float number(float a, float b);          // Audio (each channel), Control
//   static uint8_t gate(uint8_t a, uint8_t b);       // Gate bytes, 0 or 1
//   static int16_t integer(int16_t a, int16_t b);    // Integer entries
// or, for the logic gates, one function on levels:
//   static bool logic(bool a, bool b);
// which reads Gate bytes as they are and Audio and Control values as high
// above 0 (Audio from its left channel only), and writes 1 or 0 (Audio into
// both channels). A kind the operation has no function for is left unwritten,
// as is every kind while the ports are unresolved. A node with one input (the
// NOT gate) reads silence as its second operand.
#include <algorithm>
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
template <class Op>
concept LogicOp = requires(bool a) { { Op::logic(a, a) } -> std::same_as<bool>; };

namespace binary_detail {
template <class T, class F>
inline void combine(const T* a, const T* b, T* y, size_t n, F f) {
    for (size_t i = 0; i < n; ++i) y[i] = f(a[i], b[i]);
}

// Gate bytes, and Audio and Control values, as logic levels. NaN is low.
constexpr bool level(uint8_t g) { return g != 0; }
constexpr bool level(float v) { return v > 0.0f; }

template <class Op, class T, class Y>
inline void combineLevels(const T* a, const T* b, Y* y, size_t n) {
    for (size_t i = 0; i < n; ++i) y[i] = Op::logic(level(a[i]), level(b[i])) ? Y{1} : Y{0};
}
}  // namespace binary_detail

// Inputs 0 and 1 into output 0. Unconnected inputs read the silent buffer of
// the resolved kind.
template <class Op>
void processBinary(Node* node) {
    using binary_detail::combine;
    using binary_detail::combineLevels;
    const Node& n = *node;
    const PortKind kind = resolvedKind(n);
    if (!outputWritable(n, 0, kind)) return;
    const size_t frames = block_size;
    BufferPool& pool = *n.pool;
    const uint64_t ia = n.inputs[0].buffer;
    const uint64_t ib = n.inputs.size() > 1 ? n.inputs[1].buffer : 0;
    visitPoolKind(kind, [&](auto k) {
        constexpr PortKind K = decltype(k)::value;
        if constexpr (K == PortKind::Audio && NumberOp<Op>) {
            const AudioBuffer& a = pool.audio(ia);
            const AudioBuffer& b = pool.audio(ib);
            AudioBuffer& y = audioOut(n, 0);
            combine(a.left.data(), b.left.data(), y.left.data(), frames, Op::number);
            combine(a.right.data(), b.right.data(), y.right.data(), frames, Op::number);
        } else if constexpr (K == PortKind::Audio && LogicOp<Op>) {
            AudioBuffer& y = audioOut(n, 0);
            combineLevels<Op>(pool.audio(ia).left.data(), pool.audio(ib).left.data(), y.left.data(), frames);
            std::copy_n(y.left.data(), frames, y.right.data());
        } else if constexpr (K == PortKind::Control && NumberOp<Op>) {
            combine(pool.control(ia), pool.control(ib), controlOut(n, 0), frames, Op::number);
        } else if constexpr (K == PortKind::Control && LogicOp<Op>) {
            combineLevels<Op>(pool.control(ia), pool.control(ib), controlOut(n, 0), frames);
        } else if constexpr (K == PortKind::Gate && GateOp<Op>) {
            combine(pool.gate(ia), pool.gate(ib), gateOut(n, 0), frames, Op::gate);
        } else if constexpr (K == PortKind::Gate && LogicOp<Op>) {
            combineLevels<Op>(pool.gate(ia), pool.gate(ib), gateOut(n, 0), frames);
        } else if constexpr (K == PortKind::Integer && IntegerOp<Op>) {
            combine(pool.integer(ia), pool.integer(ib), integerOut(n, 0), integerEntries(), Op::integer);
        }
    });
}

}  // namespace vt
