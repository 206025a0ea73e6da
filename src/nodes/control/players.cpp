#include "nodes/control/players.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string_view>

#include "engine/globals.h"
#include "nodes/common/edges.h"
#include "nodes/common/frame.h"
#include "nodes/common/random.h"
#include "nodes/common/notes.h"

namespace vt {

namespace {

// A field the editors read on the GUI thread while the node plays.
template <class T>
void publish(T& field, T v) {
    std::atomic_ref<T>(field).store(v, std::memory_order_relaxed);
}

// A stored name, its length held to the buffer (a patch may say more).
std::string_view nameOf(const char* buf, uint64_t len) {
    return {buf, static_cast<size_t>(std::min<uint64_t>(len, kStoreNameBytes))};
}

}  // namespace

namespace PianoRoll {

namespace {

// The window of one frame runs from `from` to `to` in beats; from > to when it
// wraps around the loop's end. A note starts in [from, to) and ends in (from, to].
bool startsIn(double s, double from, double to) { return from <= to ? from <= s && s < to : s >= from || s < to; }
bool endsIn(double e, double from, double to) { return from <= to ? from < e && e <= to : e > from || e <= to; }

// The closed spans of beats that a block's windows cover. Consecutive windows
// join, so a block has one span, two when it wraps and one more per reset;
// with more than a handful every note counts as covered.
struct Spans {
    static constexpr size_t kMax = 16;
    double lo[kMax], hi[kMax];
    size_t n = 0;
    bool all = false;

    void add(double a, double b) {
        if (all) return;
        if (n > 0 && a == hi[n - 1]) {
            hi[n - 1] = b;
            return;
        }
        if (n == kMax) {
            all = true;
            return;
        }
        lo[n] = a;
        hi[n] = b;
        ++n;
    }
    void addWindow(double from, double to, double loop) {
        if (from <= to) {
            add(from, to);
        } else {
            add(from, loop);
            add(0, to);
        }
    }
    bool covers(double x) const {
        if (all) return true;
        for (size_t k = 0; k < n; ++k)
            if (lo[k] <= x && x <= hi[k]) return true;
        return false;
    }
};

// x brought into [0, loop) once it reaches the loop's end.
double wrapped(double x, double loop) {
    if (x < loop) return x;
    x -= loop;
    return x < loop ? x : std::fmod(x, loop);
}

}  // namespace

// The position runs at the global tempo between clock pulses and is set to the
// pulse count at each pulse. The block first works out every frame's window,
// then picks the clip notes that can start or end in those windows, so the
// per-frame loops see only those few notes.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const uint8_t* clock = clockIn(*node, 0);
    const uint8_t* reset = resetIn(*node, 1);
    const NoteOut out = beginNotes(*node, 0);
    const Clip* clip = findClip(audioSequenceStores(), nameOf(s.clip_name, s.clip_name_len));
    if (!clip) {
        publish(s.playhead, 0.0f);
        return;
    }
    const size_t n = block_size;
    const double loop = 4.0 * std::max<int32_t>(clip->length_bars, 1);
    const double beats_per_frame = double(globalBpm.load(std::memory_order_relaxed)) / (double(sample_rate) * 60.0);
    const int64_t transpose = clip->transpose;
    const size_t note_count = std::min<size_t>(clip->note_count, kClipNotes);

    double from_at[kMaxBlockSize], to_at[kMaxBlockSize];
    uint8_t reset_at[kMaxBlockSize];
    Spans spans;
    double position = s.position, count = s.clock_count;
    uint8_t prev_clock = s.prev_clock, prev_reset = s.prev_reset;
    for (size_t i = 0; i < n; ++i) {
        double from = position;
        reset_at[i] = risingEdge(prev_reset, reset[i]);
        if (reset_at[i]) {
            from = 0;
            count = 0;
        }
        double to;
        if (risingEdge(prev_clock, clock[i])) {
            count += 1;
            if (count >= loop) count = 0;
            to = count;
        } else {
            to = wrapped(from + beats_per_frame, loop);
        }
        from_at[i] = from;
        to_at[i] = to;
        spans.addWindow(from, to, loop);
        position = to;
    }

    uint16_t candidates[kClipNotes];
    size_t nc = 0;
    for (size_t j = 0; j < kClipNotes; ++j) {
        const ClipNote& cn = clip->notes[j];
        const bool may_start = j < note_count && cn.velocity != 0 && spans.covers(cn.start);
        const bool may_end = s.sounding[j] && spans.covers(s.note_ends[j]);
        if (may_start || may_end) candidates[nc++] = static_cast<uint16_t>(j);
    }

