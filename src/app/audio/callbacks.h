#pragma once
// The two functions the audio library's thread runs for every host buffer;
// they mix in the sample preview (engine/sample_preview.h).
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/stream_config.h"
#include "engine/error.h"
#include "engine/graph.h"
#include "engine/memory.h"
#include "engine/sample_preview.h"

namespace vt {

// What the audio thread carries from one host buffer to the next.
struct AudioCallbackState {
    float outputChannelBuffers[kMaxDeviceChannels][kMaxBlockSize] = {};  // the block's mix before gain
    float previewMixBuffers[2][kMaxBlockSize] = {};                    // used while paused
    uint64_t blockReadPosition = 0;  // frames of the current block already written
    Error last_error = Error::None;  // reported once until a block succeeds again
};
AudioCallbackState& audioCallbackState();

// The library's callback: always asks the library to go on (0); writes
// silence until a render function is attached and once the context is no
// longer running. Marks the context when the device stops taking audio.
int audioStreamCallback(void* out, void* in, unsigned int frames, double stream_time, unsigned int status,
                        void* user);

// The render function over the process-wide graph, state and preview.
void audioBlockCallback(float* out, size_t out_count, const float* in, size_t in_count, size_t frames);

// The same over a given graph, state and preview: host buffers of any length
// become engine blocks of block_size frames.
void renderAudio(Graph& g, AudioCallbackState& st, SamplePreview& preview, float* out, size_t out_count,
                 const float* in, size_t in_count, size_t frames);

}  // namespace vt
