#include "nodes/control/scopes.h"

#include <algorithm>
#include <atomic>

#include "nodes/common/frame.h"
#include "nodes/common/knob_values.h"

namespace vt {

namespace {

void storeSample(float& slot, float v) { std::atomic_ref<float>(slot).store(v, std::memory_order_relaxed); }
float loadSample(const float& slot) {
    return std::atomic_ref<float>(const_cast<float&>(slot)).load(std::memory_order_relaxed);
}
template <class T>
T loadAcquire(const T& v) {
    return std::atomic_ref<T>(const_cast<T&>(v)).load(std::memory_order_acquire);
}
template <class T>
T loadRelaxed(const T& v) {
    return std::atomic_ref<T>(const_cast<T&>(v)).load(std::memory_order_relaxed);
}
template <class T>
void storeRelaxed(T& v, T x) {
    std::atomic_ref<T>(v).store(x, std::memory_order_relaxed);
}
template <class T>
void storeRelease(T& v, T x) {
    std::atomic_ref<T>(v).store(x, std::memory_order_release);
}

// The ring's slots oldest first: from slot 0 while it fills, from the write
// position once it is full.
template <size_t N>
size_t copyOldestFirst(const std::array<float, N>& ring, uint64_t count, uint64_t pos, std::span<float> out) {
    const size_t n = std::min<size_t>(std::min<uint64_t>(count, N), out.size());
    const size_t start = count < N ? 0 : static_cast<size_t>(pos % N);
    for (size_t k = 0; k < n; ++k) out[k] = loadSample(ring[(start + k) % N]);
    return n;
}

}  // namespace

namespace Scope {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    if (!inputConnected(*node, 0)) return;
    const PortKind kind = node->inputs[0].kind;
    uint8_t mode = s.mode;
    if (kind == PortKind::Audio) mode = AudioMode;
    else if (kind == PortKind::Control || kind == PortKind::Integer) mode = ControlMode;
    else if (kind == PortKind::Gate) mode = GateMode;
    if (mode != s.mode) {
        storeRelaxed(s.mode, mode);
        storeRelaxed(s.draw_stride, uint64_t{mode == AudioMode ? 4u : 8u});
    }

    const float* src;
    size_t frames = block_size;
    switch (kind) {
        case PortKind::Audio: src = audioIn(*node, 0).left.data(); break;
        case PortKind::Control: src = controlIn(*node, 0); break;
        case PortKind::Gate: {
            const uint8_t* g = gateIn(*node, 0);
            for (size_t i = 0; i < frames; ++i) s.conversion[i] = g[i] ? 0.8f : -0.8f;
            src = s.conversion.data();
            break;
        }
        case PortKind::Integer: {
            const int16_t* v = integerIn(*node, 0);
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
    if (step < 5) step = 4;
    uint64_t pos = s.write_pos % kRingSize;
    uint64_t count = std::min<uint64_t>(s.count, kRingSize);
    for (size_t i = 0; i < frames; i += step) {
        storeSample(s.ring[pos], src[i]);
        pos = (pos + 1) % kRingSize;
        if (count < kRingSize) ++count;
    }
    storeRelaxed(s.count, count);
    storeRelease(s.write_pos, pos);
}

}  // namespace Scope

namespace PhaseScope {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    if (!inputConnected(*node, 0)) return;
    const AudioBuffer& in = audioIn(*node, 0);
    Trace& trace = s.traces[0];
    Rings& rings = s.rings[0];
    uint64_t c = s.decimation;
    uint64_t pos = trace.write_pos % kRingSize;
    uint64_t count = std::min<uint64_t>(trace.count, kRingSize);
    for (size_t i = 0; i < block_size; ++i) {
        if (c < kDecimation - 1) {
            ++c;
            continue;
        }
        c = 0;
        storeSample(rings.x[pos], in.left[i]);
        storeSample(rings.y[pos], in.right[i]);
        pos = (pos + 1) % kRingSize;
        if (count < kRingSize) ++count;
    }
    s.decimation = c;
    storeRelaxed(trace.count, count);
    storeRelease(trace.write_pos, pos);
}

}  // namespace PhaseScope

ScopeView readScope(const Scope::State& s, std::span<float> out) {
    ScopeView v;
    const uint64_t pos = loadAcquire(s.write_pos);
    v.count = copyOldestFirst(s.ring, loadRelaxed(s.count), pos, out);
    v.draw_stride = loadRelaxed(s.draw_stride);
    v.mode = loadRelaxed(s.mode);
    return v;
}

size_t readPhaseScope(const PhaseScope::State& s, std::span<float> x, std::span<float> y) {
    const PhaseScope::Trace& t = s.traces[0];
    const uint64_t pos = loadAcquire(t.write_pos);
    const uint64_t count = loadRelaxed(t.count);
    const size_t n = copyOldestFirst(s.rings[0].x, count, pos, x);
    return std::min(n, copyOldestFirst(s.rings[0].y, count, pos, y));
}

}  // namespace vt
