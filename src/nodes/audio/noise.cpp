#include "nodes/audio/noise.h"

#include <algorithm>
#include <cmath>

#include "engine/globals.h"
#include "nodes/common/edges.h"
#include "nodes/common/frame.h"
#include "nodes/common/random.h"
#include "nodes/common/knob_values.h"

namespace vt {

namespace Noise {

namespace {

// Paul Kellet's refined pink filter; b6 enters from the previous frame.
inline float pinkStep(std::array<float, 7>& b, float w) {
    b[0] = 0.99886f * b[0] + w * 0.0555179f;
    b[1] = 0.99332f * b[1] + w * 0.0750759f;
    b[2] = 0.969f * b[2] + w * 0.153852f;
    b[3] = 0.8665f * b[3] + w * 0.3104856f;
    b[4] = 0.55f * b[4] + w * 0.5329522f;
    b[5] = -0.7616f * b[5] - w * 0.016898f;
    const float y = (b[0] + b[1] + b[2] + b[3] + b[4] + b[5] + b[6] + w * 0.5362f) * 0.11f;
    b[6] = w * 0.115926f;
    return y;
}

// A leaky integrator of white noise, scaled up and held to -1..1.
inline float brownStep(float& brown, float w) {
    brown = (0.02f * w + brown) * 0.998f;
    return std::clamp(1.5f * brown, -1.0f, 1.0f);
}

}  // namespace

// The same signal goes to both audio channels and to "Ctrl". The memories of
// the colours not playing keep their values.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const size_t n = block_size;
    AudioBuffer& audio = audioOut(*node, 0);
    float* y = audio.left.data();
    switch (s.noise_type) {
        case 1:
            for (size_t i = 0; i < n; ++i) y[i] = pinkStep(s.pink, GlobalRandom::bipolar());
            break;
        case 2:
            for (size_t i = 0; i < n; ++i) y[i] = brownStep(s.brown, GlobalRandom::bipolar());
            break;
        default:
            for (size_t i = 0; i < n; ++i) y[i] = GlobalRandom::bipolar();
            break;
    }
    std::copy_n(y, n, audio.right.data());
    std::copy_n(y, n, controlOut(*node, 1));
}

}  // namespace Noise

namespace PerlinNoise {

namespace {

// The reference permutation of Perlin's improved noise, stored twice so that
// index i + 1 needs no wrap.
constexpr uint8_t kPermutation256[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

constexpr bool isPermutation() {
    bool seen[256] = {};
    for (uint8_t v : kPermutation256) {
        if (seen[v]) return false;
        seen[v] = true;
    }
    return true;
}
static_assert(isPermutation());

constexpr std::array<uint8_t, 512> kPermutation = [] {
    std::array<uint8_t, 512> p{};
    for (size_t i = 0; i < 512; ++i) p[i] = kPermutation256[i % 256];
    return p;
}();

constexpr size_t kMaxOctaves = 8;

// One octave of one-dimensional gradient noise at x: gradients +-1 by the
// parity of the permutation, faded by 3f^2 - 2f^3; 0 at every integer x.
inline float octave(double x) {
    const double fl = std::floor(x);
    // The lattice repeats every 256 units; fmod keeps the index exact for any
    // finite x (the caller passes finite x only).
    double cell = std::fmod(fl, 256.0);
    if (cell < 0) cell += 256.0;
    const size_t i = static_cast<size_t>(cell) & 255;
    const float f = static_cast<float>(x - fl);
    const float g0 = (kPermutation[i] & 1) ? -f : f;
    const float g1 = (kPermutation[i + 1] & 1) ? 1.0f - f : f - 1.0f;
    return g0 + (3.0f - 2.0f * f) * f * f * (g1 - g0);
}

}  // namespace

void process(Node* node) {
    auto& s = node->stateAs<State>();
    prepareKnobs(*node, s.speed, s.scale, s.amplitude, s.persistence);
    const size_t n = block_size;
    float speed[kMaxBlockSize], scale[kMaxBlockSize], amount[kMaxBlockSize];
    effectiveValues(s.speed, speed, n);
    effectiveValues(s.scale, scale, n);
    effectiveValues(s.amplitude, amount, n);

    // Octave weights p^k / (1 + p + ... p^(N-1)), fixed for the block.
    const size_t octaves = static_cast<size_t>(std::clamp<int32_t>(s.octaves.value, 1, kMaxOctaves));
    // Held to the knob's range: a persistence of -1 would sum the weights to 0.
    const float p = clampOrLow(s.persistence.value, 0.1f, 0.9f);
    float weight[kMaxOctaves];
    float w = 1.0f, total = 0.0f;
    for (size_t k = 0; k < octaves; ++k) {
        weight[k] = w;
        total += w;
        w *= p;
    }
    const float inv_sr = 1.0f / sample_rate;
    float* y = controlOut(*node, 0);
    double time = s.time;
    for (size_t i = 0; i < n; ++i) {
        double x = static_cast<double>(scale[i]) * time;
        float v = 0.0f;
        if (std::isfinite(x)) {
            for (size_t k = 0; k < octaves; ++k, x *= 2.0) v += weight[k] * octave(x);
        }
        y[i] = amount[i] * (v / total);
        time += static_cast<double>(speed[i] * inv_sr);
        // A time that stopped being a number starts the line again.
        if (!std::isfinite(time)) time = 0;
    }
    s.time = time;
}

}  // namespace PerlinNoise

namespace DiscreteRandom {

// A rising clock edge draws a new value; between edges the value holds. The
// clock falls back to the global clock while unconnected.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const uint8_t* clock = clockIn(*node, 0);
    float* y = controlOut(*node, 0);
    uint8_t prev = s.prev_clock;
    float held = s.held;
    for (size_t i = 0; i < block_size; ++i) {
        if (risingEdge(prev, clock[i])) held = GlobalRandom::bipolar();
        y[i] = held;
    }
    s.prev_clock = prev & 1;
    s.held = held;
}

}  // namespace DiscreteRandom

}  // namespace vt
