#include "nodes/common/soundfont.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <atomic>
#include <chrono>

#include "engine/files.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/memory.h"
#include "nodes/common/deadline.h"

namespace vt {

// One decoded SF2 file: a synthesizer that never plays holds the decoded
// font, which the players' own synthesizers share. The last user frees it.
struct SoundFontFile {
    struct Preset {
        int bank;
        int program;
        const char* name;  // owned by the decoded font; null when unnamed
    };
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    fluid_sfont_t* font = nullptr;
    Preset* presets = nullptr;
    int preset_count = 0;
    // Players, the load that shares it, and an abandoned decode's worker
    // (which lets go on another thread).
    std::atomic<int> users{1};
};

struct SoundFont {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    int sfont_id = -1;
    SoundFontFile* file = nullptr;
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

bool listPresets(SoundFontFile& f) {
    int n = 0;
    fluid_sfont_iteration_start(f.font);
    while (fluid_sfont_iteration_next(f.font)) ++n;
    if (n == 0) return true;
    f.presets = processAllocator().make<SoundFontFile::Preset>(static_cast<size_t>(n));
    if (!f.presets) return false;
    fluid_sfont_iteration_start(f.font);
    int i = 0;
    while (fluid_preset_t* p = fluid_sfont_iteration_next(f.font)) {
        if (i == n) break;
        f.presets[i++] = SoundFontFile::Preset{fluid_preset_get_banknum(p), fluid_preset_get_num(p), presetName(p)};
    }
    f.preset_count = i;
    return true;
}

std::atomic<int> g_live_files{0};

void freeFile(SoundFontFile* f) {
    // The decoded font goes with the synthesizer that holds it.
    if (f->synth) delete_fluid_synth(f->synth);
    if (f->settings) delete_fluid_settings(f->settings);
    processAllocator().release(f->presets, sizeof(SoundFontFile::Preset) * static_cast<size_t>(f->preset_count));
    f->~SoundFontFile();
    processAllocator().release(f, sizeof(SoundFontFile));
    g_live_files.fetch_sub(1);
}

void letGo(SoundFontFile* f) {
    if (f && f->users.fetch_sub(1, std::memory_order_acq_rel) == 1) freeFile(f);
}

// Decodes the SF2 file at `path`, or none when it is missing, not a regular
// file or not a SoundFont the synthesizer can read. The caller holds its one
// user.
SoundFontFile* decodeFile(const char* path) {
    silenceFluidSynth();
    SoundFontFile* f = processAllocator().make<SoundFontFile>();
    if (!f) return nullptr;
    new (f) SoundFontFile{};
    g_live_files.fetch_add(1);
    if (!openRegularFile(path) || !fluid_is_soundfont(path)) {
        freeFile(f);
        return nullptr;
    }
    f->settings = new_fluid_settings();
    if (f->settings) {
        // It only holds the font: no voices, no effects.
        fluid_settings_setint(f->settings, "synth.polyphony", 1);
        fluid_settings_setint(f->settings, "synth.reverb.active", 0);
        fluid_settings_setint(f->settings, "synth.chorus.active", 0);
        f->synth = new_fluid_synth(f->settings);
    }
    int id = FLUID_FAILED;
    if (f->synth) {
        GLibQuiet quiet;
        id = fluid_synth_sfload(f->synth, path, 0);
    }
    if (id != FLUID_FAILED) f->font = fluid_synth_get_sfont_by_id(f->synth, id);
    if (!f->font || !listPresets(*f)) {
        freeFile(f);
        return nullptr;
    }
    return f;
}

// A player's own synthesizer over a decoded file, which it then holds too.
SoundFont* playerOver(SoundFontFile* file, const SoundFontOutput& out) {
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
    sf->sfont_id = fluid_synth_add_sfont(sf->synth, file->font);
    if (sf->sfont_id == FLUID_FAILED) {
        soundFontClose(sf);
        return nullptr;
    }
    file->users.fetch_add(1, std::memory_order_relaxed);
    sf->file = file;
    return sf;
}

// The decodes of one load (a patch, a subpatch, a paste): each file once,
// all of them within one budget that starts with the first. GUI thread only.
struct LoadScope {
    int depth = 0;
    std::chrono::nanoseconds budget{};
    bool started = false;
    std::chrono::steady_clock::time_point deadline{};
    struct Entry {
        std::string path;
        SoundFontFile* file;  // one user held by the load; none when it failed
        bool too_slow;
    };
    std::vector<Entry> entries;
};

LoadScope& loadScope() {
    static LoadScope scope;
    return scope;
}

struct Decoded {
    SoundFontFile* file = nullptr;  // one user, the caller's
    bool too_slow = false;
    bool no_path_copy = false;
};

// Decodes off this thread, waiting at most `limit`: a synthesizer stuck on a
// file must not hold the window. A late file is let go when its decode ends.
Decoded decodeWithin(std::string_view path, std::chrono::nanoseconds limit) {
    Decoded out;
    char* cpath = processAllocator().make<char>(path.size() + 1);
    if (!cpath) {
        out.no_path_copy = true;
        return out;
    }
    std::memcpy(cpath, path.data(), path.size());
    cpath[path.size()] = 0;
    const size_t cpath_size = path.size() + 1;
    // A path with a zero byte inside would name another file.
    if (std::memchr(path.data(), 0, path.size())) {
        processAllocator().release(cpath, cpath_size);
        return out;
    }
    std::optional<SoundFontFile*> decoded = runWithDeadline<SoundFontFile*>(
        limit,
        [cpath, cpath_size] {
            SoundFontFile* f = decodeFile(cpath);
            processAllocator().release(cpath, cpath_size);
            return f;
        },
        [](SoundFontFile*& late) { letGo(late); });
    out.file = decoded.value_or(nullptr);
    out.too_slow = !decoded;
    return out;
}

Decoded decodeForLoad(std::string_view path) {
    LoadScope& s = loadScope();
    if (s.depth == 0) return decodeWithin(path, kDecodeDeadline);
    for (const LoadScope::Entry& e : s.entries)
        if (e.path == path) {
            if (e.file) e.file->users.fetch_add(1, std::memory_order_relaxed);
            return {e.file, e.too_slow, false};
        }
    const auto now = std::chrono::steady_clock::now();
    if (!s.started) {
        s.started = true;
        s.deadline = now + s.budget;
    }
    // Once the load's budget is spent, no further file is started.
    Decoded d;
    if (now < s.deadline) d = decodeWithin(path, s.deadline - now);
    else d.too_slow = true;
    if (d.no_path_copy) return d;
    s.entries.push_back({std::string(path), d.file, d.too_slow});
    if (d.file) d.file->users.fetch_add(1, std::memory_order_relaxed);
    return d;
}

}  // namespace

SoundFontLoadScope::SoundFontLoadScope(std::chrono::nanoseconds budget) {
    LoadScope& s = loadScope();
    if (s.depth++ == 0) {
        s.budget = budget;
        s.started = false;
    }
}

SoundFontLoadScope::~SoundFontLoadScope() {
    LoadScope& s = loadScope();
    if (--s.depth != 0) return;
    for (const LoadScope::Entry& e : s.entries) letGo(e.file);
    s.entries.clear();
}

int liveSoundFontFiles() { return g_live_files.load(); }

SoundFont* soundFontOpen(const char* path, const SoundFontOutput& out) {
    SoundFontFile* file = decodeFile(path);
    if (!file) return nullptr;
    SoundFont* sf = playerOver(file, out);
    letGo(file);
    return sf;
}

void soundFontClose(SoundFont* sf) {
    if (!sf) return;
    if (sf->synth) {
        // The shared font leaves first, so that deleting this synthesizer
        // does not delete it.
        if (sf->file && sf->sfont_id != FLUID_FAILED) fluid_synth_remove_sfont(sf->synth, sf->file->font);
        delete_fluid_synth(sf->synth);
    }
    if (sf->settings) delete_fluid_settings(sf->settings);
    letGo(sf->file);
    sf->~SoundFont();
    processAllocator().release(sf, sizeof(SoundFont));
}

int soundFontPresetCount(const SoundFont* sf) { return sf ? sf->file->preset_count : 0; }

const char* soundFontPresetName(const SoundFont* sf, int index) {
    if (!sf || index < 0 || index >= sf->file->preset_count) return nullptr;
    return sf->file->presets[index].name;
}

void soundFontSetPreset(SoundFont* sf, int channel, int index) {
    if (index < 0 || index >= sf->file->preset_count) return;
    const SoundFontFile::Preset& p = sf->file->presets[index];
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
    const Decoded d = decodeForLoad(path);
    if (d.no_path_copy) {
        logLine("Failed to allocate null-terminated path for SF2: %.*s", len, path.data());
        return nullptr;
    }
    SoundFont* sf = nullptr;
    if (d.file) {
        sf = playerOver(d.file, SoundFontOutput{static_cast<int>(sample_rate), 0.0f, 64});
        letGo(d.file);
    }
    if (d.too_slow) {
        const LoadScope& scope = loadScope();
        const double limit = std::chrono::duration<double>(scope.depth ? scope.budget : kDecodeDeadline).count();
        logLine("Failed to load SoundFont: %.*s (took longer than %g s)", len, path.data(), limit);
        return nullptr;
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
