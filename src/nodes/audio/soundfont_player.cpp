#include "nodes/audio/soundfont_player.h"

#include <algorithm>
#include <cstring>

#include "engine/globals.h"
#include "nodes/common/frame.h"

namespace vt {

namespace SoundFontPlayer {

namespace {

void closeOne(SoundFont* sf) { soundFontClose(sf); }

void setDisplayName(State& s, std::string_view path) {
    s.display_name_len = storeDisplayName(path, s.display_name, kDisplayNameBytes, kDisplayNameBytes - 1);
}

// The preset list of a newly loaded handle.
void listPresets(State& s, const SoundFont* sf) {
    s.preset_count = static_cast<uint32_t>(std::max(soundFontPresetCount(sf), 0));
    soundFontBuildPresetNames(s.presets, s.preset_count, sf);
}

}  // namespace

Error chooseFile(Graph& graph, Node& node, std::string_view path) {
    State& s = node.stateAs<State>();
    if (Error e = storePath(s.sf2_path, s.sf2_path_len, path); !ok(e)) return e;
    setDisplayName(s, path);
    // Read before the lock: a slow file must not hold the audio thread off.
    SoundFont* sf = loadSoundFont(path);
    // Closing a handle touches its decoded font, whose per-sample counts the
    // players sharing it change while they play: no block may run meanwhile.
    beginGraphEdit(graph);
    if (sf) publish(s.font, sf, closeOne);
    else collectRetired(s.font, closeOne);
    endGraphEdit(graph);
    if (!sf) {
        s.preset_count = 0;
        soundFontFreePresetNames(s.presets);
        return Error::ReadFailed;
    }
    listPresets(s, sf);
    return Error::None;
}

void process(Node* node) {
    State& s = node->stateAs<State>();
    AudioBuffer& out = audioOut(*node, 0);
    clearAudio(out);
    if (takePending(s.font)) s.applied_preset = -1;
    SoundFont* sf = s.font.current;
    if (!sf) return;
    const int32_t preset = s.preset_index;
    if (preset != s.applied_preset) {
        soundFontSetPreset(sf, 0, preset);
        s.applied_preset = preset;
    }
    if (inputConnected(*node, 0)) {
        const NoteBuffer& notes = node->pool->notes(node->inputs[0].buffer);
        const size_t count = std::min<size_t>(notes.count, kMaxNoteEvents);
        // Every event of the block takes effect at its start, on channel 0.
        for (size_t e = 0; e < count; ++e) {
            const NoteEvent& ev = notes.events[e];
            if (ev.flags & kNoteOff) soundFontNoteOff(sf, 0, ev.note);
            else soundFontNoteOn(sf, 0, ev.note, static_cast<float>(ev.velocity) / 127.0f);
        }
    }
    const size_t frames = std::min(block_size, kRenderFloats / 2);
    soundFontRender(sf, s.render, static_cast<int>(frames));
    float* left = out.left.data();
    float* right = out.right.data();
    for (size_t k = 0; k < frames; ++k) {
        left[k] = s.render[2 * k];
        right[k] = s.render[2 * k + 1];
    }
}

void pause(Node* node) {
    if (SoundFont* sf = node->stateAs<State>().font.current) soundFontNotesOffAll(sf);
}

void release(Node* node) {
    State& s = node->stateAs<State>();
    soundFontFreePresetNames(s.presets);
    releaseAll(s.font, closeOne);
}

void restore(Node* node) {
    State& s = node->stateAs<State>();
    if (s.sf2_path_len == 0) return;
    const std::string_view path = storedPath(s.sf2_path, s.sf2_path_len);
    if (SoundFont* sf = loadSoundFont(path)) {
        installDirectly(s.font, sf, closeOne);
        s.applied_preset = -1;
        listPresets(s, sf);
        // A saved preset is in place before the first block; preset 0 is set
        // by that block itself.
        if (s.preset_index > 0) {
            soundFontSetPreset(sf, 0, s.preset_index);
            s.applied_preset = s.preset_index;
        }
    }
    if (s.display_name_len == 0) setDisplayName(s, path);
}


namespace {

// A zero-terminated copy of n bytes in the arena, or null.
const char* arenaText(Allocator& a, const char* text, size_t n) {
    char* c = a.make<char>(n + 1);
    if (!c) return nullptr;
    std::memcpy(c, text, n);
    c[n] = 0;
    return c;
}

constexpr const char* kNoPresets[] = {"(none)"};

}  // namespace

Error setupGUI(NodeGUI& gui, Node& node, Allocator& a) {
    const State& s = node.stateAs<State>();
    if (gui.widgets.size() < 2) return Error::None;
    // The name is read within its buffer whatever length a patch file gave.
    const size_t n = strnlen(s.display_name, std::min<uint64_t>(s.display_name_len, kDisplayNameBytes - 1));
    const char* name = n ? arenaText(a, s.display_name, n) : "No SoundFont";
    if (!name) return Error::OutOfMemory;
    gui.widgets[0].label = name;

    DropdownConfig& presets = gui.widgets[1].config.dropdown;
    presets.options = kNoPresets;
    presets.option_count = 1;
    const uint32_t count = std::min(s.preset_count, s.presets.count);
    if (count == 0 || !s.presets.options) return Error::None;
    const char** options = a.make<const char*>(count);
    if (!options) return Error::OutOfMemory;
    for (uint32_t i = 0; i < count; ++i) {
        const char* o = s.presets.options[i];
        options[i] = arenaText(a, o, std::strlen(o));
        if (!options[i]) return Error::OutOfMemory;
    }
    presets.options = options;
    presets.option_count = count;
    return Error::None;
}

}  // namespace SoundFontPlayer

}  // namespace vt
