#pragma once
// Chords and scales from a root: fixed chord and scale types, a scale from
// twelve semitone switches, a chord stacked in thirds on a degree of an
// incoming scale, and a chord from root, third, fifth and seventh switches
// with gates that flatten or sharpen them. Each publishes an Integer list of
// note numbers from element buffers it owns.
#include <cstdint>

#include "nodes/common/lists.h"
#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"
#include "nodes/harmony/chord_lists.h"
#include "nodes/harmony/chord_tables.h"

namespace vt {

// Chord, Scale and ScaleBuilder follow "Root" while it is connected and keep
// the last root read afterwards (60 until one has been read).
inline constexpr PortDesc kRootToListPorts[] = {
    inPort("Root", 1, PortKind::Integer, PortRole::Pitch),
    outPort("Chord", 1, PortKind::IntegerList),
};

namespace Chord {
struct State {
    ChordElements elements{};
    int32_t chord_type = 0;
    int16_t held_root = 60;
};
inline constexpr FieldDesc fields[] = {enumField<&State::chord_type>("chord_type", kChordTypeNames)};
inline constexpr ParamDesc knobs[] = {dropdown("chord_type", kChordTypeNames, {1, 1, 5, 2})};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Chord, "Generates chords from root note", kRootToListPorts, fields, knobs,
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, 5>});
}  // namespace Chord

namespace Scale {
struct State {
    ChordElements elements{};
    int32_t scale_type = 0;
    int16_t held_root = 60;
};
inline constexpr PortDesc ports[] = {
    inPort("Root", 1, PortKind::Integer, PortRole::Pitch),
    outPort("Scale", 1, PortKind::IntegerList),
};
inline constexpr FieldDesc fields[] = {enumField<&State::scale_type>("scale_type", kScaleTypeNames)};
inline constexpr ParamDesc knobs[] = {dropdown("scale_type", kScaleTypeNames, {1, 1, 6, 2})};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Scale, "Generates scales from root note", ports, fields, knobs,
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, 12>});
}  // namespace Scale

namespace ScaleBuilder {
// One switch per semitone above the root, from the root itself (c) to the
// major seventh (b).
struct State {
    BoolParam c = BoolParam::make(true, true);
    BoolParam cs{}, d{}, ds{}, e{}, f{}, fs{}, g{}, gs{}, a{}, as_{}, b{};
    ChordElements elements{};
    int16_t held_root = 60;
};
inline constexpr BoolParam State::*kSemitones[] = {&State::c,  &State::cs, &State::d,  &State::ds,
                                                   &State::e,  &State::f,  &State::fs, &State::g,
                                                   &State::gs, &State::a,  &State::as_, &State::b};
inline constexpr PortDesc ports[] = {
    inPort("Root", 8, PortKind::Integer, PortRole::Pitch),
    outPort("Scale", 8, PortKind::IntegerList),
};
// One column of toggles, C at the bottom; the black keys grey while off.
inline void blackKey(WidgetConfig& c, void*) {
    c.toggle.off_color = {168, 153, 132, 255};
    c.toggle.has_off_color = true;
}
template <BoolParam State::*M>
constexpr PanelWidgetDesc key(int k, bool black) {
    const PanelWidgetDesc d =
        view<M>(WidgetKind::Toggle, ValueTag::BoolParam, {1.4f, 1 + 1.4f * static_cast<float>(k), 1.2f, 1.2f});
    return black ? configured(d, blackKey) : d;
}
inline constexpr PanelWidgetDesc panel[] = {
    key<&State::c>(0, false),  key<&State::cs>(1, true),   key<&State::d>(2, false),  key<&State::ds>(3, true),
    key<&State::e>(4, false),  key<&State::f>(5, false),   key<&State::fs>(6, true),  key<&State::g>(7, false),
    key<&State::gs>(8, true),  key<&State::a>(9, false),   key<&State::as_>(10, true), key<&State::b>(11, false),
};
inline constexpr FieldDesc fields[] = {
    field<&State::c>("c"),   field<&State::cs>("cs"), field<&State::d>("d"),    field<&State::ds>("ds"),
    field<&State::e>("e"),   field<&State::f>("f"),   field<&State::fs>("fs"),  field<&State::g>("g"),
    field<&State::gs>("gs"), field<&State::a>("a"),   field<&State::as_>("as"), field<&State::b>("b"),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::ScaleBuilder, "Build custom scales using chromatic note toggles", ports, fields, {},
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, 12>})
        .withPanel(panel);
}  // namespace ScaleBuilder

namespace DiatonicChord {
struct State {
    IntModParam degree = IntModParam::make(0, 0, 6, 0);
    IntModParam note_count = IntModParam::make(3, 3, 5, 3);
    ChordElements elements{};
};
inline constexpr PortDesc ports[] = {
    inPort("Scale", 1, PortKind::IntegerList),
    inPort("Degree", 0, PortKind::Integer),
    outPort("Chord", 1, PortKind::IntegerList),
};
inline constexpr FieldDesc fields[] = {field<&State::degree>("degree"), field<&State::note_count>("note_count")};
inline constexpr ParamDesc knobs[] = {
    intKnob("degree", {1, 1, 2, 2}, "Degree"),
    intKnob("note_count", {4, 1, 2, 2}, "Notes").modulated(3),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::DiatonicChord, "Builds diatonic chords from scale degrees", ports, fields, knobs,
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, 16>});
}  // namespace DiatonicChord

namespace ChordBuilder {
struct State {
    BoolParam en_root = BoolParam::make(true, true);
    BoolParam en_3rd = BoolParam::make(true, true);
    BoolParam en_5th = BoolParam::make(true, true);
    BoolParam en_7th = BoolParam::make(false);
    ChordElements elements{};
};
inline constexpr PortDesc ports[] = {
    inPort("Root", 8, PortKind::Integer, PortRole::Pitch),
    inPort("b3", 6, PortKind::Gate, PortRole::GateClock),
    inPort("b5", 4, PortKind::Gate, PortRole::GateClock),
    inPort("b7", 2, PortKind::Gate, PortRole::GateClock),
    inPort("#5", 1, PortKind::Gate, PortRole::GateClock),
    inPort("#3", 0, PortKind::Gate, PortRole::GateClock),
    outPort("Chord", 4, PortKind::IntegerList),
};
inline constexpr FieldDesc fields[] = {
    field<&State::en_root>("en_root"),
    field<&State::en_3rd>("en_3rd"),
    field<&State::en_5th>("en_5th"),
    field<&State::en_7th>("en_7th"),
};
inline constexpr ParamDesc knobs[] = {
    toggle("en_root", {1, 8, 3, 1}, "R"),
    toggle("en_3rd", {1, 6, 3, 1}, "3rd"),
    toggle("en_5th", {1, 4, 3, 1}, "5th"),
    toggle("en_7th", {1, 2, 3, 1}, "7th"),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::ChordBuilder, "Builds chords from root, third, fifth and seventh with flat/sharp gates", ports,
    fields, knobs,
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, 4>});
}  // namespace ChordBuilder

}  // namespace vt
