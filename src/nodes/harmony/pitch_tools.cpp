/*
 * Produces pitches one value per integer entry. RandomPitch draws a weighted random semitone above
 * a root, plus random octaves, whenever its clock rises, and keeps that pitch between edges.
 * PitchShift adds a fixed octave and semitone offset, PitchQuantise snaps each input to the
 * nearest class of a scale list, and Pitches outputs root plus an offset for each enabled slot as
 * a list. Every value that can leave as a MIDI pitch is held to 0..127.
 */
#include "nodes/harmony/pitch_tools.h"

#include <algorithm>
#include <cmath>

#include "nodes/common/frame.h"
#include "nodes/common/knob_values.h"
#include "nodes/common/random.h"

namespace vt {

namespace RandomPitch {

// NaN counts as full weight; any other value is clamped to 0..1.
float heldWeight(float w) { return std::isnan(w) ? 1.0f : std::clamp(w, 0.0f, 1.0f); }

// Writes the held weights back into the parameters, so every stored weight is within 0..1.
Error holdWeights(NodeGUI&, Node& node, Allocator&) {
    for (ModParam& p : node.stateAs<State>().pitch_probabilities) p.value = heldWeight(p.value);
    return Error::None;
}

uint16_t pickWeightedPitch(State& s, int16_t root) {
    struct Candidate {
        uint8_t semitone;
        float weight;
    } candidates[kSemitones];
    size_t n = 0;
    float sum = 0;
    // A semitone is a candidate only if it is enabled and its held weight is above zero; the held
    // weight is also stored back.
    for (size_t i = 0; i < kSemitones; ++i) {
        ModParam& p = s.pitch_probabilities[i];
        const float w = heldWeight(p.value);
        p.value = w;
        if (s.enabled_pitches[i].value && w > 0) {
            candidates[n++] = {static_cast<uint8_t>(i), w};
            sum += w;
        }
    }
    // With no candidates, the root is returned unchanged and without an octave.
    if (n == 0 || !(sum > 0)) return static_cast<uint16_t>(root);
    // The target lies in [0, 0.999 × sum]. The first candidate whose running total reaches it
    // wins: with weights 1 and 3, a draw of 400 gives target 1.6, which skips the first (1) and
    // picks the second (4).
    const float target = static_cast<float>(xorshift32() % 1000u) / 1000.0f * sum;
    uint8_t chosen = 0;
    float running = 0;
    for (size_t j = 0; j < n; ++j) {
        running += candidates[j].weight;
        if (running >= target) {
            chosen = candidates[j].semitone;
            break;
        }
    }
    // A range loaded from a patch is held to the knob's 0..4 octaves.
    const auto octaves = static_cast<uint32_t>(std::clamp(s.octave_range.value, 0, 4));
    // The octave is uniform over 0..octaves, so a range of 2 adds 0, 12 or 24 semitones before the
    // clamp.
    const uint32_t octave = octaves >= 1 ? xorshift32() % (octaves + 1) : 0;
    return static_cast<uint16_t>(std::clamp<int32_t>(root + chosen + 12 * int32_t(octave), 0, 127));
}

namespace {

// A new pitch for one clock edge. With force_change the choice is retried
// until it differs; when it never does, the pitch moves an octave instead
// (down from 120 up, else up, held to 127).
uint16_t choose(State& s, int16_t root) {
    uint16_t x = pickWeightedPitch(s, root);
    if (!s.force_change.value || x != s.current_pitch) return x;
    for (int retry = 0; retry < 50; ++retry) {
        x = pickWeightedPitch(s, root);
        if (x != s.current_pitch) return x;
    }
    return s.current_pitch >= 120 ? static_cast<uint16_t>(s.current_pitch - 12)
                                  : static_cast<uint16_t>(std::min(s.current_pitch + 12, 127));
}

}  // namespace

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    const uint8_t* clock = clockIn(n, 0);
    const int16_t* root = pitchIn(n, 1);
    int16_t* out = integerOut(n, 0);
    // A current pitch of 0 is treated as unset, so the first block picks a pitch from root[0] even
    // without a clock edge.
    if (s.current_pitch == 0) s.current_pitch = pickWeightedPitch(s, root[0]);
    uint8_t prev = s.prev_clock;
    const size_t entries = integerEntries();
    for (size_t e = 0; e < entries; ++e) {
        bool edge = false;
        // An entry changes pitch if any of its frames holds a rising edge, and it uses that
        // entry's root.
        for (size_t f = firstFrameOfEntry(e); f < firstFrameOfEntry(e + 1); ++f) {
            const uint8_t level = clock[f] & 1;
            edge = edge || (level && !prev);
            prev = level;
        }
        if (edge) s.current_pitch = choose(s, root[e]);
        out[e] = static_cast<int16_t>(s.current_pitch);
    }
    // Remembers the last frame's level, so a rise that falls across a block boundary is still
    // caught.
    s.prev_clock = block_size > 0 ? clock[block_size - 1] & 1 : prev;
}

}  // namespace RandomPitch

