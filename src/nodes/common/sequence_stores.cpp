#include "nodes/common/sequence_stores.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace vt {

SequenceStores& sequenceStores() {
    static std::unique_ptr<SequenceStores> s = [] {
        auto p = std::make_unique<SequenceStores>();
        resetStores(*p);
        return p;
    }();
    return *s;
}

void resetStores(SequenceStores& s) {
    for (Clip& c : s.clips) c = Clip{};
    for (Chain& c : s.chains) c = Chain{};
    for (StepSequence& q : s.step_sequences) {
        q = StepSequence{};
        for (size_t k = 0; k < kStepChannels; ++k) q.channels[k].note = static_cast<uint8_t>(60 + k);
    }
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

}  // namespace vt
