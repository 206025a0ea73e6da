#pragma once
// Audio Output and Audio Input: where the patch meets the device channels.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "engine/graph.h"
#include "nodes/common/frame.h"
#include "nodes/common/node_description.h"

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
    int32_t channel = 0;    // the choice value in use
    uint32_t selected = 0;  // its position in the offered list; the dropdown edits this
    int32_t choice_values[kChannelChoices] = {};
    // The position the panel hook last wrote into `selected`, so a pick in the
    // dropdown can be told from a channel set by a patch load.
    uint32_t shown_selected = 0;
};

// `channel` is written by the panel hook on the GUI thread while the audio
// thread reads it: one aligned word, accessed atomically.
inline int32_t loadChannel(ChannelChoiceList& list) {
    return std::atomic_ref<int32_t>(list.channel).load(std::memory_order_relaxed);
}
inline void storeChannel(ChannelChoiceList& list, int32_t v) {
    std::atomic_ref<int32_t>(list.channel).store(v, std::memory_order_relaxed);
}

// Which node holds which choice in the current canvas frame (GUI thread only).
struct ChannelClaimTable {
    int16_t claims[kChannelChoices];
    uint32_t stamp = 0;  // the frame in which the table was last cleared
    uint32_t frame = 0;  // advanced by the canvas once per frame

    ChannelClaimTable() { clear(); }
    void clear() {
        for (int16_t& c : claims) c = -1;
    }
};
ChannelClaimTable& outputChannelClaims();
ChannelClaimTable& inputChannelClaims();
// The canvas calls this once per frame before any gui_ports hook.
void advanceChannelClaimFrames();

// Offers the choices a device with `device_channels` has, leaving out those
// another node holds in `claims` (null: none held).
void buildChannelChoices(ChannelChoiceList& list, uint32_t device_channels, const ChannelClaimTable* claims,
                         NodeId self);

inline constexpr ParamDesc kChannelKnobs[] = {
    dropdown("channel", kChannelChoiceTexts, {1, 1, 5, 2.5f}),
};

// The node does nothing in its block: the audio callback mixes the buffer its
// input reads into the device channels right after it has run (no copy).
namespace AudioOutput {
struct State {
    ChannelChoiceList choices{};
};
inline constexpr PortDesc ports[] = {audioInPort("Audio Out", 1)};
inline constexpr FieldDesc fields[] = {field<&State::choices, &ChannelChoiceList::channel>("channel")};
Error setup(Node& node, CreateContext& ctx);
void guiPorts(NodeGUI* gui, Node* node);
// What the device gets from the node this block: its input, silence while
// unconnected. Valid right after the node has run.
inline const AudioBuffer& mixed(const Node& node) { return audioOutputSource(node); }
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::AudioOutput, "Audio Output", ports, fields,
                                                     kChannelKnobs,
                                                     {.process = nodeNoop, .gui_ports = guiPorts, .setup = setup});
}  // namespace AudioOutput

namespace AudioInput {
struct State {
    ChannelChoiceList choices{};
};
inline constexpr PortDesc ports[] = {audioOutPort("Audio In", 1)};
inline constexpr FieldDesc fields[] = {field<&State::choices, &ChannelChoiceList::channel>("channel")};
void process(Node* node);
Error setup(Node& node, CreateContext& ctx);
void guiPorts(NodeGUI* gui, Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::AudioInput, "Audio Input", ports, fields, kChannelKnobs,
                    {.process = process, .gui_ports = guiPorts, .setup = setup});
}  // namespace AudioInput

}  // namespace vt
