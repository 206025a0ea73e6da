#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace vt {

// The 185 node types. The identifiers are the names written into patch files.
enum class NodeType : uint16_t {
    Empty = 0,
    AudioOutput = 1,
    AudioInput = 2,
    Gain = 3,
    Panner = 4,
    Mixer = 5,
    MiniMixer = 6,
    Sampler = 7,
    Granular = 8,
    StereoMerge = 9,
    Delay = 10,
    LowpassFilter = 11,
    CombFilter = 12,
    AllpassFilter = 13,
    Chorus = 14,
    FDNReverb = 15,
    Flanger = 16,
    DelaySynced = 17,
    HighpassFilter = 18,
    BandpassFilter = 19,
    BandrejectFilter = 20,
    EQ3 = 21,
    Limiter = 22,
    EQ8 = 23,
    DelayLine = 24,
    Clock = 25,
    ClockDivider = 26,
    ClockMultiplier = 27,
    ClockQuantize = 28,
    GateExtend = 29,
    GateLength = 30,
    Counter = 31,
    ADSR = 32,
    AD = 33,
    LFO = 34,
    SlewLimiter = 35,
    Interpolate = 36,
    ControlConstant = 37,
    RectifierFW = 38,
    AudioToControl = 39,
    ControlToAudio = 40,
    ControlToInteger = 41,
    Pitch = 42,
    Pitch2Frequency = 43,
    RandomPitch = 44,
    PitchShift = 45,
    Chord = 46,
    Inversion = 47,
    ChordVoicing = 48,
    ChordRange = 49,
    Scale = 50,
    DiatonicChord = 51,
    ScaleBuilder = 52,
    OrGate = 53,
    AndGate = 54,
    XorGate = 55,
    NorGate = 56,
    NotGate = 57,
    NandGate = 58,
    FlipFlop = 59,
    Comparator = 60,
    Add = 61,
    Subtract = 62,
    Multiply = 63,
    Divide = 64,
    RandInt = 65,
    MIDIIn = 66,
    FMoscillator = 67,
    Noise = 68,
    WaveformOsc = 69,
    AdditiveOsc = 70,
    WavetableOsc = 71,
    PerlinNoise = 72,
    GravitySequencer = 73,
    DiscreteRandom = 74,
    LorenzLFO = 75,
    DoublePendulum = 76,
    ThreeBody = 77,
    MagneticParticle = 78,
    BouncingBall = 79,
    PortalIn = 80,
    PortalOut = 81,
    SubpatchInput = 82,
    SubpatchOutput = 83,
    SubpatchContainer = 84,
    SubpatchKnob = 85,
    SubpatchSlider = 86,
    SubpatchButton = 87,
    SubpatchSwitch = 88,
    SubpatchIntKnob = 89,
    RandomTrigger = 90,
    Sequencer = 91,
    MatrixSequencer = 92,
    ControlSequencer = 93,
    PianoRoll = 94,
    RhythmMutator = 95,
    ToggleSwitch = 96,
    Trigger = 97,
    Scope = 98,
    Integer = 99,
    TwoIntoOneABswitch = 100,
    OneIntoTwoABswitch = 101,
    SampleAndHold = 102,
    Attenuverter = 103,
    StereoWidener = 104,
    GlobalClock = 105,
    GlobalClockReset = 106,
    GlobalPitch = 107,
    Mute = 108,
    ShiftReg = 109,
    Feedback = 110,
    Pack4 = 111,
    Unpack4 = 112,
    ListSelect = 113,
    ListReverse = 114,
    ListRotate = 115,
    ListMix = 116,
    ListMerge = 117,
    ListRepeat = 118,
    ListShuffle = 119,
    ListSeqSwitch = 120,
    ListSplit = 121,
    ListZip = 122,
    ListNth = 123,
    ListSwap = 124,
    ListSwap2 = 125,
    ListDistribute = 126,
    ListInsert = 127,
    ListCount = 128,
    Waveshaper = 129,
    Humanizer = 130,
    EnvFollower = 131,
    MinMax = 132,
    MIDICC = 133,
    RandomClock = 134,
    Euclidean = 135,
    VCAADSR = 136,
    MonoVoice = 137,
    PolyVoice = 138,
    MVerb = 139,
    PhaseScope = 140,
    TextNote = 141,
    SoundFontPlayer = 142,
    TonalChord = 143,
    NoteMaker = 144,
    PolyNoteMaker = 145,
    VoiceLeading = 146,
    FifthsWalker = 147,
    NegativeHarmony = 148,
    Counterpoint = 149,
    ChangeDetect = 150,
    RandIntSeq = 151,
    MarkovChain = 152,
    GateToControl = 153,
    ControlToGate = 154,
    NotesToPitches = 155,
    Derivative = 156,
    MelodicTransform = 157,
    HarmonicField = 158,
    DrumRack = 159,
    Attenuator = 160,
    DrumRackGatePack = 161,
    Wavefolder = 162,
    Clipper = 163,
    GlobalContext = 164,
    NotesToGates = 165,
    StereoSplit = 166,
    MSEncode = 167,
    MSDecode = 168,
    NoteLooper = 169,
    OneIntoTwoGate = 170,
    TwoIntoOneGate = 171,
    PitchQuantise = 172,
    Pitches = 173,
    ChordBuilder = 174,
    ModalSynth = 175,
    WavetableMorphOsc = 176,
    PolySynth = 177,
    ADSR2 = 178,
    AD2 = 179,
    AR = 180,
    StepSequencer = 181,
    ElectricPiano = 182,
    VelocityNormalizer = 183,
    PluginNode = 184,
};

