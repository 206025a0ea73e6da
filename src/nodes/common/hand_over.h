#pragma once
// Handing a loaded resource (a sample, a SoundFont) from the GUI thread to a
// playing node without the audio thread ever loading, freeing or waiting.
//
// The GUI thread loads, then publishes into `pending`. At the start of a
// block the audio thread takes `pending` with one atomic exchange; what it
// played before goes into a retired slot, and the GUI thread frees it at its
// next load (or `release` does). The audio thread never touches a retired or
// replaced object again, so nothing it reads can be freed under it.
//
// Two retired slots: a take can start before the GUI thread empties the
// retired slots for a new load and store after it did; with the next take
// that is at most two retired objects waiting for the GUI thread at once.
#include <atomic>

namespace vt {

template <class T>
struct HandOver {
    T* current = nullptr;  // the audio thread's own
    T* pending = nullptr;  // published by the GUI thread, not yet taken
    T* retired[2] = {};    // let go of by the audio thread, freed by the GUI thread
};

namespace hand_over_detail {
template <class T>
std::atomic_ref<T*> slot(T*& p) {
    return std::atomic_ref<T*>(p);
}
}  // namespace hand_over_detail

// Audio thread, start of a block: takes a published object. True when
// `current` changed.
template <class T>
bool takePending(HandOver<T>& h) {
    using hand_over_detail::slot;
    if (!slot(h.pending).load(std::memory_order_acquire)) return false;
    T** free_slot = nullptr;
    for (T*& r : h.retired)
        if (!slot(r).load(std::memory_order_acquire)) {
            free_slot = &r;
            break;
        }
    if (!free_slot) return false;  // only the GUI thread empties a slot; the take waits for it
    T* fresh = slot(h.pending).exchange(nullptr, std::memory_order_acq_rel);
    if (!fresh) return false;
    if (h.current) slot(*free_slot).store(h.current, std::memory_order_release);
    h.current = fresh;
    return true;
}

// GUI thread: frees what the audio thread let go of and what it has not
// taken yet.
template <class T, class Free>
void collectRetired(HandOver<T>& h, Free free) {
    using hand_over_detail::slot;
    if (T* p = slot(h.pending).exchange(nullptr, std::memory_order_acq_rel)) free(p);
    for (T*& r : h.retired)
        if (T* p = slot(r).exchange(nullptr, std::memory_order_acq_rel)) free(p);
}

// GUI thread: replaces whatever waits with `fresh` (none publishes nothing);
// the audio thread takes it at its next block.
template <class T, class Free>
void publish(HandOver<T>& h, T* fresh, Free free) {
    collectRetired(h, free);
    if (fresh) hand_over_detail::slot(h.pending).store(fresh, std::memory_order_release);
}

// While the audio thread is held off (restore under the edit lock): `fresh`
// plays from the next block on.
template <class T, class Free>
void installDirectly(HandOver<T>& h, T* fresh, Free free) {
    collectRetired(h, free);
    if (h.current) free(h.current);
    h.current = fresh;
}

// When the node goes (release): frees every object the node holds.
template <class T, class Free>
void releaseAll(HandOver<T>& h, Free free) {
    installDirectly(h, static_cast<T*>(nullptr), free);
}

}  // namespace vt
