#include "nodes/common/sequence_stores.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace vt {

namespace {

// The edit copy and three published buffers. Of the published ones the GUI
// thread holds one (`back`, which it fills), the audio thread holds one
// (`front`, which it reads) and the third waits in `middle`, with kFresh set
// while it is newer than the audio thread's. Each side only ever touches the
// buffer it holds; the two trade through `middle` with atomic exchanges.
struct PublishedStores {
    static constexpr uint8_t kFresh = 4;
    SequenceStores edit;
    SequenceStores buffers[3];
    uint8_t back = 0;   // GUI thread
    uint8_t front = 2;  // audio thread
    std::atomic<uint8_t> middle{1};

    PublishedStores() {
        resetStores(edit);
        for (SequenceStores& b : buffers) resetStores(b);
    }
};

// Static storage: made before main, so the audio thread's first read neither
// allocates nor builds anything.
PublishedStores published;

}  // namespace

SequenceStores& sequenceStores() { return published.edit; }

void publishSequenceStores() {
    published.buffers[published.back] = published.edit;
    // Release: the copy above is visible to whoever takes this buffer.
    const uint8_t old = published.middle.exchange(published.back | PublishedStores::kFresh, std::memory_order_acq_rel);
    published.back = old & 3;
}

const SequenceStores& audioSequenceStores() {
    if (published.middle.load(std::memory_order_relaxed) & PublishedStores::kFresh) {
        // Acquire: the GUI thread's copy into this buffer happened before.
        const uint8_t old = published.middle.exchange(published.front, std::memory_order_acq_rel);
        published.front = old & 3;
    }
    return published.buffers[published.front];
}

void resetStores(SequenceStores& s) {
    for (Clip& c : s.clips) c = Clip{};
    for (Chain& c : s.chains) c = Chain{};
    for (StepSequence& q : s.step_sequences) q = initialStepSequence();
}

StepSequence initialStepSequence() {
    StepSequence q;
    for (size_t k = 0; k < kStepChannels; ++k) q.channels[k].note = static_cast<uint8_t>(60 + k);
    return q;
}

namespace {

template <class T, size_t N>
const T* findByName(const T (&slots)[N], std::string_view name) {
    for (const T& t : slots)
        if (t.in_use && std::string_view(t.name, t.name_len) == name) return &t;
    return nullptr;
}

}  // namespace

const Clip* findClip(const SequenceStores& s, std::string_view name) { return findByName(s.clips, name); }
const Chain* findChain(const SequenceStores& s, std::string_view name) { return findByName(s.chains, name); }
const StepSequence* findStepSequence(const SequenceStores& s, std::string_view name) {
    return findByName(s.step_sequences, name);
}

void setStoreName(char (&buf)[kStoreNameBytes + 1], uint8_t& len, std::string_view name) {
    const size_t n = std::min(name.size(), kStoreNameBytes);
    std::memset(buf, 0, sizeof buf);
    std::memcpy(buf, name.data(), n);
    len = static_cast<uint8_t>(n);
}

void nameNewSlot(char (&buf)[kStoreNameBytes + 1], uint8_t& len, std::string_view prefix, size_t slot) {
    char name[kStoreNameBytes + 1];
    const int n = std::snprintf(name, sizeof name, "%.*s %zu", static_cast<int>(prefix.size()), prefix.data(), slot + 1);
    setStoreName(buf, len, n < 0 ? prefix : std::string_view(name, std::min<size_t>(static_cast<size_t>(n), kStoreNameBytes)));
}

}  // namespace vt