constexpr uint16_t kNodeTypeCount = 185;

// Bits of a catalogue row's category mask.
enum class NodeCategory : uint8_t {
    Audio = 0,
    Control = 1,
    Gate = 2,
    Integer = 3,
    Note = 4,
    List = 5,
    Pitch = 6,
    Harmony = 7,
    Random = 8,
    Logic = 9,
    Math = 10,
    MIDI = 11,
    Utility = 12,
    UserControl = 13,
    Subpatch = 14,
    Converter = 15,
    Portal = 16,
    Clock = 17,
    AudioEffect = 18,
    Compression = 19,
    Oscillator = 20,
    Envelope = 21,
    Sequencer = 22,
    LFO = 23,
    Mixer = 24,
    Simulation = 25,
    Global = 26,
    Display = 27,
    Sampler = 28,
    Filter = 29,
    EQ = 30,
    Delay = 31,
    Stereo = 32,
    Modulation = 33,
    Legacy = 34,
};

constexpr uint64_t categoryBit(NodeCategory c) { return 1ull << static_cast<uint8_t>(c); }
// The mask of several categories.
template <class... C>
constexpr uint64_t categories(C... c) { return (uint64_t{0} | ... | categoryBit(c)); }
constexpr uint64_t kCategoryMask = (1ull << 35) - 1;

enum class PortKind : uint8_t {
    Empty = 0,
    Generic = 1,
    Audio = 2,
    Control = 3,
    Gate = 4,
    Integer = 5,
    Note = 6,
    AudioList = 7,
    ControlList = 8,
    GateList = 9,
    IntegerList = 10,
    NoteList = 11,
};

constexpr uint8_t kListKindOffset = 5;
constexpr uint8_t kPortKindCount = 12;

constexpr uint8_t kindIndex(PortKind k) { return static_cast<uint8_t>(k); }
constexpr bool isListKind(PortKind k) { return k >= PortKind::AudioList && k <= PortKind::NoteList; }
// Audio .. Note and their lists: the kinds that own pool buffers.
constexpr bool isPoolKind(PortKind k) { return k >= PortKind::Audio && k <= PortKind::NoteList; }
constexpr PortKind listKindOf(PortKind scalar) { return static_cast<PortKind>(kindIndex(scalar) + kListKindOffset); }
constexpr PortKind scalarKindOf(PortKind list) { return static_cast<PortKind>(kindIndex(list) - kListKindOffset); }
// One bit per kind, for sets of kinds.
constexpr uint16_t kindBit(PortKind k) { return static_cast<uint16_t>(1u << kindIndex(k)); }

// "Empty", "Generic", "Audio", ... "Note List"; "?" for a value outside the enum.
const char* portKindName(PortKind k);

enum class PortRole : uint8_t { Audio = 0, Control, GateClock, Pitch, Reset, Frequency, None };
enum class PortSide : uint8_t { Top = 0, Right = 1, Bottom = 2, Left = 3 };

