#pragma once
// The edits of the step-sequence store that touch more than one field, and
// the ranges every step sequence in use is held to. The Step Seq tab makes
// them on the edit copy and publishes afterwards; a patch load brings its
// sequences into range with clampStepSequence.
#include <cstdint>
#include <optional>

#include "nodes/common/sequence_stores.h"

namespace vt {

constexpr uint8_t kMinStepChannels = 1;
constexpr uint8_t kMinStepGroup = 2;
constexpr uint8_t kMaxStepGroup = 8;
constexpr uint8_t kMaxStepValue = 127;  // velocities, notes and randomness amounts

// Takes the first free slot for a new sequence named "Seq <slot + 1>" (other
// slots may hold the same name): 8 channels on notes 60-67, 16 steps each,
// group size 4, all steps off. Nothing when all slots are in use.
std::optional<size_t> createStepSequence(SequenceStores& s);

// Turns every step of the channel off, also those past its length.
void clearStepChannel(StepChannel& c);

// Gives channels 0 .. num_channels - 1 one length, held to 1-64.
void setAllStepLengths(StepSequence& q, uint8_t length);

// Holds a sequence from outside (a patch file) to the ranges the editor and
// the players assume: 1-16 channels, group size 2-8 (0, which no edit makes,
// becomes 4), lengths 1-64, notes, velocities and randomness 0-127.
void clampStepSequence(StepSequence& q);

}  // namespace vt
