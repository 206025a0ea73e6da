/*
 * Leads chords and writes counterpoint against a melody. VoiceLeading reorders each new chord so
 * that each previous voice takes its nearest new note, keeps the result as state and publishes it.
 * Counterpoint keeps the scale's pitch classes. At each melody change it scores the scale notes in
 * a window above or below the melody, and picks one per voice in order. Each voice then jumps to
 * its note, or walks a scale path toward it, one step per rising edge of its own clock. Element 0
 * carries the melody and each voice has the next element.
 */
#include "nodes/harmony/counterpoint.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "nodes/common/frame.h"
#include "nodes/common/params.h"
#include "nodes/common/random.h"

namespace vt {

namespace VoiceLeading {

void lead(State& s, const int16_t* x, size_t c) {
    const size_t prev = std::min<size_t>(s.prev_count, kMaxChordNotes);
    // An input equal to the stored voicing, note for note and in order, leaves the state as it is.
    bool same = c == prev;
    for (size_t i = 0; i < c && same; ++i) same = x[i] == s.prev_voicing[i];
    if (same) return;
    std::array<int16_t, kMaxChordNotes> voiced{};
    size_t out = 0;
    // With no previous voicing, the chord passes through in input order.
    if (prev == 0) {
        std::copy_n(x, c, voiced.begin());
        out = c;
    } else {
        // Greedy minimal motion: the nearest unmatched pair first; ties to the
        // lowest previous voice, then the lowest new note.
        bool voice_used[kMaxChordNotes] = {};
        bool note_used[kMaxChordNotes] = {};
        int32_t match[kMaxChordNotes];
        std::fill_n(match, kMaxChordNotes, -1);
        // Example: previous 60,64,67 and new 62,65,69. 64–65 (distance 1) is matched first, then
        // 60–62 (2, found before 67–69), then 67–69, giving 62,65,69.
        for (size_t pass = 0; pass < std::min(prev, c); ++pass) {
            int32_t best = -1, best_k = 0, best_l = 0;
            for (size_t k = 0; k < prev; ++k) {
                if (voice_used[k]) continue;
                for (size_t l = 0; l < c; ++l) {
                    if (note_used[l]) continue;
                    const int32_t d = std::abs(int32_t{s.prev_voicing[k]} - int32_t{x[l]});
                    if (best < 0 || d < best) {
                        best = d;
                        best_k = static_cast<int32_t>(k);
                        best_l = static_cast<int32_t>(l);
                    }
                }
            }
            voice_used[best_k] = note_used[best_l] = true;
            match[best_k] = best_l;
        }
        // Matched notes go out in previous-voice order, so each voice keeps its slot. When the
        // chord shrinks, unmatched voices are dropped and the voicing shortens.
        for (size_t k = 0; k < prev; ++k)
            if (match[k] >= 0) voiced[out++] = x[match[k]];
        // Extra notes of a larger chord follow in input order.
        if (c > prev)
            for (size_t l = 0; l < c; ++l)
                if (!note_used[l]) voiced[out++] = x[l];
    }
    // The stored voicing is both the reference for the next chord and the notes published.
    s.prev_voicing = voiced;
    s.prev_count = static_cast<uint8_t>(out);
}

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    int16_t x[kMaxChordNotes];
    const size_t c = readChord(n, 0, x);
    // No chord empties the output but keeps the stored voicing, so the next chord is led from it.
    if (c == 0) {
        publishElements(n, 0, s.elements, 0);
        return;
    }
    lead(s, x, c);
    publishChord(n, 0, s.elements, s.prev_voicing.data(), s.prev_count);
}

}  // namespace VoiceLeading

