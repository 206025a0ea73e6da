#pragma once
// SoundFont Player: the notes of its input played with one preset of an SF2
// file, rendered block by block.
#include <cstdint>
#include <string_view>

#include "engine/graph.h"
#include "nodes/common/hand_over.h"
#include "nodes/common/node_description.h"
#include "nodes/common/node_gui.h"
#include "nodes/common/panel_widgets.h"
#include "nodes/common/sample_play.h"
#include "nodes/common/soundfont.h"

namespace vt {

namespace SoundFontPlayer {
// One block of interleaved stereo: blocks are at most 1024 frames.
constexpr size_t kRenderFloats = 2 * 1024;
constexpr size_t kDisplayNameBytes = 64;

struct State {
    uint64_t sf2_path_len = 0;
    uint64_t display_name_len = 0;
    int32_t preset_index = 0;  // chosen in the panel; takes effect at the next block
    char sf2_path[kSamplePathBytes] = {};
    char display_name[kDisplayNameBytes] = {};
    HandOver<SoundFont> font{};
    PresetNames presets{};
    uint32_t preset_count = 0;
    int32_t applied_preset = -1;  // last set on the current handle
    float render[kRenderFloats] = {};
};
inline constexpr PortDesc ports[] = {
    inPort("Notes", 1, PortKind::Note),
    audioOutPort("Out", 1),
};
inline constexpr FieldDesc fields[] = {
    field<&State::sf2_path>("sf2_path"),
    field<&State::sf2_path_len>("sf2_path_len"),
    field<&State::display_name>("display_name"),
    field<&State::display_name_len>("display_name_len"),
    field<&State::preset_index>("preset_index"),
};
// The preset list and the name are the loaded file's: the panel hook fills them in.
inline constexpr ParamDesc knobs[] = {dropdown("preset_index", {}, {1, 2.5f, 13, 1.5f}, "Preset")};
inline constexpr PanelWidgetDesc panel[] = {
    placedAt(configured(plainWidget(WidgetKind::Label, {1, 0.5f, 13, 1.5f}),
                        [](WidgetConfig& c, void*) { c.label = {8, {235, 219, 178, 255}}; }),
             0),
};
void process(Node* node);
// Also what a lost Notes source does: every note let go.
void pause(Node* node);
void release(Node* node);
void restore(Node* node);
// Shows the file's name, or "No SoundFont", and its presets, or "(none)";
// both copied into the GUI arena, so a later load frees nothing the panel shows.
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::SoundFontPlayer, "Polyphonic SoundFont (.sf2) player", ports, fields, knobs,
                    {.process = process, .pause = pause, .release = release, .restore = restore,
                     .end_notes = pause, .setup_gui = setupGUI}).withPanel(panel);

// GUI thread: the SoundFont chosen for a player of `graph`. The new file
// plays from the next block; until then, and when it fails to load, the old
// one plays on. The file is read with the audio thread running; handles the
// player let go of are closed under the graph's edit lock, since they may
// share their decoded font with players that are playing.
// Errors: Overflow for a path longer than the node keeps (nothing changes),
// ReadFailed when the file does not load (the preset list is then empty).
Error chooseFile(Graph& graph, Node& node, std::string_view path);
}  // namespace SoundFontPlayer

}  // namespace vt
