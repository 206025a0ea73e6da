/*
 * Turns pitches and chords into the outputs of the tonal harmony nodes, each process reading its
 * node's State, inputs and modulated params once per block. TonalChord finds the pitch's degree in
 * the mode's home or borrowed interval set and stacks every step-th degree above it, falling back
 * to fixed stacks when the pitch is not in the scale. HarmonicField scores each pitch class
 * against a chord, and NegativeHarmony mirrors chord notes about the root. FifthsWalker and
 * MelodicTransform keep clock edges, positions and history in State across blocks, and the
 * chord-list outputs go through publishChord or the buffers in State::elements.
 */
#include "nodes/harmony/tonal.h"

#include <algorithm>

#include "nodes/common/frame.h"
#include "nodes/common/params.h"
#include "nodes/harmony/chord_tables.h"

namespace vt {

namespace TonalChord {

namespace {

// Eight-note sets, so for these two modes the degree arithmetic in buildChord wraps modulo 8
// rather than by the scale tables' counts.
constexpr IntervalSet kMajorSixthDiminished{8, {0, 2, 4, 5, 7, 8, 9, 11}};
constexpr IntervalSet kMinorSixthDiminished{8, {0, 2, 3, 5, 7, 8, 9, 11}};
// Row indices into kModes; they must stay in step with its order.
constexpr int32_t kBlues = 4;
constexpr int32_t kQuartal = 7;
// Fixed stacks built from the pitch itself, used for Blues and for pitches outside the scale; each
// has kMaxNotes entries, so n may be at most 7.
constexpr int32_t kDominantStack[kMaxNotes] = {0, 4, 7, 10, 14, 17, 21};
constexpr int32_t kFourthStack[kMaxNotes] = {0, 5, 10, 15, 20, 25, 30};

// step is how many scale degrees lie between neighbouring chord notes; home is used unless the
// borrow gate is high.
struct Mode {
    const IntervalSet* home;
    const IntervalSet* borrowed;
    int32_t step;
};
// Indexed by harmony mode; Blues stacks a fixed chord and uses no scale.
constexpr Mode kModes[] = {
    {&kScaleIntervals[0], &kScaleIntervals[1], 2},      // Major, borrowing natural minor
    {&kScaleIntervals[1], &kScaleIntervals[0], 2},      // Minor
    {&kScaleIntervals[4], &kScaleIntervals[0], 2},      // Dorian
    {&kScaleIntervals[7], &kScaleIntervals[1], 2},      // Mixolydian
    {nullptr, nullptr, 0},                              // Blues
    {&kMajorSixthDiminished, &kMinorSixthDiminished, 2},  // KeloMaj6
    {&kMinorSixthDiminished, &kMajorSixthDiminished, 2},  // KeloMin6
    {&kScaleIntervals[0], &kScaleIntervals[1], 3},      // Quartal
};
// Keeps one table row per stored mode name, so every in-range harmony_mode has a row.
static_assert(std::size(kModes) == std::size(kHarmonyModeNames));

// Writes the first n offsets added to pitch and answers n.
size_t stack(const int32_t (&offsets)[kMaxNotes], int32_t pitch, size_t n, int16_t* notes) {
    for (size_t j = 0; j < n; ++j) notes[j] = wrap16(pitch + offsets[j]);
    return n;
}

}  // namespace

size_t buildChord(int32_t mode, bool borrow, int32_t root, int32_t pitch, size_t n, int16_t* notes) {
    // A mode number outside the table (from a patch) builds in Major.
    if (mode < 0 || mode >= static_cast<int32_t>(std::size(kModes))) mode = 0;
    // Blues returns before its row is read, since that row holds null scale pointers.
    if (mode == kBlues) return stack(kDominantStack, pitch, n, notes);
    const Mode& m = kModes[mode];
    const IntervalSet& scale = borrow ? *m.borrowed : *m.home;
    const int32_t len = scale.count;
    // r splits into a pitch class c above the root and an octave count; floorMod and floorDiv keep
    // c in 0..11 below the root too, e.g. pitch 55 on root 60 gives c 7 and octave -1.
    const int32_t r = pitch - root;
    const auto c = static_cast<int32_t>(floorMod(r, 12));
    const auto octave = static_cast<int32_t>(floorDiv(r, 12));
    // k becomes the first scale index whose offset equals c; it stays -1 when the pitch is not in
    // the scale.
    int32_t k = -1;
    for (int32_t i = 0; i < len && k < 0; ++i)
        if (scale.offsets[i] == c) k = i;
    if (k < 0) return stack(mode == kQuartal ? kFourthStack : kDominantStack, pitch, n, notes);
    int32_t prev = pitch;
    notes[0] = wrap16(pitch);
    // Each note is degree k + j*step, wrapped into the scale with the carried octaves. Traced for
    // KeloMaj6, root 60, pitch 64: k is 2, then degrees 4, 6 and 8 give 67, 69 and 60+0+12=72. The
    // q <= prev check lifts a note one octave so the chord keeps rising.
    for (size_t j = 1; j < n; ++j) {
        const int32_t d = k + static_cast<int32_t>(j) * m.step;
        int32_t q = root + scale.offsets[floorMod(d, len)] + 12 * static_cast<int32_t>(floorDiv(d, len) + octave);
        if (q <= prev) q += 12;
        notes[j] = wrap16(q);
        prev = q;
    }
    return n;
}

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    bindModInput(s.extensions, n);
    // The note count is held to 3..7 so it fits both notes and the fixed stacks.
    const auto count = static_cast<size_t>(std::clamp(effectiveValue(s.extensions), int32_t{3}, int32_t{7}));
    // Only the first entry of each connected input is read; a disconnected input leaves the last
    // held value in place.
    if (inputConnected(n, 0)) s.held_root = integerIn(n, 0)[0];
    if (inputConnected(n, 1)) s.held_pitch = integerIn(n, 1)[0];
    // Borrow is the low bit of frame 0's gate, so it changes only at block boundaries.
    const bool borrow = inputConnected(n, 2) && (gateIn(n, 2)[0] & 1);
    int16_t notes[kMaxNotes];
    buildChord(s.harmony_mode, borrow, s.held_root, s.held_pitch, count, notes);
    publishChord(n, 0, s.elements, notes, count);
}

}  // namespace TonalChord

