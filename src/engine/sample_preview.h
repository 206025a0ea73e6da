#pragma once
// The one-shot player the sidebar fills with a WAV file and the audio
// callback mixes into the output.
#include <atomic>
#include <cstdint>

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

}  // namespace vt
