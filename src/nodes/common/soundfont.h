#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "nodes/common/deadline.h"

namespace vt {

// A loaded SoundFont with its own synthesizer: opaque, owned by the node that
// loaded it, closed with soundFontClose. One thread at a time may use a
// handle (the thread that loads it, then the audio thread). Handles loaded
// from one file within one load share its decoded samples.
struct SoundFont;

// How a SoundFont renders: always stereo interleaved.
struct SoundFontOutput {
    int sample_rate = 44100;
    float gain_db = 0.0f;
    int max_voices = 64;
};

// Opens an SF2 file and configures its output. Null when the file is missing
// or not a SoundFont the synthesizer can read. Logs nothing.
SoundFont* soundFontOpen(const char* path, const SoundFontOutput& out);
void soundFontClose(SoundFont* sf);

// Presets are numbered from 0 in bank, then program order.
int soundFontPresetCount(const SoundFont* sf);
// The preset's name, or null when it has none or the index is out of range.
const char* soundFontPresetName(const SoundFont* sf, int index);

// Selects preset `index` on a MIDI channel (0-15); an index out of range is
// ignored.
void soundFontSetPreset(SoundFont* sf, int channel, int index);
// velocity 0-1; a note-on at velocity 0 releases the key, as in MIDI.
void soundFontNoteOn(SoundFont* sf, int channel, int key, float velocity);
void soundFontNoteOff(SoundFont* sf, int channel, int key);
// Every sounding voice enters its release.
void soundFontNotesOffAll(SoundFont* sf);
// Writes `frames` stereo frames, interleaved, over `out` (no mixing).
void soundFontRender(SoundFont* sf, float* out, int frames);

// Loads a SoundFont for playing at the engine's sample rate (0 dB, 64
// voices), logging the outcome. An empty path gives none silently. The file
// is read off the calling thread; one that takes longer than
// kDecodeDeadline counts as failed, and its line says so.
SoundFont* loadSoundFont(std::string_view path);

// While one lives (GUI thread: a patch, subpatch or paste load), each file is
// decoded once and shared by every loadSoundFont that names it, and the
// decodes of the whole load wait at most `budget` together: the window waits
// one deadline per load, not one per player. A file refused for time is not
// tried again in the same load. Scopes nest; the outermost one counts.
class SoundFontLoadScope {
public:
    explicit SoundFontLoadScope(std::chrono::nanoseconds budget = kDecodeDeadline);
    ~SoundFontLoadScope();
    SoundFontLoadScope(const SoundFontLoadScope&) = delete;
    SoundFontLoadScope& operator=(const SoundFontLoadScope&) = delete;
};

// Decoded files held now, by players, a load or a decode still running
// (an abandoned one included, until it ends).
int liveSoundFontFiles();

// The preset texts a SoundFont Player offers: "<index>: <name>", with "???"
// for a preset without a name. `options` refers to the same texts.
struct PresetNames {
    char** names = nullptr;
    const char** options = nullptr;
    uint32_t count = 0;     // entries made
    uint32_t capacity = 0;  // entries allocated
};

// Rebuilds the lists for `preset_count` presets of `sf`. A text that cannot
// be allocated is left out; preset_count then becomes the number made.
void soundFontBuildPresetNames(PresetNames& lists, uint32_t& preset_count, const SoundFont* sf);
void soundFontFreePresetNames(PresetNames& lists);

}  // namespace vt