namespace FifthsWalker {

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    bindModInput(s.interval, n);
    bindModInput(s.steps, n);
    // Values loaded from a patch are held to the knobs' ranges.
    const int32_t interval = std::clamp(effectiveValue(s.interval), int32_t{1}, int32_t{11});
    const int32_t steps = std::clamp(effectiveValue(s.steps), int32_t{2}, int32_t{12});
    const uint8_t* clock = clockIn(n, 0);
    const bool has_reset = inputConnected(n, 1);
    const uint8_t* reset = gateIn(n, 1);
    if (inputConnected(n, 2)) s.held_root = static_cast<uint16_t>(integerIn(n, 2)[0]);
    int16_t* out = integerOut(n, 0);
    // The stored position is reduced modulo the current steps, since steps may have shrunk since
    // the last block.
    auto position = static_cast<int32_t>(floorMod(s.position, steps));
    uint8_t prev_clock = s.prev_clock & 1;
    uint8_t prev_reset = s.prev_reset & 1;
    for (size_t f = 0; f < block_size; ++f) {
        // Reset is checked before the clock in each frame, so a reset and a clock edge on the same
        // frame leave position at 1.
        if (has_reset) {
            const uint8_t r = reset[f] & 1;
            if (r && !prev_reset) position = 0;
            prev_reset = r;
        }
        const uint8_t c = clock[f] & 1;
        if (c && !prev_clock) position = (position + 1) % steps;
        prev_clock = c;
        // The output is root plus interval*position folded into 0..11: interval 7 gives offsets 0,
        // 7, 2, 9, 4 over positions 0 to 4.
        out[entryOfFrame(f)] = wrap16(s.held_root + (interval * position) % 12);
    }
    s.position = position;
    s.prev_clock = prev_clock;
    // With no reset connected, the stored reset edge state is left as it was.
    if (has_reset) s.prev_reset = prev_reset;
}

}  // namespace FifthsWalker

namespace NegativeHarmony {

// above is x's class over r and the mirror is 7 minus that; the octave step then keeps y within 6
// semitones of x. With root 60, 64 maps to 63; 60 gives 67 and drops to 55; 67 gives 60 and rises
// to 72.
int32_t mirrored(int32_t x, int32_t r) {
    const auto above = static_cast<int32_t>(floorMod(x - r, 12));
    const auto mirror = static_cast<int32_t>(floorMod(7 - above, 12));
    int32_t y = x - above + mirror;
    if (y - x >= 7) y -= 12;
    else if (x - y >= 7) y += 12;
    return y;
}

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    if (inputConnected(n, 0)) s.held_root = static_cast<uint16_t>(integerIn(n, 0)[0]);
    const auto root = static_cast<int16_t>(s.held_root);
    int16_t notes[kMaxChordNotes];
    // readChord answers the note count; an empty chord publishes an empty list.
    const size_t count = readChord(n, 1, notes);
    for (size_t i = 0; i < count; ++i) notes[i] = wrap16(mirrored(notes[i], root));
    publishChord(n, 0, s.elements, notes, count);
}

}  // namespace NegativeHarmony

