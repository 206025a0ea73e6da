#pragma once
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/buffer_pool.h"
#include "engine/node.h"

namespace vt {

// A modulatable float knob inside a node state. Its effective value follows a
// Control input added in knob-travel space: +0.25 moves the knob a quarter of
// its travel.
struct ModParam {
    BufferPool* pool = nullptr;
    uint64_t mod_buffer = 0;
    float value = 0;
    float min = 0;
    float max = 1;
    float default_value = 0;
    float skew = 1;  // knob position t stands for min + (max - min) * t^skew
    float last_effective = std::numeric_limits<float>::quiet_NaN();
    uint8_t mod_input = 0;
    bool has_mod_input = false;
    bool mod_active = false;

    static constexpr ModParam make(float value, float min, float max, float def, float skew = 1) {
        ModParam p;
        p.value = value;
        p.min = min;
        p.max = max;
        p.default_value = def;
        p.skew = skew;
        return p;
    }
    // Links the knob to a modulation input of its node.
    constexpr ModParam withMod(uint8_t input) const {
        ModParam p = *this;
        p.mod_input = input;
        p.has_mod_input = true;
        return p;
    }
};
static_assert(sizeof(ModParam) == 48);

// The integer form, modulated by an Integer input once per block.
struct IntModParam {
    BufferPool* pool = nullptr;
    uint64_t mod_buffer = 0;
    int32_t value = 0;
    int32_t min = 0;
    int32_t max = 1;
    int32_t default_value = 0;
    float skew = 1;
    float last_effective = std::numeric_limits<float>::quiet_NaN();
    uint8_t mod_input = 0;
    bool has_mod_input = false;
    bool mod_active = false;

    static constexpr IntModParam make(int32_t value, int32_t min, int32_t max, int32_t def) {
        IntModParam p;
        p.value = value;
        p.min = min;
        p.max = max;
        p.default_value = def;
        return p;
    }
    constexpr IntModParam withMod(uint8_t input) const {
        IntModParam p = *this;
        p.mod_input = input;
        p.has_mod_input = true;
        return p;
    }
};

// The switch form, following the bytes of a Gate input.
struct BoolParam {
    BufferPool* pool = nullptr;
    uint64_t mod_buffer = 0;
    float skew = 1;
    float last_effective = std::numeric_limits<float>::quiet_NaN();
    bool value = false;
    bool min = false;
    bool max = true;
    bool default_value = false;
    uint8_t mod_input = 0;
    bool has_mod_input = false;
    bool mod_active = false;

    static constexpr BoolParam make(bool value, bool def = false) {
        BoolParam p;
        p.value = value;
        p.default_value = def;
        return p;
    }
    constexpr BoolParam withMod(uint8_t input) const {
        BoolParam p = *this;
        p.mod_input = input;
        p.has_mod_input = true;
        return p;
    }
};
static_assert(sizeof(BoolParam) <= 32);

// Per-block binding: a linked parameter whose input is connected reads that
// input's buffer this block; otherwise it falls back to its value.
template <class P>
inline void bindModInput(P& p, const Node& node) {
    if (p.has_mod_input && p.mod_input < node.inputs.size() && node.inputs[p.mod_input].connection_count != 0) {
        p.mod_active = true;
        p.pool = node.pool;
        p.mod_buffer = node.inputs[p.mod_input].buffer;
    } else {
        p.mod_active = false;
        if constexpr (std::is_same_v<P, ModParam>) p.last_effective = std::numeric_limits<float>::quiet_NaN();
    }
}

// The GUI thread writes a knob's value while the audio thread reads it, and
// the audio thread writes last_effective while a panel draws it: both sides
// go through relaxed atomic references, so a value is never torn.
template <class T>
inline T relaxedLoad(const T& x) {
    return std::atomic_ref<T>(const_cast<T&>(x)).load(std::memory_order_relaxed);
}
template <class T>
inline void relaxedStore(T& x, T v) {
    std::atomic_ref<T>(x).store(v, std::memory_order_relaxed);
}

// Knob-travel modulation of a normalised position n by m.
inline float modulatedPosition(float n, float m, float skew) {
    if (skew == 1.0f) return std::clamp(n + m, 0.0f, 1.0f);
    float t = std::min(std::pow(n, 1.0f / skew) + m, 1.0f);
    return std::pow(std::clamp(t, 0.0f, 1.0f), skew);
}

// The value a process uses at frame i. Frame 0 also records last_effective.
inline float effectiveValue(ModParam& p, size_t i) {
    const float value = relaxedLoad(p.value);
    if (!p.mod_active) return value;
    float m = p.pool->control(p.mod_buffer)[i];
    float range = p.max - p.min;
    float n = (value - p.min) / range;
    float v = p.min + range * modulatedPosition(n, m, p.skew);
    if (i == 0) relaxedStore(p.last_effective, v);
    return v;
}

// Fills out[0..n) with the effective value of every frame of the block.
void effectiveValues(ModParam& p, float* out, size_t n);

// An integer value moved by one modulation entry and clamped to [min, max]
// (min wins when the range is upside down). Summed wide: a value or range
// loaded from a patch may sit at the edge of int32.
inline int32_t modulatedInt(int32_t value, int16_t mod, int32_t min, int32_t max) {
    int64_t v = int64_t{value} + mod;
    if (v > max) v = max;
    if (v < min) v = min;
    return static_cast<int32_t>(v);
}

inline int32_t effectiveValue(IntModParam& p) {
    const int32_t value = relaxedLoad(p.value);
    if (!p.mod_active) return value;
    return modulatedInt(value, p.pool->integer(p.mod_buffer)[0], p.min, p.max);
}

inline bool effectiveValue(BoolParam& p, size_t i) {
    if (!p.mod_active) return relaxedLoad(p.value);
    return p.pool->gate(p.mod_buffer)[i] != 0;
}

}  // namespace vt
