#include "nodes/control/patterns.h"

#include <algorithm>
#include <cmath>

#include "nodes/common/edges.h"
#include "nodes/common/frame.h"
#include "nodes/common/lists.h"
#include "nodes/common/random.h"
#include "nodes/common/notes.h"

namespace vt {

namespace Euclidean {

namespace {

// Hits fall on the steps j at which (j + 1) * hits reaches a new multiple of
// steps, each moved `rotation` steps later.
void buildPattern(State& s, int32_t steps, int32_t hits, int32_t rotation) {
    s.pattern.fill(0);
    int32_t acc = 0;
    if (hits > 0) {
        for (int32_t j = 0; j < steps; ++j) {
            acc += hits;
            if (acc < steps) continue;
            acc -= steps;
            s.pattern[static_cast<size_t>((j + rotation) % steps)] = 1;
        }
    }
    s.cached_steps = steps;
    s.cached_hits = hits;
    s.cached_rotation = rotation;
}

}  // namespace

void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.steps, *node);
    bindModInput(s.hits, *node);
    bindModInput(s.rotation, *node);
    const int32_t steps = std::clamp<int32_t>(effectiveValue(s.steps), 1, kMaxSteps);
    const int32_t hits = std::clamp(effectiveValue(s.hits), 0, steps);
    const int32_t rotation = std::clamp(effectiveValue(s.rotation), 0, steps - 1);
    if (steps != s.cached_steps || hits != s.cached_hits || rotation != s.cached_rotation)
        buildPattern(s, steps, hits, rotation);

    uint8_t* out = gateOut(*node, 0);
    const uint8_t* rst = gateIn(*node, 1);
    const size_t n = block_size;
    // The reset's previous level is not kept: a reset high at frame 0 always
    // counts, later frames count on a rise.
    uint64_t position = s.position;
    if (!inputConnected(*node, 0)) {
        for (size_t i = 0; i < n; ++i)
            if (rst[i] && (i == 0 || !rst[i - 1])) position = 0;
        std::fill_n(out, n, uint8_t{0});
        s.position = position;
        s.prev_clock = 0;
        return;
    }
    const uint8_t* clk = gateIn(*node, 0);
    uint8_t prev = s.prev_clock;
    for (size_t i = 0; i < n; ++i) {
        if (rst[i] && (i == 0 || !rst[i - 1])) position = 0;
        if (risingEdge(prev, clk[i])) position = (position + 1) % static_cast<uint64_t>(steps);
        out[i] = gateHigh(clk[i]) ? s.pattern[std::min<uint64_t>(position, kMaxSteps - 1)] : 0;
    }
    s.position = position;
    s.prev_clock = prev;
}

}  // namespace Euclidean

namespace ShiftReg {

void process(Node* node) {
    auto& s = node->stateAs<State>();
    bindModInput(s.num_steps, *node);
    // A count from a patch may lie outside 1..8.
    const int32_t steps = std::clamp<int32_t>(effectiveValue(s.num_steps), 1, kStages);
    const PortKind kind = node->inputs[5].kind;
    const bool sampling = inputConnected(*node, 5) && isListKind(kind);

    const uint8_t* up = gateIn(*node, 0);
    const uint8_t* down = gateIn(*node, 1);
    const uint8_t* rand = gateIn(*node, 2);
    const uint8_t* reset = gateIn(*node, 3);
    const uint8_t* smpl = gateIn(*node, 4);
    int32_t position = std::clamp<int32_t>(s.position, 0, kStages - 1);
    for (size_t i = 0; i < block_size; ++i) {
        if (risingEdge(s.prev_up, up[i])) position = position + 1 >= steps ? 0 : position + 1;
        if (risingEdge(s.prev_down, down[i])) position = position <= 0 ? steps - 1 : position - 1;
        if (risingEdge(s.prev_rand, rand[i]))
            position = std::min(static_cast<int32_t>(GlobalRandom::fraction() * static_cast<float>(steps)), steps - 1);
        if (risingEdge(s.prev_reset, reset[i])) position = 0;
        if (risingEdge(s.prev_smpl, smpl[i]) && sampling) {
            const ListBuffer& in = listIn(*node, 5);
            ListSnapshot& snap = s.snapshots[static_cast<size_t>(position)];
            snap.count = in.frames.empty() ? 0 : static_cast<uint8_t>(laneCount(in));
            for (size_t k = 0; k < snap.count; ++k) snap.lanes[k] = in.frames[0].lanes[k];
        }
    }
    s.position = position;

    // Output j shows the snapshot j stages after the position; outputs at and
    // above the stage count keep their last lists.
    if (!isListKind(kind)) return;
    size_t t = static_cast<size_t>(position);
    for (size_t j = 0; j < static_cast<size_t>(steps); ++j) {
        if (node->outputs[j].connection_count != 0 && outputWritable(*node, j, kind)) {
            const ListSnapshot& snap = s.snapshots[t];
            uint16_t lanes[kListLanes];
            const size_t count = std::min<size_t>(snap.count, kListLanes);
            for (size_t k = 0; k < count; ++k) lanes[k] = static_cast<uint16_t>(snap.lanes[k]);
            writeConstantLanes(listOut(*node, j), lanes, count);
        }
        // A position left above a lowered stage count wraps as well.
        if (++t >= static_cast<size_t>(steps)) t = 0;
    }
}

}  // namespace ShiftReg

