#pragma once
// Pitch sources and processors on Integer note numbers: a random pitch above
// a root at every clock pulse, octave and semitone transposition, snapping to
// the nearest pitch class of a scale list, and a list of pitches at fixed
// offsets from a root.
#include <array>
#include <cstdint>

#include "nodes/common/lists.h"
#include "nodes/common/node_description.h"
#include "nodes/harmony/chord_lists.h"

namespace vt {

namespace RandomPitch {
constexpr size_t kSemitones = 13;  // 0 to 12 above the root, 12 the octave
struct State {
    std::array<BoolParam, kSemitones> enabled_pitches = [] {
        std::array<BoolParam, kSemitones> a{};
        a[0] = BoolParam::make(true, true);
        return a;
    }();
    IntModParam octave_range = IntModParam::make(0, 0, 4, 1);
    std::array<ModParam, kSemitones> pitch_probabilities = [] {
        std::array<ModParam, kSemitones> a{};
        a.fill(ModParam::make(1, 0, 1, 1));
        return a;
    }();
    BoolParam force_change{};
    uint16_t current_pitch = 0;  // 0: none chosen yet
    uint8_t prev_clock = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Clock", 1, PortKind::Gate, PortRole::GateClock),
    inPort("Root", 3, PortKind::Integer, PortRole::Pitch),
    outPort("Out", 3, PortKind::Integer, PortRole::Pitch),
};
inline constexpr FieldDesc fields[] = {
    field<&State::enabled_pitches>("enabled_pitches"),
    field<&State::octave_range>("octave_range"),
    field<&State::pitch_probabilities>("pitch_probabilities"),
    field<&State::force_change>("force_change"),
};
// A pitch above root r chosen by weight among the enabled semitones, plus a
// random number of octaves, held to 0..127; r itself when nothing can be
// chosen. Weights are held to 0..1 in the state (NaN counts as 1).
uint16_t pickWeightedPitch(State& s, int16_t root);
// A weight as the node uses it: NaN counts as 1, the rest held to 0..1.
float heldWeight(float w);
void process(Node* node);
// Thirteen switches over thirteen weight faders, one column per semitone.
constexpr std::array<ParamDesc, 2 * kSemitones + 2> makeKnobs() {
    std::array<ParamDesc, 2 * kSemitones + 2> k{};
    for (uint16_t i = 0; i < kSemitones; ++i) {
        const float x = 1 + 1.4f * i;
        k[i] = toggle("enabled_pitches", {x, 1, 1, 1}).ofElement(i).unbound();
        k[kSemitones + i] = fader("pitch_probabilities", {x, 3, 1, 4}, "", kFaderShowLabel | kFaderVertical)
                                .ofElement(i)
                                .unbound();
    }
    k[2 * kSemitones] = intKnob("octave_range", {19.5f, 1.5f, 2, 2}, "Oct").unbound();
    k[2 * kSemitones + 1] = toggle("force_change", {20, 5, 1.2f, 1.2f}, "Force").unbound();
    return k;
}
inline constexpr auto knobs = makeKnobs();
// The faders show the weights the node uses, so the panel holds them first.
Error holdWeights(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::RandomPitch, "Generates random pitches from a configurable scale and octave range",
                    ports, fields, knobs, {.process = process, .setup_gui = holdWeights});
}  // namespace RandomPitch

namespace PitchShift {
struct State {
    IntModParam octave_shift = IntModParam::make(0, -4, 4, 0);
    IntModParam semitone_shift = IntModParam::make(0, -12, 12, 0);
};
inline constexpr PortDesc ports[] = {
    inPort("Pitch In", 1, PortKind::Integer, PortRole::Pitch),
    outPort("Pitch Out", 1, PortKind::Integer, PortRole::Pitch),
};
inline constexpr FieldDesc fields[] = {field<&State::octave_shift>("octave_shift"),
                                       field<&State::semitone_shift>("semitone_shift")};
inline constexpr ParamDesc knobs[] = {
    intKnob("octave_shift", {1, 1, 2, 2}, "Octave").modulated(2),
    intKnob("semitone_shift", {4, 1, 2, 2}, "Semitone").modulated(3),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::PitchShift, "Shifts pitch by octaves and semitones",
                                                     ports, fields, knobs, {.process = process});
}  // namespace PitchShift

namespace PitchQuantise {
inline constexpr PortDesc ports[] = {
    inPort("Pitch", 0, PortKind::Integer, PortRole::Pitch),
    inPort("Scale", 2, PortKind::IntegerList),
    outPort("Out", 1, PortKind::Integer, PortRole::Pitch),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(NodeType::PitchQuantise, "Snaps input pitch to nearest pitch in scale",
                                              ports, {.process = process});
}  // namespace PitchQuantise

namespace Pitches {
constexpr size_t kSlots = 8;
struct State {
    BoolParam en_1 = BoolParam::make(true, true);
    ModParam off_1 = ModParam::make(0, -24, 24, 0);
    BoolParam en_2{};
    ModParam off_2 = ModParam::make(7, -24, 24, 7);
    BoolParam en_3{};
    ModParam off_3 = ModParam::make(12, -24, 24, 12);
    BoolParam en_4{};
    ModParam off_4 = ModParam::make(-12, -24, 24, -12);
    BoolParam en_5{};
    ModParam off_5 = ModParam::make(0, -24, 24, 0);
    BoolParam en_6{};
    ModParam off_6 = ModParam::make(0, -24, 24, 0);
    BoolParam en_7{};
    ModParam off_7 = ModParam::make(0, -24, 24, 0);
    BoolParam en_8{};
    ModParam off_8 = ModParam::make(0, -24, 24, 0);
    ChordElements elements{};
};
struct Slot {
    BoolParam State::*on;
    ModParam State::*offset;
};
inline constexpr Slot kSlotFields[kSlots] = {
    {&State::en_1, &State::off_1}, {&State::en_2, &State::off_2}, {&State::en_3, &State::off_3},
    {&State::en_4, &State::off_4}, {&State::en_5, &State::off_5}, {&State::en_6, &State::off_6},
    {&State::en_7, &State::off_7}, {&State::en_8, &State::off_8},
};
inline constexpr PortDesc ports[] = {
    inPort("Root", 4, PortKind::Integer, PortRole::Pitch),
    outPort("Pitches", 4, PortKind::IntegerList),
};
inline constexpr FieldDesc fields[] = {
    field<&State::en_1>("en_1"), field<&State::off_1>("off_1"), field<&State::en_2>("en_2"),
    field<&State::off_2>("off_2"), field<&State::en_3>("en_3"), field<&State::off_3>("off_3"),
    field<&State::en_4>("en_4"), field<&State::off_4>("off_4"), field<&State::en_5>("en_5"),
    field<&State::off_5>("off_5"), field<&State::en_6>("en_6"), field<&State::off_6>("off_6"),
    field<&State::en_7>("en_7"), field<&State::off_7>("off_7"), field<&State::en_8>("en_8"),
    field<&State::off_8>("off_8"),
};
// One row per slot: its switch, then its offset in whole semitones.
constexpr ParamDesc slotToggle(const char* key, float row) { return toggle(key, {1, row, 1, 0.7f}); }
constexpr ParamDesc slotOffset(const char* key, float row) {
    return fader(key, {2.5f, row, 7, 0.7f}, "", kFaderShowValue | kFaderValueBeside | kFaderWholeNumber).snapped(1);
}
inline constexpr ParamDesc knobs[] = {
    slotToggle("en_1", 2), slotOffset("off_1", 2), slotToggle("en_2", 3), slotOffset("off_2", 3),
    slotToggle("en_3", 4), slotOffset("off_3", 4), slotToggle("en_4", 5), slotOffset("off_4", 5),
    slotToggle("en_5", 6), slotOffset("off_5", 6), slotToggle("en_6", 7), slotOffset("off_6", 7),
    slotToggle("en_7", 8), slotOffset("off_7", 8), slotToggle("en_8", 9), slotOffset("off_8", 9),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Pitches, "Generates a list of pitches offset from a root pitch", ports, fields, knobs,
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, kSlots>});
}  // namespace Pitches

}  // namespace vt
