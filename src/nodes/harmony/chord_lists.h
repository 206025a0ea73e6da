#pragma once
// Chord lists: Integer lists whose elements are note numbers that the writer
// computes into element buffers of its own. A chord is read once per block,
// from the first frame's lanes and each element's first entry; it is
// published by filling the element buffers and pointing lanes 0..n-1 at them.
#include <cstddef>
#include <cstdint>

#include "engine/node_description.h"
#include "nodes/common/lists.h"

namespace vt {

constexpr size_t kMaxChordNotes = kListLanes;

// A chord writer's element buffers, and the output list its lanes were last
// written into. Lanes 0..n-1 always name the same buffers and only the
// writer changes its own list, so after the first block only the count
// needs writing.
struct ChordElements {
    ElementBuffers buffers{};
    uint64_t lanes_written_to = 0;
};

// The notes of the chord list at `input`: 0 when it is unconnected, not an
// Integer list or empty, else min(count, 16) notes in list order.
size_t readChord(const Node& n, size_t input, int16_t (&notes)[kMaxChordNotes]);

// Publishes n notes (at most the buffers held) to list output `output`, each
// note filling every entry of its element buffer.
void publishChord(const Node& n, size_t output, ChordElements& elements, const int16_t* notes, size_t n_notes);

// Points lanes 0..count-1 of list output `output` at the element buffers and
// sets its count: for writers that fill the element buffers entry by entry.
void publishElements(const Node& n, size_t output, ChordElements& elements, size_t count);

// The setup and release hooks of a chord writer whose state S holds its
// ElementBuffers in `elements`: N Integer buffers taken when the node is made,
// given back when it goes.
template <class S, size_t N>
Error takeChordBuffers(Node& node, CreateContext& ctx) {
    return takeElementBuffers(*ctx.pool, PortKind::Integer, N, node.stateAs<S>().elements.buffers);
}
template <class S>
void releaseChordBuffers(Node* node) {
    releaseElementBuffers(*node->pool, node->stateAs<S>().elements.buffers);
}

// Notes in ascending order (signed).
void sortNotes(int16_t* notes, size_t n);

// Floored division and remainder, for degrees, inversions and pitch classes
// that may be negative.
constexpr int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
constexpr int64_t floorMod(int64_t a, int64_t b) { return a - floorDiv(a, b) * b; }

// A note computed wide, stored as the 16-bit signed value integer signals
// carry (two's complement wrap, as the chord makers' arithmetic is defined).
constexpr int16_t wrap16(int64_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

}  // namespace vt
