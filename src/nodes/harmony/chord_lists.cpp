/*
 * Reads a chord from an Integer-list input and publishes chords through a writer's own element
 * buffers. publishChord fills each buffer with its note, then hands off to publishElements.
 * publishElements rewrites the lane table only when the output buffer differs from the one
 * recorded in ChordElements; otherwise it only sets the count.
 */
#include "nodes/harmony/chord_lists.h"

#include <algorithm>

#include "nodes/common/frame.h"

namespace vt {

size_t readChord(const Node& n, size_t input, int16_t (&notes)[kMaxChordNotes]) {
    if (!inputConnected(n, input) || n.inputs[input].kind != PortKind::IntegerList) return 0;
    const ListBuffer& list = listIn(n, input);
    const size_t count = laneCount(list);
    if (count == 0 || list.frames.empty()) return 0;
    for (size_t j = 0; j < count; ++j)
        notes[j] = n.pool->integer(laneIndex(*n.pool, PortKind::Integer, list.frames[0].lanes[j]))[0];
    return count;
}

void publishElements(const Node& n, size_t output, ChordElements& elements, size_t count) {
    if (!outputWritable(n, output, PortKind::IntegerList)) return;
    ListBuffer& list = listOut(n, output);
    const ElementBuffers& b = elements.buffers;
    // The lanes are written on the first block and again whenever the output moves to another
    // buffer.
    if (elements.lanes_written_to != n.outputs[output].buffer) {
        writeConstantLanes(list, b.index, b.count);
        elements.lanes_written_to = n.outputs[output].buffer;
    }
    // The count is capped by the buffers held: 20 asked for with 16 buffers gives 16.
    list.count = static_cast<uint8_t>(std::min<size_t>(count, b.count));
}

void publishChord(const Node& n, size_t output, ChordElements& elements, const int16_t* notes, size_t n_notes) {
    n_notes = std::min<size_t>(n_notes, elements.buffers.count);
    const size_t entries = integerEntries();
    for (size_t j = 0; j < n_notes; ++j) std::fill_n(n.pool->integer(elements.buffers.index[j]), entries, notes[j]);
    publishElements(n, output, elements, n_notes);
}

void sortNotes(int16_t* notes, size_t n) { std::sort(notes, notes + n); }

}  // namespace vt
