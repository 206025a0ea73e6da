// The table of node types: one registration line per type, in NodeType order.
// The order and the spec's own type are checked while compiling.
#include "nodes/node_table.h"

#include <array>

#include "nodes/audio/io.h"
#include "nodes/audio/mixers.h"
#include "nodes/audio/stereo.h"
#include "nodes/control/arithmetic.h"
#include "nodes/control/converters.h"
#include "nodes/control/global_context.h"
#include "nodes/control/plugin_node.h"
#include "nodes/control/portals.h"
#include "nodes/control/subpatch.h"
#include "nodes/control/utility.h"

namespace vt {

namespace Empty {
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::Empty, "empty, hopefully the user never sees this one lol", {}, {});
}  // namespace Empty

namespace {

constexpr const NodeTypeSpec* kRegistered[] = {
    &Empty::spec,
    &AudioOutput::spec,
    &AudioInput::spec,
    &Gain::spec,
    &Panner::spec,
    &Mixer::spec,
    &MiniMixer::spec,
    &StereoMerge::spec,
    &AudioToControl::spec,
    &ControlToAudio::spec,
    &ControlToInteger::spec,
    &Pitch::spec,
    &Pitch2Frequency::spec,
    &Add::spec,
    &Subtract::spec,
    &PortalIn::spec,
    &PortalOut::spec,
    &SubpatchInput::spec,
    &SubpatchOutput::spec,
    &SubpatchContainer::spec,
    &SubpatchKnob::spec,
    &SubpatchSlider::spec,
    &SubpatchButton::spec,
    &SubpatchSwitch::spec,
    &SubpatchIntKnob::spec,
    &StereoWidener::spec,
    &GlobalClock::spec,
    &GlobalClockReset::spec,
    &GlobalPitch::spec,
    &Feedback::spec,
    &TextNote::spec,
    &GateToControl::spec,
    &ControlToGate::spec,
    &GlobalContext::spec,
    &StereoSplit::spec,
    &MSEncode::spec,
    &MSDecode::spec,
    &PluginNode::spec,
};

consteval bool inNodeTypeOrder() {
    for (size_t i = 1; i < std::size(kRegistered); ++i)
        if (kRegistered[i - 1]->type >= kRegistered[i]->type) return false;
    return true;
}
static_assert(inNodeTypeOrder(), "register node types once each, in NodeType order");

constexpr std::array<const NodeTypeSpec*, kNodeTypeCount> kTable = [] {
    std::array<const NodeTypeSpec*, kNodeTypeCount> t{};
    for (const NodeTypeSpec* s : kRegistered) t[static_cast<uint16_t>(s->type)] = s;
    return t;
}();

}  // namespace

NodeTypeTable nodeTypeTable() { return kTable; }

void registerNodeTypes() { setNodeTypeTable(kTable); }

}  // namespace vt
