#pragma once
// Rings that a node fills on the audio thread and a panel view reads on the
// GUI thread without a lock. The node stores each slot as a relaxed atomic and
// then publishes the write position with release; the view loads the position
// with acquire and copies the ring oldest first, so every slot it reads is
// whole and every index stays inside the ring. A copy may mix two blocks.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vt {

template <class T>
inline T loadAcquire(const T& v) {
    return std::atomic_ref<T>(const_cast<T&>(v)).load(std::memory_order_acquire);
}
template <class T>
inline void storeRelease(T& v, T x) {
    std::atomic_ref<T>(v).store(x, std::memory_order_release);
}

// Copies up to out.size() of the ring's `count` slots, oldest first: from
// slot 0 while the ring fills, from the write position `pos` once it is full.
// Answers how many were copied.
inline size_t copyOldestFirst(std::span<const float> ring, uint64_t count, uint64_t pos, std::span<float> out) {
    const size_t n_ring = ring.size();
    if (n_ring == 0) return 0;
    // While the ring fills, the write position is the count; one published
    // earlier than the count read beside it holds the copy to the slots it
    // covers.
    if (count < n_ring) count = std::min<uint64_t>(count, pos);
    const size_t n = std::min<size_t>(std::min<uint64_t>(count, n_ring), out.size());
    const size_t start = count < n_ring ? 0 : static_cast<size_t>(pos % n_ring);
    for (size_t k = 0; k < n; ++k)
        out[k] = std::atomic_ref<float>(const_cast<float&>(ring[(start + k) % n_ring])).load(std::memory_order_relaxed);
    return n;
}

}  // namespace vt
