// The table of node types: one registration line per type, in NodeType order.
// The order and each description's own type are checked while compiling.
#include "nodes/node_table.h"

#include <array>

#include "nodes/audio/delays.h"
#include "nodes/audio/drum_rack.h"
#include "nodes/audio/dynamics.h"
#include "nodes/audio/filters.h"
#include "nodes/audio/io.h"
#include "nodes/audio/mixers.h"
#include "nodes/audio/modulation_effects.h"
#include "nodes/audio/noise.h"
#include "nodes/audio/oscillators.h"
#include "nodes/audio/reverbs.h"
#include "nodes/audio/samplers.h"
#include "nodes/audio/shapers.h"
#include "nodes/audio/simulations.h"
#include "nodes/audio/soundfont_player.h"
#include "nodes/audio/stereo.h"
#include "nodes/audio/synths.h"
#include "nodes/audio/wavetables.h"
#include "nodes/control/arithmetic.h"
#include "nodes/control/clocks.h"
#include "nodes/control/control_sources.h"
#include "nodes/control/converters.h"
#include "nodes/control/envelopes.h"
#include "nodes/control/gates.h"
#include "nodes/control/global_context.h"
#include "nodes/control/list_ops.h"
#include "nodes/control/lists.h"
#include "nodes/control/logic.h"
#include "nodes/control/midi_nodes.h"
#include "nodes/control/patterns.h"
#include "nodes/control/players.h"
#include "nodes/control/plugin_node.h"
#include "nodes/control/portals.h"
#include "nodes/control/rhythms.h"
#include "nodes/control/scopes.h"
#include "nodes/control/sequencers.h"
#include "nodes/control/subpatch.h"
#include "nodes/control/switches.h"
#include "nodes/control/utility.h"
#include "nodes/harmony/chord_shaping.h"
#include "nodes/harmony/chords.h"
#include "nodes/harmony/counterpoint.h"
#include "nodes/harmony/note_streams.h"
#include "nodes/harmony/pitch_tools.h"
#include "nodes/harmony/tonal.h"
#include "nodes/harmony/voices.h"

