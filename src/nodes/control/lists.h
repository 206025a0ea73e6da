#pragma once
// Pack and Unpack, where scalars meet lists: Pack puts the buffers of the
// signals connected to its inputs into the lanes of one list, Unpack copies a
// list's elements out to scalar outputs. Their ports are Generic without
// being declared so: once typed they keep their kinds for the node's life.
// Both show as many ports as have been used, growing as cables arrive.
#include <array>
#include <cstdint>

#include "nodes/common/node_description.h"

namespace vt {

// Ports whose kind the first connection settles and that keep it afterwards.
constexpr PortDesc keptGenericIn(float position, bool visible) {
    return PortDesc{"", position, false, PortKind::Generic, PortRole::None, false, PortSide::Left, visible};
}
constexpr PortDesc keptGenericOut(float position, bool visible) {
    return PortDesc{"", position, true, PortKind::Generic, PortRole::None, false, PortSide::Right, visible};
}

constexpr size_t kPackChannels = 16;
// Shown ports: never fewer than this.
constexpr int32_t kMinShownChannels = 2;

// The channel counts both types keep; the panel never shows fewer than
// max_channels ports. Files may hold any numbers: the nodes hold them to 16.
struct ChannelCounts {
    int32_t num_channels = kMinShownChannels;
    int32_t max_channels = kMinShownChannels;
};
inline constexpr FieldDesc kChannelCountFields[] = {
    field<&ChannelCounts::num_channels>("num_channels"),
    field<&ChannelCounts::max_channels>("max_channels"),
};

namespace Pack4 {
using State = ChannelCounts;
inline constexpr auto ports = [] {
    std::array<PortDesc, kPackChannels + 1> p{};
    for (size_t k = 0; k < kPackChannels; ++k) p[k] = keptGenericIn(float(k), k < kMinShownChannels);
    p[kPackChannels] = keptGenericOut(0, true);
    return p;
}();
void process(Node* node);
void guiPorts(NodeGUI* gui, Node* node);
Error setupGui(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Pack4, "Packs multiple signals into a single list output", ports, kChannelCountFields,
                    {}, {.process = process, .gui_ports = guiPorts, .setup_gui = setupGui});
}  // namespace Pack4

namespace Unpack4 {
using State = ChannelCounts;
inline constexpr auto ports = [] {
    std::array<PortDesc, kPackChannels + 1> p{};
    p[0] = keptGenericIn(0, true);
    for (size_t k = 0; k < kPackChannels; ++k) p[k + 1] = keptGenericOut(float(k), k < kMinShownChannels);
    return p;
}();
void process(Node* node);
void guiPorts(NodeGUI* gui, Node* node);
Error setupGui(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::Unpack4, "Unpacks a list into individual signal outputs", ports, kChannelCountFields,
                    {}, {.process = process, .gui_ports = guiPorts, .setup_gui = setupGui});
}  // namespace Unpack4

}  // namespace vt
