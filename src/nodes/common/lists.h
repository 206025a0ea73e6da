#pragma once
// List signals. A list carries up to 16 signals of one scalar kind on one
// cable: per frame, 16 lanes, each the pool index of a buffer of the element
// kind, and one count for the block saying how many lanes are valid. Lists
// move indices, never samples; only the types that turn a list back into
// values read the element buffers, and they read them through laneIndex, which
// maps an index outside the element pool to the silent buffer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/buffer_pool.h"
#include "engine/error.h"
#include "engine/node.h"

namespace vt {

// ---- List kinds ---------------------------------------------------------------

namespace list_detail {
using KindTable = std::array<std::optional<PortKind>, kPortKindCount>;
constexpr KindTable elementKinds() {
    KindTable t{};
    for (uint8_t k = kindIndex(PortKind::AudioList); k <= kindIndex(PortKind::NoteList); ++k)
        t[k] = static_cast<PortKind>(k - kListKindOffset);
    return t;
}
constexpr KindTable listKinds() {
    KindTable t{};
    for (uint8_t k = kindIndex(PortKind::Audio); k <= kindIndex(PortKind::Note); ++k)
        t[k] = static_cast<PortKind>(k + kListKindOffset);
    return t;
}
inline constexpr KindTable kElementKinds = elementKinds();
inline constexpr KindTable kListKinds = listKinds();
}  // namespace list_detail

// The scalar kind a list kind carries; none for every other kind (Generic,
// scalar kinds, or a byte outside the enumeration).
constexpr std::optional<PortKind> elementKind(PortKind k) {
    return kindIndex(k) < kPortKindCount ? list_detail::kElementKinds[kindIndex(k)] : std::nullopt;
}
// The list kind of a scalar kind; none for every other kind.
constexpr std::optional<PortKind> listKind(PortKind k) {
    return kindIndex(k) < kPortKindCount ? list_detail::kListKinds[kindIndex(k)] : std::nullopt;
}

// ---- Reading and writing list ports ---------------------------------------------

// The list at pool index i of a list kind; the silent list (index 0) for an
// index outside the pool.
ListBuffer& listAt(BufferPool& pool, PortKind list_kind, uint64_t i);

inline ListBuffer& listIn(const Node& n, size_t input) {
    return listAt(*n.pool, n.inputs[input].kind, n.inputs[input].buffer);
}
inline ListBuffer& listOut(const Node& n, size_t output) {
    return listAt(*n.pool, n.outputs[output].kind, n.outputs[output].buffer);
}

// How many element buffers of a scalar kind the pool holds.
size_t elementPoolSize(const BufferPool& pool, PortKind element_kind);

// The element buffer a lane names, or 0 (the silent buffer) when the lane
// holds an index outside the element kind's pool.
inline uint64_t laneIndex(const BufferPool& pool, PortKind element_kind, uint16_t lane) {
    return lane < elementPoolSize(pool, element_kind) ? lane : 0;
}

// The lanes valid this block: count, never above 16.
inline size_t laneCount(const ListBuffer& l) { return l.count < kListLanes ? l.count : kListLanes; }

// Writes `count` lanes into frame 0 and copies that frame across the block:
// the writer of a list whose lanes do not change within the block. Lanes at
// and above count keep what they held.
void writeConstantLanes(ListBuffer& out, const uint16_t* lanes, size_t count);

// Copies a whole list, count and every frame's lanes, into another list's own
// storage. Switches hand lists on this way, so no two outputs ever share
// lane storage.
void copyList(const ListBuffer& from, ListBuffer& to);

// Copies element `lane` of a list into a scalar buffer of its element kind over
// the whole block, reading the lane per frame (per integer entry from the
// entry's first frame). Note elements are not read.
void copyElement(BufferPool& pool, PortKind element_kind, const ListBuffer& list, size_t lane, uint64_t to);

// ---- Private element buffers ------------------------------------------------------
// A writer whose elements are values it computes (a chord's notes, a voice's
// gate) owns one element buffer per lane it can fill, taken when the node is
// made and given back when it goes.

struct ElementBuffers {
    PortKind kind = PortKind::Empty;
    uint8_t count = 0;
    uint16_t index[kListLanes] = {};
};

// Takes `count` (at most 16) zeroed buffers of a scalar kind. On failure gives
// back what it took and answers the pool's error ("OutOfBuffers").
Error takeElementBuffers(BufferPool& pool, PortKind element_kind, size_t count, ElementBuffers& out);

// Gives every buffer back; the record is left empty.
void releaseElementBuffers(BufferPool& pool, ElementBuffers& buffers);

}  // namespace vt