namespace vt {

namespace Empty {
// The registration for NodeType::Empty, with both of its lists empty. Because it is first in
// kRegistered, its type must compare below every other registered type or the order check fails.
inline constexpr NodeTypeSpec spec =
    nodeType(NodeType::Empty, "empty, hopefully the user never sees this one lol", {}, {});
}  // namespace Empty

namespace {

// One pointer per registered type, each pointing to the spec that type's own header declares. The
// list must rise strictly by each spec's type. A new type goes where its NodeType value falls, not
// simply at the end. A repeated or misplaced line stops the build at the static_assert below. A
// NodeType with no line here is left null in the table.
constexpr const NodeTypeSpec* kRegistered[] = {
    &Empty::spec,
    &AudioOutput::spec,
    &AudioInput::spec,
    &Gain::spec,
    &Panner::spec,
    &Mixer::spec,
    &MiniMixer::spec,
    &Sampler::spec,
    &Granular::spec,
    &StereoMerge::spec,
    &Delay::spec,
    &LowpassFilter::spec,
    &CombFilter::spec,
    &AllpassFilter::spec,
    &Chorus::spec,
    &FDNReverb::spec,
    &Flanger::spec,
    &DelaySynced::spec,
    &HighpassFilter::spec,
    &BandpassFilter::spec,
    &BandrejectFilter::spec,
    &EQ3::spec,
    &Limiter::spec,
    &EQ8::spec,
    &DelayLine::spec,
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
    &RandomPitch::spec,
    &PitchShift::spec,
    &Chord::spec,
    &Inversion::spec,
    &ChordVoicing::spec,
    &ChordRange::spec,
    &Scale::spec,
    &DiatonicChord::spec,
    &ScaleBuilder::spec,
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
    &MIDIIn::spec,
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
    &RandomTrigger::spec,
    &Sequencer::spec,
    &MatrixSequencer::spec,
    &ControlSequencer::spec,
    &PianoRoll::spec,
    &RhythmMutator::spec,
    &ToggleSwitch::spec,
    &Trigger::spec,
    &Scope::spec,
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
    &ShiftReg::spec,
    &Feedback::spec,
    &Pack4::spec,
    &Unpack4::spec,
    &ListSelect::spec,
    &ListReverse::spec,
    &ListRotate::spec,
    &ListMix::spec,
    &ListMerge::spec,
    &ListRepeat::spec,
    &ListShuffle::spec,
    &ListSeqSwitch::spec,
    &ListSplit::spec,
    &ListZip::spec,
    &ListNth::spec,
    &ListSwap::spec,
    &ListSwap2::spec,
    &ListDistribute::spec,
    &ListInsert::spec,
    &ListCount::spec,
    &Waveshaper::spec,
    &Humanizer::spec,
    &EnvFollower::spec,
    &MinMax::spec,
    &MIDICC::spec,
    &RandomClock::spec,
    &Euclidean::spec,
    &VCAADSR::spec,
    &MonoVoice::spec,
    &PolyVoice::spec,
    &MVerb::spec,
    &PhaseScope::spec,
    &TextNote::spec,
    &SoundFontPlayer::spec,
    &TonalChord::spec,
    &NoteMaker::spec,
    &PolyNoteMaker::spec,
    &VoiceLeading::spec,
    &FifthsWalker::spec,
    &NegativeHarmony::spec,
    &Counterpoint::spec,
    &ChangeDetect::spec,
    &RandIntSeq::spec,
    &MarkovChain::spec,
    &GateToControl::spec,
    &ControlToGate::spec,
    &NotesToPitches::spec,
    &Derivative::spec,
    &MelodicTransform::spec,
    &HarmonicField::spec,
    &DrumRack::spec,
    &Attenuator::spec,
    &DrumRackGatePack::spec,
    &Wavefolder::spec,
    &Clipper::spec,
    &GlobalContext::spec,
    &NotesToGates::spec,
    &StereoSplit::spec,
    &MSEncode::spec,
    &MSDecode::spec,
    &NoteLooper::spec,
    &OneIntoTwoGate::spec,
    &TwoIntoOneGate::spec,
    &PitchQuantise::spec,
    &Pitches::spec,
    &ChordBuilder::spec,
    &ModalSynth::spec,
    &WavetableMorphOsc::spec,
    &PolySynth::spec,
    &ADSR2::spec,
    &AD2::spec,
    &AR::spec,
    &StepSequencer::spec,
    &ElectricPiano::spec,
    &VelocityNormalizer::spec,
    &PluginNode::spec,
};

// Compares each entry with the one before it. A strict rise rules out both a wrong order and a
// duplicate: listing Gain twice in a row makes the second comparison equal, so the function
// returns false. Being consteval, it runs only while compiling.
consteval bool inNodeTypeOrder() {
    // Starting at 1 visits each adjacent pair exactly once, so a list of a single entry has no
    // pair and passes.
    for (size_t i = 1; i < std::size(kRegistered); ++i)
        if (kRegistered[i - 1]->type >= kRegistered[i]->type) return false;
    return true;
}
// A failure here is a build error carrying this message, so a misordered list never reaches run
// time.
static_assert(inNodeTypeOrder(), "register node types once each, in NodeType order");

// Spreads the registered specs into an array indexed by NodeType's numeric value. The lambda is
// called immediately, so the array is built once while compiling.
constexpr std::array<const NodeTypeSpec*, kNodeTypeCount> kTable = [] {
    // Empty braces value-initialise every slot to null, which is what a type without a
    // registration reads as.
    std::array<const NodeTypeSpec*, kNodeTypeCount> t{};
    // Each spec lands at the index of its own type, whatever its position in kRegistered: a spec
    // whose type converts to 5 fills t[5].
    for (const NodeTypeSpec* s : kRegistered) t[static_cast<uint16_t>(s->type)] = s;
    return t;
}();

}  // namespace

// Returns the compile-time table directly, so callers can read it whether or not registerNodeTypes
// has run.
NodeTypeTable nodeTypeTable() { return kTable; }

// Passes the very table nodeTypeTable returns, so the engine and direct readers never disagree.
void registerNodeTypes() { setNodeTypeTable(kTable); }

}  // namespace vt
