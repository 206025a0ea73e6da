#pragma once
// Note events onto a fixed set of synthesizer voices, shared by the
// polyphonic instruments. Events take effect at their frame offset, those of
// one frame in buffer order; a note-off goes to the voice that plays its note; a note-on
// retriggers the voice that already plays its note, else takes a free voice,
// else steals the voice whose note began longest ago. The channel is not
// used: notes of all channels share the voices.
//
// A voice record has `age` (uint32_t), `active` and `note` (uint8_t), and may
// have `released` (uint8_t), which a note-on clears.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/buffer_pool.h"
#include "engine/node.h"
#include "nodes/common/frame.h"

namespace vt {

inline constexpr size_t kSynthVoices = 8;

// The events of one block in the order they take effect, and how far they
// have been handled. A producer that writes several voices one after another
// (a poly note pack) goes back to earlier frames for each voice, so the
// events are taken by frame offset, those of one frame in buffer order: a
// chord's note-ons all start at their frame, not behind an earlier voice's
// later note-off.
struct NoteCursor {
    const NoteEvent* events = nullptr;
    size_t count = 0;
    size_t next = 0;
    uint8_t order[kMaxNoteEvents] = {};  // buffer indices by frame offset

    NoteCursor() = default;
    // The first `count` events of `events`, at most a buffer's worth.
    NoteCursor(const NoteEvent* e, size_t n) : events(e), count(std::min<size_t>(n, kMaxNoteEvents)) {
        // A stable insertion sort: at most 32 events, usually in order already.
        for (size_t i = 0; i < count; ++i) {
            size_t j = i;
            for (; j > 0 && events[order[j - 1]].frame > events[i].frame; --j) order[j] = order[j - 1];
            order[j] = static_cast<uint8_t>(i);
        }
    }

    bool pending() const { return next < count; }
    // The next event to handle and its frame offset.
    const NoteEvent& nextEvent() const { return events[order[next]]; }
    size_t nextFrame() const { return nextEvent().frame; }
};

// The events on note input `input` for this block: none while it is
// unconnected; a count above the buffer's capacity is held to it.
inline NoteCursor noteEventsOf(const Node& node, size_t input) {
    if (!inputConnected(node, input)) return {};
    const NoteBuffer& b = node.pool->notes(node.inputs[input].buffer);
    return NoteCursor(b.events, b.count);
}

// The voice for a note-on of `note`: the first active voice already playing
// it, else the first free voice, else the one with the smallest age (the
// lowest index among equals).
template <class V, size_t N>
size_t pickVoice(const std::array<V, N>& voices, uint8_t note) {
    for (size_t i = 0; i < N; ++i)
        if (voices[i].active == 1 && voices[i].note == note) return i;
    for (size_t i = 0; i < N; ++i)
        if (voices[i].active != 1) return i;
    size_t oldest = 0;
    for (size_t i = 1; i < N; ++i)
        if (voices[i].age < voices[oldest].age) oldest = i;
    return oldest;
}

// Handles every event due at `frame`, in the cursor's order: on_note_on(voice,
// velocity) after the voice has been taken, on_note_off(voice) for the first
// active voice playing the note. An event whose offset is later than `frame`
// waits; an offset at or beyond the block's end is never reached in its
// block.
template <class V, size_t N, class NoteOn, class NoteOff>
void walkNoteEvents(NoteCursor& c, size_t frame, std::array<V, N>& voices, uint32_t& note_counter,
                    NoteOn&& on_note_on, NoteOff&& on_note_off) {
    while (c.next < c.count) {
        const NoteEvent& ev = c.nextEvent();
        if (ev.frame > frame) return;
        ++c.next;
        if (ev.flags & kNoteOff) {
            for (V& v : voices) {
                if (v.active == 1 && v.note == ev.note) {
                    on_note_off(v);
                    break;
                }
            }
            continue;
        }
        V& v = voices[pickVoice(voices, ev.note)];
        v.age = ++note_counter;
        v.active = 1;
        if constexpr (requires { v.released; }) v.released = 0;
        v.note = ev.note;
        on_note_on(v, ev.velocity);
    }
}

// The end of the run of frames from `frame` in which no event is due: the
// next event's frame, or the block's end.
inline size_t quietUntil(const NoteCursor& c, size_t frame, size_t frames) {
    if (!c.pending()) return frames;
    return std::clamp<size_t>(c.nextFrame(), frame + 1, frames);
}

template <class V, size_t N>
bool anyActive(const std::array<V, N>& voices) {
    for (const V& v : voices)
        if (v.active == 1) return true;
    return false;
}

}  // namespace vt
