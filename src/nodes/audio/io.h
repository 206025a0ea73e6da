#pragma once
// Audio Output and Audio Input: where the patch meets the device channels.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/graph.h"
#include "nodes/common/frame.h"
#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"

namespace vt {

// The 24 channel choices: 0-7 the stereo pairs (device channels 2k, 2k+1),
// 8-23 the single channels (device channel choice - 8).
constexpr size_t kChannelChoices = 24;
constexpr int32_t kFirstMonoChoice = 8;
inline constexpr const char* kChannelChoiceTexts[kChannelChoices] = {
    "1-2 Stereo", "3-4 Stereo", "5-6 Stereo", "7-8 Stereo", "9-10 Stereo", "11-12 Stereo",
    "13-14 Stereo", "15-16 Stereo", "1 Mono", "2 Mono", "3 Mono", "4 Mono", "5 Mono", "6 Mono",
    "7 Mono", "8 Mono", "9 Mono", "10 Mono", "11 Mono", "12 Mono", "13 Mono", "14 Mono",
    "15 Mono", "16 Mono"};

// The offered part of the choices, rebuilt every frame by the panel hook.
struct ChannelChoiceList {
    const char* choice_texts[kChannelChoices] = {};
    uint64_t choice_count = 0;
    int32_t channel = 0;   // the choice value in use
    int32_t selected = 0;  // its position in the offered list; the dropdown edits this
    int32_t choice_values[kChannelChoices] = {};
    // The position the panel hook last wrote into `selected`, so a pick in the
    // dropdown can be told from a channel set by a patch load.
    int32_t shown_selected = 0;
};

// `channel` is written by the panel hook on the GUI thread while the audio
// thread reads it: one aligned word, accessed atomically.
inline int32_t loadChannel(ChannelChoiceList& list) {
    return std::atomic_ref<int32_t>(list.channel).load(std::memory_order_relaxed);
}
inline void storeChannel(ChannelChoiceList& list, int32_t v) {
    std::atomic_ref<int32_t>(list.channel).store(v, std::memory_order_relaxed);
}

// Which node holds which choice (GUI thread only): the claims of the current
// canvas frame, and those of the whole last frame, so a node's list also
// leaves out what nodes after it in the frame hold.
struct ChannelClaimTable {
    int16_t claims[kChannelChoices];
    int16_t last_frame[kChannelChoices];
    uint32_t stamp = 0;  // the frame in which the table was last cleared
    uint32_t frame = 0;  // advanced by the canvas once per frame

    ChannelClaimTable() {
        clear();
        for (int16_t& c : last_frame) c = -1;
    }
    void clear() {
        for (int16_t& c : claims) c = -1;
    }
    // A new frame: this frame's claims become the last frame's.
    void startFrame() {
        for (size_t v = 0; v < kChannelChoices; ++v) last_frame[v] = claims[v];
        clear();
    }
    // The holder of choice v: this frame's claim, else the last frame's; -1 free.
    int16_t owner(size_t v) const { return claims[v] != -1 ? claims[v] : last_frame[v]; }
};
ChannelClaimTable& outputChannelClaims();
ChannelClaimTable& inputChannelClaims();
// The canvas calls this once per frame before any gui_ports hook.
void advanceChannelClaimFrames();

// Offers the choices a device with `device_channels` has, leaving out those
// another node holds in `claims` (null: none held).
void buildChannelChoices(ChannelChoiceList& list, uint32_t device_channels, const ChannelClaimTable* claims,
                         NodeId self);

// The state of both node types: the saved channel and the list it is chosen from.
struct ChannelNodeState {
    ChannelChoiceList choices{};
};
inline constexpr FieldDesc kChannelFields[] = {
    field<&ChannelNodeState::choices, &ChannelChoiceList::channel>("channel")};

// The dropdown shows the node's own list and edits the position in it; the
// panel hook turns that position into the channel.
void showChannelChoices(WidgetConfig& c, void* state);
inline constexpr PanelWidgetDesc kChannelPanel[] = {
    configured(view<&ChannelNodeState::choices, &ChannelChoiceList::selected>(WidgetKind::Dropdown, ValueTag::Int,
                                                                             {1, 1, 5, 2.5f}),
               showChannelChoices),
};

// The node does nothing in its block: the audio callback mixes the buffer its
// input reads into the device channels right after it has run (no copy).
namespace AudioOutput {
using State = ChannelNodeState;
inline constexpr PortDesc ports[] = {audioInPort("Audio Out", 1)};
Error setup(Node& node, CreateContext& ctx);
void guiPorts(NodeGUI* gui, Node* node);
// What the device gets from the node this block: its input, silence while
// unconnected. Valid right after the node has run.
inline const AudioBuffer& mixed(const Node& node) { return audioOutputSource(node); }
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::AudioOutput, "Audio Output", ports, kChannelFields, {},
                    {.process = nodeNoop, .gui_ports = guiPorts, .setup = setup})
        .withPanel(kChannelPanel);
}  // namespace AudioOutput

namespace AudioInput {
using State = ChannelNodeState;
inline constexpr PortDesc ports[] = {audioOutPort("Audio In", 1)};
void process(Node* node);
Error setup(Node& node, CreateContext& ctx);
void guiPorts(NodeGUI* gui, Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::AudioInput, "Audio Input", ports, kChannelFields, {},
                    {.process = process, .gui_ports = guiPorts, .setup = setup})
        .withPanel(kChannelPanel);
}  // namespace AudioInput

}  // namespace vt
