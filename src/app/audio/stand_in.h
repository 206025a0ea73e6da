#pragma once
// The graph's stand-in clock. Edits, undo, placing and saving all go through
// the engine's command ring, which only a running block drains. Once the
// stream has stopped on its own (its device unplugged, its sound server gone
// or frozen) no callback comes to run the blocks, so a thread of our own
// runs them instead, at the stream's pace, into a buffer no one hears. The
// GUI thread starts it when it says the stream stopped and stops it when the
// stream calls back again or at shut-down.
#include <cstdint>

#include "app/audio/stream.h"

namespace vt {

// Starts running the context's render function every `frames` frames at
// `sample_rate`, for a device of `output_channels`; the stream's callback
// plays silence meanwhile. Nothing when it already runs. False when no
// thread could be had.
bool startStandIn(AudioCallbackContext& ctx, uint32_t frames, uint32_t sample_rate, uint32_t output_channels);

// Ends the stand-in and waits for its thread (at most one buffer's time),
// then gives the graph back to the stream's callback. Nothing when it does
// not run.
void stopStandIn();

bool standInRunning();

}  // namespace vt
