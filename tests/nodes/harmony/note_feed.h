#pragma once
// A note stream fed by hand into a node's Note input, refilled per block.
#include "nodes/common/node_harness.h"
#include "nodes/common/notes.h"

namespace vt::test {

struct NoteFeed {
    NoteBuffer* b = nullptr;
    NoteFeed() = default;
    NoteFeed(NodeHarness& h, Node& n, size_t input) : b(&h.pool().notes(h.feed(n, input, PortKind::Note))) {}
    NoteFeed& on(size_t frame, uint8_t note, uint8_t velocity = 100, uint8_t channel = 0) {
        appendNoteOn(*b, frame, note, velocity, channel);
        return *this;
    }
    NoteFeed& off(size_t frame, uint8_t note, uint8_t channel = 0) {
        appendNoteOff(*b, frame, note, channel);
        return *this;
    }
    void clear() { b->count = 0; }
};

}  // namespace vt::test
