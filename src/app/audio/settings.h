#pragma once
// The audio settings file, "data/program/settings.json".
#include <cstdint>
#include <string_view>

#include "engine/error.h"
#include "engine/stream_config.h"

namespace vt {

inline constexpr const char* kAudioSettingsPath = "data/program/settings.json";
constexpr size_t kMaxSettingsFileSize = 4096;

// Reads the settings file. A missing file gives the defaults; absent keys take
// theirs, unknown keys are skipped, a repeated key is DuplicateField.
Result<AudioSettings> loadAudioSettings(const char* path = kAudioSettingsPath);

// Reads the text of a settings file.
Result<AudioSettings> parseAudioSettings(std::string_view text);

// The settings brought into what the engine runs with (blocks of 64-1024
// frames, 8-192 kHz, at most 16 channels each way), with a warning line for
// every value changed.
AudioSettings usableAudioSettings(AudioSettings s);

}  // namespace vt