// One declared port of a node type.
struct PortDesc {
    const char* name = "";
    float position = 0;  // along its edge, in grid cells
    bool is_output = false;
    PortKind kind = PortKind::Empty;
    PortRole role = PortRole::None;
    bool generic = false;
    PortSide side = PortSide::Left;
    bool visible = true;
};

// A fader's display switches, as bits of ParamDesc::fader_flags.
enum FaderFlag : uint8_t {
    kFaderShowValue = 1,
    kFaderShowLabel = 2,
    kFaderVertical = 4,
    kFaderFilled = 8,
    kFaderValueBeside = 16,
    kFaderWholeNumber = 32,
};

enum class ParamWidget : uint8_t {
    Knob = 0,
    IntKnob = 1,
    TriggerButton = 2,
    Toggle = 3,
    Dropdown = 4,
    Fader = 5,
    SelectButton = 6,
    None = 255
};

// One knob declaration. Ranges and defaults live with the type's state record.
struct ParamDesc {
    const char* key = "";
    ParamWidget widget = ParamWidget::None;
    // Knob and fader payload.
    float snap_step = 0;
    bool snap = false;
    bool show_value = true;
    uint8_t fader_flags = 0;  // FaderFlag bits
    // Dropdown payload.
    std::span<const char* const> options{};
    uint8_t default_option = 0;
    const char* label = "";
    float x = 0, y = 0, w = 0, h = 0;
    bool on_panel = false;  // set exactly when widget is present
    // Modulation port, when present: Control for a float knob, Integer for an
    // integer knob, Gate for a switch.
    bool has_mod_port = false;
    float mod_position = 0;
    PortSide mod_side = PortSide::Left;
    PortKind mod_kind = PortKind::Control;
    // The modulation port's own name; none: the label followed by " Mod".
    const char* mod_name = nullptr;
    // Listed by the inspector as a row of its own.
    bool bound = true;
    // Which element of an array field the widget edits.
    uint16_t element = 0;

    // The knob with a modulation input at `position` along `side`, of the kind
    // its widget reads: Integer for an integer knob, Gate for a switch,
    // Control otherwise.
    constexpr ParamDesc modulated(float position, PortSide side = PortSide::Left) const {
        ParamDesc p = *this;
        p.has_mod_port = true;
        p.mod_position = position;
        p.mod_side = side;
        const bool is_switch = widget == ParamWidget::Toggle || widget == ParamWidget::TriggerButton ||
                               widget == ParamWidget::SelectButton;
        p.mod_kind = widget == ParamWidget::IntKnob ? PortKind::Integer
                     : is_switch                    ? PortKind::Gate
                                                    : PortKind::Control;
        return p;
    }
    // The modulation port under a name of its own ("Idx" beside "Index").
    constexpr ParamDesc modNamed(const char* name) const {
        ParamDesc p = *this;
        p.mod_name = name;
        return p;
    }
    // A panel control the inspector does not list.
    constexpr ParamDesc unbound() const {
        ParamDesc p = *this;
        p.bound = false;
        return p;
    }
    // The widget on element `k` of an array field.
    constexpr ParamDesc ofElement(uint16_t k) const {
        ParamDesc p = *this;
        p.element = k;
        return p;
    }
    // A knob that does not print its value.
    constexpr ParamDesc valueHidden() const {
        ParamDesc p = *this;
        p.show_value = false;
        return p;
    }
    // The knob moving in steps of `step`.
    constexpr ParamDesc snapped(float step) const {
        ParamDesc p = *this;
        p.snap = true;
        p.snap_step = step;
        return p;
    }
};

struct NodeTypeInfo {
    const char* name = "";
    const char* description = "";
    uint64_t categories = 0;
    std::span<const PortDesc> ports{};
    std::span<const ParamDesc> params{};
    uint8_t width = 5, height = 5;
    bool show_title = true;
};

NodeTypeInfo getNodeTypeInfo(NodeType t);
std::optional<NodeType> nodeTypeFromTag(std::string_view tag);
std::string_view nodeDisplayName(NodeType t);
std::string_view nodeTypeName(NodeType t);

// The node palette's 28 entries, in display order.
struct PaletteCategory {
    const char* name;
    NodeCategory bit;
};
std::span<const PaletteCategory> paletteCategories();

}  // namespace vt