    for (size_t i = 0; i < n; ++i) {
        const double from = from_at[i], to = to_at[i];
        if (reset_at[i]) {
            for (size_t j = 0; j < kClipNotes; ++j) {
                if (!s.sounding[j]) continue;
                out.noteOff(i, s.sounding_pitch[j]);
                s.sounding[j] = 0;
            }
        }
        for (size_t k = 0; k < nc; ++k) {
            const size_t j = candidates[k];
            const ClipNote& cn = clip->notes[j];
            if (s.sounding[j] || j >= note_count || cn.velocity == 0 || !startsIn(cn.start, from, to)) continue;
            const auto pitch = static_cast<uint8_t>(std::clamp<int64_t>(cn.pitch + transpose, 0, 127));
            out.noteOn(i, pitch, std::min<uint8_t>(cn.velocity, 127));
            s.sounding[j] = 1;
            s.sounding_pitch[j] = pitch;
            // A note longer than the loop ends that much into a later pass.
            const double duration = std::isfinite(cn.duration) ? cn.duration : 0.0;
            s.note_ends[j] = wrapped(to + duration, loop);
        }
        for (size_t k = 0; k < nc; ++k) {
            const size_t j = candidates[k];
            if (!s.sounding[j] || !endsIn(s.note_ends[j], from, to)) continue;
            out.noteOff(i, s.sounding_pitch[j]);
            s.sounding[j] = 0;
        }
    }
    s.clock_count = count;
    s.position = position;
    s.prev_clock = prev_clock;
    s.prev_reset = prev_reset;
    publish(s.playhead, static_cast<float>(position));
}

// Forgets the notes it holds without note-offs; playback starts again at 0.
void pause(Node* node) {
    auto& s = node->stateAs<State>();
    s.sounding.fill(0);
    s.prev_clock = 0;
    s.clock_count = 0;
    s.position = 0;
}

}  // namespace PianoRoll

namespace StepSequencer {

namespace {

void endNotes(State& s, const NoteOut& out, size_t frame) {
    for (size_t c = 0; c < kStepChannels; ++c) {
        if (!s.sounding[c]) continue;
        out.noteOff(frame, s.sounding_notes[c]);
        s.sounding[c] = 0;
    }
}

void dropPending(State& s) {
    for (PendingNote& p : s.pending) p.pending = 0;
}

}  // namespace

// A step's note lasts until the next clock edge or reset. Random velocity and
// timing come from the node's own generator, velocity draw first.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const uint8_t* clock = clockIn(*node, 0);
    const uint8_t* reset = resetIn(*node, 1);
    const NoteOut out = beginNotes(*node, 0);
    const StepSequence* q = findStepSequence(audioSequenceStores(), nameOf(s.sequence_name, s.sequence_name_len));
    if (!q) {
        publish(s.shown_step, 0u);
        return;
    }
    const size_t channels = std::min<size_t>(q->num_channels, kStepChannels);
    bool solo = false;
    for (size_t c = 0; c < channels; ++c) solo |= q->channels[c].solo;
    size_t pending = 0;
    for (const PendingNote& p : s.pending) pending += p.pending;

    uint8_t prev_clock = s.prev_clock, prev_reset = s.prev_reset;
    for (size_t i = 0; i < block_size; ++i) {
        if (risingEdge(prev_reset, reset[i])) {
            s.step_counter = 0;
            endNotes(s, out, i);
            dropPending(s);
            pending = 0;
        }
        if (risingEdge(prev_clock, clock[i])) {
            endNotes(s, out, i);
            dropPending(s);
            pending = 0;
            for (size_t c = 0; c < channels; ++c) {
                const StepChannel& ch = q->channels[c];
                const size_t step = s.step_counter % std::clamp<size_t>(ch.length, 1, kChannelSteps);
                int32_t v = std::min<uint8_t>(ch.velocities[step], 127);
                if (ch.mute || (solo && !ch.solo) || v == 0) {
                    publish(s.channel_steps[c], 0u);
                    continue;
                }
                const uint32_t r = ch.velocity_rand;
                if (r == 1) {
                    v = std::clamp(v, 1, 127);
                } else if (r >= 2) {
                    s.random = xorshift32Step(s.random);
                    v = std::clamp(v + static_cast<int32_t>(s.random % (r | 1)) - static_cast<int32_t>(r / 2), 1, 127);
                }
                const uint8_t note = std::min<uint8_t>(ch.note, 127);
                const uint32_t t = ch.timing_rand;
                if (t == 0) {
                    out.noteOn(i, note, static_cast<uint8_t>(v));
                    s.sounding[c] = 1;
                    s.sounding_notes[c] = note;
                } else {
                    s.random = xorshift32Step(s.random);
                    s.pending[c] = {s.random % (8 * t + 1), 1, note, static_cast<uint8_t>(v)};
                    ++pending;
                }
                publish(s.channel_steps[c], static_cast<uint32_t>(step + 1));
            }
            ++s.step_counter;
        }
        if (pending == 0) continue;
        for (size_t c = 0; c < kStepChannels; ++c) {
            PendingNote& p = s.pending[c];
            if (!p.pending) continue;
            if (p.delay != 0) {
                --p.delay;
                continue;
            }
            out.noteOn(i, p.note, p.velocity);
            s.sounding[c] = 1;
            s.sounding_notes[c] = p.note;
            p.pending = 0;
            --pending;
        }
    }
    s.prev_clock = prev_clock;
    s.prev_reset = prev_reset;
    publish(s.shown_step, s.step_counter);
}