namespace Counterpoint {

uint64_t Rng::next() { return xoshiro256ppStep(s); }

// Gives a uniform value in 0..total-1 from the low 32 random bits. The result is the high word of
// bits*total. Low words under 2^32 mod total are redrawn: for total 3 that is only 0. total must
// not be 0.
uint32_t Rng::below(uint32_t total) {
    uint64_t m = (next() & 0xFFFFFFFFULL) * total;
    if (static_cast<uint32_t>(m) < total) {
        const uint32_t t = static_cast<uint32_t>(-total) % total;
        while (static_cast<uint32_t>(m) < t) m = (next() & 0xFFFFFFFFULL) * total;
    }
    return static_cast<uint32_t>(m >> 32);
}

namespace {

// Indexed by interval class. Thirds and sixths score 10, unison and fifth 5, fourth 2, seconds,
// tritone and sevenths -10.
constexpr int32_t kIntervalScores[12] = {5, -10, -10, 10, 10, 2, -10, 5, 10, 10, -10, -10};

struct Place {
    uint8_t slot, group;
    bool above;
};
struct Voicing {
    uint8_t count;
    Place places[kMaxVoices];
};
// In each row, count places are used. slot and group later set a voice's home distance from the
// melody.
constexpr Voicing kVoicings[] = {
    {1, {{0, 1, true}}},
    {1, {{0, 1, false}}},
    {2, {{0, 2, true}, {1, 2, true}}},
    {2, {{0, 2, false}, {1, 2, false}}},
    {2, {{0, 1, true}, {0, 1, false}}},
    {3, {{0, 3, true}, {1, 3, true}, {2, 3, true}}},
    {3, {{0, 2, true}, {1, 2, true}, {0, 1, false}}},
    {4, {{0, 2, true}, {1, 2, true}, {0, 2, false}, {1, 2, false}}},
};
static_assert(std::size(kVoicings) == std::size(kVoicingNames));

// A voicing number outside the table (from a patch) plays "1 Up".
const Voicing& voicingOf(int32_t v) {
    return kVoicings[v >= 0 && v < static_cast<int32_t>(std::size(kVoicings)) ? v : 0];
}

// Floored, so negatives land in 0..11: mod12(-1) is 11.
int32_t mod12(int32_t x) { return static_cast<int32_t>(floorMod(x, 12)); }
bool isPerfect(int32_t cls) { return cls == 0 || cls == 7; }
int32_t sign(int32_t x) { return (x > 0) - (x < 0); }

bool inScale(const State& s, int32_t note) {
    const int32_t c = mod12(note);
    for (size_t i = 0; i < s.scale_count; ++i)
        if (s.scale_classes[i] == c) return true;
    return false;
}

// The note voice v moves to at a melody change to m_note. chosen[k] holds the
// notes already chosen for the earlier voices.
int32_t chooseNote(State& s, size_t v, int32_t home, bool above, int32_t melody, int32_t range, float variety,
                   const int32_t* chosen) {
    const Voice& voice = s.voices[v];
    // The motion rules apply only once an earlier choice has set the voices' current notes.
    const bool moved = s.initialized != 0;
    const int32_t j = voice.current;
    const int32_t prev_class = mod12(voice.melody_interval);
    const int32_t motion = melody - s.last_melody;
    int32_t cand[kPathNotes + 1];
    int32_t score[kPathNotes + 1];
    size_t count = 0;
    // The window holds range semitones strictly above or strictly below the melody.
    const int32_t lo = above ? melody + 1 : melody - range;
    const int32_t hi = above ? melody + range : melody - 1;
    for (int32_t m = lo; m <= hi; ++m) {
        if (!inScale(s, m)) continue;
        const int32_t cls = mod12(m - melody);
        // The interval with the melody counts double: a major third (class 4) starts at 20.
        int32_t sc = 2 * kIntervalScores[cls];
        if (moved) {
            const int32_t step = m - j;
            if (step == 0) sc += 3;
            else if (sign(step) == -sign(motion) && motion != 0) sc += 5;
            // Keeping the same perfect interval with the melody as last time costs 100.
            if (isPerfect(prev_class) && cls == prev_class) sc -= 100;
            // Reaching a perfect interval in similar motion to the melody costs 8.
            if (isPerfect(cls) && sign(step) != 0 && sign(step) == sign(motion)) sc -= 8;
            const int32_t size = std::abs(step);
            sc += size <= 2 ? 4 : size <= 4 ? 1 : -3;
        }
        if (std::abs(m - melody) <= 2) sc -= 15;
        for (size_t k = 0; k < v; ++k) {
            const int32_t with = mod12(m - chosen[k]);
            sc += kIntervalScores[with];
            if (moved) {
                // Compares this voice's previous interval with voice k against the new one. A
                // repeated perfect interval costs 50.
                const int32_t was = mod12(j - s.voices[k].current);
                if (isPerfect(was) && with == was) sc -= 50;
            }
            if (std::abs(m - chosen[k]) <= 2) sc -= 15;
        }
        if (std::abs((m - melody) - home) <= 3) sc += 3;
        cand[count] = m;
        score[count] = sc;
        ++count;
    }
    // With no scale note in the window, the voice goes to its home offset.
    if (count == 0) return melody + home;
    size_t best = 0;
    int32_t lowest = score[0];
    for (size_t i = 1; i < count; ++i) {
        lowest = std::min(lowest, score[i]);
        // Ties go to the candidate nearest the voice's current note, then to the lower candidate.
        const bool better = score[i] > score[best] ||
                            (score[i] == score[best] && std::abs(cand[i] - j) < std::abs(cand[best] - j));
        if (better) best = i;
    }
    // A variety near 0 always picks the best note.
    if (variety <= 0.001f) return cand[best];
    int32_t spread = std::max(score[best] - lowest, 0);
    if (spread < 3) spread = 2;
    // Candidates within spread*variety of the best are drawn with weight score-threshold+1.
    // Example: best 30, lowest 10, variety 0.5 give threshold 20, so a 25 weighs 6 and the 30
    // weighs 11.
    const int32_t threshold = score[best] - static_cast<int32_t>(static_cast<float>(spread) * variety);
    uint32_t total = 0;
    for (size_t i = 0; i < count; ++i)
        if (score[i] >= threshold) total += static_cast<uint32_t>(score[i] - threshold + 1);
    uint32_t r = s.rng.below(std::max<uint32_t>(total, 1));
    for (size_t i = 0; i < count; ++i) {
        if (score[i] < threshold) continue;
        const auto w = static_cast<uint32_t>(score[i] - threshold + 1);
        if (w > r) return cand[i];
        r -= w;
    }
    return cand[best];
}

// The scale notes from the voice's note toward its target, at most 24 and
// never past the target or more than 24 semitones away.
void buildPath(const State& s, Voice& voice, int32_t target) {
    voice.path_len = 0;
    voice.path_pos = 0;
    const int32_t from = voice.current;
    if (from == target) return;
    const int32_t step = target > from ? 1 : -1;
    for (int32_t note = from + step;; note += step) {
        if (inScale(s, note)) voice.path[voice.path_len++] = wrap16(note);
        // The walk stops at the target, past 24 semitones, or at kPathNotes notes. A voice whose
        // path runs out moves to its target on the next clock.
        if (note == target || std::abs(note - from) > 24 || voice.path_len >= kPathNotes) return;
    }
}

// Only the first 12 notes count, kept as distinct pitch classes. An empty or unconnected scale
// input keeps the classes already held.
void readScale(const Node& n, State& s) {
    int16_t notes[kMaxChordNotes];
    const size_t count = readChord(n, 1, notes);
    if (count == 0) return;
    s.scale_count = 0;
    for (size_t i = 0; i < std::min<size_t>(count, 12); ++i) {
        const auto c = static_cast<int16_t>(mod12(notes[i]));
        if (std::find(s.scale_classes.begin(), s.scale_classes.begin() + s.scale_count, c) ==
            s.scale_classes.begin() + s.scale_count)
            s.scale_classes[s.scale_count++] = c;
    }
}

}  // namespace

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    bindModInput(s.range, n);
    bindModInput(s.variety, n);
    const int32_t range = std::clamp(effectiveValue(s.range), int32_t{7}, int32_t{24});
    const float v = effectiveValue(s.variety, 0);
    // A NaN variety counts as 0.
    const float variety = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    readScale(n, s);
    if (s.scale_count == 0) {
        publishElements(n, 0, s.elements, 0);
        return;
    }
    const int16_t melody = inputConnected(n, 0) ? integerIn(n, 0)[0] : int16_t{60};
    const Voicing& voicing = voicingOf(s.voicing);
    // Notes are chosen on the first block and whenever the melody changes. Voices are chosen in
    // order, so chosen[k] holds the earlier voices' choices.
    if (!s.initialized || melody != s.last_melody) {
        int32_t chosen[kMaxVoices];
        for (size_t k = 0; k < voicing.count; ++k) {
            const Place& p = voicing.places[k];
            // Example: range 12, a group of 2 above the melody. Slot 0 gets 1*12/3 = 4 and slot 1
            // gets 2*12/3 = 8.
            const int32_t offset = (p.slot + 1) * range / (p.group + 1);
            const int32_t home = p.above ? offset : -offset;
            const int32_t c = chooseNote(s, k, home, p.above, melody, range, variety, chosen);
            Voice& voice = s.voices[k];
            voice.target = wrap16(c);
            chosen[k] = c;
            // A clocked voice walks a path to its note. An unclocked one jumps there at once and
            // drops any path.
            if (inputConnected(n, 2 + k)) {
                buildPath(s, voice, c);
            } else {
                voice.current = wrap16(c);
                voice.melody_interval = wrap16(c - melody);
                voice.path_len = voice.path_pos = 0;
            }
        }
        s.last_melody = melody;
        s.initialized = 1;
    }
    const size_t entries = integerEntries();
    for (size_t k = 0; k < voicing.count; ++k) {
        Voice& voice = s.voices[k];
        // Buffer 0 carries the melody, so voice k writes buffer 1+k.
        int16_t* out = n.pool->integer(s.elements.buffers.index[1 + k]);
        if (!inputConnected(n, 2 + k)) {
            std::fill_n(out, entries, voice.current);
            continue;
        }
        const uint8_t* clock = gateIn(n, 2 + k);
        // prev_clock carries over between blocks, so an edge across a block boundary counts once.
        // Only a clock value of exactly 1 after a low frame advances the voice.
        uint8_t prev = voice.prev_clock & 1;
        const uint64_t len = std::min<uint64_t>(voice.path_len, kPathNotes);
        for (size_t f = 0; f < block_size; ++f) {
            if (clock[f] == 1 && !prev) {
                voice.current = voice.path_pos < len ? voice.path[voice.path_pos++] : voice.target;
                voice.melody_interval = wrap16(voice.current - melody);
            }
            prev = clock[f] & 1;
            out[entryOfFrame(f)] = voice.current;
        }
        voice.prev_clock = prev;
    }
    std::fill_n(n.pool->integer(s.elements.buffers.index[0]), entries, melody);
    // The list is the melody followed by the voicing's voices.
    publishElements(n, 0, s.elements, voicing.count + 1);
}

}  // namespace Counterpoint

}  // namespace vt
