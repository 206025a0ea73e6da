#include "engine/buffer_pool.h"

#include <cstring>

namespace vt {

namespace {

template <class T>
bool take(Allocator& a, std::span<T>& out, size_t count, bool zeroed) {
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
    if (s.data()) a.release(s.data(), s.size_bytes());
    s = {};
}

}  // namespace

Error buildBufferPool(BufferPool& out, Allocator alloc, size_t X) {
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
        p.audio_buffers[i].left = p.audio_storage.subspan(2 * i * X, X);
        p.audio_buffers[i].right = p.audio_storage.subspan((2 * i + 1) * X, X);
        p.control_buffers[i].data = p.control_storage.subspan(i * X, X);
        p.gate_buffers[i].data = p.gate_storage.subspan(i * X, X);
        p.integer_buffers[i].data = p.integer_storage.subspan(i * (X / 4), X / 4);
    }
    for (size_t i = 0; i < 1000; ++i) p.note_buffers[i].count = 0;
    for (size_t k = 0; k < 5; ++k) {
        for (size_t i = 0; i < 1000; ++i) {
            p.list_buffers[k][i].frames = p.list_storage[k].subspan(i * X, X);
            p.list_buffers[k][i].count = 0;
        }
    }
    for (size_t k = 0; k < kPoolKinds; ++k) {
        if (!take(a, p.free_stacks[k].slots, poolCapacity(static_cast<uint8_t>(k + 2)), false))
            return refuse();
        p.free_stacks[k].count = 0;
        p.next_unused[k] = kFirstPoolIndex;
    }
    out = p;
    return Error::None;
}

void clearPoolBuffer(BufferPool& p, uint8_t kind, uint64_t i) {
    switch (kind) {
        case 2:
            std::memset(p.audio_buffers[i].left.data(), 0, p.audio_buffers[i].left.size_bytes());
            std::memset(p.audio_buffers[i].right.data(), 0, p.audio_buffers[i].right.size_bytes());
            break;
        case 3: std::memset(p.control_buffers[i].data.data(), 0, p.control_buffers[i].data.size_bytes()); break;
        case 4: std::memset(p.gate_buffers[i].data.data(), 0, p.gate_buffers[i].data.size_bytes()); break;
        case 5:
            if (!p.integer_buffers[i].data.empty())
                std::memset(p.integer_buffers[i].data.data(), 0, p.integer_buffers[i].data.size_bytes());
            break;
        case 6: p.note_buffers[i].count = 0; break;
        default: {
            ListBuffer& lb = p.list_buffers[kind - 7][i];
            std::memset(lb.frames.data(), 0, lb.frames.size_bytes());
            lb.count = 0;
        }
    }
}

Result<uint64_t> allocPortBuffer(BufferPool& p, uint8_t kind_byte) {
    uint8_t kind = kind_byte & 15;
    if (!isPoolKind(kind)) return std::unexpected(Error::UnsupportedType);
    size_t k = kind - 2u;
    uint64_t index;
    FreeStack& fs = p.free_stacks[k];
    if (fs.count > 0) {
        index = fs.slots[--fs.count];
    } else {
        if (p.next_unused[k] >= poolCapacity(kind)) return std::unexpected(Error::OutOfBuffers);
        index = p.next_unused[k]++;
    }
    clearPoolBuffer(p, kind, index);
    return index;
}

void freePortBuffer(BufferPool& p, uint8_t kind_byte, uint64_t index) {
    uint8_t kind = kind_byte & 15;
    if (!isPoolKind(kind) || index < kFirstPoolIndex) return;
    FreeStack& fs = p.free_stacks[kind - 2u];
    if (index >= p.next_unused[kind - 2u] || fs.count >= fs.slots.size()) return;
    fs.slots[fs.count++] = index;
}

void releaseBufferPool(BufferPool& p) {
    Allocator& a = p.allocator;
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
