#pragma once
// Note streams: the one way every node writes and reads a NoteBuffer.
//
// A writer owns the buffer of its Note output, empties it at the start of its
// block and appends events; the 33rd event of a block is dropped. A reader
// reads the buffer it shares with the writer, in the same block, and never
// changes it. A buffer can reach a reader in a state no writer here leaves it
// in (a plugin writes the same record), so readers hold the count to 32 and
// skip events whose frame offset is not inside the block.
#include <cstddef>
#include <cstdint>

#include "engine/buffer_pool.h"
#include "engine/globals.h"
#include "engine/node.h"

namespace vt {

// Channel of the events that nodes of the graph make themselves; MIDI input
// carries 1-16.
constexpr uint8_t kGraphChannel = 0;

inline NoteBuffer& notesIn(const Node& n, size_t i) { return n.pool->notes(n.inputs[i].buffer); }
inline NoteBuffer& notesOut(const Node& n, size_t i) { return n.pool->notes(n.outputs[i].buffer); }

// ---- Writing ------------------------------------------------------------------

inline void clearNotes(NoteBuffer& b) { b.count = 0; }

// Appends a note-on; false when the block already holds 32 events.
inline bool appendNoteOn(NoteBuffer& b, size_t frame, uint8_t note, uint8_t velocity, uint8_t channel) {
    if (b.count >= kMaxNoteEvents) return false;
    NoteEvent& e = b.events[b.count++];
    e.frame = static_cast<uint16_t>(frame);
    e.flags = 0;
    e.note = note;
    e.velocity = velocity;
    e.channel = channel;
    return true;
}

// Appends a note-off. Its channel stands where a note-on keeps its velocity;
// the last byte of the slot is left as it was.
inline bool appendNoteOff(NoteBuffer& b, size_t frame, uint8_t note, uint8_t channel) {
    if (b.count >= kMaxNoteEvents) return false;
    NoteEvent& e = b.events[b.count++];
    e.frame = static_cast<uint16_t>(frame);
    e.flags = kNoteOff;
    e.note = note;
    e.velocity = channel;
    return true;
}

// A writer that writes nothing while its output has no connection: the
// players and loopers keep their own table of held notes either way, so a
// note whose note-on was dropped still gets its note-off later.
struct NoteOut {
    NoteBuffer* buffer = nullptr;  // null: the output has no connection

    void append(const NoteEvent& e) const {
        if (buffer && buffer->count < kMaxNoteEvents) buffer->events[buffer->count++] = e;
    }
    void noteOn(size_t frame, uint8_t note, uint8_t velocity) const {
        if (buffer) appendNoteOn(*buffer, frame, note, velocity, kGraphChannel);
    }
    void noteOff(size_t frame, uint8_t note) const {
        if (buffer) appendNoteOff(*buffer, frame, note, kGraphChannel);
    }
};

// Output i emptied for this block, or a writer that writes nothing while the
// output has no connection.
inline NoteOut beginNotes(const Node& n, size_t i) {
    if (n.outputs[i].connection_count == 0) return {};
    NoteBuffer& b = notesOut(n, i);
    clearNotes(b);
    return {&b};
}

// ---- Reading ------------------------------------------------------------------

inline bool isNoteOff(const NoteEvent& e) { return (e.flags & kNoteOff) != 0; }
// The channel of an event, whichever kind it is.
inline uint8_t eventChannel(const NoteEvent& e) { return isNoteOff(e) ? e.velocity : e.channel; }

// The number of slots a reader may look at.
inline size_t readableNotes(const NoteBuffer& b) {
    return b.count < kMaxNoteEvents ? b.count : kMaxNoteEvents;
}

// Whether an event takes effect inside the current block.
inline bool inBlock(const NoteEvent& e) { return e.frame < block_size; }

// A reader that applies every event at the start of its block: f(event) for
// each event in buffer order, frame offsets otherwise ignored.
template <class F>
void forEachNote(const NoteBuffer& b, F&& f) {
    const size_t n = readableNotes(b);
    for (size_t i = 0; i < n; ++i)
        if (inBlock(b.events[i])) f(b.events[i]);
}

// A reader that applies each event at its frame with one cursor: while
// producing frame f it calls due(f, apply) once, which applies every event
// from the cursor on whose offset is f or less and stops at the first later
// one. An event behind a later one waits for it; the cursor never searches
// ahead.
struct NoteCursor {
    const NoteBuffer* buffer;
    size_t count;
    size_t next = 0;

    explicit NoteCursor(const NoteBuffer& b) : buffer(&b), count(readableNotes(b)) {}

    template <class F>
    void due(size_t frame, F&& apply) {
        while (next < count) {
            const NoteEvent& e = buffer->events[next];
            if (!inBlock(e)) {
                ++next;
                continue;
            }
            if (e.frame > frame) return;
            ++next;
            apply(e);
        }
    }
    bool done() const { return next >= count; }
};

}  // namespace vt
