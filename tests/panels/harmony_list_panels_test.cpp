// The panels of the portal, subpatch boundary and control, harmony, list and
// note-stream node types, written out widget by widget and port by port,
// against what dispatchSetupGUI builds for a new node.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/node_description.h"
#include "engine/test_support.h"
#include "nodes/control/lists.h"
#include "nodes/harmony/pitch_tools.h"
#include "nodes/harmony/voices.h"
#include "panels/node_gui.h"
#include "panels/panel_cases.h"

namespace vt {
namespace {

using namespace panel_cases;

// Same as in() except for the last flag, false here. The counted panels list every possible port,
// and only the first few of them have it true.
P hiddenIn(const char* name, uint8_t index, float position) { return {name, false, index, position, false}; }
// The output twin of hiddenIn: the second field true marks the port as an output.
P hiddenOut(const char* name, uint8_t index, float position) { return {name, true, index, position, false}; }
// Text widgets carry no key or extra data here. PortalWidgetsEditTheChannelName checks on its own
// that their value points at the node's channel-name buffer.
W textW(WidgetKind kind, CellRect r) { return {kind, r, "", nullptr, 0, ValueTag::Text}; }
// Compares all four channels, alpha included, so a colour check fails on any difference.
bool same(Rgba a, Rgba b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
// Builds one binding per key with only its first member set, unlike entries such as {"voicing", "
// Mod"} that also name a port.
std::vector<B> rows(std::initializer_list<const char*> keys) {
    std::vector<B> b;
    for (const char* k : keys) b.push_back({k});
    return b;
}

// Types that share one panel.
std::vector<PanelCase> sharing(PanelCase c, std::initializer_list<NodeType> types) {
    // The template's own type is overwritten for each copy, so callers list it again among the
    // types.
    std::vector<PanelCase> all;
    for (NodeType t : types) {
        c.type = t;
        all.push_back(c);
    }
    return all;
}

// Portal panels are 7 by 3 with one text widget and one port. The subpatch boundary and control
// types share panels of 5 by 5 with no widgets.
std::vector<PanelCase> portalAndSubpatchCases() {
    std::vector<PanelCase> c = {
        {NodeType::PortalIn, 7, 3, {textW(WidgetKind::TextField, {0.5f, 0.4f, 6, 2.2f})}, {in("In", 0, 0)}, {}},
        {NodeType::PortalOut, 7, 3, {textW(WidgetKind::PortalPicker, {0.5f, 0.4f, 6, 2.2f})}, {out("Out", 0, 0)}, {}},
    };
    // SubpatchInput and SubpatchOutput build the same panel, with an In and an Out at position 1.
    for (auto& s : sharing({NodeType::SubpatchInput, 5, 5, {}, {in("In", 0, 1), out("Out", 0, 1)}, {}},
                           {NodeType::SubpatchInput, NodeType::SubpatchOutput}))
        c.push_back(s);
    for (auto& s : sharing({NodeType::SubpatchKnob, 5, 5, {}, {in("Mod", 0, 1), out("Out", 0, 1)}, {}},
                           {NodeType::SubpatchKnob, NodeType::SubpatchSlider, NodeType::SubpatchIntKnob}))
        c.push_back(s);
    for (auto& s : sharing({NodeType::SubpatchButton, 5, 5, {}, {out("Out", 0, 1)}, {}},
                           {NodeType::SubpatchButton, NodeType::SubpatchSwitch}))
        c.push_back(s);
    return c;
}

// The 2 by 2 cell rect every knob in these cases uses.
CellRect at(float x, float y) { return {x, y, 2, 2}; }

std::vector<PanelCase> harmonyCases() {
    // RandomPitch gets 13 toggles, then 13 vertical faders, then Oct and Force: 28 widgets in all,
    // so fader k is widget 13 + k, as RandomPitchHoldsItsWeightsWhenBuilt relies on.
    PanelCase random{NodeType::RandomPitch, 23, 9, {}, {in("Clock", 0, 1), in("Root", 1, 3), out("Out", 0, 3)}, {}};
    for (uint16_t k = 0; k < 13; ++k)
        random.widgets.push_back(toggleW("", {1 + 1.4f * k, 1, 1, 1}, "enabled_pitches", k));
    for (uint16_t k = 0; k < 13; ++k)
        random.widgets.push_back(faderW("", {1 + 1.4f * k, 3, 1, 4}, "pitch_probabilities", k,
                                        kFaderShowLabel | kFaderVertical));
    random.widgets.push_back(intKnobW("Oct", {19.5f, 1.5f, 2, 2}, "octave_range"));
    random.widgets.push_back(toggleW("Force", {20, 5, 1.2f, 1.2f}, "force_change", 0));

    // A 4 by 20 column of twelve toggles, one per key, each at index 0 of its own field.
    PanelCase builder{NodeType::ScaleBuilder, 4, 20, {}, {in("Root", 0, 8), out("Scale", 0, 8)}, {}};
    // In this order the keys cs, ds, fs, gs and as are indices 1, 3, 6, 8 and 10, the ones
    // ScaleBuilderBlackKeysAreGreyWhenOff expects coloured.
    const char* keys[] = {"c", "cs", "d", "ds", "e", "f", "fs", "g", "gs", "a", "as", "b"};
    for (int k = 0; k < 12; ++k) builder.widgets.push_back(toggleW("", {1.4f, 1 + 1.4f * k, 1.2f, 1.2f}, keys[k], 0));

    PanelCase pitches{NodeType::Pitches, 11, 12, {}, {in("Root", 0, 4), out("Pitches", 0, 4)}, {}};
    // The widgets keep only c_str() pointers, so the key strings live in a static vector, built
    // once and never changed, which keeps the pointers valid after this function returns.
    static const std::vector<std::string> slot_keys = [] {
        std::vector<std::string> keys;
        for (int k = 1; k <= 8; ++k) {
            keys.push_back("en_" + std::to_string(k));
            keys.push_back("off_" + std::to_string(k));
        }
        return keys;
    }();
    // Slot k sits on row k + 1, with its toggle at x 1 and its offset fader at x 2.5. Keys
    // alternate en_ and off_, so slot k's pair is entries 2(k-1) and 2(k-1)+1.
    for (int k = 1; k <= 8; ++k) {
        const char* en = slot_keys[2 * (k - 1)].c_str();
        const char* off = slot_keys[2 * (k - 1) + 1].c_str();
        pitches.widgets.push_back(toggleW("", {1, float(k + 1), 1, 0.7f}, en, 0));
        W offset = faderW("", {2.5f, float(k + 1), 7, 0.7f}, off, 0,
                          kFaderShowValue | kFaderValueBeside | kFaderWholeNumber);
        // A step of 1 goes with the whole-number flag, so the offset fader moves in whole units.
        offset.snap_step = 1;
        pitches.widgets.push_back(offset);
        // Each slot binds both its toggle key and its fader key.
        pitches.bindings.push_back({en});
        pitches.bindings.push_back({off});
    }

    // Named here only to keep the Counterpoint entry short.
    W variety = knobW("Var", at(4, 1), "variety");
    // Each entry lists type, width, height, widgets, ports and bindings. ChordBuilder's toggles R,
    // 3rd, 5th and 7th sit at y 8, 6, 4 and 2, the same positions as its Root, b3, b5 and b7
    // inputs.
    return {
        random,
        {NodeType::PitchShift,
         7,
         5,
         {intKnobW("Octave", at(1, 1), "octave_shift"), intKnobW("Semitone", at(4, 1), "semitone_shift")},
         {in("Pitch In", 0, 1), out("Pitch Out", 0, 1), mod("Octave Mod", 1, 2, 1), mod("Semitone Mod", 2, 3, 2)},
         modBindings({"Octave", "Semitone"})},
        {NodeType::Chord,
         7,
         5,
         {dropW("", {1, 1, 5, 2}, "chord_type",
                {"Maj", "Min", "Dim", "Aug", "Maj7", "Min7", "Dom7", "MinMaj7", "Dim7", "HalfDim7", "Sus2", "Sus4",
                 "Maj6", "Min6", "Add9", "Maj9", "Min9"})},
         {in("Root", 0, 1), out("Chord", 0, 1)},
         {}},
        {NodeType::Inversion,
         5,
         5,
         {intKnobW("", {1.5f, 1, 2, 2}, "inversion")},
         {in("Chord", 0, 1), in("Inv", 1, 0), out("Out", 0, 1)},
         rows({"inversion"})},
        {NodeType::ChordVoicing,
         5,
         5,
         {intKnobW("", {1.5f, 1, 2, 2}, "voicing")},
         {in("Chord", 0, 1), out("Out", 0, 1), mod(" Mod", 1, 2, 1)},
         {{"voicing", " Mod"}}},
        {NodeType::ChordRange,
         7,
         5,
         {intKnobW("Min", at(1, 1), "min_pitch"), intKnobW("Range", at(4, 1), "range")},
         {in("Chord", 0, 0), in("Min", 1, 1), in("Range", 2, 2), out("Out", 0, 1)},
         rows({"Min", "Range"})},
        {NodeType::Scale,
         8,
         5,
         {dropW("", {1, 1, 6, 2}, "scale_type",
                {"Major", "NaturalMinor", "HarmonicMinor", "MelodicMinor", "Dorian", "Phrygian", "Lydian",
                 "Mixolydian", "Locrian", "PentatonicMajor", "PentatonicMinor", "Blues", "WholeTone", "Chromatic",
                 "Diminished", "Augmented"})},
         {in("Root", 0, 1), out("Scale", 0, 1)},
         {}},
        {NodeType::DiatonicChord,
         7,
         5,
         {intKnobW("Degree", at(1, 1), "degree"), intKnobW("Notes", at(4, 1), "note_count")},
         {in("Scale", 0, 1), in("Degree", 1, 0), out("Chord", 0, 1), mod("Notes Mod", 2, 3, 2)},
         {{"Degree"}, {"Notes", "Notes Mod"}}},
        builder,
        {NodeType::TonalChord,
         10,
         5,
         {dropW("", {1, 1, 5, 2}, "harmony_mode",
                {"Major", "Minor", "Dorian", "Mixolydian", "Blues", "Kelo Maj6", "Kelo Min6", "Quartal"}),
          intKnobW("Ext", at(7, 1), "extensions")},
         {in("Root", 0, 0), in("Pitch", 1, 1), in("Borrow", 2, 2), out("Chord", 0, 1), mod("Ext Mod", 3, 3, 2)},
         modBindings({"Ext"})},
        {NodeType::VoiceLeading, 7, 3, {}, {in("Chord", 0, 0), out("Voiced", 0, 0)}, {}},
        {NodeType::FifthsWalker,
         7,
         5,
         {intKnobW("Int", at(1, 1), "interval"), intKnobW("Steps", at(4, 1), "steps")},
         {in("Clock", 0, 0), in("Reset", 1, 1), in("Root", 2, 2), out("Pitch", 0, 1), mod("Int Mod", 3, 3, 1),
          mod("Steps Mod", 4, 4, 2)},
         modBindings({"Int", "Steps"})},
        {NodeType::NegativeHarmony, 6, 5, {}, {in("Root", 0, 0), in("Chord", 1, 1), out("Neg", 0, 1)}, {}},
        {NodeType::Counterpoint,
         7,
         9,
         {intKnobW("Range", at(1, 1), "range"), variety,
          dropW("", {1, 5, 5, 2}, "voicing", {"1 Up", "1 Down", "2 Up", "2 Down", "1+1", "3 Up", "2+1", "2+2"})},
         {in("Melody", 0, 0), in("Scale", 1, 1), in("Clk 1", 2, 3), in("Clk 2", 3, 4), in("Clk 3", 4, 5),
          in("Clk 4", 5, 6), out("Voices", 0, 3), mod("Range Mod", 6, 7, 1), mod("Var Mod", 7, 8, 2)},
         modBindings({"Range", "Var"})},
        {NodeType::MelodicTransform,
         7,
         6,
         {intKnobW("Len", at(1, 1), "length"), intKnobW("Axis", at(4, 1), "axis")},
         {in("Pitch", 0, 0), in("Clock", 1, 1), out("Orig", 0, 0), out("Inv", 1, 1), out("Retro", 2, 2),
          out("R-Inv", 3, 3), mod("Len Mod", 2, 2, 1), mod("Axis Mod", 3, 3, 2)},
         modBindings({"Len", "Axis"})},
        {NodeType::HarmonicField,
         7,
         5,
         {intKnobW("Density", at(2.5f, 1), "density")},
         {in("Chord", 0, 1), out("Field", 0, 1), mod("Density Mod", 1, 2, 1)},
         modBindings({"Density"})},
        {NodeType::PitchQuantise, 5, 5, {}, {in("Pitch", 0, 0), in("Scale", 1, 2), out("Out", 0, 1)}, {}},
        pitches,
        {NodeType::ChordBuilder,
         5,
         12,
         {toggleW("R", {1, 8, 3, 1}, "en_root", 0), toggleW("3rd", {1, 6, 3, 1}, "en_3rd", 0),
          toggleW("5th", {1, 4, 3, 1}, "en_5th", 0), toggleW("7th", {1, 2, 3, 1}, "en_7th", 0)},
         {in("Root", 0, 8), in("b3", 1, 6), in("b5", 2, 4), in("b7", 3, 2), in("#5", 4, 1), in("#3", 5, 0),
          out("Chord", 0, 4)},
         rows({"R", "3rd", "5th", "7th"})},
    };
}

// The panels of new nodes: two channels, four voices.
std::vector<PanelCase> listCases() {
    // Sixteen inputs whose positions equal their indices; only the first two are shown, matching
    // the count of two channels.
    PanelCase pack{NodeType::Pack4, 5, 4, {}, {}, {}};
    for (uint8_t k = 0; k < 16; ++k) pack.ports.push_back(k < 2 ? in("", k, k) : hiddenIn("", k, k));
    pack.ports.push_back(out("", 0, 0));
    // The mirror of Pack4: one input, then sixteen outputs with the first two shown.
    PanelCase unpack{NodeType::Unpack4, 5, 4, {}, {in("", 0, 0)}, {}};
    for (uint8_t k = 0; k < 16; ++k) unpack.ports.push_back(k < 2 ? out("", k, k) : hiddenOut("", k, k));

    // 7 by 14 with the voice count knob and a dropdown of three allocation methods; Notes sits at
    // position 5.
    PanelCase poly{NodeType::PolyVoice,
                   7,
                   14,
                   {intKnobW("", {2.5f, 4, 2, 2}, "voice_count"),
                    intDropW("", {1, 1, 5, 2}, "alloc_method", {"Robin", "Oldest", "Lowest"})},
                   {in("Notes", 0, 5)},
                   {}};
    // No outputs yet: the loop below adds the 48 voice inputs, and Notes is added last as the only
    // output.
    PanelCase poly_maker{NodeType::PolyNoteMaker, 5, 14, {intKnobW("Voices", {1.5f, 1, 2, 2}, "voice_count")}, {}, {}};
    // PolyVoice outputs each voice as P, G, V, while PolyNoteMaker takes G, P, V, so the same
    // index names a different role on each side.
    const char* pgv[] = {"P", "G", "V"};
    const char* gpv[] = {"G", "P", "V"};
    for (uint8_t j = 0; j < 16; ++j)
        for (uint8_t i = 0; i < 3; ++i) {
            // Voice j owns ports 3j to 3j+2, so voice 1's first port is 3 and voice 15's last is
            // 47.
            const auto k = static_cast<uint8_t>(3 * j + i);
            // Only the first four voices are shown, the count the default panel is built for.
            poly.ports.push_back(j < 4 ? out(pgv[i], k, k) : hiddenOut(pgv[i], k, k));
            poly_maker.ports.push_back(j < 4 ? in(gpv[i], k, k) : hiddenIn(gpv[i], k, k));
        }
    // Position 5 is (12 - 2) / 2 for four voices, the same rule CountedPanelsFollowTheStoredCount
    // checks for other counts.
    poly_maker.ports.push_back(out("Notes", 0, 5));

    // Sixteen named pad inputs, one per row, from C4 to D#5 at positions 0..15.
    PanelCase pads{NodeType::DrumRackGatePack, 3, 18, {}, {}, {}};
    const char* pad_names[] = {"C4", "C#4", "D4", "D#4", "E4", "F4", "F#4", "G4",
                               "G#4", "A4", "A#4", "B4", "C5", "C#5", "D5", "D#5"};
    for (uint8_t k = 0; k < 16; ++k) pads.ports.push_back(in(pad_names[k], k, k));
    // The single output sits at position 8, halfway down the 16 pad rows.
    pads.ports.push_back(out("Notes", 0, 8));

    std::vector<PanelCase> c = {
        pack,
        unpack,
        {NodeType::ListSelect, 5, 5, {}, {in("", 0, 1), in("i", 1, 0), out("", 0, 1)}, {}},
        {NodeType::ListShuffle, 5, 5, {}, {in("", 0, 1), in("trig", 1, 0), out("", 0, 1)}, {}},
        {NodeType::ListSeqSwitch,
         5,
         7,
         {},
         {in("", 0, 4), in("+", 1, 0), in("-", 2, 1), in("rst", 3, 2), in("rnd", 4, 3), out("", 0, 4)},
         {}},
        {NodeType::ListSplit, 5, 5, {}, {in("", 0, 0), in("n", 1, 2), out("", 0, 0), out("", 1, 2)}, {}},
        {NodeType::ListSwap, 5, 5, {}, {in("", 0, 0), in("a", 1, 1), in("b", 2, 2), out("", 0, 0)}, {}},
        {NodeType::ListSwap2, 5, 5, {}, {in("", 0, 1), in("clk", 1, 0), out("", 0, 1)}, {}},
        {NodeType::ListDistribute,
         5,
         5,
         {intKnobW("", {1.5f, 1, 2, 2}, "num_channels")},
         {in("", 0, 1), in("clk", 1, 0), out("", 0, 1), mod(" Mod", 2, 2, 1)},
         {{"num_channels", " Mod"}}},
        {NodeType::ListInsert,
         5,
         5,
         {intKnobW("", {1.5f, 1, 2, 2}, "num_channels")},
         {in("", 0, 1), in("i", 1, 0), out("", 0, 1), mod(" Mod", 2, 2, 1)},
         {{"num_channels", " Mod"}}},
        {NodeType::ListCount, 5, 3, {}, {in("", 0, 0), out("", 0, 0)}, {}},
        {NodeType::MonoVoice,
         6,
         6,
         {dropW("", {1, 3, 4, 1.5f}, "gate_mode", {"Legato", "Retrig"})},
         {in("Notes", 0, 1), out("Pitch", 0, 2), out("Gate", 1, 1), out("Vel", 2, 0)},
         {}},
        poly,
        {NodeType::NoteMaker, 5, 5, {}, {in("Gate", 0, 1), in("Pitch", 1, 2), in("Vel", 2, 0), out("Notes", 0, 1)}, {}},
        poly_maker,
        {NodeType::NotesToPitches, 5, 3, {}, {in("Notes", 0, 0), out("Pitches", 0, 0)}, {}},
        pads,
        {NodeType::NotesToGates, 5, 3, {}, {in("Notes", 0, 0), out("Gates", 0, 0)}, {}},
        {NodeType::VelocityNormalizer,
         7,
         5,
         {knobW("Vel", at(1, 1), "velocity"), knobW("Amt", at(4, 1), "amount")},
         {in("Notes", 0, 1), out("Notes", 0, 1)},
         rows({"Vel", "Amt"})},
    };
    // ListReverse and ListMix build the same 5 by 3 panel with one input and one output.
    for (auto& s : sharing({NodeType::ListReverse, 5, 3, {}, {in("", 0, 0), out("", 0, 0)}, {}},
                           {NodeType::ListReverse, NodeType::ListMix}))
        c.push_back(s);
    // ListRotate, ListRepeat and ListNth share a panel whose "n" input sits at position 0, above
    // the list input.
    for (auto& s : sharing({NodeType::ListRotate, 5, 5, {}, {in("", 0, 1), in("n", 1, 0), out("", 0, 1)}, {}},
                           {NodeType::ListRotate, NodeType::ListRepeat, NodeType::ListNth}))
        c.push_back(s);
    // ListMerge and ListZip take two unnamed inputs at 0 and 2 and give one output at 1.
    for (auto& s : sharing({NodeType::ListMerge, 5, 5, {}, {in("", 0, 0), in("", 1, 2), out("", 0, 1)}, {}},
                           {NodeType::ListMerge, NodeType::ListZip}))
        c.push_back(s);
    return c;
}

using HarmonyListPanels = PanelCaseTest;

TEST_F(HarmonyListPanels, EveryPanelIsAsWrittenDown) {
    // Each builder runs once per loop, and every case it returns is checked against a newly made
    // node of the case's type.
    for (auto* cases : {portalAndSubpatchCases, harmonyCases, listCases})
        for (const PanelCase& c : cases()) {
            // make() gives the node as a new node would be, so the panel comes from its default
            // state.
            Node& n = make(c.type);
            checkPanel(c, n, build(n));
        }
}

// The typed and picked channel names are the node's own buffer.
TEST_F(HarmonyListPanels, PortalWidgetsEditTheChannelName) {
    // Both portal types keep their name in a PortalState; the panel's single widget writes the
    // text straight into it.
    for (NodeType t : {NodeType::PortalIn, NodeType::PortalOut}) {
        Node& n = make(t);
        const NodeGUI gui = build(n);
        ASSERT_EQ(gui.widgets.size(), 1u);
        const auto& s = n.stateAs<PortalState>();
        EXPECT_EQ(gui.widgets[0].value.text.buffer, s.channel_name);
        EXPECT_EQ(gui.widgets[0].value.text.len, &s.channel_name_len);
        // The widget may use up to 32 bytes of the buffer.
        EXPECT_EQ(gui.widgets[0].value.text.capacity, 32u);
    }
    // Only PortalIn is checked for the field's look: outlined, filled with opaque dark grey and
    // single-line.
    const TextFieldConfig& field = build(make(NodeType::PortalIn)).widgets[0].config.text_field;
    EXPECT_TRUE(field.outlined);
    EXPECT_TRUE(field.has_background);
    EXPECT_TRUE(same(field.background, {40, 40, 40, 255}));
    EXPECT_FALSE(field.multiline);
}

// The faders show weights the node can use; the node then runs with them.
TEST_F(HarmonyListPanels, RandomPitchHoldsItsWeightsWhenBuilt) {
    Node& n = make(NodeType::RandomPitch);
    auto& s = n.stateAs<RandomPitch::State>();
    // Out-of-range weights: NaN, below 0, above 1 and one in range.
    s.pitch_probabilities[0].value = std::numeric_limits<float>::quiet_NaN();
    s.pitch_probabilities[1].value = -0.5f;
    s.pitch_probabilities[2].value = 2;
    s.pitch_probabilities[3].value = 0.25f;
    // Building the panel repairs the weights in the node state as well as in the widgets.
    const NodeGUI gui = build(n);
    ASSERT_EQ(gui.widgets.size(), 28u);
    // NaN becomes 1, -0.5 is raised to 0, 2 is lowered to 1 and 0.25 stays.
    const float shown[] = {1, 0, 1, 0.25f};
    for (size_t k = 0; k < 4; ++k) {
        // Widgets 13 to 16 are the first four faders, and each must show the repaired value
        // through its own ModParam.
        EXPECT_EQ(gui.widgets[13 + k].value.as<ModParam>()->value, shown[k]) << k;
        EXPECT_EQ(s.pitch_probabilities[k].value, shown[k]) << k;
    }
}

TEST_F(HarmonyListPanels, ScaleBuilderBlackKeysAreGreyWhenOff) {
    const NodeGUI gui = build(make(NodeType::ScaleBuilder));
    ASSERT_EQ(gui.widgets.size(), 12u);
    for (size_t k = 0; k < 12; ++k) {
        const ToggleConfig& c = gui.widgets[k].config.toggle;
        // Black keys are cs, ds, fs, gs and as in the builder's key order.
        const bool black = k == 1 || k == 3 || k == 6 || k == 8 || k == 10;
        // Only black keys get an off colour and no key gets an on colour, so white keys fall back
        // to the toggle's usual colours.
        EXPECT_EQ(c.has_off_color, black) << k;
        EXPECT_FALSE(c.has_on_color) << k;
        if (black) {
            EXPECT_TRUE(same(c.off_color, {168, 153, 132, 255})) << k;
        }
    }
}

// The dropdown edits the method's number itself.
TEST_F(HarmonyListPanels, PolyVoiceDropdownEditsTheAllocationMethod) {
    Node& n = make(NodeType::PolyVoice);
    const NodeGUI gui = build(n);
    ASSERT_EQ(gui.widgets.size(), 2u);
    // Widget 1 is the allocation dropdown; it points at alloc_method itself with the IntModParam
    // tag, not at a copy.
    EXPECT_EQ(gui.widgets[1].value.ptr, &n.stateAs<PolyVoice::State>().alloc_method);
    EXPECT_EQ(gui.widgets[1].value.tag, ValueTag::IntModParam);
}

// Panels built from a stored count: box size, shown ports and the place of
// the one port on the other side.
TEST_F(HarmonyListPanels, CountedPanelsFollowTheStoredCount) {
    struct Case {
        NodeType type;
        int32_t count;
        uint8_t height;
        // Counted by visible flag on the side the count controls.
        size_t shown;         // ports of the counted side shown
        float single_at = 0;  // the port on the other side (voice panels)
    };
    // Pack4 shows count ports clamped to 16, and Unpack4 at least 2; the height is shown + 2.
    // Voice panels show three ports per voice with the count clamped to 1..16, a height of shown +
    // 2 and Notes at (shown - 2) / 2. For example, 4 voices give 12, 14 and 5, and 0 or -7 voices
    // still give 3, 5 and 0.5.
    const Case cases[] = {
        {NodeType::Pack4, 1, 3, 1},        {NodeType::Pack4, 5, 7, 5},         {NodeType::Pack4, 40, 18, 16},
        {NodeType::Unpack4, 1, 4, 2},       {NodeType::Unpack4, 6, 8, 6},
        {NodeType::Unpack4, 99, 18, 16},   {NodeType::PolyVoice, 4, 14, 12, 5}, {NodeType::PolyVoice, 40, 50, 48, 23},
        {NodeType::PolyVoice, 0, 5, 3, 0.5f}, {NodeType::PolyVoice, -7, 5, 3, 0.5f},
        {NodeType::PolyNoteMaker, 2, 8, 6, 2}, {NodeType::PolyNoteMaker, 16, 50, 48, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(nodeTypeName(c.type)) + " " + std::to_string(c.count));
        Node& n = make(c.type);
        // Each type keeps its count in a different place: Pack4 and Unpack4 in ChannelCounts,
        // PolyVoice in its state's voice_count. PolyNoteMaker's is reached through the type spec's
        // field lookup.
        switch (c.type) {
        case NodeType::Pack4:
        case NodeType::Unpack4: n.stateAs<ChannelCounts>().num_channels = c.count; break;
        case NodeType::PolyVoice: n.stateAs<PolyVoice::State>().voice_count.value = c.count; break;
        default: nodeTypeSpec(c.type)->field("voice_count")->in<IntModParam>(n.state)->value = c.count; break;
        }
        const NodeGUI gui = build(n);
        // Unpack4 and PolyVoice count outputs; Pack4 and PolyNoteMaker count inputs.
        const bool counted_outputs = c.type == NodeType::Unpack4 || c.type == NodeType::PolyVoice;
        EXPECT_EQ(gui.width, c.type == NodeType::PolyVoice ? 7 : 5);
        EXPECT_EQ(gui.height, c.height);
        size_t shown = 0;
        for (const GUIPort& p : gui.ports) {
            if (p.is_output == counted_outputs) {
                shown += p.visible;
                if (p.visible) {
                    // Visible ports must form a prefix: any shown port's index is below the shown
                    // count.
                    EXPECT_LT(p.index, c.shown) << "the first ports are the shown ones";
                }
            } else {
                // The side that is not counted is always shown in full.
                EXPECT_TRUE(p.visible);
                if (c.type == NodeType::PolyVoice || c.type == NodeType::PolyNoteMaker) {
                    // On voice panels that side is the single Notes port, placed at single_at.
                    EXPECT_STREQ(p.name, "Notes");
                    EXPECT_EQ(p.position, c.single_at);
                }
            }
        }
        EXPECT_EQ(shown, c.shown);
    }
}

}  // namespace
}  // namespace vt
