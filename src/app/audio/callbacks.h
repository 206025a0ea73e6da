#pragma once
// The two functions the audio library's thread runs for every host buffer,
// and the sample preview they play.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/stream_config.h"
#include "engine/error.h"
#include "engine/graph.h"
#include "engine/memory.h"

namespace vt {

// The preview player the sidebar fills. The GUI thread writes the record only
// between samplePreviewRetire and samplePreviewPublish (or through
// samplePreviewTogglePlaying); the audio thread reads the data and advances
// `position` while `loaded` is set, raising `mixing` around each read.
struct SamplePreview {
    float* data = nullptr;  // interleaved
    uint64_t capacity = 0;  // floats allocated
    uint64_t length = 0;    // floats of audio (frames x channels)
    uint64_t position = 0;  // the next float to play
    uint32_t channels = 1;
    uint32_t sample_rate = 44100;  // not used for playback: one frame per device frame
    uint8_t loaded = 0;
    uint8_t playing = 0;
    uint8_t mixing = 0;
    Allocator allocator{};  // what `data` came from
};
SamplePreview& samplePreview();

// GUI thread: makes the audio thread let go of the preview; afterwards the
// GUI may free or refill data, capacity, length, channels and sample_rate.
void samplePreviewRetire(SamplePreview& p);
// GUI thread: plays the refilled preview from its start.
void samplePreviewPublish(SamplePreview& p);
// GUI thread: the preview button. Turning playback on at the end starts over.
void samplePreviewTogglePlaying(SamplePreview& p);
// Frees the data and leaves the preview empty.
void freeSamplePreview(SamplePreview& p);
void freeSamplePreview();

// What the audio thread carries from one host buffer to the next.
struct AudioCallbackState {
    float outputChannelBuffers[kMaxDeviceChannels][kMaxBlockSize] = {};  // the block's mix before gain
    float previewMixBuffers[2][kMaxBlockSize] = {};                    // used while paused
    uint64_t blockReadPosition = 0;  // frames of the current block already written
    Error last_error = Error::None;  // reported once until a block succeeds again
};
AudioCallbackState& audioCallbackState();

// The library's callback: stops when the context is no longer running, writes
// silence until a render function is attached.
int audioStreamCallback(void* out, void* in, unsigned int frames, double stream_time, unsigned int status,
                        void* user);

// The render function over the process-wide graph, state and preview.
void audioBlockCallback(float* out, size_t out_count, const float* in, size_t in_count, size_t frames);

// The same over a given graph, state and preview: host buffers of any length
// become engine blocks of block_size frames.
void renderAudio(Graph& g, AudioCallbackState& st, SamplePreview& preview, float* out, size_t out_count,
                 const float* in, size_t in_count, size_t frames);

}  // namespace vt
