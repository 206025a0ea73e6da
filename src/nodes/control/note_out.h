#pragma once
// Writing a block's note events into a Note output, for the players, the
// looper and their tests. Events are appended in the order they are made;
// beyond 32 in a block they are dropped, and the writer's own table of held
// notes is kept all the same, so a note whose note-on was dropped still gets
// its note-off later.
#include <cstddef>
#include <cstdint>

#include "engine/buffer_pool.h"
#include "engine/node.h"
#include "nodes/common/frame.h"

namespace vt {

struct NoteOut {
    NoteBuffer* buffer = nullptr;  // null: the output has no connection, nothing is written

    void append(const NoteEvent& e) const {
        if (buffer && buffer->count < kMaxNoteEvents) buffer->events[buffer->count++] = e;
    }
    // Events the graph makes carry channel 0.
    void noteOn(size_t frame, uint8_t note, uint8_t velocity) const {
        if (!buffer || buffer->count >= kMaxNoteEvents) return;
        NoteEvent& e = buffer->events[buffer->count++];
        e.frame = static_cast<uint16_t>(frame);
        e.flags = 0;
        e.note = note;
        e.velocity = velocity;
        e.channel = 0;
    }
    // A note-off has its channel where a note-on has its velocity; its last
    // byte is left as the slot held it.
    void noteOff(size_t frame, uint8_t note) const {
        if (!buffer || buffer->count >= kMaxNoteEvents) return;
        NoteEvent& e = buffer->events[buffer->count++];
        e.frame = static_cast<uint16_t>(frame);
        e.flags = kNoteOff;
        e.note = note;
        e.velocity = 0;  // channel 0
    }
};

// The Note output `i` emptied for this block, or a writer that writes nothing
// while the output has no connection.
inline NoteOut beginNotes(const Node& n, size_t i) {
    if (n.outputs[i].connection_count == 0) return {};
    NoteBuffer& b = n.pool->notes(n.outputs[i].buffer);
    b.count = 0;
    return {&b};
}

// The events of a Note input that a reader may use: at most 32, and none whose
// frame lies outside the block.
inline size_t noteCountIn(const NoteBuffer& b) { return b.count < kMaxNoteEvents ? b.count : kMaxNoteEvents; }
inline bool inBlock(const NoteEvent& e) { return e.frame < block_size; }

}  // namespace vt
