#include "nodes/audio/io.h"

#include <algorithm>
#include <cstring>

#include "engine/stream_config.h"
#include "engine/globals.h"
#include "nodes/common/frame.h"

namespace vt {

ChannelClaimTable& outputChannelClaims() {
    static ChannelClaimTable t;
    return t;
}

ChannelClaimTable& inputChannelClaims() {
    static ChannelClaimTable t;
    return t;
}

void advanceChannelClaimFrames() {
    outputChannelClaims().frame++;
    inputChannelClaims().frame++;
}

void buildChannelChoices(ChannelChoiceList& list, uint32_t device_channels, const ChannelClaimTable* claims,
                         NodeId self) {
    uint64_t count = 0;
    auto offer = [&](int32_t v, uint32_t channels_needed) {
        if (device_channels < channels_needed) return;
        if (claims && claims->owner(v) != -1 && claims->owner(v) != static_cast<int16_t>(self)) return;
        list.choice_texts[count] = kChannelChoiceTexts[v];
        list.choice_values[count] = v;
        count++;
    };
    for (int32_t k = 0; k < kFirstMonoChoice; ++k) offer(k, static_cast<uint32_t>(2 * k + 2));
    for (int32_t j = 0; j < 16; ++j) offer(kFirstMonoChoice + j, static_cast<uint32_t>(j + 1));
    list.choice_count = count;
}

namespace {

// Position of `channel` in the offered list, or none.
int64_t findChoice(const ChannelChoiceList& list, int32_t channel) {
    for (uint64_t i = 0; i < list.choice_count; ++i)
        if (list.choice_values[i] == channel) return static_cast<int64_t>(i);
    return -1;
}

// Called when a node is created. The claim table belongs to the GUI thread and
// a create may run on the audio thread, so the first list ignores claims; the
// panel hook resolves any clash at the next frame.
void initChoices(ChannelChoiceList& list, uint32_t device_channels) {
    list.channel = 0;
    buildChannelChoices(list, device_channels, nullptr, 0);
    int64_t at = findChoice(list, list.channel);
    list.selected = at < 0 ? 0 : static_cast<int32_t>(at);
    list.shown_selected = list.selected;
}

// The per-frame panel hook shared by both node types.
void updateChoices(ChannelChoiceList& list, ChannelClaimTable& table, uint32_t device_channels, NodeId self) {
    if (table.stamp != table.frame) {
        table.stamp = table.frame;
        table.startFrame();
    }
    const auto owner = static_cast<int16_t>(self);
    int32_t ch = list.channel;  // this thread is the only writer
    // A new position in the dropdown is the user's pick. Otherwise the channel
    // stands as it is, so one restored from a patch is not overwritten.
    if (list.selected != list.shown_selected && list.selected >= 0 &&
        static_cast<uint64_t>(list.selected) < list.choice_count)
        ch = list.choice_values[list.selected];
    // A choice held by a lower id this frame is not taken over; this node then
    // moves to its first free choice below.
    auto claim = [&](int32_t v) {
        if (v >= 0 && v < static_cast<int32_t>(kChannelChoices) && table.claims[v] == -1) table.claims[v] = owner;
    };
    claim(ch);
    buildChannelChoices(list, device_channels, &table, self);
    int64_t at = findChoice(list, ch);
    if (at >= 0) {
        list.selected = static_cast<int32_t>(at);
    } else {
        list.selected = 0;
        if (list.choice_count > 0) {
            ch = list.choice_values[0];
            claim(ch);
        }
    }
    list.shown_selected = list.selected;
    storeChannel(list, ch);
}

// The list the dropdown offers is the one just built.
void pointDropdown(NodeGUI* gui, Node& node) {
    if (gui && !gui->widgets.empty()) showChannelChoices(gui->widgets[0].config, node.state);
}

uint32_t deviceOutputs() { return activeStreamConfig.output_channels; }
uint32_t deviceInputs() { return activeStreamConfig.input_channels; }

}  // namespace

void showChannelChoices(WidgetConfig& c, void* state) {
    const ChannelChoiceList& list = static_cast<ChannelNodeState*>(state)->choices;
    c.dropdown.options = list.choice_texts;
    c.dropdown.option_count = static_cast<uint32_t>(list.choice_count);
}

namespace AudioOutput {

// The channel list as a device of this size offers it.
Error setup(Node& node, CreateContext&) {
    initChoices(node.stateAs<State>().choices, deviceOutputs());
    return Error::None;
}

void guiPorts(NodeGUI* gui, Node* node) {
    updateChoices(node->stateAs<State>().choices, outputChannelClaims(), deviceOutputs(), node->id);
    pointDropdown(gui, *node);
}

}  // namespace AudioOutput

namespace AudioInput {

Error setup(Node& node, CreateContext&) {
    initChoices(node.stateAs<State>().choices, deviceInputs());
    return Error::None;
}

void process(Node* node) {
    const int32_t c = loadChannel(node->stateAs<State>().choices);
    AudioBuffer& out = audioOut(*node, 0);
    const float* left = nullptr;
    const float* right = nullptr;
    if (c >= 0 && c < kFirstMonoChoice) {
        left = inputChannelBuffers[2 * c];
        right = inputChannelBuffers[2 * c + 1];
    } else if (c >= kFirstMonoChoice && c < static_cast<int32_t>(kChannelChoices)) {
        left = right = inputChannelBuffers[c - kFirstMonoChoice];
    }
    if (!left) {
        clearAudio(out);
        return clearRightIsLeft(out);
    }
    std::copy_n(left, block_size, out.left.data());
    std::copy_n(right, block_size, out.right.data());
    // A single device channel feeds both sides: a mono signal.
    out.right_is_left = left == right;
}

void guiPorts(NodeGUI* gui, Node* node) {
    updateChoices(node->stateAs<State>().choices, inputChannelClaims(), deviceInputs(), node->id);
    pointDropdown(gui, *node);
}

}  // namespace AudioInput

}  // namespace vt
