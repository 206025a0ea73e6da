#include "nodes/harmony/chords.h"

#include <algorithm>

#include "nodes/common/frame.h"

namespace vt {

namespace {

// The root from "Root" while it is connected, remembered for when it is not.
int16_t heldRoot(const Node& n, int16_t& held) {
    if (inputConnected(n, 0)) held = integerIn(n, 0)[0];
    return held;
}

// Publishes root + offset for every offset of a table row (16-bit sums).
void publishIntervals(const Node& n, ChordElements& elements, int16_t root, const IntervalSet& row) {
    int16_t notes[kMaxChordNotes];
    for (size_t j = 0; j < row.count; ++j) notes[j] = wrap16(int64_t{root} + row.offsets[j]);
    publishChord(n, 0, elements, notes, row.count);
}

}  // namespace

namespace Chord {
void process(Node* node) {
    auto& s = node->stateAs<State>();
    publishIntervals(*node, s.elements, heldRoot(*node, s.held_root), chordIntervals(s.chord_type));
}
}  // namespace Chord

namespace Scale {
void process(Node* node) {
    auto& s = node->stateAs<State>();
    publishIntervals(*node, s.elements, heldRoot(*node, s.held_root), scaleIntervals(s.scale_type));
}
}  // namespace Scale

namespace ScaleBuilder {
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const int16_t root = heldRoot(*node, s.held_root);
    int16_t notes[kMaxChordNotes];
    size_t n = 0;
    for (size_t semitone = 0; semitone < std::size(kSemitones); ++semitone)
        if ((s.*kSemitones[semitone]).value) notes[n++] = wrap16(int64_t{root} + int64_t(semitone));
    publishChord(*node, 0, s.elements, notes, n);
}
}  // namespace ScaleBuilder

namespace DiatonicChord {

// Thirds stacked on degree d of the scale: scale step d + 2i, an octave up
// for every time it wraps past the scale's end (down for negative steps).
// A note not above the one before is raised an octave, once.
void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    bindModInput(s.note_count, n);
    if (outputWritable(n, 0, PortKind::IntegerList)) listOut(n, 0).count = 0;
    int16_t scale[kMaxChordNotes];
    const size_t steps = readChord(n, 0, scale);
    if (steps == 0) return;
    const int64_t degree = inputConnected(n, 1) ? int64_t{integerIn(n, 1)[0]} : int64_t{s.degree.value};
    const int32_t k = effectiveValue(s.note_count);
    const size_t notes_wanted = k <= 3 ? 3 : k == 4 ? 4 : 5;
    const auto len = static_cast<int64_t>(steps);
    int16_t notes[kMaxChordNotes];
    for (size_t i = 0; i < notes_wanted; ++i) {
        const int64_t x = degree + 2 * int64_t(i);
        const int64_t q = floorDiv(x, len);
        int16_t note = wrap16(int64_t{scale[x - q * len]} + 12 * q);
        if (i > 0 && note <= notes[i - 1]) note = wrap16(int64_t{note} + 12);
        notes[i] = note;
    }
    publishChord(n, 0, s.elements, notes, notes_wanted);
}

}  // namespace DiatonicChord

namespace ChordBuilder {

// The alteration gates count at the block's first frame; the root is
// followed entry by entry, and every note is held to 0..127.
void process(Node* node) {
    const Node& n = *node;
    if (!isConnected(n.outputs[0])) return;
    auto& s = n.stateAs<State>();
    const int16_t* root = pitchIn(n, 0);
    auto high = [&](size_t input) { return inputConnected(n, input) && gateIn(n, input)[0] != 0; };
    const int32_t third = high(1) ? 3 : high(5) ? 5 : 4;
    const int32_t fifth = high(2) ? 6 : high(4) ? 8 : 7;
    const int32_t seventh = high(3) ? 10 : 11;
    const struct {
        const BoolParam& on;
        int32_t interval;
    } parts[] = {{s.en_root, 0}, {s.en_3rd, third}, {s.en_5th, fifth}, {s.en_7th, seventh}};
    const size_t entries = integerEntries();
    size_t count = 0;
    for (const auto& part : parts) {
        if (!part.on.value || count >= s.elements.buffers.count) continue;
        int16_t* out = n.pool->integer(s.elements.buffers.index[count++]);
        for (size_t k = 0; k < entries; ++k)
            out[k] = static_cast<int16_t>(std::clamp<int32_t>(root[k] + part.interval, 0, 127));
    }
    publishElements(n, 0, s.elements, count);
}

}  // namespace ChordBuilder

}  // namespace vt
