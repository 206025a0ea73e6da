#include "nodes/common/soundfont.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#include "engine/globals.h"
#include "engine/log.h"
#include "engine/memory.h"
#include "nodes/common/deadline.h"

namespace vt {

struct SoundFont {
    struct Preset {
        int bank;
        int program;
        const char* name;  // owned by the synthesizer's copy of the file; null when unnamed
    };
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int sfont_id = -1;
    Preset* presets = nullptr;
    int preset_count = 0;
};

namespace {

// FluidSynth writes its own diagnostics to standard error; a file that fails
// to load is reported by our own line instead.
void silenceFluidSynth() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

// When FluidSynth is built with libinstpatch, a file its SF2 reader refuses
// is offered to the DLS reader too, which complains through GLib's logger.
// GLib is present only in such builds, so it is looked up rather than linked;
// its default-domain messages are dropped while one file loads.
class GLibQuiet {
    using LogFn = void (*)(const char*, int, const char*, void*);
    using SetHandlerFn = unsigned (*)(const char*, int, LogFn, void*);
    using RemoveHandlerFn = void (*)(const char*, unsigned);
    static constexpr int kNonFatalLevels = (1 << 3) | (1 << 4) | (1 << 5) | (1 << 6) | (1 << 7);

    RemoveHandlerFn remove_ = nullptr;
    unsigned id_ = 0;

