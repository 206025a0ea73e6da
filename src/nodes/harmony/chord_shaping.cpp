#include "nodes/harmony/chord_shaping.h"

#include <algorithm>

#include "nodes/common/frame.h"

namespace vt {

namespace {

// The common start: the output is emptied, then the chord is read; 0 notes
// means there is nothing to shape and the block ends there.
size_t startShaping(const Node& n, int16_t (&notes)[kMaxChordNotes]) {
    if (outputWritable(n, 0, PortKind::IntegerList)) listOut(n, 0).count = 0;
    return readChord(n, 0, notes);
}

void addToAll(int16_t* notes, size_t n, int64_t semitones) {
    for (size_t j = 0; j < n; ++j) notes[j] = wrap16(notes[j] + semitones);
}

}  // namespace

namespace Inversion {

// Upward inversions rotate the chord, the moved notes an octave up; downward
// ones keep the order and lower the top notes an octave. Whole turns move
// every note by octaves.
void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    int16_t notes[kMaxChordNotes];
    const size_t count = startShaping(n, notes);
    if (count == 0) return;
    const int64_t k = inputConnected(n, 1) ? int64_t{integerIn(n, 1)[0]} : int64_t{s.inversion.value};
    const auto len = static_cast<int64_t>(count);
    if (k > 0) {
        const auto r = static_cast<size_t>(k % len);
        int16_t rotated[kMaxChordNotes];
        for (size_t j = 0; j < count; ++j)
            rotated[j] = j + r < count ? notes[j + r] : wrap16(int64_t{notes[j + r - count]} + 12);
        std::copy_n(rotated, count, notes);
        if (k >= len) addToAll(notes, count, 12 * (k / len));
    } else if (k < 0) {
        const int64_t down = -k;
        const auto r = static_cast<size_t>(down % len);
        for (size_t j = count - r; j < count; ++j) notes[j] = wrap16(int64_t{notes[j]} - 12);
        if (down >= len) addToAll(notes, count, -12 * (down / len));
    }
    publishChord(n, 0, s.elements, notes, count);
}

}  // namespace Inversion

namespace ChordVoicing {

// The chord sorted, then voiced. The list is not sorted again, so a dropped
// note sits below the notes before it.
void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    bindModInput(s.voicing, n);
    int16_t q[kMaxChordNotes];
    const size_t count = startShaping(n, q);
    if (count == 0) return;
    // A number loaded from a patch is held to the voicings there are.
    const int32_t v = std::clamp(effectiveValue(s.voicing), int32_t{kNone}, int32_t{kDrop24});
    sortNotes(q, count);
    if (count > 1) {
        switch (v) {
            case kClose: {
                const int32_t low = q[0];
                for (size_t j = 1; j < count; ++j) {
                    if (q[j] - low >= 12) q[j] = static_cast<int16_t>(low + (q[j] - low) % 12);
                    if (q[j] <= q[j - 1]) q[j] = wrap16(int64_t{q[j - 1]} + 1);
                }
                break;
            }
            case kDrop2: q[count - 2] = wrap16(q[count - 2] - 12); break;
            case kDrop3:
                if (count >= 3) q[count - 3] = wrap16(q[count - 3] - 12);
                break;
            case kDrop24:
                q[count - 2] = wrap16(q[count - 2] - 12);
                if (count >= 4) q[count - 4] = wrap16(q[count - 4] - 12);
                break;
            default: break;
        }
    }
    publishChord(n, 0, s.elements, q, count);
}

}  // namespace ChordVoicing

namespace ChordRange {

// Every note folded by octaves into lo..hi (a window of at least 12
// semitones), then the chord sorted.
void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    int16_t notes[kMaxChordNotes];
    const size_t count = startShaping(n, notes);
    if (count == 0) return;
    const int64_t lo = inputConnected(n, 1) ? int64_t{integerIn(n, 1)[0]} : int64_t{s.min_pitch.value};
    const int64_t r = inputConnected(n, 2) ? int64_t{integerIn(n, 2)[0]} : int64_t{s.range.value};
    const int64_t hi = lo + (r >= 13 ? r : 12) - 1;
    for (size_t j = 0; j < count; ++j) {
        int64_t p = notes[j];
        if (p < lo) p += 12 * ((lo - p + 11) / 12);
        if (p > hi) p -= 12 * ((p - hi + 11) / 12);
        notes[j] = wrap16(p);
    }
    sortNotes(notes, count);
    publishChord(n, 0, s.elements, notes, count);
}

}  // namespace ChordRange

}  // namespace vt
