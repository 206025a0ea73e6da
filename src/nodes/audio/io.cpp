#include "nodes/audio/io.h"

#include <algorithm>
#include <cstring>

#include "app/audio/stream_config.h"
#include "engine/globals.h"
#include "engine/node_create.h"
#include "nodes/common/frame.h"

namespace vt {

const char* const kChannelChoiceTexts[kChannelChoices] = {
    "1-2 Stereo", "3-4 Stereo", "5-6 Stereo", "7-8 Stereo", "9-10 Stereo", "11-12 Stereo",
    "13-14 Stereo", "15-16 Stereo", "1 Mono", "2 Mono", "3 Mono", "4 Mono", "5 Mono", "6 Mono",
    "7 Mono", "8 Mono", "9 Mono", "10 Mono", "11 Mono", "12 Mono", "13 Mono", "14 Mono",
    "15 Mono", "16 Mono"};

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
        if (claims && claims->claims[v] != -1 && claims->claims[v] != static_cast<int16_t>(self)) return;
        list.choice_texts[count] = kChannelChoiceTexts[v];
        list.choice_values[count] = v;
        count++;
    };
    for (int32_t k = 0; k < kFirstMonoChoice; ++k) offer(k, static_cast<uint32_t>(2 * k + 2));
    for (int32_t j = 0; j < 16; ++j) offer(kFirstMonoChoice + j, static_cast<uint32_t>(j + 1));
    list.choice_count = count;
}

namespace {

// Audio ports of the catalogue rows.
constexpr PortDesc audioInRow(const char* name, float at) { return inPort(name, at, PortKind::Audio, PortRole::Audio); }
constexpr PortDesc audioOutRow(const char* name, float at) { return outPort(name, at, PortKind::Audio, PortRole::Audio); }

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
    list.selected = at < 0 ? 0 : static_cast<uint32_t>(at);
    list.shown_selected = list.selected;
}

// The per-frame panel hook shared by both node types.
void updateChoices(ChannelChoiceList& list, ChannelClaimTable& table, uint32_t device_channels, NodeId self) {
    if (table.stamp != table.frame) {
        table.stamp = table.frame;
        table.clear();
    }
    const auto owner = static_cast<int16_t>(self);
    int32_t ch = list.channel;  // this thread is the only writer
    // A new position in the dropdown is the user's pick. Otherwise the channel
    // stands as it is, so one restored from a patch is not overwritten.
    if (list.selected != list.shown_selected && list.selected < list.choice_count)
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
        list.selected = static_cast<uint32_t>(at);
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

uint32_t deviceOutputs() { return activeStreamConfig.output_channels; }
uint32_t deviceInputs() { return activeStreamConfig.input_channels; }

const PortDesc kOutputPorts[] = {audioInRow("Audio Out", 1)};
const PortDesc kInputPorts[] = {audioOutRow("Audio In", 1)};
const ParamDesc kChannelParam[] = {
    {.key = "channel", .widget = ParamWidget::Dropdown, .options = kChannelChoiceTexts, .default_option = 0,
     .label = "", .x = 1, .y = 1, .w = 5, .h = 2.5f, .on_panel = true},
};

}  // namespace

namespace AudioOutput {

const NodeTypeRows rows{"Audio Output", kOutputPorts, kChannelParam};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    auto node = buildNodeFromRow(NodeType::AudioOutput, id, alloc, pool);
    if (!node) return node;
    auto mix = allocPortBuffer(*pool, static_cast<uint8_t>(PortKind::Audio));
    if (!mix) return std::unexpected(mix.error());
    auto state = makeState<AudioOutputState>(alloc);
    if (!state) {
        freePortBuffer(*pool, static_cast<uint8_t>(PortKind::Audio), *mix);
        return std::unexpected(state.error());
    }
    AudioOutputState& s = **state;
    s.mix_buffer = *mix;
    s.allocator = alloc;
    initChoices(s.choices, deviceOutputs());
    node->state = &s;
    node->process = process;
    node->release = release;
    node->gui_ports = guiPorts;
    return node;
}

// The mix buffer goes back with the node, so adding and removing outputs
// for hours never runs the Audio pool dry.
void release(Node* node) {
    freePortBuffer(*node->pool, static_cast<uint8_t>(PortKind::Audio), node->stateAs<AudioOutputState>().mix_buffer);
    node->stateAs<AudioOutputState>().mix_buffer = 0;
}

void process(Node* node) {
    AudioBuffer& mix = node->pool->audio(node->stateAs<AudioOutputState>().mix_buffer);
    if (!inputConnected(*node, 0)) {
        clearAudio(mix);
        return;
    }
    const AudioBuffer& src = audioIn(*node, 0);
    std::copy_n(src.left.data(), block_size, mix.left.data());
    std::copy_n(src.right.data(), block_size, mix.right.data());
}

void guiPorts(NodeGUI*, Node* node) {
    updateChoices(node->stateAs<AudioOutputState>().choices, outputChannelClaims(), deviceOutputs(), node->id);
}

}  // namespace AudioOutput

namespace AudioInput {

const NodeTypeRows rows{"Audio Input", kInputPorts, kChannelParam};

Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    auto node = createNode<AudioInputState>(NodeType::AudioInput, id, alloc, pool, process);
    if (!node) return node;
    initChoices(node->stateAs<AudioInputState>().choices, deviceInputs());
    node->gui_ports = guiPorts;
    return node;
}

void process(Node* node) {
    const int32_t c = loadChannel(node->stateAs<AudioInputState>().choices);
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
        return;
    }
    std::copy_n(left, block_size, out.left.data());
    std::copy_n(right, block_size, out.right.data());
}

void guiPorts(NodeGUI*, Node* node) {
    updateChoices(node->stateAs<AudioInputState>().choices, inputChannelClaims(), deviceInputs(), node->id);
}

}  // namespace AudioInput

}  // namespace vt
