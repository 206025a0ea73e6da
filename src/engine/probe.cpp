/*
 * Copies the current block of the port the probe points at into the probe's two rings as floats.
 * For any kind it can trace, it then publishes the new write position to the reader.
 */
#include "engine/probe.h"

#include <atomic>

#include "engine/buffer_pool.h"
#include "engine/globals.h"
#include "engine/graph.h"

namespace vt {

void probePort(Graph& g, const Node& node) {
    SignalProbe& p = g.probe;
    const bool out = p.is_output & 1;
    const std::span<Port> ports = out ? node.outputs : node.inputs;
    // A port index past the chosen side's ports writes nothing and leaves write_pos as it was.
    if (p.probed_port >= ports.size()) return;
    const uint64_t index = ports[p.probed_port].buffer;
    BufferPool& pool = g.pool;
    // Only this thread stores write_pos, so a relaxed load is enough; the local copy advances with
    // each sample and is stored once at the end.
    uint64_t pos = std::atomic_ref<uint64_t>(p.write_pos).load(std::memory_order_relaxed);
    auto put = [&](float l, float r) {
        p.ring_left[pos] = l;
        p.ring_right[pos] = r;
        // The ring size is a power of two, so the mask wraps the position: 65535 + 1 becomes 0.
        pos = (pos + 1) & (kProbeRingSize - 1);
    };
    bool probed = false;
    visitPoolKind(p.kind, [&](auto k) {
        constexpr PortKind K = decltype(k)::value;
        probed = true;
        if constexpr (K == PortKind::Audio) {
            const AudioBuffer& b = pool.audio(index);
            for (size_t i = 0; i < b.left.size(); ++i) put(b.left[i], b.right[i]);
        } else if constexpr (K == PortKind::Control) {
            const float* c = pool.control(index);
            for (size_t i = 0; i < block_size; ++i) put(c[i], c[i]);
        } else if constexpr (K == PortKind::Gate) {
            const uint8_t* gate = pool.gate(index);
            for (size_t i = 0; i < block_size; ++i) {
                // Gate states are traced as +0.8 and -0.8 rather than 1 and 0.
                const float v = gate[i] ? 0.8f : -0.8f;
                put(v, v);
            }
        } else if constexpr (K == PortKind::Integer) {
            const int16_t* v = pool.integer(index);
            // Only a quarter of the block's length is read here: 64 values for a 256-frame block.
            for (size_t i = 0; i < block_size / 4; ++i) put(static_cast<float>(v[i]), static_cast<float>(v[i]));
        } else {
            probed = false;  // notes and lists have no trace
        }
    });
    // The release store makes the ring writes above visible to a reader that acquires write_pos;
    // kinds without a trace leave it unchanged.
    if (probed) std::atomic_ref<uint64_t>(p.write_pos).store(pos, std::memory_order_release);
}

}  // namespace vt
