#pragma once
// The audio settings file, "data/program/settings.json".
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/error.h"
#include "engine/stream_config.h"

namespace vt {

inline constexpr const char* kAudioSettingsPath = "data/program/settings.json";
constexpr size_t kMaxSettingsFileSize = 4096;

// Where a settings text failed: the 1-based line and column (0 when the fault
// has no place, as for an unreadable file) and the known key whose value was
// wrong, or the repeated key (empty when no key is involved).
struct SettingsFault {
    uint32_t line = 0;
    uint32_t column = 0;
    std::string key;
};

// Reads the settings file. A missing file gives the defaults; absent keys take
// theirs, unknown keys are skipped, a repeated key is DuplicateField. Besides
// the four numbers, "audio_api" (a back-end's text) and "output_device" and
// "input_device" (device names) are read when present. On an error `where`,
// when given, says where. `found`, when given, says whether there was a file.
Result<AudioSettings> loadAudioSettings(const char* path = kAudioSettingsPath, SettingsFault* where = nullptr,
                                        bool* found = nullptr);

// Reads the text of a settings file.
Result<AudioSettings> parseAudioSettings(std::string_view text, SettingsFault* where = nullptr);

// The line a user sees for a settings error, without the level prefix:
// "data/program/settings.json: line 3, column 17: DuplicateField ("sample_rate")".
std::string settingsErrorText(const char* path, Error e, const SettingsFault& where);

// The settings as the file holds them: one minified object, the four keys in
// the order above, then "audio_api" unless it is auto and each device key
// whose name is not empty.
std::string audioSettingsText(const AudioSettings& s);

// Writes the settings file, making its folders as needed: a new file beside
// it renamed over the old one, so a failed write leaves the old file whole.
// A text longer than the reader takes (device names can be of any length) is
// FileTooBig, and nothing is written.
Error saveAudioSettings(const AudioSettings& s, const char* path = kAudioSettingsPath);

// The settings brought into what the engine runs with (blocks of 64-1024
// frames, 8-192 kHz, at most 16 channels each way), with a warning line for
// every value changed.
AudioSettings usableAudioSettings(AudioSettings s);

}  // namespace vt