void pause(Node* node) {
    auto& s = node->stateAs<State>();
    s.sounding.fill(0);
    s.prev_clock = 0;
    s.step_counter = 0;
}

}  // namespace StepSequencer

namespace MarkovChain {

namespace {

constexpr int kNoState = -1;

// One block's walk over one chain: the node's state, its generator and its
// note output.
struct Walk {
    State& s;
    const Chain& chain;
    const NoteOut& out;

    // The node's own xorshift64 (shifts 13, 7, 17), as a fraction in [0, 1).
    float fraction() {
        uint64_t x = s.random;
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        s.random = x;
        return static_cast<float>(x & 0xFFFFFF) / 16777216.0f;
    }

    int firstActiveState() const {
        for (size_t k = 0; k < kChainStates; ++k)
            if (chain.states[k].active) return static_cast<int>(k);
        return kNoState;
    }

    // Sounds the chord of state st: one velocity for all its pitches; empty
    // pitch slots sound nothing and are not held.
    void enter(Walker& w, uint8_t st, size_t frame) {
        const ChainState& cs = chain.states[st];
        uint8_t v = cs.vel_min;
        if (cs.vel_min < cs.vel_max) {
            const auto span = static_cast<uint8_t>(cs.vel_max - cs.vel_min + 1);
            v = static_cast<uint8_t>(cs.vel_min + static_cast<uint8_t>(span * fraction()));
        }
        if (v >= 127) v = 127;
        if (v == 0) v = 1;
        const size_t count = std::min<size_t>(cs.pitch_count, kStatePitches);
        w.sounding_count = 0;
        for (size_t k = 0; k < count; ++k) {
            const int16_t p = cs.pitches[k];
            if (p < 0 || p > 127) continue;
            out.noteOn(frame, static_cast<uint8_t>(p), v);
            w.sounding[w.sounding_count++] = static_cast<uint8_t>(p);
        }
    }

    void leave(Walker& w, size_t frame) {
        const size_t count = std::min<size_t>(w.sounding_count, kStatePitches);
        for (size_t k = 0; k < count; ++k) out.noteOff(frame, w.sounding[k]);
        w.sounding_count = 0;
    }

    void placeOn(Walker& w, int st, size_t frame) {
        leave(w, frame);
        w.state = static_cast<uint8_t>(st);
        w.placed = 1;
        w.moving = 0;
        w.countdown = 0;
        enter(w, w.state, frame);
    }

    // Pulses an edge from `a` to `b` takes.
    float travel(uint8_t a, uint8_t b) const {
        if (!chain.temporal) return 1;
        const ChainState &p = chain.states[a], &q = chain.states[b];
        const float d = std::hypot(q.x - p.x, q.y - p.y);
        if (!std::isfinite(d)) return 1;
        return chain.beat_snap ? std::max(std::round(d), 1.0f) : std::max(d, 0.25f);
    }

    static float weightOf(const ChainEdge& e) { return std::isfinite(e.weight) ? e.weight : 0.0f; }
    bool candidate(const ChainEdge& e, uint8_t from) const {
        return e.active && e.from == from && e.to < kChainStates;
    }

    // Chooses an edge from `from` by weight; false (and no draw) when no edge
    // has weight.
    bool choose(uint8_t from, uint8_t& to, float& pulses) {
        float total = 0;
        for (const ChainEdge& e : chain.edges)
            if (candidate(e, from)) total += weightOf(e);
        if (!(total > 0)) return false;
        float r = fraction() * total;
        const ChainEdge* chosen = nullptr;
        for (const ChainEdge& e : chain.edges) {
            if (!candidate(e, from)) continue;
            chosen = &e;
            r -= weightOf(e);
            if (r <= 0) break;
        }
        to = chosen->to;
        pulses = travel(from, to);
        return true;
    }

