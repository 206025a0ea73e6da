#include "nodes/control/converters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "nodes/common/frame.h"
#include "nodes/common/frequency.h"

namespace vt {

// ---- AudioToControl ----------------------------------------------------------

namespace AudioToControl {

void process(Node* node) {
    std::memcpy(controlOut(*node, 0), audioIn(*node, 0).left.data(), block_size * sizeof(float));
}

}  // namespace AudioToControl

// ---- ControlToAudio ----------------------------------------------------------

namespace ControlToAudio {

void process(Node* node) {
    const float* x = controlIn(*node, 0);
    AudioBuffer& y = audioOut(*node, 0);
    std::memcpy(y.left.data(), x, block_size * sizeof(float));
    std::memcpy(y.right.data(), x, block_size * sizeof(float));
}

}  // namespace ControlToAudio

// ---- ControlToGate -----------------------------------------------------------

namespace ControlToGate {

void process(Node* node) {
    const float* x = controlIn(*node, 0);
    uint8_t* y = gateOut(*node, 0);
    const size_t n = block_size;
    for (size_t i = 0; i < n; ++i) y[i] = x[i] > 0.5f ? 1 : 0;  // NaN is low
}

}  // namespace ControlToGate

// ---- Pitch -------------------------------------------------------------------

namespace Pitch {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.pitch, *node);
    int16_t* y = integerOut(*node, 0);
    const size_t entries = integerEntries();
    if (!s.pitch.mod_active) {
        std::fill_n(y, entries, saturate16(s.pitch.value));
        return;
    }
    // Modulated, every entry follows its own modulation entry.
    const int16_t* mod = node->pool->integer(s.pitch.mod_buffer);
    for (size_t k = 0; k < entries; ++k)
        y[k] = saturate16(modulatedInt(s.pitch.value, mod[k], s.pitch.min, s.pitch.max));
}

}  // namespace Pitch

// ---- ControlToInteger --------------------------------------------------------

namespace ControlToInteger {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.range, *node);
    // The range only sets a count, so it is read once per block. A range the
    // knob cannot reach (NaN, or beyond what an integer signal holds) is
    // brought back to a whole number from 1 to 32767.
    const float range = effectiveValue(s.range, 0);
    const float r = std::isnan(range) ? 1.0f : std::floor(std::clamp(range, 1.0f, 32767.0f));

    const float* x = controlIn(*node, 0);
    int16_t* y = integerOut(*node, 0);
    const size_t entries = integerEntries();
    for (size_t k = 0; k < entries; ++k) {
        const float v = x[firstFrameOfEntry(k)];
        // A NaN input fails every comparison and gives the full range.
        const float scaled = v < 1.0f ? std::max(v, 0.0f) * r : r;
        y[k] = static_cast<int16_t>(std::min(r, scaled));
    }
}

}  // namespace ControlToInteger

// ---- GateToControl -----------------------------------------------------------

namespace GateToControl {

void process(Node* node) {
    const uint8_t* x = gateIn(*node, 0);
    float* y = controlOut(*node, 0);
    const size_t n = block_size;
    for (size_t i = 0; i < n; ++i) y[i] = x[i] != 0 ? 1.0f : 0.0f;
}

}  // namespace GateToControl

// ---- Pitch2Frequency ---------------------------------------------------------

namespace Pitch2Frequency {

constexpr float kLn1000 = 6.9077554f;

void process(Node* node) {
    float* y = controlOut(*node, 0);
    if (!inputConnected(*node, 0)) {
        std::fill_n(y, block_size, 0.0f);
        return;
    }
    // The control value c whose frequency 20 * 1000^c Hz is the note's,
    // held to 20 Hz .. 20 kHz.
    const int16_t* notes = integerIn(*node, 0);
    const size_t entries = integerEntries();
    for (size_t k = 0; k < entries; ++k) {
        const float f = noteFrequency(static_cast<float>(notes[k]));
        const float c = std::log(std::clamp(f, 20.0f, 20000.0f) / 20.0f) / kLn1000;
        spreadEntry(y, k, c);
    }
}

}  // namespace Pitch2Frequency

}  // namespace vt