namespace PitchShift {

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    bindModInput(s.octave_shift, n);
    bindModInput(s.semitone_shift, n);
    int16_t* out = integerOut(n, 0);
    const size_t entries = integerEntries();
    // An unconnected input gives 0 in every entry.
    if (!inputConnected(n, 0)) {
        std::fill_n(out, entries, int16_t{0});
        return;
    }
    // Values loaded from a patch are held to the knobs' ranges.
    const int32_t octaves = std::clamp(effectiveValue(s.octave_shift), int32_t{-4}, int32_t{4});
    const int32_t semitones = std::clamp(effectiveValue(s.semitone_shift), int32_t{-12}, int32_t{12});
    // One octave and −3 semitones make a shift of 9, so 60 becomes 69; the sum is clamped to
    // 0..127.
    const int32_t shift = semitones + 12 * octaves;
    const int16_t* in = integerIn(n, 0);
    for (size_t k = 0; k < entries; ++k) out[k] = static_cast<int16_t>(std::clamp(in[k] + shift, 0, 127));
}

}  // namespace PitchShift

namespace PitchQuantise {

// The nearest scale class around the octave circle, placed in the input's
// own octave; ties go to the class listed first.
void process(Node* node) {
    const Node& n = *node;
    int16_t* out = integerOut(n, 0);
    const size_t entries = integerEntries();
    if (!inputConnected(n, 0)) {
        std::fill_n(out, entries, int16_t{0});
        return;
    }
    const int16_t* in = integerIn(n, 0);
    int16_t scale[kMaxChordNotes];
    // An empty scale passes the input through unchanged.
    const size_t m = readChord(n, 1, scale);
    if (m == 0) {
        std::copy_n(in, entries, out);
        return;
    }
    int32_t classes[kMaxChordNotes];
    // floorMod keeps every class within 0..11, even for negative scale notes.
    for (size_t j = 0; j < m; ++j) classes[j] = static_cast<int32_t>(floorMod(scale[j], 12));
    for (size_t k = 0; k < entries; ++k) {
        const int32_t p = in[k];
        const auto pc = static_cast<int32_t>(floorMod(p, 12));
        int32_t chosen = classes[0];
        int32_t best = 12;
        for (size_t j = 0; j < m; ++j) {
            // h is the upward step from the input's class to the scale class, and d is the shorter
            // way around the circle. Because the result stays in the input's octave, 71 (class 11)
            // snapped to class 0 gives 60, not 72.
            const int32_t h = (classes[j] - pc + 12) % 12;
            const int32_t d = h < 7 ? h : 12 - h;
            if (d < best) {
                best = d;
                chosen = classes[j];
            }
        }
        out[k] = saturate16(p - pc + chosen);
    }
}

}  // namespace PitchQuantise

namespace Pitches {

void process(Node* node) {
    const Node& n = *node;
    // Nothing is written while the output is unconnected.
    if (!isConnected(n.outputs[0])) return;
    auto& s = n.stateAs<State>();
    const int16_t* root = pitchIn(n, 0);
    const size_t entries = integerEntries();
    size_t count = 0;
    // Enabled slots fill buffers in kSlotFields order, and none are filled once the allocated
    // buffers run out.
    for (const Slot& slot : kSlotFields) {
        if (!(s.*slot.on).value || count >= s.elements.buffers.count) continue;
        // The truncated offset is held to what can still move a note.
        const auto offset = static_cast<int32_t>(std::clamp(steadyValue(s.*slot.offset), -1000.0f, 1000.0f));
        int16_t* out = n.pool->integer(s.elements.buffers.index[count++]);
        for (size_t k = 0; k < entries; ++k)
            out[k] = static_cast<int16_t>(std::clamp<int32_t>(root[k] + offset, 0, 127));
    }
    // Publishes only the filled buffers as the list's lanes.
    publishElements(n, 0, s.elements, count);
}

}  // namespace Pitches

}  // namespace vt
