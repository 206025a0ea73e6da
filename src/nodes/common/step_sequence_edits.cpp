/*
 * Carries out the multi-field step-sequence edits on a store passed in: a new sequence claims the
 * first free slot from the initial sequence, and clamping pulls each field of a loaded sequence
 * into range.
 */
#include "nodes/common/step_sequence_edits.h"

#include <algorithm>
#include <cstdio>

namespace vt {

std::optional<size_t> createStepSequence(SequenceStores& s) {
    return claimFreeSlot(s.step_sequences, initialStepSequence(), "Seq");
}

void clearStepChannel(StepChannel& c) { std::fill(std::begin(c.velocities), std::end(c.velocities), uint8_t{0}); }

void setAllStepLengths(StepSequence& q, uint8_t length) {
    // Out-of-range lengths are pulled to the ends: 0 becomes 1, 200 becomes 64.
    const auto m = std::clamp<uint8_t>(length, 1, kChannelSteps);
    // A stored channel count above 16 still never indexes past the channel array.
    const size_t n = std::min<size_t>(q.num_channels, kStepChannels);
    for (size_t c = 0; c < n; ++c) q.channels[c].length = m;
}

void clampStepSequence(StepSequence& q) {
    q.num_channels = std::clamp<uint8_t>(q.num_channels, kMinStepChannels, kStepChannels);
    // Example: 0 becomes 4, 1 becomes 2, 9 becomes 8.
    q.group_size = q.group_size == 0 ? 4 : std::clamp(q.group_size, kMinStepGroup, kMaxStepGroup);
    // All 16 channels are held in range, not just those counted, so raising num_channels later
    // exposes no bad values.
    for (StepChannel& c : q.channels) {
        for (uint8_t& v : c.velocities) v = std::min(v, kMaxStepValue);
        c.length = std::clamp<uint8_t>(c.length, 1, kChannelSteps);
        c.note = std::min(c.note, kMaxStepValue);
        c.velocity_rand = std::min(c.velocity_rand, kMaxStepValue);
        c.timing_rand = std::min(c.timing_rand, kMaxStepValue);
    }
}

}  // namespace vt
