#pragma once
// The audio device as the rest of the program sees it: the saved settings,
// the configuration the stream was opened with and the de-interleaved device
// input of the current engine block. Header-only so that the audio nodes and
// the editor can read it without linking the audio library.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/globals.h"

namespace vt {

constexpr size_t kMaxDeviceChannels = 16;

// Back-end choice; start-up always asks for Auto.
enum class AudioApi : uint8_t {
    Auto = 0,
    Pulse = 1,
    Alsa = 2,
    Jack = 3,
    CoreAudio = 4,
    Wasapi = 5,
    DirectSound = 6,
    Asio = 7,
};
const char* audioApiText(AudioApi api);
// The back-end as lists and log lines name it ("PulseAudio", "ALSA").
constexpr const char* audioApiLabel(AudioApi api);

// The sound server the running stream plays to, as the program watches it:
// not watched (no stream, or a back-end whose server is not watched),
// answering, silent (a request left unanswered: frozen or hung) or gone
// (its connection ended: killed, or stopped).
enum class SoundServerState : uint8_t { Unwatched, Answers, Silent, Gone };

// What the settings file holds (and the Settings dialog edits).
struct AudioSettings {
    uint32_t sample_rate = 44100;
    uint32_t buffer_size = 256;  // engine block and requested device buffer, frames
    uint32_t channels = 2;       // device outputs
    uint32_t input_channels = 2;
    // Chosen in the Settings dialog; Auto and empty names are the defaults.
    AudioApi api = AudioApi::Auto;
    std::string output_device;
    std::string input_device;
};

// One request for a stream.
struct AudioStreamConfig {
    uint32_t sample_rate = 44100;
    uint32_t buffer_frames = 256;  // the requested device buffer and the engine block
    uint32_t output_channels = 2;
    uint32_t output_device = 0;
    bool has_output_device = false;  // clear: the library's default output
    uint32_t input_channels = 2;
    uint32_t input_first_channel = 0;
    uint32_t input_device = 0;
    bool has_input_device = false;  // clear: the library's default input
    bool duplex = true;             // clear: no input side
    AudioApi api = AudioApi::Auto;
};

// One device at a position of the audio library's enumeration.
struct AudioDeviceInfo {
    std::string name;  // may be empty
    uint32_t output_channels = 0;
    uint32_t input_channels = 0;
};

inline constexpr AudioStreamConfig defaultStreamConfig{};
inline constexpr AudioStreamConfig outputOnlyStreamConfig = [] {
    AudioStreamConfig c;
    c.duplex = false;
    return c;
}();

// The configuration of the stream that is open (or was last tried). Written by
// the GUI thread only while no stream runs; read by the callbacks, the audio
// I/O nodes and the Settings dialog.
inline AudioStreamConfig activeStreamConfig{};

// The current engine block's device input, one buffer per device channel;
// written by the audio callback, read by the Audio Input node.
inline float inputChannelBuffers[kMaxDeviceChannels][kMaxBlockSize] = {};

inline const char* audioApiText(AudioApi api) {
    static constexpr const char* kTexts[8] = {"auto",  "pulse",  "alsa",        "jack",
                                              "core_audio", "wasapi", "directsound", "asio"};
    return kTexts[static_cast<uint8_t>(api) & 7];
}

constexpr const char* audioApiLabel(AudioApi api) {
    constexpr const char* kLabels[8] = {"Auto",       "PulseAudio", "ALSA",        "JACK",
                                        "Core Audio", "WASAPI",     "DirectSound", "ASIO"};
    return kLabels[static_cast<uint8_t>(api) & 7];
}

}  // namespace vt
