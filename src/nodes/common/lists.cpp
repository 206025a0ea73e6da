/*
 * Resolves list ports to their buffers and moves list contents between them. Lanes hold pool
 * indices, so every lookup checks an index and falls back to index 0, the silent buffer, instead
 * of reading past a pool. A writer's own element buffers are taken one by one and given back in
 * reverse order.
 */
#include "nodes/common/lists.h"

#include <algorithm>

#include "engine/globals.h"

namespace vt {

ListBuffer& listAt(BufferPool& pool, PortKind list_kind, uint64_t i) {
    // A non-list kind is treated as AudioList, so the subtraction below always lands inside the
    // list_buffers table.
    const PortKind k = isListKind(list_kind) ? list_kind : PortKind::AudioList;
    std::span<ListBuffer> lists = pool.list_buffers[kindIndex(k) - kindIndex(PortKind::AudioList)];
    // Example: i = 5 in a pool of 3 lists gives lists[0], the silent list. Any non-list kind also
    // gets lists[0].
    return lists[isListKind(list_kind) && i < lists.size() ? i : 0];
}

size_t elementPoolSize(const BufferPool& pool, PortKind element_kind) {
    switch (element_kind) {
        case PortKind::Audio: return pool.audio_buffers.size();
        case PortKind::Control: return pool.control_buffers.size();
        case PortKind::Gate: return pool.gate_buffers.size();
        case PortKind::Integer: return pool.integer_buffers.size();
        case PortKind::Note: return pool.note_buffers.size();
        default: return 0;
    }
}

void writeConstantLanes(ListBuffer& out, const uint16_t* lanes, size_t count) {
    // A count above 16 is cut to 16, so the uint8_t count and the lane copies stay inside each
    // frame's lanes.
    count = std::min(count, kListLanes);
    out.count = static_cast<uint8_t>(count);
    if (out.frames.empty()) return;
    std::copy_n(lanes, count, out.frames[0].lanes);
    // Frames from 1 on copy frame 0, so every frame of the block ends identical.
    for (size_t f = 1; f < out.frames.size(); ++f) std::copy_n(out.frames[0].lanes, count, out.frames[f].lanes);
}

void copyList(const ListBuffer& from, ListBuffer& to) {
    // Copying a list onto itself returns at once.
    if (&from == &to) return;
    to.count = static_cast<uint8_t>(laneCount(from));
    // Only the shorter of the two frame arrays is copied, so a shorter target takes just its own
    // length.
    std::copy_n(from.frames.data(), std::min(from.frames.size(), to.frames.size()), to.frames.data());
}

void copyElement(BufferPool& pool, PortKind element_kind, const ListBuffer& list, size_t lane, uint64_t to) {
    if (lane >= kListLanes) return;
    const size_t frames = std::min(block_size, list.frames.size());
    // Each frame's lane is checked against the element pool, so an index outside it reads the
    // silent buffer for that frame.
    auto source = [&](size_t f) { return laneIndex(pool, element_kind, list.frames[f].lanes[lane]); };
    switch (element_kind) {
        case PortKind::Audio: {
            AudioBuffer& out = pool.audio(to);
            for (size_t f = 0; f < frames; ++f) {
                const AudioBuffer& in = pool.audio(source(f));
                out.left[f] = in.left[f];
                out.right[f] = in.right[f];
            }
            break;
        }
        case PortKind::Control: {
            float* out = pool.control(to);
            for (size_t f = 0; f < frames; ++f) out[f] = pool.control(source(f))[f];
            break;
        }
        case PortKind::Gate: {
            uint8_t* out = pool.gate(to);
            for (size_t f = 0; f < frames; ++f) out[f] = pool.gate(source(f))[f];
            break;
        }
        case PortKind::Integer: {
            // Entry k stands for frames 4k..4k+3; its lanes are those of frame 4k.
            int16_t* out = pool.integer(to);
            // Example: with 8 frames, k runs 0 and 1, reading lanes at frames 0 and 4. A trailing
            // group of fewer than 4 frames is not written.
            for (size_t k = 0; 4 * k + 3 < frames; ++k) out[k] = pool.integer(source(4 * k))[k];
            break;
        }
        default: break;  // Note elements are not read as values
    }
}

Error takeElementBuffers(BufferPool& pool, PortKind element_kind, size_t count, ElementBuffers& out) {
    // Reset first, so an unsupported kind or a failed take leaves an empty record.
    out = ElementBuffers{element_kind, 0, {}};
    if (!listKind(element_kind)) return Error::UnsupportedType;
    count = std::min(count, kListLanes);
    for (size_t i = 0; i < count; ++i) {
        auto index = allocPortBuffer(pool, element_kind);
        if (!index) {
            // Buffers already taken go back before the pool's error is returned.
            releaseElementBuffers(pool, out);
            return index.error();
        }
        out.index[out.count++] = static_cast<uint16_t>(*index);
    }
    return Error::None;
}

void releaseElementBuffers(BufferPool& pool, ElementBuffers& buffers) {
    // Given back newest first, so the pool's free stack ends as it began.
    while (buffers.count > 0) freePortBuffer(pool, buffers.kind, buffers.index[--buffers.count]);
    buffers = ElementBuffers{};
}

}  // namespace vt