namespace MelodicTransform {

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    bindModInput(s.length, n);
    bindModInput(s.axis, n);
    const auto length = static_cast<uint64_t>(std::clamp(effectiveValue(s.length), int32_t{2}, int32_t{32}));
    const int32_t axis = std::clamp(effectiveValue(s.axis), int32_t{0}, int32_t{127});
    // An unconnected Pitch records 60, the same value the history starts filled with.
    const int16_t pitch = inputConnected(n, 0) ? integerIn(n, 0)[0] : int16_t{60};
    const uint8_t* clock = clockIn(n, 1);
    uint8_t prev = s.prev_clock & 1;
    bool rose = false;
    // Rising edges are only flagged over the block, so at most one pitch is recorded per block
    // however many edges arrive.
    for (size_t f = 0; f < block_size; ++f) {
        const uint8_t c = clock[f] & 1;
        rose = rose || (c && !prev);
        prev = c;
    }
    s.prev_clock = prev;
    if (rose) {
        s.history[s.write_pos % kHistory] = pitch;
        s.write_pos = (s.write_pos + 1) % kHistory;
        s.stored = std::min<uint64_t>(s.stored + 1, kHistory);
        // Every cursor steps together, modulo length.
        for (uint64_t& c : s.cursors) c = (c + 1) % length;
    }
    // Nothing is published until the first clock edge has stored a pitch.
    if (s.stored == 0) return;
    // window covers the most recent min(stored, length) entries and start is the oldest of them;
    // length 8 with 3 stored and write_pos 3 gives window 3 and start 0.
    const uint64_t window = std::min<uint64_t>(std::min<uint64_t>(s.stored, kHistory), length);
    const uint64_t start = (s.write_pos % kHistory + kHistory - window) % kHistory;
    for (size_t o = 0; o < kOutputs; ++o) {
        if (!isConnected(n.outputs[o]) || o >= s.elements.buffers.count) continue;
        // Outputs 2 and 3 read the window backwards, outputs 1 and 3 reflect about axis (axis 60
        // turns 64 into 56), and the result is then held to 0..127.
        const uint64_t l = s.cursors[o] % window;
        const bool backward = o >= 2;
        const uint64_t slot = backward ? (start + window - 1 - l) % kHistory : (start + l) % kHistory;
        int32_t v = s.history[slot];
        if (o == 1 || o == 3) v = static_cast<int16_t>(2 * axis - v);
        const auto value = static_cast<int16_t>(std::clamp(v, 0, 127));
        const uint16_t index = s.elements.buffers.index[o];
        // Each output is a one-element list whose element buffer holds the value for the whole
        // block.
        std::fill_n(n.pool->integer(index), integerEntries(), value);
        ListBuffer& list = listOut(n, o);
        writeConstantLanes(list, &index, 1);
        list.count = 1;
    }
}

}  // namespace MelodicTransform

namespace HarmonicField {

namespace {
constexpr int32_t kWeights[12] = {10, -3, 2, 5, 6, 7, -2, 8, 4, 5, 1, 0};
constexpr int32_t kThresholds[5] = {-2, 2, 4, 6, 7};
}  // namespace

// Each pitch class j sums kWeights over its distance above every chord class, and is kept if it is
// in the chord or the sum reaches threshold*count, an average weight of at least threshold. For
// the single class 0 at density 1 (threshold 2) this keeps 0, 2, 3, 4, 5, 7, 8 and 9. Duplicate
// chord notes count twice.
size_t consonantClasses(const int16_t* chord, size_t count, int32_t density, int16_t (&out)[kClasses]) {
    // Without this, a zero count would make every sum reach threshold*0 and keep all twelve
    // classes.
    if (count == 0) return 0;
    // Density outside 0..4 is held to the table's ends; a higher threshold keeps fewer classes.
    const int32_t threshold = kThresholds[std::clamp(density, int32_t{0}, int32_t{4})];
    int32_t classes[kMaxChordNotes];
    for (size_t i = 0; i < count; ++i) classes[i] = static_cast<int32_t>(floorMod(chord[i], 12));
    size_t members = 0;
    for (int32_t j = 0; j < 12; ++j) {
        int32_t sum = 0;
        bool in_chord = false;
        for (size_t i = 0; i < count; ++i) {
            sum += kWeights[floorMod(j - classes[i], 12)];
            in_chord = in_chord || classes[i] == j;
        }
        if (in_chord || sum >= threshold * static_cast<int32_t>(count)) out[members++] = static_cast<int16_t>(j);
    }
    return members;
}

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    bindModInput(s.density, n);
    int16_t chord[kMaxChordNotes];
    const size_t count = readChord(n, 0, chord);
    int16_t field[kClasses];
    const size_t members = consonantClasses(chord, count, effectiveValue(s.density), field);
    publishChord(n, 0, s.elements, field, members);
}

}  // namespace HarmonicField

}  // namespace vt