namespace RandIntSeq {

namespace {

// Draws one of the twelve values by weight; keeps the current value when no
// weight is above 0.
int16_t choose(const State& s, int16_t current) {
    float w[kChoices];
    float total = 0;
    for (size_t j = 0; j < kChoices; ++j) {
        const float v = s.probabilities[j].value;
        w[j] = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
        total += w[j];
    }
    if (!(total > 0)) return current;
    const float r = static_cast<float>(xorshift32() % 10000u) / 10000.0f;
    const float target = total * r;
    size_t pick = kChoices - 1;
    float sum = 0;
    for (size_t j = 0; j < kChoices; ++j) {
        sum += w[j];
        if (sum >= target) {
            pick = j;
            break;
        }
    }
    return static_cast<int16_t>(std::clamp(s.values[pick].value, 0, 127));
}

}  // namespace

// One choice per integer entry in which the clock rises.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    const uint8_t* clock = clockIn(*node, 0);
    int16_t* out = integerOut(*node, 0);
    uint8_t prev = s.prev_clock;
    int16_t value = s.current_value;
    const size_t entries = integerEntries();
    for (size_t k = 0; k < entries; ++k) {
        bool rose = false;
        for (size_t i = firstFrameOfEntry(k); i < firstFrameOfEntry(k) + 4; ++i) rose |= risingEdge(prev, clock[i]);
        if (rose) value = choose(s, value);
        out[k] = value;
    }
    s.current_value = value;
    s.prev_clock = clock[block_size - 1];
}

// Written before the audio thread's next block reads the weights; a weight
// that is not a number counts fully.
Error setupGUI(NodeGUI&, Node& node, Allocator&) {
    for (ModParam& p : node.stateAs<State>().probabilities) {
        const float v = relaxedLoad(p.value);
        relaxedStore(p.value, std::isnan(v) ? 1.0f : std::clamp(v, 0.0f, 1.0f));
    }
    return Error::None;
}

}  // namespace RandIntSeq

namespace NoteLooper {

namespace {

constexpr bool recording(uint8_t st) { return st & Recording; }
constexpr bool playing(uint8_t st) { return st & Playing; }

// Note-offs for every note the playback left sounding.
void endSounding(State& s, const NoteOut& out, size_t frame) {
    for (size_t note = 0; note < s.sounding_notes.size(); ++note) {
        if (!s.sounding_notes[note]) continue;
        out.noteOff(frame, static_cast<uint8_t>(note));
        s.sounding_notes[note] = 0;
    }
}

void forgetLoop(State& s) {
    s.event_count = 0;
    s.loop_length = 0;
    s.has_loop = 0;
}

// The Rec, Play and Clear requests that wait, acted on at one frame.
void act(State& s, const NoteOut& out, size_t frame) {
    if (s.clear_pending) {
        endSounding(s, out, frame);
        forgetLoop(s);
        s.looper_state = Idle;
        s.rec_pending = s.play_pending = s.clear_pending = 0;
        return;
    }
    if (s.rec_pending) {
        switch (s.looper_state) {
            case Idle:
                if (s.mode.value == 1 || !s.has_loop) forgetLoop(s);
                s.record_pos = 0;
                s.looper_state = Recording;
                break;
            case Recording:
                s.loop_length = s.record_pos;
                if (s.loop_length != 0 && s.event_count != 0) {
                    s.has_loop = 1;
                    s.play_pos = 0;
                    s.looper_state = Playing;
                } else {
                    s.looper_state = Idle;
                }
                break;
            case Playing: s.looper_state = Overdubbing; break;
            default: s.looper_state = Playing; break;
        }
        s.rec_pending = 0;
    }
    if (s.play_pending) {
        if (playing(s.looper_state)) {
            endSounding(s, out, frame);
            s.looper_state = Idle;
        } else if (s.has_loop) {
            s.play_pos = 0;
            s.looper_state = Playing;
        }
        s.play_pending = 0;
    }
}

}  // namespace

// Recording and playback move in whole blocks: the events of a block are
// timed from the block's position, the loop's length is a whole number of
// blocks.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    if (node->outputs[0].connection_count == 0) return;
    const NoteOut out = beginNotes(*node, 0);
    const size_t n = block_size;
    if (s.looper_state > Overdubbing) s.looper_state = Idle;