    void clockStep(Walker& w, int first, size_t frame) {
        if (!w.placed || w.state >= kChainStates || !chain.states[w.state].active) {
            if (first == kNoState) return;
            placeOn(w, first, frame);
        }
        uint8_t to;
        float pulses;
        if (w.moving) {
            w.countdown -= 1;
            if (w.countdown > 0) return;
            leave(w, frame);
            w.state = w.next;
            w.moving = 0;
            enter(w, w.state, frame);
            if (choose(w.state, to, pulses)) {
                w.next = to;
                w.travel = pulses;
                w.countdown += pulses;
                w.moving = 1;
            }
            return;
        }
        if (choose(w.state, to, pulses)) {
            w.next = to;
            w.countdown = w.travel = pulses;
            w.moving = 1;
        }
    }
};

// Adds or removes walkers to reach the requested count; new walkers start on
// the chain's first active state at frame 0.
uint8_t adjustWalkers(Walk& walk, int first) {
    State& s = walk.s;
    const uint8_t have = std::clamp<uint8_t>(s.active_count, 1, kWalkers);
    uint8_t requested;
    if (!s.walkers[0].placed && s.walker_count != have) {
        requested = s.walker_count;
        std::atomic_ref<uint8_t>(s.requested_count).store(requested, std::memory_order_relaxed);
    } else {
        requested = std::atomic_ref<uint8_t>(s.requested_count).load(std::memory_order_relaxed);
    }
    const uint8_t want = std::clamp<uint8_t>(requested, 1, kWalkers);
    for (size_t k = have; k < want; ++k) {
        Walker& w = s.walkers[k];
        w = Walker{};
        w.active = 1;
        if (first != kNoState) walk.placeOn(w, first, 0);
    }
    for (size_t k = want; k < have; ++k) {
        Walker& w = s.walkers[k];
        walk.leave(w, 0);
        w.active = 0;
        w.placed = 0;
    }
    s.active_count = want;
    s.walker_count = want;
    return want;
}

}  // namespace

void process(Node* node) {
    auto& s = node->stateAs<State>();
    const NoteOut out = beginNotes(*node, 0);
    const std::string_view name = nameOf(s.chain_name, s.chain_name_len);
    if (name.empty()) return;
    const Chain* chain = findChain(audioSequenceStores(), name);
    if (!chain) return;
    Walk walk{s, *chain, out};
    const int first = walk.firstActiveState();
    const uint8_t walkers = adjustWalkers(walk, first);

    const uint8_t* clock = clockIn(*node, 0);
    const uint8_t* reset = inputConnected(*node, 1) ? gateIn(*node, 1) : nullptr;
    uint8_t prev_clock = s.prev_clock, prev_reset = s.prev_reset;
    for (size_t i = 0; i < block_size; ++i) {
        if (reset && risingEdge(prev_reset, reset[i]) && first != kNoState) {
            for (size_t k = 0; k < walkers; ++k)
                if (s.walkers[k].active) walk.placeOn(s.walkers[k], first, i);
        }
        if (risingEdge(prev_clock, clock[i])) {
            for (size_t k = 0; k < walkers; ++k)
                if (s.walkers[k].active) walk.clockStep(s.walkers[k], first, i);
        }
    }
    s.prev_clock = prev_clock;
    s.prev_reset = prev_reset;
    for (size_t k = 0; k < kWalkers; ++k) {
        const Walker& w = s.walkers[k];
        ShownWalker& v = s.shown[k];
        publish(v.countdown, w.countdown);
        publish(v.travel, w.travel);
        publish(v.state, w.state);
        publish(v.next, w.next);
        publish(v.moving, w.moving);
        publish(v.active, static_cast<uint8_t>(k < walkers ? w.active : 0));
    }
    publish(s.shown_count, walkers);
}

// Forgets the chords without note-offs; at the next clock edge every walker
// is placed on the chain's first active state again.
void pause(Node* node) {
    auto& s = node->stateAs<State>();
    for (Walker& w : s.walkers) {
        w.sounding_count = 0;
        w.moving = 0;
        w.placed = 0;
    }
    s.prev_clock = 0;
    s.prev_reset = 0;
}

}  // namespace MarkovChain

}  // namespace vt
