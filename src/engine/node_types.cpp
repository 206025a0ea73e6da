/*
 * Holds the fixed catalogue of node types, indexed by NodeType value, with each type's identifier,
 * display name, default box size in grid cells and categories, plus the palette's list of
 * sections. The behavioural descriptions (ports, knobs, hooks, state) arrive separately through
 * setNodeTypeTable, which keeps only a pointer. nodeTypeSpec and getNodeTypeInfo read through that
 * pointer and treat a missing table or a null entry as no description. Lookups by value reject or
 * clamp values past the catalogue instead of indexing beyond it. nodeTypeFromTag scans the
 * identifiers linearly to turn a tag back into a value.
 */
#include "engine/node_types.h"

#include "engine/node_description.h"

#include <cstring>

namespace vt {

namespace {

// One row of kCatalogue; a row's position is the NodeType value it describes, so rows must stay in
// enum order for every lookup here to be right.
struct CatalogueEntry {
    // Matched exactly by nodeTypeFromTag and returned by nodeTypeName, which insertNode writes to
    // the status log; it often differs from the display name.
    const char* ident;
    // The name getNodeTypeInfo and nodeDisplayName return, e.g. "SIMP Osc" for the WaveformOsc row
    // and "Pan" for Panner.
    const char* display;
    // Default box width and height in grid cells: the Mixer row is 11 wide and 31 high.
    uint8_t width, height;
    // The value categories() builds from the row's listed categories; Empty's is 0, and
    // getNodeTypeInfo copies it unchanged.
    uint64_t categories;
};

using C = NodeCategory;

// Identifier, display name, default box size (grid cells) and categories.
constexpr CatalogueEntry kCatalogue[kNodeTypeCount] = {
    {"Empty", "Empty", 5, 7, 0},  // 0
    {"AudioOutput", "Audio Output", 7, 5, categories(C::Audio)},  // 1
    {"AudioInput", "Audio Input", 7, 5, categories(C::Audio)},  // 2
    {"Gain", "Gain", 4, 5, categories(C::Audio, C::AudioEffect)},  // 3
    {"Panner", "Pan", 4, 5, categories(C::Audio, C::AudioEffect, C::Stereo)},  // 4
    {"Mixer", "Mixer", 11, 31, categories(C::Audio, C::Mixer)},  // 5
    {"MiniMixer", "Mini Mixer", 4, 19, categories(C::Audio, C::Mixer)},  // 6
    {"Sampler", "Sampler", 15, 12, categories(C::Audio, C::Sampler)},  // 7
    {"Granular", "Granular", 7, 17, categories(C::Audio, C::Sampler)},  // 8
    {"StereoMerge", "Stereo Merge", 5, 5, categories(C::Audio, C::Stereo)},  // 9
    {"Delay", "Delay", 10, 5, categories(C::Audio, C::AudioEffect, C::Delay)},  // 10
    {"LowpassFilter", "Lowpass Filter", 7, 5, categories(C::Audio, C::AudioEffect, C::Filter)},  // 11
    {"CombFilter", "Comb Filter", 7, 5, categories(C::Audio, C::AudioEffect, C::Filter, C::Delay)},  // 12
    {"AllpassFilter", "Allpass Filter", 7, 5, categories(C::Audio, C::AudioEffect, C::Filter)},  // 13
    {"Chorus", "Chorus", 10, 9, categories(C::Audio, C::AudioEffect, C::Delay, C::Modulation)},  // 14
    {"FDNReverb", "Reverb", 10, 17, categories(C::Audio, C::AudioEffect)},  // 15
    {"Flanger", "Flanger", 10, 11, categories(C::Audio, C::AudioEffect, C::Delay, C::Modulation)},  // 16
    {"DelaySynced", "Delay (Synced)", 7, 7, categories(C::Audio, C::AudioEffect, C::Delay)},  // 17
    {"HighpassFilter", "Highpass Filter", 7, 5, categories(C::Audio, C::AudioEffect, C::Filter)},  // 18
    {"BandpassFilter", "Bandpass Filter", 7, 5, categories(C::Audio, C::AudioEffect, C::Filter)},  // 19
    {"BandrejectFilter", "Notch Filter", 7, 5, categories(C::Audio, C::AudioEffect, C::Filter)},  // 20
    {"EQ3", "EQ-3", 8, 8, categories(C::Audio, C::AudioEffect, C::Filter, C::EQ)},  // 21
    {"Limiter", "Limiter", 7, 9, categories(C::Audio, C::AudioEffect, C::Compression)},  // 22
    {"EQ8", "EQ-8", 10, 7, categories(C::Audio, C::AudioEffect, C::Filter, C::EQ)},  // 23
    {"DelayLine", "Delay Line", 5, 5, categories(C::Control, C::Utility, C::Delay)},  // 24
    {"Clock", "Clock", 4, 5, categories(C::Gate, C::Clock)},  // 25
    {"ClockDivider", "Clock Div", 5, 5, categories(C::Gate, C::Clock)},  // 26
    {"ClockMultiplier", "Clock Mult", 5, 5, categories(C::Gate, C::Clock)},  // 27
    {"ClockQuantize", "Clock Quantize", 5, 4, categories(C::Gate, C::Clock)},  // 28
    {"GateExtend", "Gate Hold", 5, 5, categories(C::Gate)},  // 29
    {"GateLength", "Gate Length", 5, 6, categories(C::Gate, C::Clock)},  // 30
    {"Counter", "Counter", 8, 5, categories(C::Integer, C::Clock)},  // 31
    {"ADSR", "ADSR", 13, 5, categories(C::Control, C::Gate, C::Envelope)},  // 32
    {"AD", "AD", 7, 5, categories(C::Control, C::Gate, C::Envelope)},  // 33
    {"LFO", "LFO", 7, 7, categories(C::Control, C::LFO, C::Modulation)},  // 34
    {"SlewLimiter", "Slew Limiter", 5, 5, categories(C::Control)},  // 35
    {"Interpolate", "Interpolate", 8, 5, categories(C::Control)},  // 36
    {"ControlConstant", "Constant", 5, 5, categories(C::Control, C::UserControl)},  // 37
    {"RectifierFW", "Rectifier", 5, 5, categories(C::Audio, C::Control, C::Utility)},  // 38
    {"AudioToControl", "Audio → Control", 6, 3, categories(C::Audio, C::Control, C::Converter)},  // 39
    {"ControlToAudio", "Control → Audio", 6, 3, categories(C::Audio, C::Control, C::Converter)},  // 40
    {"ControlToInteger", "Control → Int", 6, 5, categories(C::Control, C::Integer, C::Converter)},  // 41
    {"Pitch", "Pitch", 5, 5, categories(C::Integer, C::Pitch)},  // 42
    {"Pitch2Frequency", "Pitch -> Frequency", 6, 3, categories(C::Pitch, C::Converter)},  // 43
    {"RandomPitch", "Random Pitch", 23, 9, categories(C::Integer, C::Pitch, C::Random)},  // 44
    {"PitchShift", "Pitch Shift", 7, 5, categories(C::Integer, C::Pitch)},  // 45
    {"Chord", "Chord", 7, 5, categories(C::Pitch, C::Harmony)},  // 46
    {"Inversion", "Inversion", 5, 5, categories(C::Pitch, C::Harmony)},  // 47
    {"ChordVoicing", "Voicing", 5, 5, categories(C::Pitch, C::Harmony)},  // 48
    {"ChordRange", "Chord Range", 7, 5, categories(C::Pitch, C::Harmony)},  // 49
    {"Scale", "Scale", 8, 5, categories(C::Pitch, C::Harmony)},  // 50
    {"DiatonicChord", "Diatonic Chord", 7, 5, categories(C::Pitch, C::Harmony)},  // 51
    {"ScaleBuilder", "Scale Builder", 4, 20, categories(C::Pitch, C::Harmony)},  // 52
    {"OrGate", "OR Gate", 4, 5, categories(C::Gate, C::Logic)},  // 53
    {"AndGate", "AND", 4, 5, categories(C::Gate, C::Logic)},  // 54
    {"XorGate", "XOR Gate", 4, 5, categories(C::Gate, C::Logic)},  // 55
    {"NorGate", "NOR Gate", 4, 5, categories(C::Gate, C::Logic)},  // 56
    {"NotGate", "NOT Gate", 4, 3, categories(C::Gate, C::Logic)},  // 57
    {"NandGate", "NAND Gate", 4, 5, categories(C::Gate, C::Logic)},  // 58
    {"FlipFlop", "Flip Flop", 3, 3, categories(C::Gate, C::Logic)},  // 59
    {"Comparator", "Comparator", 9, 5, categories(C::Control, C::Gate, C::Integer, C::Logic)},  // 60
    {"Add", "Add", 3, 5, categories(C::Math)},  // 61
    {"Subtract", "Sub", 3, 5, categories(C::Math)},  // 62
    {"Multiply", "Mult", 3, 5, categories(C::Math)},  // 63
    {"Divide", "Div", 3, 5, categories(C::Math)},  // 64
    {"RandInt", "Random Integer", 7, 5, categories(C::Integer, C::Random)},  // 65
    {"MIDIIn", "MIDI In", 13, 5, categories(C::Note, C::MIDI)},  // 66
    {"FMoscillator", "FM Oscillator", 10, 6, categories(C::Audio, C::Oscillator)},  // 67
    {"Noise", "Noise", 5, 5, categories(C::Audio, C::Random, C::Oscillator)},  // 68
    {"WaveformOsc", "SIMP Osc", 5, 5, categories(C::Audio, C::Oscillator)},  // 69
    {"AdditiveOsc", "Additive Osc", 13, 7, categories(C::Audio, C::Oscillator)},  // 70
    {"WavetableOsc", "Wavetable OSC", 13, 7, categories(C::Audio, C::Oscillator)},  // 71
    {"PerlinNoise", "Perlin Noise", 10, 9, categories(C::Control, C::Random, C::LFO)},  // 72
    {"GravitySequencer", "Gravity Sequencer", 13, 12, categories(C::Sequencer, C::Simulation)},  // 73
    {"DiscreteRandom", "Discrete Random", 5, 5, categories(C::Control, C::Random, C::Simulation)},  // 74
    {"LorenzLFO", "Chaotic LFO", 16, 18, categories(C::Control, C::LFO, C::Simulation)},  // 75
    {"DoublePendulum", "Double Pendulum", 13, 18, categories(C::Control, C::LFO, C::Simulation)},  // 76
    {"ThreeBody", "Three Body", 17, 18, categories(C::Control, C::LFO, C::Simulation)},  // 77
    {"MagneticParticle", "Magnetic Particle", 13, 18, categories(C::Control, C::LFO, C::Simulation)},  // 78
    {"BouncingBall", "Bouncing Ball", 13, 18, categories(C::Control, C::LFO, C::Simulation)},  // 79
    {"PortalIn", "Portal In", 7, 3, categories(C::Portal)},  // 80
    {"PortalOut", "Portal Out", 7, 3, categories(C::Portal)},  // 81
    {"SubpatchInput", "Subpatch Input", 5, 5, categories(C::Subpatch)},  // 82
    {"SubpatchOutput", "Subpatch Output", 5, 5, categories(C::Subpatch)},  // 83
    {"SubpatchContainer", "Subpatch", 5, 7, categories(C::Subpatch)},  // 84
    {"SubpatchKnob", "Subpatch Knob", 5, 5, categories(C::Subpatch)},  // 85
    {"SubpatchSlider", "Subpatch Slider", 5, 5, categories(C::Subpatch)},  // 86
    {"SubpatchButton", "Subpatch Button", 5, 5, categories(C::Subpatch)},  // 87
    {"SubpatchSwitch", "Subpatch Switch", 5, 5, categories(C::Subpatch)},  // 88
    {"SubpatchIntKnob", "Subpatch Int Knob", 5, 5, categories(C::Subpatch)},  // 89
    {"RandomTrigger", "Rand Trig", 6, 5, categories(C::Gate, C::Random)},  // 90
    {"Sequencer", "Sequencer", 29, 7, categories(C::Sequencer)},  // 91
    {"MatrixSequencer", "Matrix Sequencer", 17, 19, categories(C::Sequencer)},  // 92
    {"ControlSequencer", "Control Sequencer", 13, 7, categories(C::Sequencer)},  // 93
    {"PianoRoll", "Piano Roll", 7, 5, categories(C::Note, C::Sequencer)},  // 94
    {"RhythmMutator", "Rhythm Mutator", 9, 5, categories(C::Gate, C::Random, C::Clock, C::Sequencer)},  // 95
    {"ToggleSwitch", "Toggle Switch", 5, 5, categories(C::Gate, C::UserControl)},  // 96
    {"Trigger", "Trigger", 5, 5, categories(C::Gate, C::UserControl)},  // 97
    {"Scope", "Scope", 19, 9, categories(C::Display)},  // 98
    {"Integer", "Integer", 5, 5, categories(C::Integer, C::UserControl)},  // 99
    {"TwoIntoOneABswitch", "2→1 Switch", 5, 5, categories(C::Utility)},  // 100
    {"OneIntoTwoABswitch", "1→2 Switch", 5, 5, categories(C::Utility)},  // 101
    {"SampleAndHold", "Sample & Hold", 5, 4, categories(C::Control, C::Utility)},  // 102
    {"Attenuverter", "Attenuverter", 7, 5, categories(C::Control, C::Utility)},  // 103
    {"StereoWidener", "Stereo Widener", 7, 5, categories(C::Audio, C::AudioEffect, C::Stereo)},  // 104
    {"GlobalClock", "Global Clock", 5, 3, categories(C::Clock, C::Global)},  // 105
    {"GlobalClockReset", "Global Reset", 5, 3, categories(C::Gate, C::Global)},  // 106
    {"GlobalPitch", "Global Pitch", 5, 3, categories(C::Pitch, C::Global)},  // 107
    {"Mute", "Mute", 5, 5, categories(C::Audio, C::Utility)},  // 108
    {"ShiftReg", "Shift Register", 5, 10, categories(C::List, C::Utility)},  // 109
    {"Feedback", "Feedback", 5, 3, categories(C::Utility)},  // 110
    {"Pack4", "Pack", 5, 3, categories(C::List)},  // 111
    {"Unpack4", "Unpack", 5, 3, categories(C::List)},  // 112
    {"ListSelect", "Select", 5, 5, categories(C::List)},  // 113
    {"ListReverse", "Reverse", 5, 3, categories(C::List)},  // 114
    {"ListRotate", "Rotate", 5, 5, categories(C::List)},  // 115
    {"ListMix", "Mix", 5, 3, categories(C::List)},  // 116
    {"ListMerge", "Merge", 5, 5, categories(C::List)},  // 117
    {"ListRepeat", "Repeat", 5, 5, categories(C::List)},  // 118
    {"ListShuffle", "Shuffle", 5, 5, categories(C::List)},  // 119
    {"ListSeqSwitch", "Seq Switch", 5, 7, categories(C::List)},  // 120
    {"ListSplit", "Split", 5, 5, categories(C::List)},  // 121
    {"ListZip", "Zip", 5, 5, categories(C::List)},  // 122
    {"ListNth", "Step Select", 5, 5, categories(C::List)},  // 123
    {"ListSwap", "Swap", 5, 5, categories(C::List)},  // 124
    {"ListSwap2", "Swap2", 5, 5, categories(C::List)},  // 125
    {"ListDistribute", "Distribute", 5, 5, categories(C::List)},  // 126
    {"ListInsert", "Insert", 5, 5, categories(C::List)},  // 127
    {"ListCount", "Count", 5, 3, categories(C::List)},  // 128
    {"Waveshaper", "Waveshaper", 11, 5, categories(C::Audio, C::AudioEffect)},  // 129
    {"Humanizer", "Humanizer", 5, 5, categories(C::Gate)},  // 130
    {"EnvFollower", "Env Follower", 7, 5, categories(C::Audio, C::Control)},  // 131
    {"MinMax", "Min / Max", 5, 5, categories(C::Math)},  // 132
    {"MIDICC", "MIDI CC", 10, 7, categories(C::MIDI)},  // 133
    {"RandomClock", "Random Clock", 10, 5, categories(C::Gate, C::Random, C::Clock)},  // 134
    {"Euclidean", "Euclidean", 10, 5, categories(C::Gate, C::Sequencer)},  // 135
    {"VCAADSR", "VCA ADSR", 13, 5, categories(C::Audio, C::Control, C::Gate, C::AudioEffect, C::Envelope)},  // 136
    {"MonoVoice", "Mono Voice", 6, 6, categories(C::Note, C::MIDI)},  // 137
    {"PolyVoice", "Poly Voice", 7, 12, categories(C::Note, C::MIDI)},  // 138
    {"MVerb", "MVerb", 10, 13, categories(C::Audio, C::AudioEffect)},  // 139
    {"PhaseScope", "Phase Scope", 10, 11, categories(C::Audio, C::Display, C::Stereo)},  // 140
    {"TextNote", "Text", 8, 7, categories(C::Display)},  // 141
    {"SoundFontPlayer", "SoundFont Player", 15, 6, categories(C::Audio, C::Sampler)},  // 142
    {"TonalChord", "Tonal Chord", 10, 5, categories(C::Pitch, C::Harmony)},  // 143
    {"NoteMaker", "Note Pack", 5, 5, categories(C::Note, C::MIDI)},  // 144
    {"PolyNoteMaker", "Poly Note Pack", 5, 12, categories(C::Note, C::MIDI)},  // 145
    {"VoiceLeading", "Voice Leading", 7, 3, categories(C::Pitch, C::Harmony)},  // 146
    {"FifthsWalker", "Fifths Walker", 7, 5, categories(C::Pitch, C::Harmony, C::Clock)},  // 147
    {"NegativeHarmony", "Negative Harmony", 6, 5, categories(C::Pitch, C::Harmony)},  // 148
    {"Counterpoint", "Counterpoint", 7, 9, categories(C::Pitch, C::Harmony)},  // 149
    {"ChangeDetect", "Change Detect", 6, 3, categories(C::Gate, C::Integer)},  // 150
    {"RandIntSeq", "Weighted Random", 21, 9, categories(C::Integer, C::Random)},  // 151
    {"MarkovChain", "Markov Chain", 7, 5, categories(C::Note, C::Pitch, C::Harmony, C::Clock)},  // 152
    {"GateToControl", "Gate → Control", 6, 3, categories(C::Control, C::Gate, C::Converter)},  // 153
    {"ControlToGate", "Control → Gate", 6, 3, categories(C::Control, C::Gate, C::Converter)},  // 154
    {"NotesToPitches", "Notes to Pitches", 5, 3, categories(C::Note, C::MIDI)},  // 155
    {"Derivative", "Slope", 5, 3, categories(C::Control)},  // 156
    {"MelodicTransform", "Melodic Transform", 7, 6, categories(C::Pitch, C::Harmony)},  // 157
    {"HarmonicField", "Harmonic Field", 7, 5, categories(C::Pitch, C::Harmony)},  // 158
    {"DrumRack", "Drum Rack", 13, 20, categories(C::Audio, C::Note, C::Sampler)},  // 159
    {"Attenuator", "Attenuator", 5, 5, categories(C::Control, C::Utility)},  // 160
    {"DrumRackGatePack", "DR Gate Pack", 3, 18, categories(C::Note)},  // 161
    {"Wavefolder", "Wavefolder", 7, 9, categories(C::Audio, C::AudioEffect)},  // 162
    {"Clipper", "Clipper", 7, 9, categories(C::Audio, C::AudioEffect)},  // 163
    {"GlobalContext", "Global Context Set", 5, 5, categories(C::Global)},  // 164
    {"NotesToGates", "Notes to Gates", 5, 3, categories(C::Gate, C::Note, C::MIDI)},  // 165
    {"StereoSplit", "Stereo Split", 5, 5, categories(C::Audio, C::Stereo)},  // 166
    {"MSEncode", "M/S Encode", 5, 5, categories(C::Audio, C::Stereo)},  // 167
    {"MSDecode", "M/S Decode", 5, 5, categories(C::Audio, C::Stereo)},  // 168
    {"NoteLooper", "Note Looper", 8, 9, categories(C::Note, C::Sequencer)},  // 169
    {"OneIntoTwoGate", "1→2 Gate", 5, 5, categories(C::Utility)},  // 170
    {"TwoIntoOneGate", "2→1 Gate", 5, 5, categories(C::Utility)},  // 171
    {"PitchQuantise", "Pitch Quantise", 5, 5, categories(C::Pitch, C::Harmony)},  // 172
    {"Pitches", "Pitches", 11, 12, categories(C::Pitch, C::Harmony)},  // 173
    {"ChordBuilder", "Chord Builder", 5, 12, categories(C::Pitch, C::Harmony)},  // 174
    {"ModalSynth", "Modal Synth", 10, 9, categories(C::Audio, C::Note, C::Oscillator)},  // 175
    {"WavetableMorphOsc", "WT Morph Osc", 16, 10, categories(C::Audio, C::Oscillator)},  // 176
    {"PolySynth", "Poly Synth", 13, 28, categories(C::Audio, C::Note, C::Oscillator)},  // 177
    {"ADSR2", "ADSR 2", 14, 9, categories(C::Control, C::Gate, C::Envelope)},  // 178
    {"AD2", "AD 2", 12, 8, categories(C::Control, C::Gate, C::Envelope)},  // 179
    {"AR", "AR", 12, 8, categories(C::Control, C::Gate, C::Envelope)},  // 180
    {"StepSequencer", "Step Sequencer", 7, 5, categories(C::Note, C::Sequencer)},  // 181
    {"ElectricPiano", "Electric Piano", 12, 9, categories(C::Audio, C::Note, C::Oscillator)},  // 182
    {"VelocityNormalizer", "Vel Normalize", 7, 5, categories(C::Note, C::MIDI)},  // 183
    {"PluginNode", "Plugin", 5, 5, categories(C::Utility)},  // 184
};

// The palette's sections, a label and the NodeCategory it gathers, sorted by label ignoring case
// (Envelopes before EQ, LFO before Lists, MIDI before Mixers); paletteCategories hands them out in
// this order.
constexpr PaletteCategory kPalette[] = {
    {"Audio", NodeCategory::Audio},
    {"Audio Effects", NodeCategory::AudioEffect},
    {"Clock", NodeCategory::Clock},
    {"Compression", NodeCategory::Compression},
    {"Control", NodeCategory::Control},
    {"Converters", NodeCategory::Converter},
    {"Display", NodeCategory::Display},
    {"Envelopes", NodeCategory::Envelope},
    {"EQ", NodeCategory::EQ},
    {"Filters", NodeCategory::Filter},
    {"Global", NodeCategory::Global},
    {"Harmony", NodeCategory::Harmony},
    {"LFO", NodeCategory::LFO},
    {"Lists", NodeCategory::List},
    {"Logic", NodeCategory::Logic},
    {"Math", NodeCategory::Math},
    {"MIDI", NodeCategory::MIDI},
    {"Mixers", NodeCategory::Mixer},
    {"Oscillators", NodeCategory::Oscillator},
    {"Pitch", NodeCategory::Pitch},
    {"Portal", NodeCategory::Portal},
    {"Random", NodeCategory::Random},
    {"Samplers", NodeCategory::Sampler},
    {"Sequencers", NodeCategory::Sequencer},
    {"Simulations", NodeCategory::Simulation},
    {"Subpatch", NodeCategory::Subpatch},
    {"User Controls", NodeCategory::UserControl},
    {"Utility", NodeCategory::Utility},
};

}  // namespace

const char* portKindName(PortKind k) {
    // The i-th label belongs to the kind whose kindIndex is i, so a new PortKind needs its label
    // at the matching place.
    static constexpr const char* kNames[kPortKindCount] = {
        "Empty", "Generic", "Audio", "Control", "Gate", "Integer", "Note", "Audio List",
        "Control List", "Gate List", "Integer List", "Note List"};
    // A kind whose index is at or past kPortKindCount yields "?" instead of reading past kNames.
    return kindIndex(k) < kPortKindCount ? kNames[kindIndex(k)] : "?";
}

namespace {
// Points at the first entry of the installed table; null until setNodeTypeTable runs, which makes
// every spec lookup answer null.
const NodeTypeSpec* const* installed_types = nullptr;
}  // namespace

// Only the span's data pointer is kept, so the array it views must stay alive while nodeTypeSpec
// may be called; a later call replaces the table for every later lookup.
void setNodeTypeTable(NodeTypeTable table) { installed_types = table.data(); }

const NodeTypeSpec* nodeTypeSpec(NodeType t) {
    const uint16_t i = static_cast<uint16_t>(t);
    // Null in three cases: no table yet, a value at or past kNodeTypeCount, or an entry left null
    // for a type this build cannot make.
    return installed_types && i < kNodeTypeCount ? installed_types[i] : nullptr;
}

const FieldDesc* NodeTypeSpec::field(const char* key) const {
    // Linear strcmp search in declaration order; the first match wins, so a later field with a
    // duplicate key is never found. key must be a terminated string.
    for (const FieldDesc& f : fields)
        if (std::strcmp(f.key, key) == 0) return &f;
    // No field has that key; callers such as buildState then skip the knob's link.
    return nullptr;
}

// Merges two sources: name, categories and box size come from kCatalogue, while description, ports
// and knobs come from the installed spec, when there is one.
NodeTypeInfo getNodeTypeInfo(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    // An out-of-range value is read as Empty, so a value of 500 gives Empty's name, no categories
    // and a 5 by 7 box.
    if (i >= kNodeTypeCount) i = 0;
    // A reference into the constexpr catalogue, so the name copied below points at static storage
    // and stays valid.
    const CatalogueEntry& c = kCatalogue[i];
    NodeTypeInfo info;
    info.name = c.display;
    info.categories = c.categories;
    // Uses the clamped index, so an out-of-range value looks up Empty's spec; with no table or no
    // spec, these three members keep NodeTypeInfo's defaults.
    if (const NodeTypeSpec* spec = nodeTypeSpec(static_cast<NodeType>(i))) {
        info.description = spec->description;
        info.ports = spec->ports;
        info.params = spec->params;
    }
    // The size comes from the catalogue even when no spec is installed.
    info.width = c.width;
    info.height = c.height;
    // Tested against the unclamped t: show_title is false only for Portal In, Portal Out and Text,
    // and true for everything else, including out-of-range values.
    info.show_title = !(t == NodeType::PortalIn || t == NodeType::PortalOut || t == NodeType::TextNote);
    return info;
}

// Exact, case-sensitive match against identifiers in catalogue order: "Panner" gives type 4, while
// its display name "Pan" or "panner" gives nullopt.
std::optional<NodeType> nodeTypeFromTag(std::string_view tag) {
    for (uint16_t i = 0; i < kNodeTypeCount; ++i) {
        // Identifiers are distinct in the catalogue, so the first hit is the only one.
        if (tag == kCatalogue[i].ident) return static_cast<NodeType>(i);
    }
    return std::nullopt;
}

// The display name, e.g. "Audio → Control" for type 39, or an empty view for a value at or past
// kNodeTypeCount.
std::string_view nodeDisplayName(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    return i < kNodeTypeCount ? kCatalogue[i].display : "";
}

// The identifier, or an empty view out of range; both views span a whole string literal, so data()
// is terminated, which insertNode relies on when it logs name.data().
std::string_view nodeTypeName(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    return i < kNodeTypeCount ? kCatalogue[i].ident : "";
}

// The span views static storage and stays valid for the life of the program.
std::span<const PaletteCategory> paletteCategories() { return kPalette; }

}  // namespace vt
