/*
 * Captures a signal for the panel's views to draw. Scope::process turns each block of a connected
 * input into floats, takes every step-th sample into a ring and then publishes the write position.
 * readScope later loads that position and copies the ring oldest first. PhaseScope::process keeps
 * one stereo frame in every 16. configureView gives the panel the time scale and mode.
 */
#include "nodes/control/scopes.h"

#include <algorithm>

#include "nodes/common/capture_ring.h"
#include "nodes/common/frame.h"
#include "nodes/common/knob_values.h"

namespace vt {

namespace Scope {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    if (!inputConnected(*node, 0)) return;
    const PortKind kind = node->inputs[0].kind;
    uint8_t mode = s.mode;
    // The mode follows the input's kind; any other kind keeps the stored mode.
    if (kind == PortKind::Audio) mode = AudioMode;
    else if (kind == PortKind::Control || kind == PortKind::Integer) mode = ControlMode;
    else if (kind == PortKind::Gate) mode = GateMode;
    // Stores happen only on a change, so the reader usually sees no writes here.
    if (mode != s.mode) {
        relaxedStore(s.mode, mode);
        relaxedStore(s.draw_stride, uint64_t{mode == AudioMode ? 4u : 8u});
    }

    const float* src;
    size_t frames = block_size;
    switch (kind) {
        case PortKind::Audio: src = audioIn(*node, 0).left.data(); break;
        case PortKind::Control: src = controlIn(*node, 0); break;
        case PortKind::Gate: {
            const uint8_t* g = gateIn(*node, 0);
            // A high gate draws at 0.8 and a low gate at -0.8.
            for (size_t i = 0; i < frames; ++i) s.conversion[i] = g[i] ? 0.8f : -0.8f;
            src = s.conversion.data();
            break;
        }
        case PortKind::Integer: {
            const int16_t* v = integerIn(*node, 0);
            // An integer input holds integerEntries() values, not block_size frames, so the loop
            // bound changes.
            frames = integerEntries();
            for (size_t k = 0; k < frames; ++k) s.conversion[k] = static_cast<float>(v[k]) / 127.0f;
            src = s.conversion.data();
            break;
        }
        default: return;  // notes, lists: nothing to capture
    }

    // A time scale of 0.8 and above takes every 4th sample; slower scales
    // take fewer, down to one sample per block. A value that is not a number
    // or not above 0 is held to the knob's range.
    auto step = static_cast<uint64_t>(4.0 / double(heldValue(s.time_scale)));
    // For example, a time scale of 2 gives 4 / 2 = 2, which is raised to 4; a scale of 0.5 gives a
    // step of 8.
    if (step < 5) step = 4;
    uint64_t pos = s.write_pos % kRingSize;
    // A stored count above the ring size is held to 2048.
    uint64_t count = std::min<uint64_t>(s.count, kRingSize);
    for (size_t i = 0; i < frames; i += step) {
        relaxedStore(s.ring[pos], src[i]);
        pos = (pos + 1) % kRingSize;
        if (count < kRingSize) ++count;
    }
    relaxedStore(s.count, count);
    // The position is stored last with release, so a reader that acquires it also sees the ring
    // writes above.
    storeRelease(s.write_pos, pos);
}

}  // namespace Scope

namespace PhaseScope {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    if (!inputConnected(*node, 0)) return;
    const AudioBuffer& in = audioIn(*node, 0);
    uint64_t c = s.decimation;
    for (size_t i = 0; i < block_size; ++i) {
        // The counter carries across blocks, so frames 15, 31, 47 and so on of a run are captured.
        if (c < kDecimation - 1) {
            ++c;
            continue;
        }
        c = 0;
        s.trail.push(0, in.left[i], in.right[i]);
    }
    s.decimation = c;
}

}  // namespace PhaseScope

void Scope::configureView(WidgetConfig& c, void* state) {
    const auto& s = *static_cast<const Scope::State*>(state);
    c.scope.time_scale = relaxedLoad(s.time_scale.value);
    // Only the low two bits go to the view.
    c.scope.signal_mode = relaxedLoad(s.mode) & 3u;
}

ScopeView readScope(const Scope::State& s, std::span<float> out) {
    ScopeView v;
    // This acquire pairs with the release store that ends Scope::process.
    const uint64_t pos = loadAcquire(s.write_pos);
    v.count = copyOldestFirst(s.ring, relaxedLoad(s.count), pos, out);
    v.draw_stride = relaxedLoad(s.draw_stride);
    v.mode = relaxedLoad(s.mode);
    return v;
}

}  // namespace vt
