// The table of node types: one registration line per type, in NodeType order.
// The order and the spec's own type are checked while compiling.
#include "nodes/node_table.h"

#include <array>

#include "nodes/audio/dynamics.h"
#include "nodes/audio/filters.h"
#include "nodes/audio/io.h"
#include "nodes/audio/mixers.h"
#include "nodes/audio/noise.h"
#include "nodes/audio/oscillators.h"
#include "nodes/audio/shapers.h"
#include "nodes/audio/simulations.h"
#include "nodes/audio/stereo.h"
#include "nodes/audio/wavetables.h"
#include "nodes/control/arithmetic.h"
#include "nodes/control/clocks.h"
#include "nodes/control/control_sources.h"
#include "nodes/control/converters.h"
#include "nodes/control/envelopes.h"
#include "nodes/control/gates.h"
#include "nodes/control/global_context.h"
#include "nodes/control/lists.h"
#include "nodes/control/logic.h"
#include "nodes/control/plugin_node.h"
#include "nodes/control/portals.h"
#include "nodes/control/subpatch.h"
#include "nodes/control/switches.h"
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
    &LowpassFilter::spec,
    &CombFilter::spec,
    &AllpassFilter::spec,
    &HighpassFilter::spec,
    &BandpassFilter::spec,
    &BandrejectFilter::spec,
    &EQ3::spec,
    &Limiter::spec,
    &EQ8::spec,
    &Clock::spec,
    &ClockDivider::spec,
    &ClockMultiplier::spec,
    &ClockQuantize::spec,
    &GateExtend::spec,
    &GateLength::spec,
    &Counter::spec,
    &ADSR::spec,
    &AD::spec,
    &LFO::spec,
    &SlewLimiter::spec,
    &Interpolate::spec,
    &ControlConstant::spec,
    &RectifierFW::spec,
    &AudioToControl::spec,
    &ControlToAudio::spec,
    &ControlToInteger::spec,
    &Pitch::spec,
    &Pitch2Frequency::spec,
    &OrGate::spec,
    &AndGate::spec,
    &XorGate::spec,
    &NorGate::spec,
    &NotGate::spec,
    &NandGate::spec,
    &FlipFlop::spec,
    &Comparator::spec,
    &Add::spec,
    &Subtract::spec,
    &Multiply::spec,
    &Divide::spec,
    &RandInt::spec,
    &FMoscillator::spec,
    &Noise::spec,
    &WaveformOsc::spec,
    &AdditiveOsc::spec,
    &WavetableOsc::spec,
    &PerlinNoise::spec,
    &GravitySequencer::spec,
    &DiscreteRandom::spec,
    &LorenzLFO::spec,
    &DoublePendulum::spec,
    &ThreeBody::spec,
    &MagneticParticle::spec,
    &BouncingBall::spec,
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
    &ToggleSwitch::spec,
    &Trigger::spec,
    &Integer::spec,
    &TwoIntoOneABswitch::spec,
    &OneIntoTwoABswitch::spec,
    &SampleAndHold::spec,
    &Attenuverter::spec,
    &StereoWidener::spec,
    &GlobalClock::spec,
    &GlobalClockReset::spec,
    &GlobalPitch::spec,
    &Mute::spec,
    &Feedback::spec,
    &Pack4::spec,
    &Unpack4::spec,
    &Waveshaper::spec,
    &EnvFollower::spec,
    &MinMax::spec,
    &VCAADSR::spec,
    &TextNote::spec,
    &ChangeDetect::spec,
    &GateToControl::spec,
    &ControlToGate::spec,
    &Derivative::spec,
    &Attenuator::spec,
    &Wavefolder::spec,
    &Clipper::spec,
    &GlobalContext::spec,
    &StereoSplit::spec,
    &MSEncode::spec,
    &MSDecode::spec,
    &OneIntoTwoGate::spec,
    &TwoIntoOneGate::spec,
    &WavetableMorphOsc::spec,
    &ADSR2::spec,
    &AD2::spec,
    &AR::spec,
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
