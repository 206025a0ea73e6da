#include "engine/node_types.h"

#include <cstring>

namespace vt {

namespace {

struct CatalogueEntry {
    const char* ident;
    const char* display;
    uint8_t width, height;
    uint64_t categories;
};

// Identifier, display name, default box size (grid cells) and category mask.
constexpr CatalogueEntry kCatalogue[kNodeTypeCount] = {
    {"Empty", "Empty", 5, 7, 0x0ull},  // 0
    {"AudioOutput", "Audio Output", 7, 5, 0x1ull},  // 1
    {"AudioInput", "Audio Input", 7, 5, 0x1ull},  // 2
    {"Gain", "Gain", 4, 5, 0x40001ull},  // 3
    {"Panner", "Pan", 4, 5, 0x100040001ull},  // 4
    {"Mixer", "Mixer", 11, 31, 0x1000001ull},  // 5
    {"MiniMixer", "Mini Mixer", 4, 18, 0x1000001ull},  // 6
    {"Sampler", "Sampler", 15, 11, 0x10000001ull},  // 7
    {"Granular", "Granular", 7, 17, 0x10000001ull},  // 8
    {"StereoMerge", "Stereo Merge", 5, 5, 0x100000001ull},  // 9
    {"Delay", "Delay", 10, 5, 0x80040001ull},  // 10
    {"LowpassFilter", "Lowpass Filter", 7, 5, 0x20040001ull},  // 11
    {"CombFilter", "Comb Filter", 7, 5, 0xa0040001ull},  // 12
    {"AllpassFilter", "Allpass Filter", 7, 5, 0x20040001ull},  // 13
    {"Chorus", "Chorus", 10, 9, 0x280040001ull},  // 14
    {"FDNReverb", "Reverb", 10, 17, 0x40001ull},  // 15
    {"Flanger", "Flanger", 10, 11, 0x280040001ull},  // 16
    {"DelaySynced", "Delay (Synced)", 7, 7, 0x80040001ull},  // 17
    {"HighpassFilter", "Highpass Filter", 7, 5, 0x20040001ull},  // 18
    {"BandpassFilter", "Bandpass Filter", 7, 5, 0x20040001ull},  // 19
    {"BandrejectFilter", "Notch Filter", 7, 5, 0x20040001ull},  // 20
    {"EQ3", "EQ-3", 8, 8, 0x60040001ull},  // 21
    {"Limiter", "Limiter", 7, 9, 0xc0001ull},  // 22
    {"EQ8", "EQ-8", 10, 7, 0x60040001ull},  // 23
    {"DelayLine", "Delay Line", 5, 5, 0x80001002ull},  // 24
    {"Clock", "Clock", 4, 5, 0x20004ull},  // 25
    {"ClockDivider", "Clock Div", 5, 5, 0x20004ull},  // 26
    {"ClockMultiplier", "Clock Mult", 5, 5, 0x20004ull},  // 27
    {"ClockQuantize", "Clock Quantize", 5, 4, 0x20004ull},  // 28
    {"GateExtend", "Gate Hold", 5, 5, 0x4ull},  // 29
    {"GateLength", "Gate Length", 5, 6, 0x20004ull},  // 30
    {"Counter", "Counter", 8, 5, 0x20008ull},  // 31
    {"ADSR", "ADSR", 13, 5, 0x200006ull},  // 32
    {"AD", "AD", 7, 5, 0x200006ull},  // 33
    {"LFO", "LFO", 7, 7, 0x200800002ull},  // 34
    {"SlewLimiter", "Slew Limiter", 5, 5, 0x2ull},  // 35
    {"Interpolate", "Interpolate", 8, 5, 0x2ull},  // 36
    {"ControlConstant", "Constant", 5, 5, 0x2002ull},  // 37
    {"RectifierFW", "Rectifier", 5, 5, 0x1003ull},  // 38
    {"AudioToControl", "Audio → Control", 6, 3, 0x8003ull},  // 39
    {"ControlToAudio", "Control → Audio", 6, 3, 0x8003ull},  // 40
    {"ControlToInteger", "Control → Int", 6, 5, 0x800aull},  // 41
    {"Pitch", "Pitch", 5, 5, 0x48ull},  // 42
    {"Pitch2Frequency", "Pitch -> Frequency", 6, 3, 0x8040ull},  // 43
    {"RandomPitch", "Random Pitch", 23, 9, 0x148ull},  // 44
    {"PitchShift", "Pitch Shift", 7, 5, 0x48ull},  // 45
    {"Chord", "Chord", 7, 5, 0xc0ull},  // 46
    {"Inversion", "Inversion", 5, 5, 0xc0ull},  // 47
    {"ChordVoicing", "Voicing", 5, 5, 0xc0ull},  // 48
    {"ChordRange", "Chord Range", 7, 5, 0xc0ull},  // 49
    {"Scale", "Scale", 8, 5, 0xc0ull},  // 50
    {"DiatonicChord", "Diatonic Chord", 7, 5, 0xc0ull},  // 51
    {"ScaleBuilder", "Scale Builder", 4, 20, 0xc0ull},  // 52
    {"OrGate", "OR Gate", 4, 5, 0x204ull},  // 53
    {"AndGate", "AND", 4, 5, 0x204ull},  // 54
    {"XorGate", "XOR Gate", 4, 5, 0x204ull},  // 55
    {"NorGate", "NOR Gate", 4, 5, 0x204ull},  // 56
    {"NotGate", "NOT Gate", 4, 3, 0x204ull},  // 57
    {"NandGate", "NAND Gate", 4, 5, 0x204ull},  // 58
    {"FlipFlop", "Flip Flop", 3, 3, 0x204ull},  // 59
    {"Comparator", "Comparator", 9, 5, 0x20eull},  // 60
    {"Add", "Add", 3, 5, 0x400ull},  // 61
    {"Subtract", "Sub", 3, 5, 0x400ull},  // 62
    {"Multiply", "Mult", 3, 5, 0x400ull},  // 63
    {"Divide", "Div", 3, 5, 0x400ull},  // 64
    {"RandInt", "Random Integer", 7, 5, 0x108ull},  // 65
    {"MIDIIn", "MIDI In", 13, 5, 0x810ull},  // 66
    {"FMoscillator", "FM Oscillator", 10, 6, 0x100001ull},  // 67
    {"Noise", "Noise", 5, 5, 0x100101ull},  // 68
    {"WaveformOsc", "SIMP Osc", 5, 5, 0x100001ull},  // 69
    {"AdditiveOsc", "Additive Osc", 13, 7, 0x100001ull},  // 70
    {"WavetableOsc", "Wavetable OSC", 13, 7, 0x100001ull},  // 71
    {"PerlinNoise", "Perlin Noise", 10, 9, 0x800102ull},  // 72
    {"GravitySequencer", "Gravity Sequencer", 13, 12, 0x2400000ull},  // 73
    {"DiscreteRandom", "Discrete Random", 5, 5, 0x2000102ull},  // 74
    {"LorenzLFO", "Chaotic LFO", 16, 18, 0x2800002ull},  // 75
    {"DoublePendulum", "Double Pendulum", 13, 18, 0x2800002ull},  // 76
    {"ThreeBody", "Three Body", 17, 18, 0x2800002ull},  // 77
    {"MagneticParticle", "Magnetic Particle", 13, 18, 0x2800002ull},  // 78
    {"BouncingBall", "Bouncing Ball", 13, 18, 0x2800002ull},  // 79
    {"PortalIn", "Portal In", 7, 3, 0x10000ull},  // 80
    {"PortalOut", "Portal Out", 7, 3, 0x10000ull},  // 81
    {"SubpatchInput", "Subpatch Input", 5, 5, 0x4000ull},  // 82
    {"SubpatchOutput", "Subpatch Output", 5, 5, 0x4000ull},  // 83
    {"SubpatchContainer", "Subpatch", 5, 7, 0x4000ull},  // 84
    {"SubpatchKnob", "Subpatch Knob", 5, 5, 0x4000ull},  // 85
    {"SubpatchSlider", "Subpatch Slider", 5, 5, 0x4000ull},  // 86
    {"SubpatchButton", "Subpatch Button", 5, 5, 0x4000ull},  // 87
    {"SubpatchSwitch", "Subpatch Switch", 5, 5, 0x4000ull},  // 88
    {"SubpatchIntKnob", "Subpatch Int Knob", 5, 5, 0x4000ull},  // 89
    {"RandomTrigger", "Rand Trig", 6, 5, 0x104ull},  // 90
    {"Sequencer", "Sequencer", 29, 7, 0x400000ull},  // 91
    {"MatrixSequencer", "Matrix Sequencer", 17, 19, 0x400000ull},  // 92
    {"ControlSequencer", "Control Sequencer", 13, 7, 0x400000ull},  // 93
    {"PianoRoll", "Piano Roll", 7, 5, 0x400010ull},  // 94
    {"RhythmMutator", "Rhythm Mutator", 9, 5, 0x420104ull},  // 95
    {"ToggleSwitch", "Toggle Switch", 5, 5, 0x2004ull},  // 96
    {"Trigger", "Trigger", 5, 5, 0x2004ull},  // 97
    {"Scope", "Scope", 19, 9, 0x8000000ull},  // 98
    {"Integer", "Integer", 5, 5, 0x2008ull},  // 99
    {"TwoIntoOneABswitch", "2→1 Switch", 5, 5, 0x1000ull},  // 100
    {"OneIntoTwoABswitch", "1→2 Switch", 5, 5, 0x1000ull},  // 101
    {"SampleAndHold", "Sample & Hold", 5, 4, 0x1002ull},  // 102
    {"Attenuverter", "Attenuverter", 7, 5, 0x1002ull},  // 103
    {"StereoWidener", "Stereo Widener", 7, 5, 0x100040001ull},  // 104
    {"GlobalClock", "Global Clock", 5, 3, 0x4020000ull},  // 105
    {"GlobalClockReset", "Global Reset", 5, 3, 0x4000004ull},  // 106
    {"GlobalPitch", "Global Pitch", 5, 3, 0x4000040ull},  // 107
    {"Mute", "Mute", 5, 5, 0x1001ull},  // 108
    {"ShiftReg", "Shift Register", 5, 10, 0x1020ull},  // 109
    {"Feedback", "Feedback", 5, 3, 0x1000ull},  // 110
    {"Pack4", "Pack", 5, 3, 0x20ull},  // 111
    {"Unpack4", "Unpack", 5, 3, 0x20ull},  // 112
    {"ListSelect", "Select", 5, 5, 0x20ull},  // 113
    {"ListReverse", "Reverse", 5, 3, 0x20ull},  // 114
    {"ListRotate", "Rotate", 5, 5, 0x20ull},  // 115
    {"ListMix", "Mix", 5, 3, 0x20ull},  // 116
    {"ListMerge", "Merge", 5, 5, 0x20ull},  // 117
    {"ListRepeat", "Repeat", 5, 5, 0x20ull},  // 118
    {"ListShuffle", "Shuffle", 5, 5, 0x20ull},  // 119
    {"ListSeqSwitch", "Seq Switch", 5, 7, 0x20ull},  // 120
    {"ListSplit", "Split", 5, 5, 0x20ull},  // 121
    {"ListZip", "Zip", 5, 5, 0x20ull},  // 122
    {"ListNth", "Step Select", 5, 5, 0x20ull},  // 123
    {"ListSwap", "Swap", 5, 5, 0x20ull},  // 124
    {"ListSwap2", "Swap2", 5, 5, 0x20ull},  // 125
    {"ListDistribute", "Distribute", 5, 5, 0x20ull},  // 126
    {"ListInsert", "Insert", 5, 5, 0x20ull},  // 127
    {"ListCount", "Count", 5, 3, 0x20ull},  // 128
    {"Waveshaper", "Waveshaper", 11, 5, 0x40001ull},  // 129
    {"Humanizer", "Humanizer", 5, 5, 0x4ull},  // 130
    {"EnvFollower", "Env Follower", 7, 5, 0x3ull},  // 131
    {"MinMax", "Min / Max", 5, 5, 0x400ull},  // 132
    {"MIDICC", "MIDI CC", 10, 7, 0x800ull},  // 133
    {"RandomClock", "Random Clock", 10, 5, 0x20104ull},  // 134
    {"Euclidean", "Euclidean", 10, 5, 0x400004ull},  // 135
    {"VCAADSR", "VCA ADSR", 13, 5, 0x240007ull},  // 136
    {"MonoVoice", "Mono Voice", 6, 6, 0x810ull},  // 137
    {"PolyVoice", "Poly Voice", 7, 12, 0x810ull},  // 138
    {"MVerb", "MVerb", 10, 13, 0x40001ull},  // 139
    {"PhaseScope", "Phase Scope", 10, 11, 0x108000001ull},  // 140
    {"TextNote", "Text", 8, 7, 0x8000000ull},  // 141
    {"SoundFontPlayer", "SoundFont Player", 15, 6, 0x10000001ull},  // 142
    {"TonalChord", "Tonal Chord", 10, 5, 0xc0ull},  // 143
    {"NoteMaker", "Note Pack", 5, 5, 0x810ull},  // 144
    {"PolyNoteMaker", "Poly Note Pack", 5, 12, 0x810ull},  // 145
    {"VoiceLeading", "Voice Leading", 7, 3, 0xc0ull},  // 146
    {"FifthsWalker", "Fifths Walker", 7, 5, 0x200c0ull},  // 147
    {"NegativeHarmony", "Negative Harmony", 6, 5, 0xc0ull},  // 148
    {"Counterpoint", "Counterpoint", 7, 9, 0xc0ull},  // 149
    {"ChangeDetect", "Change Detect", 6, 3, 0xcull},  // 150
    {"RandIntSeq", "Weighted Random", 21, 9, 0x108ull},  // 151
    {"MarkovChain", "Markov Chain", 7, 5, 0x200d0ull},  // 152
    {"GateToControl", "Gate → Control", 6, 3, 0x8006ull},  // 153
    {"ControlToGate", "Control → Gate", 6, 3, 0x8006ull},  // 154
    {"NotesToPitches", "Notes to Pitches", 5, 3, 0x810ull},  // 155
    {"Derivative", "Slope", 5, 3, 0x2ull},  // 156
    {"MelodicTransform", "Melodic Transform", 7, 6, 0xc0ull},  // 157
    {"HarmonicField", "Harmonic Field", 7, 5, 0xc0ull},  // 158
    {"DrumRack", "Drum Rack", 13, 20, 0x10000011ull},  // 159
    {"Attenuator", "Attenuator", 5, 5, 0x1002ull},  // 160
    {"DrumRackGatePack", "DR Gate Pack", 3, 18, 0x10ull},  // 161
    {"Wavefolder", "Wavefolder", 7, 9, 0x40001ull},  // 162
    {"Clipper", "Clipper", 7, 9, 0x40001ull},  // 163
    {"GlobalContext", "Global Context Set", 5, 5, 0x4000000ull},  // 164
    {"NotesToGates", "Notes to Gates", 5, 3, 0x814ull},  // 165
    {"StereoSplit", "Stereo Split", 5, 5, 0x100000001ull},  // 166
    {"MSEncode", "M/S Encode", 5, 5, 0x100000001ull},  // 167
    {"MSDecode", "M/S Decode", 5, 5, 0x100000001ull},  // 168
    {"NoteLooper", "Note Looper", 8, 9, 0x400010ull},  // 169
    {"OneIntoTwoGate", "1→2 Gate", 5, 5, 0x1000ull},  // 170
    {"TwoIntoOneGate", "2→1 Gate", 5, 5, 0x1000ull},  // 171
    {"PitchQuantise", "Pitch Quantise", 5, 5, 0xc0ull},  // 172
    {"Pitches", "Pitches", 11, 12, 0xc0ull},  // 173
    {"ChordBuilder", "Chord Builder", 5, 12, 0xc0ull},  // 174
    {"ModalSynth", "Modal Synth", 10, 9, 0x100011ull},  // 175
    {"WavetableMorphOsc", "WT Morph Osc", 16, 10, 0x100001ull},  // 176
    {"PolySynth", "Poly Synth", 13, 28, 0x100011ull},  // 177
    {"ADSR2", "ADSR 2", 14, 9, 0x200006ull},  // 178
    {"AD2", "AD 2", 12, 8, 0x200006ull},  // 179
    {"AR", "AR", 12, 8, 0x200006ull},  // 180
    {"StepSequencer", "Step Sequencer", 7, 5, 0x400010ull},  // 181
    {"ElectricPiano", "Electric Piano", 12, 9, 0x100011ull},  // 182
    {"VelocityNormalizer", "Vel Normalize", 7, 5, 0x810ull},  // 183
    {"PluginNode", "Plugin", 5, 5, 0x1000ull},  // 184
};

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
    static constexpr const char* kNames[16] = {
        "Empty", "Generic", "Audio", "Control", "Gate", "Integer", "Note", "Audio List",
        "Control List", "Gate List", "Integer List", "Note List", "?", "?", "?", "?"};
    return kNames[static_cast<uint8_t>(k) & 15];
}

NodeTypeInfo getNodeTypeInfo(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    if (i >= kNodeTypeCount) i = 0;
    const CatalogueEntry& c = kCatalogue[i];
    const NodeTypeRows& r = nodeTypeRows(static_cast<NodeType>(i));
    NodeTypeInfo info;
    info.name = c.display;
    info.description = r.description ? r.description : "";
    info.categories = c.categories;
    info.ports = r.ports;
    info.params = r.params;
    info.width = c.width;
    info.height = c.height;
    info.show_title = !(t == NodeType::PortalIn || t == NodeType::PortalOut || t == NodeType::TextNote);
    return info;
}

std::optional<NodeType> nodeTypeFromTag(std::string_view tag) {
    for (uint16_t i = 0; i < kNodeTypeCount; ++i) {
        if (tag == kCatalogue[i].ident) return static_cast<NodeType>(i);
    }
    return std::nullopt;
}

std::string_view nodeDisplayName(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    return i < kNodeTypeCount ? kCatalogue[i].display : "";
}

std::string_view nodeTypeName(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    return i < kNodeTypeCount ? kCatalogue[i].ident : "";
}

std::span<const PaletteCategory> paletteCategories() { return kPalette; }

}  // namespace vt
