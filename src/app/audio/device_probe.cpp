/*
 * Fills a constant table of functions through which the Settings dialog reaches audio: back-ends
 * are filtered by what the library was built with, device lists go through the library table
 * returned by audioLibrary(), stream status is read from audioDevice(), and saves are logged when
 * they fail. audioDeviceProbe() returns that single static table.
 */
#include "app/audio/device_probe.h"

#include <array>
#include <string_view>
#include <type_traits>

#include "app/audio/pulse_server.h"
#include "app/audio/settings.h"
#include "app/audio/stream.h"
#include "engine/log.h"

namespace vt {

namespace {

// Linear search of autoApiOrder; null for an api it does not list.
const AudioBackend* backendOf(AudioApi api) {
    for (const AudioBackend& b : autoApiOrder)
        if (b.id == api) return &b;
    return nullptr;
}

std::span<const AudioApi> builtBackends() {
    // Sized to autoApiOrder's entry count and refilled on each call, so every returned span views
    // this same storage.
    static std::array<AudioApi, std::extent_v<decltype(autoApiOrder)>> apis{};
    size_t n = 0;
    const AudioLibrary& lib = audioLibrary();
    for (const AudioBackend& b : autoApiOrder)
        if (!lib.compiled || lib.compiled(b.api)) apis[n++] = b.id;
    return std::span(apis.data(), n);
}

void* openBackend(AudioApi api) {
    const AudioBackend* b = backendOf(api);
    return b ? audioLibrary().create(b->api) : nullptr;
}

uint32_t deviceCount(void* h) {
    const AudioLibrary& lib = audioLibrary();
    // A table without device_count lists no devices.
    return lib.device_count ? lib.device_count(h) : 0;
}

bool deviceInfo(void* h, uint32_t index, AudioDeviceInfo* out) {
    const AudioLibrary& lib = audioLibrary();
    return lib.device_info && lib.device_info(h, index, out);
}

const AudioDeviceProbe kProbe{
    .backends = builtBackends,
    .open = openBackend,
    .open_unanswered =
        [] {
            const AudioLibrary& lib = audioLibrary();
            // The library's last error, asked without a handle; the open counts as unanswered only
            // when that error names a server that is there but silent.
            const char* why = lib.error ? lib.error(nullptr) : nullptr;
            return why && pulseServerSilent(why);
        },
    .device_count = deviceCount,
    .device_info = deviceInfo,
    // RtAudio lists the JACK client of each stream it opened, this
    // program's own among them: a stream into it would play into itself.
    .openable = [](AudioApi api, const AudioDeviceInfo& device) {
        return api != AudioApi::Jack || !rtAudioStreamClient(device.name);
    },
    .close = [](void* h) { audioLibrary().destroy(h); },
    .stream_running = [] { return audioDevice().running; },
    .fell_back = [] { return audioDevice().fell_back; },
    .running_backend = [] { return audioDevice().backend; },
    // The dialog only says that the save failed; the log says where and why.
    .save =
        [](const AudioSettings& s) {
            const Error e = saveAudioSettings(s);
            if (!ok(e)) logError("Failed to save settings: %s: %s", kAudioSettingsPath, errorName(e));
            return e;
        },
    .answer_limit_s = static_cast<float>(kServerAnswerNs) / 1e9f,
    .server_state = [] { return watchedSoundServer(); },
    .server_changes = soundServerChanges,
};

}  // namespace

const AudioDeviceProbe& audioDeviceProbe() { return kProbe; }

}  // namespace vt