    const uint8_t* rec = gateIn(*node, 1);
    const uint8_t* play = gateIn(*node, 2);
    const uint8_t* clear = gateIn(*node, 3);
    const uint8_t* sync = gateIn(*node, 4);
    const bool synced = inputConnected(*node, 4);
    for (size_t i = 0; i < n; ++i) {
        s.rec_pending |= risingEdge(s.prev_rec, rec[i]);
        s.play_pending |= risingEdge(s.prev_play, play[i]);
        s.clear_pending |= risingEdge(s.prev_clear, clear[i]);
        const bool now = risingEdge(s.prev_sync, sync[i]) || !synced;
        if (now && (s.rec_pending | s.play_pending | s.clear_pending)) act(s, out, i);
    }

    if (inputConnected(*node, 0)) {
        const NoteBuffer& in = node->pool->notes(node->inputs[0].buffer);
        const size_t count = readableNotes(in);
        for (size_t k = 0; k < count; ++k) {
            const NoteEvent& e = in.events[k];
            if (!inBlock(e)) continue;
            out.append(e);
            if (!recording(s.looper_state) || s.event_count >= kMaxEvents) continue;
            uint64_t time = s.record_pos + e.frame;
            if (s.looper_state == Overdubbing) {
                time = s.play_pos + e.frame;
                if (s.loop_length != 0) time %= s.loop_length;
            }
            s.events[s.event_count++] = {time, e.flags, e.note, e.velocity, e.channel};
        }
    }

    const uint64_t loop = s.loop_length;
    const uint64_t p = s.play_pos;
    if (playing(s.looper_state) && loop != 0 && s.event_count != 0) {
        const uint64_t a = p % loop;
        const bool crosses = p + n > loop;
        const size_t count = std::min<size_t>(s.event_count, kMaxEvents);
        for (size_t k = 0; k < count; ++k) {
            const LoopEvent& e = s.events[k];
            uint64_t t = e.time;
            if (crosses && t < a) {
                if (t >= (p + n) % loop) continue;
                t += loop;
            }
            if (t < a || t >= a + n) continue;
            if (e.note < s.sounding_notes.size()) s.sounding_notes[e.note] = (e.flags & kNoteOff) ? 0 : 1;
            NoteEvent ev;
            ev.frame = static_cast<uint16_t>(t - a);
            ev.flags = e.flags;
            ev.note = e.note;
            ev.velocity = e.byte4;
            ev.channel = e.byte5;
            out.append(ev);
        }
    }
    if (s.looper_state == Recording) s.record_pos += n;
    if (playing(s.looper_state)) s.play_pos = loop != 0 ? (p + n) % loop : p + n;
    s.rec_lamp = recording(s.looper_state);
    s.play_lamp = playing(s.looper_state);
}

// A pause discards the loop and everything about it, without note-offs.
void pause(Node* node) {
    auto& s = node->stateAs<State>();
    forgetLoop(s);
    s.record_pos = s.play_pos = 0;
    s.looper_state = Idle;
    s.prev_rec = s.prev_play = s.prev_clear = s.prev_sync = 0;
    s.rec_pending = s.play_pending = s.clear_pending = 0;
    s.rec_lamp = s.play_lamp = 0;
    s.sounding_notes.fill(0);
}

// The input's source went while recording: the notes begun in the recording
// will get no note-off from it, so each gets one at the last frame recorded,
// or the loop would start them on every pass and never end them. With no
// room left in the table, the note is left out of the loop instead. Notes
// are matched by number alone, as the voices that play them do.
void endNotes(Node* node) {
    auto& s = node->stateAs<State>();
    if (!recording(s.looper_state)) return;
    const size_t count = std::min<size_t>(s.event_count, kMaxEvents);
    constexpr size_t kNotes = 128;
    std::array<bool, kNotes> open{};
    std::array<size_t, kNotes> since{};  // the note's events after its last note-off
    for (size_t k = 0; k < count; ++k) {
        const LoopEvent& e = s.events[k];
        if (e.note >= kNotes) continue;
        open[e.note] = !(e.flags & kNoteOff);
        if (!open[e.note]) since[e.note] = k + 1;
    }
    // The last frame recorded, the block before the source went.
    uint64_t time = s.looper_state == Recording ? s.record_pos : s.play_pos;
    if (s.looper_state == Overdubbing && s.loop_length != 0) time = (time + s.loop_length - 1) % s.loop_length;
    else if (time != 0) --time;
    std::array<bool, kNotes> drop{};
    bool dropping = false;
    for (size_t note = 0; note < kNotes; ++note) {
        if (!open[note]) continue;
        if (s.event_count < kMaxEvents) {
            s.events[s.event_count++] = {time, kNoteOff, static_cast<uint8_t>(note), kGraphChannel, 0};
        } else {
            drop[note] = dropping = true;
        }
    }
    if (!dropping) return;
    size_t kept = 0;
    for (size_t k = 0; k < s.event_count; ++k) {
        const LoopEvent& e = s.events[k];
        if (e.note < kNotes && drop[e.note] && k >= since[e.note]) continue;
        s.events[kept++] = e;
    }
    s.event_count = static_cast<uint32_t>(kept);
}

}  // namespace NoteLooper

}  // namespace vt