    static void drop(const char*, int, const char*, void*) {}

public:
    GLibQuiet() {
        auto set = reinterpret_cast<SetHandlerFn>(dlsym(RTLD_DEFAULT, "g_log_set_handler"));
        remove_ = reinterpret_cast<RemoveHandlerFn>(dlsym(RTLD_DEFAULT, "g_log_remove_handler"));
        if (set && remove_) id_ = set(nullptr, kNonFatalLevels, drop, nullptr);
    }
    ~GLibQuiet() {
        if (id_) remove_(nullptr, id_);
    }
    GLibQuiet(const GLibQuiet&) = delete;
    GLibQuiet& operator=(const GLibQuiet&) = delete;
};

// FluidSynth names a preset without a name "Bank<b>,Pre<p>"; such a preset
// counts as unnamed.
const char* presetName(fluid_preset_t* p) {
    const char* name = fluid_preset_get_name(p);
    if (!name || !*name) return nullptr;
    char stand_in[32];
    std::snprintf(stand_in, sizeof(stand_in), "Bank%d,Pre%d", fluid_preset_get_banknum(p), fluid_preset_get_num(p));
    return std::strcmp(name, stand_in) == 0 ? nullptr : name;
}

bool listPresets(SoundFont& sf) {
    fluid_sfont_t* font = fluid_synth_get_sfont_by_id(sf.synth, sf.sfont_id);
    if (!font) return false;
    int n = 0;
    fluid_sfont_iteration_start(font);
    while (fluid_sfont_iteration_next(font)) ++n;
    if (n == 0) return true;
    sf.presets = processAllocator().make<SoundFont::Preset>(static_cast<size_t>(n));
    if (!sf.presets) return false;
    fluid_sfont_iteration_start(font);
    int i = 0;
    while (fluid_preset_t* p = fluid_sfont_iteration_next(font)) {
        if (i == n) break;
        sf.presets[i++] = SoundFont::Preset{fluid_preset_get_banknum(p), fluid_preset_get_num(p), presetName(p)};
    }
    sf.preset_count = i;
    return true;
}

}  // namespace

SoundFont* soundFontOpen(const char* path, const SoundFontOutput& out) {
    silenceFluidSynth();
    if (!fluid_is_soundfont(path)) return nullptr;
    SoundFont* sf = processAllocator().make<SoundFont>();
    if (!sf) return nullptr;
    new (sf) SoundFont{};
    sf->settings = new_fluid_settings();
    if (!sf->settings) {
        soundFontClose(sf);
        return nullptr;
    }
    double lo = 0, hi = 0;
    fluid_settings_getnum_range(sf->settings, "synth.sample-rate", &lo, &hi);
    fluid_settings_setnum(sf->settings, "synth.sample-rate", std::clamp<double>(out.sample_rate, lo, hi));
    fluid_settings_setnum(sf->settings, "synth.gain", std::pow(10.0, out.gain_db / 20.0));
    fluid_settings_setint(sf->settings, "synth.polyphony", out.max_voices);
    fluid_settings_setint(sf->settings, "synth.reverb.active", 0);
    fluid_settings_setint(sf->settings, "synth.chorus.active", 0);
    // One thread uses a handle at a time, so the synthesizer needs no lock of
    // its own on the audio thread.
    fluid_settings_setint(sf->settings, "synth.threadsafe-api", 0);
    sf->synth = new_fluid_synth(sf->settings);
    if (!sf->synth) {
        soundFontClose(sf);
        return nullptr;
    }
    {
        GLibQuiet quiet;
        sf->sfont_id = fluid_synth_sfload(sf->synth, path, 1);
    }
    if (sf->sfont_id == FLUID_FAILED || !listPresets(*sf)) {
        soundFontClose(sf);
        return nullptr;
    }
    return sf;
}

void soundFontClose(SoundFont* sf) {
    if (!sf) return;
    if (sf->synth) delete_fluid_synth(sf->synth);
    if (sf->settings) delete_fluid_settings(sf->settings);
    processAllocator().release(sf->presets, sizeof(SoundFont::Preset) * static_cast<size_t>(sf->preset_count));
    sf->~SoundFont();
    processAllocator().release(sf, sizeof(SoundFont));
}

int soundFontPresetCount(const SoundFont* sf) { return sf ? sf->preset_count : 0; }

const char* soundFontPresetName(const SoundFont* sf, int index) {
    if (!sf || index < 0 || index >= sf->preset_count) return nullptr;
    return sf->presets[index].name;
}

void soundFontSetPreset(SoundFont* sf, int channel, int index) {
    if (index < 0 || index >= sf->preset_count) return;
    const SoundFont::Preset& p = sf->presets[index];
    fluid_synth_program_select(sf->synth, channel, sf->sfont_id, p.bank, p.program);
}

void soundFontNoteOn(SoundFont* sf, int channel, int key, float velocity) {
    int v = static_cast<int>(std::lrint(std::clamp(velocity, 0.0f, 1.0f) * 127.0f));
    fluid_synth_noteon(sf->synth, channel, key, v);
}

void soundFontNoteOff(SoundFont* sf, int channel, int key) { fluid_synth_noteoff(sf->synth, channel, key); }

void soundFontNotesOffAll(SoundFont* sf) { fluid_synth_all_notes_off(sf->synth, -1); }

void soundFontRender(SoundFont* sf, float* out, int frames) {
    fluid_synth_write_float(sf->synth, frames, out, 0, 2, out, 1, 2);
}

SoundFont* loadSoundFont(std::string_view path) {
    if (path.empty()) return nullptr;
    const int len = static_cast<int>(path.size());
    char* cpath = processAllocator().make<char>(path.size() + 1);
    if (!cpath) {
        logLine("Failed to allocate null-terminated path for SF2: %.*s", len, path.data());
        return nullptr;
    }
    std::memcpy(cpath, path.data(), path.size());
    cpath[path.size()] = 0;
    const size_t cpath_size = path.size() + 1;
    // A path with a zero byte inside would name another file.
    SoundFont* sf = nullptr;
    if (std::memchr(path.data(), 0, path.size())) {
        processAllocator().release(cpath, cpath_size);
    } else {
        // Off this thread, with a deadline: a synthesizer stuck on a file
        // must not hold the window. A late one is closed when it ends.
        const SoundFontOutput out{static_cast<int>(sample_rate), 0.0f, 64};
        std::optional<SoundFont*> opened = runWithDeadline<SoundFont*>(
            kDecodeDeadline,
            [cpath, cpath_size, out] {
                SoundFont* font = soundFontOpen(cpath, out);
                processAllocator().release(cpath, cpath_size);
                return font;
            },
            [](SoundFont*& late) { soundFontClose(late); });
        sf = opened.value_or(nullptr);
    }
    if (!sf) {
        logLine("Failed to load SoundFont: %.*s", len, path.data());
        return nullptr;
    }
    logLine("Loaded SoundFont: %.*s", len, path.data());
    return sf;
}

void soundFontFreePresetNames(PresetNames& lists) {
    Allocator& a = processAllocator();
    for (uint32_t i = 0; i < lists.count; ++i) a.release(lists.names[i], std::strlen(lists.names[i]) + 1);
    a.release(lists.names, sizeof(char*) * lists.capacity);
    a.release(lists.options, sizeof(const char*) * lists.capacity);
    lists = PresetNames{};
}

void soundFontBuildPresetNames(PresetNames& lists, uint32_t& preset_count, const SoundFont* sf) {
    soundFontFreePresetNames(lists);
    const uint32_t n = preset_count;
    if (n == 0) return;
    Allocator& a = processAllocator();
    char** names = a.make<char*>(n);
    const char** options = a.make<const char*>(n);
    if (!names || !options) {
        a.release(names, sizeof(char*) * n);
        a.release(options, sizeof(const char*) * n);
        return;
    }
    lists = PresetNames{names, options, 0, n};
    for (uint32_t i = 0; i < n; ++i) {
        const char* name = soundFontPresetName(sf, static_cast<int>(i));
        if (!name) name = "???";
        int len = std::snprintf(nullptr, 0, "%u: %s", i, name);
        char* text = len >= 0 ? a.make<char>(static_cast<size_t>(len) + 1) : nullptr;
        if (!text) continue;
        std::snprintf(text, static_cast<size_t>(len) + 1, "%u: %s", i, name);
        names[lists.count] = text;
        options[lists.count] = text;
        lists.count += 1;
    }
    if (lists.count < n) preset_count = lists.count;
}

}  // namespace vt
