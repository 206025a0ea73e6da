#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "engine/error.h"
#include "engine/memory.h"
#include "engine/node_types.h"

namespace vt {

#pragma pack(push, 1)
struct NoteEvent {
    uint16_t frame;  // offset within the block
    uint8_t flags;   // bit 0: note-off
    uint8_t note;
    uint8_t velocity;  // 0-127
    uint8_t channel;
};
#pragma pack(pop)
static_assert(sizeof(NoteEvent) == 6);

constexpr uint8_t kNoteOff = 1;
constexpr size_t kMaxNoteEvents = 32;
constexpr size_t kListLanes = 16;

struct AudioBuffer {
    std::span<float> left;
    std::span<float> right;
    // The right side equals the left bit for bit this block (a mono signal).
    // A node that reads a marked input and treats both sides alike may compute
    // the left alone and copy it (markRightAsLeft). Only a node that sets the
    // mark on its output clears it again; the pool hands buffers out unmarked.
    uint8_t right_is_left = 0;
};

inline bool rightIsLeft(const AudioBuffer& b) { return b.right_is_left != 0; }
// Copies the first `frames` samples of the left side over the right and
// marks the buffer.
inline void markRightAsLeft(AudioBuffer& b, size_t frames) {
    std::copy_n(b.left.data(), frames, b.right.data());
    b.right_is_left = 1;
}
inline void clearRightIsLeft(AudioBuffer& b) { b.right_is_left = 0; }
struct ControlBuffer {
    std::span<float> data;
};
struct GateBuffer {
    std::span<uint8_t> data;
};
struct IntegerBuffer {
    std::span<int16_t> data;  // entry k stands for frame 4k
};
// Plugins read this in place: the 32 events, then the count.
struct NoteBuffer {
    NoteEvent events[kMaxNoteEvents];
    uint8_t count;
    uint8_t reserved;  // never written or read; plugins may copy the whole record
};
static_assert(sizeof(NoteBuffer) == 194 && offsetof(NoteBuffer, count) == 192);
struct ListFrame {
    uint16_t lanes[kListLanes];
};
struct ListBuffer {
    std::span<ListFrame> frames;
    uint8_t count;  // lanes in use, 0-16
};

struct FreeStack {
    std::span<uint64_t> slots;
    uint64_t count = 0;
};

constexpr uint64_t kFirstPoolIndex = 20;  // 0 is silence, 1-19 are never handed out
constexpr size_t kPoolKinds = 10;         // Audio .. Note List

constexpr size_t poolCapacity(PortKind k) { return k <= PortKind::Integer ? 5000 : 1000; }
// Position of a pool kind among the ten per-kind tables (Audio is 0).
constexpr size_t poolSlot(PortKind k) { return kindIndex(k) - kindIndex(PortKind::Audio); }

struct BufferPool {
    Allocator allocator{};
    std::span<AudioBuffer> audio_buffers;
    std::span<ControlBuffer> control_buffers;
    std::span<GateBuffer> gate_buffers;
    std::span<IntegerBuffer> integer_buffers;
    std::span<NoteBuffer> note_buffers;
    std::span<ListBuffer> list_buffers[5];  // Audio List .. Note List
    std::span<float> audio_storage;
    std::span<float> control_storage;
    std::span<uint8_t> gate_storage;
    std::span<int16_t> integer_storage;
    std::span<ListFrame> list_storage[5];
    uint64_t next_unused[kPoolKinds] = {};
    FreeStack free_stacks[kPoolKinds];

    AudioBuffer& audio(uint64_t i) { return audio_buffers[i]; }
    float* control(uint64_t i) { return control_buffers[i].data.data(); }
    uint8_t* gate(uint64_t i) { return gate_buffers[i].data.data(); }
    int16_t* integer(uint64_t i) { return integer_buffers[i].data.data(); }
    NoteBuffer& notes(uint64_t i) { return note_buffers[i]; }
    ListBuffer& list(PortKind k, uint64_t i) {
        return list_buffers[kindIndex(k) - kindIndex(PortKind::AudioList)][i];
    }

    // Buffers of a kind currently handed out.
    uint64_t inUse(PortKind kind) const {
        const size_t k = poolSlot(kind);
        return next_unused[k] - kFirstPoolIndex - free_stacks[k].count;
    }
};

// The one switch over the pool kinds: calls f(kind_constant) with a
// std::integral_constant naming the kind, so f can be written once as a
// generic lambda and branch at compile time. Other kinds call nothing.
template <PortKind K>
using KindConstant = std::integral_constant<PortKind, K>;

template <class F>
void visitPoolKind(PortKind k, F&& f) {
    switch (k) {
        case PortKind::Audio: f(KindConstant<PortKind::Audio>{}); break;
        case PortKind::Control: f(KindConstant<PortKind::Control>{}); break;
        case PortKind::Gate: f(KindConstant<PortKind::Gate>{}); break;
        case PortKind::Integer: f(KindConstant<PortKind::Integer>{}); break;
        case PortKind::Note: f(KindConstant<PortKind::Note>{}); break;
        case PortKind::AudioList: f(KindConstant<PortKind::AudioList>{}); break;
        case PortKind::ControlList: f(KindConstant<PortKind::ControlList>{}); break;
        case PortKind::GateList: f(KindConstant<PortKind::GateList>{}); break;
        case PortKind::IntegerList: f(KindConstant<PortKind::IntegerList>{}); break;
        case PortKind::NoteList: f(KindConstant<PortKind::NoteList>{}); break;
        default: break;
    }
}

// Builds the whole pool for `frames` per block from `alloc`. Storage comes
// zeroed from the allocator rather than being cleared here.
Error buildBufferPool(BufferPool& pool, Allocator alloc, size_t frames);

// Takes one buffer of a kind: the most recently returned one first, else a
// never-used one. The buffer comes back cleared.
Result<uint64_t> allocPortBuffer(BufferPool& pool, PortKind kind);

// Gives a buffer back to its kind's free stack. Indices below 20 are ignored.
void freePortBuffer(BufferPool& pool, PortKind kind, uint64_t index);

// Clears one buffer of a kind to silence.
void clearPoolBuffer(BufferPool& pool, PortKind kind, uint64_t index);

// Copies buffer `from` over buffer `to`, both of kind `kind`.
void copyPoolBuffer(BufferPool& pool, PortKind kind, uint64_t from, uint64_t to);

// Returns every block to the pool's allocator.
void releaseBufferPool(BufferPool& pool);

}  // namespace vt
