/*
 * Builds the fixed pool of port buffers once, then hands buffer indices out and takes them back.
 * buildBufferPool takes record arrays and zeroed sample storage from the allocator, slices the
 * storage into one equal span per buffer, and sets up a free stack for each pool kind.
 * allocPortBuffer serves an index from its kind's free stack first and from the never-used range
 * after that, and clears the buffer on the way out. freePortBuffer pushes the index back.
 * releaseBufferPool returns every block to the allocator stored in the pool.
 */
#include "engine/buffer_pool.h"

#include <algorithm>

#include <cstring>

namespace vt {

namespace {

template <class T>
bool take(Allocator& a, std::span<T>& out, size_t count, bool zeroed) {
    // Zero items succeeds with an empty span and asks for no allocation. The next guard refuses a
    // count whose byte size would overflow.
    if (count == 0) {
        out = {};
        return true;
    }
    if (count > SIZE_MAX / sizeof(T)) return false;
    T* p = a.make<T>(count, zeroed);
    if (!p) return false;
    out = std::span<T>(p, count);
    return true;
}

template <class T>
void give(Allocator& a, std::span<T>& s) {
    // Spans never taken are empty and skipped. The reset makes a second release give back nothing.
    if (s.data()) a.release(s.data(), s.size_bytes());
    s = {};
}

}  // namespace

Error buildBufferPool(BufferPool& out, Allocator alloc, size_t X) {
    // Built in a local pool and copied to `out` only at the end, so a failure leaves `out`
    // untouched.
    BufferPool p;
    p.allocator = alloc;
    Allocator& a = p.allocator;
    // A refused block gives back every one taken before it.
    auto refuse = [&p] {
        releaseBufferPool(p);
        return Error::OutOfMemory;
    };
    // Buffer records, in kind order.
    if (!take(a, p.audio_buffers, 5000, false) || !take(a, p.control_buffers, 5000, false) ||
        !take(a, p.gate_buffers, 5000, false) || !take(a, p.integer_buffers, 5000, false) ||
        !take(a, p.note_buffers, 1000, false))
        return refuse();
    for (auto& lb : p.list_buffers)
        if (!take(a, lb, 1000, false)) return refuse();
    // Sample storage, zeroed by the allocator.
    if (!take(a, p.audio_storage, 10000 * X, true) || !take(a, p.control_storage, 5000 * X, true) ||
        !take(a, p.gate_storage, 5000 * X, true) || !take(a, p.integer_storage, 5000 * (X / 4), true))
        return refuse();
    for (auto& ls : p.list_storage)
        if (!take(a, ls, 1000 * X, true)) return refuse();

    // Carve each kind's storage into equal consecutive slices.
    for (size_t i = 0; i < 5000; ++i) {
        p.audio_buffers[i].right_is_left = 0;
        // Each audio buffer has its two channels side by side, hence 2 * 5000 * X floats. With X =
        // 128, buffer 3 has left at 768..895 and right at 896..1023.
        p.audio_buffers[i].left = p.audio_storage.subspan(2 * i * X, X);
        p.audio_buffers[i].right = p.audio_storage.subspan((2 * i + 1) * X, X);
        p.control_buffers[i].data = p.control_storage.subspan(i * X, X);
        p.gate_buffers[i].data = p.gate_storage.subspan(i * X, X);
        // Integer buffers hold X / 4 values each. With X = 256, buffer 2 covers 128..191.
        p.integer_buffers[i].data = p.integer_storage.subspan(i * (X / 4), X / 4);
    }
    // Note buffers get no slice; only their count is reset.
    for (size_t i = 0; i < 1000; ++i) p.note_buffers[i].count = 0;
    for (size_t k = 0; k < 5; ++k) {
        for (size_t i = 0; i < 1000; ++i) {
            p.list_buffers[k][i].frames = p.list_storage[k].subspan(i * X, X);
            p.list_buffers[k][i].count = 0;
        }
    }
    for (size_t k = 0; k < kPoolKinds; ++k) {
        // Each kind's free stack can hold that kind's full capacity, so every index handed out
        // fits when it is freed. k counts kinds from Audio.
        if (!take(a, p.free_stacks[k].slots, poolCapacity(static_cast<PortKind>(k + kindIndex(PortKind::Audio))), false))
            return refuse();
        p.free_stacks[k].count = 0;
        // Indices below kFirstPoolIndex are never handed out, and freePortBuffer ignores them.
        p.next_unused[k] = kFirstPoolIndex;
    }
    out = p;
    return Error::None;
}

namespace {

// The storage of buffer i of a pool kind, as a byte range; a Note buffer is
// its whole record. The list count is handled by the callers.
template <PortKind K>
std::span<std::byte> bytesOf(BufferPool& p, uint64_t i) {
    auto bytes = [](auto span) { return std::as_writable_bytes(span); };
    if constexpr (K == PortKind::Audio) return {};  // two channels: see callers
    else if constexpr (K == PortKind::Control) return bytes(p.control_buffers[i].data);
    else if constexpr (K == PortKind::Gate) return bytes(p.gate_buffers[i].data);
    else if constexpr (K == PortKind::Integer) return bytes(p.integer_buffers[i].data);
    else if constexpr (K == PortKind::Note) return bytes(std::span<NoteBuffer>(&p.note_buffers[i], 1));
    else return bytes(p.list(K, i).frames);
}

}  // namespace

void clearPoolBuffer(BufferPool& p, PortKind kind, uint64_t i) {
    visitPoolKind(kind, [&](auto k) {
        constexpr PortKind K = decltype(k)::value;
        if constexpr (K == PortKind::Audio) {
            // Both channels are zeroed and the right-is-left flag is cleared.
            std::ranges::fill(p.audio_buffers[i].left, 0.0f);
            std::ranges::fill(p.audio_buffers[i].right, 0.0f);
            clearRightIsLeft(p.audio_buffers[i]);
        } else if constexpr (K == PortKind::Note) {
            // Only the count is reset; stale events past it stay in place.
            p.note_buffers[i].count = 0;
        } else {
            // A list's count lies outside its frames, so it is reset separately.
            std::ranges::fill(bytesOf<K>(p, i), std::byte{0});
            if constexpr (isListKind(K)) p.list(K, i).count = 0;
        }
    });
}

void copyPoolBuffer(BufferPool& p, PortKind kind, uint64_t from, uint64_t to) {
    visitPoolKind(kind, [&](auto k) {
        constexpr PortKind K = decltype(k)::value;
        if constexpr (K == PortKind::Audio) {
            std::ranges::copy(p.audio_buffers[from].left, p.audio_buffers[to].left.begin());
            std::ranges::copy(p.audio_buffers[from].right, p.audio_buffers[to].right.begin());
            // The flag is copied along with the samples, so the copy reads the same as the source.
            p.audio_buffers[to].right_is_left = p.audio_buffers[from].right_is_left;
        } else {
            // For a Note buffer this copies the whole record, count included.
            std::ranges::copy(bytesOf<K>(p, from), bytesOf<K>(p, to).begin());
            if constexpr (isListKind(K)) p.list(K, to).count = p.list(K, from).count;
        }
    });
}

Result<uint64_t> allocPortBuffer(BufferPool& p, PortKind kind) {
    if (!isPoolKind(kind)) return std::unexpected(Error::UnsupportedType);
    const size_t k = poolSlot(kind);
    uint64_t index;
    FreeStack& fs = p.free_stacks[k];
    // Freed indices are reused last-in first-out before the untouched range is used. OutOfBuffers
    // comes only when both are used up.
    if (fs.count > 0) {
        index = fs.slots[--fs.count];
    } else {
        if (p.next_unused[k] >= poolCapacity(kind)) return std::unexpected(Error::OutOfBuffers);
        index = p.next_unused[k]++;
    }
    // Every index is cleared before it is returned, so a reused buffer keeps nothing from its
    // previous holder.
    clearPoolBuffer(p, kind, index);
    return index;
}

void freePortBuffer(BufferPool& p, PortKind kind, uint64_t index) {
    if (!isPoolKind(kind) || index < kFirstPoolIndex) return;
    const size_t k = poolSlot(kind);
    FreeStack& fs = p.free_stacks[k];
    // Indices never handed out are ignored, and so are pushes onto a full stack.
    if (index >= p.next_unused[k] || fs.count >= fs.slots.size()) return;
    fs.slots[fs.count++] = index;
}

void releaseBufferPool(BufferPool& p) {
    Allocator& a = p.allocator;
    // A pool that was never built has no allocator and nothing to give back.
    if (!a.alloc) return;
    give(a, p.audio_storage);
    give(a, p.control_storage);
    give(a, p.gate_storage);
    give(a, p.integer_storage);
    for (auto& ls : p.list_storage) give(a, ls);
    give(a, p.audio_buffers);
    give(a, p.control_buffers);
    give(a, p.gate_buffers);
    give(a, p.integer_buffers);
    give(a, p.note_buffers);
    for (auto& lb : p.list_buffers) give(a, lb);
    for (auto& fs : p.free_stacks) give(a, fs.slots);
}

}  // namespace vt
