#pragma once
// Chord shaping: inversions, close and drop voicings, and folding a chord
// into a pitch window. Each reads its input chord once per block and
// publishes the reshaped chord from 16 element buffers of its own. Note
// numbers are not held to 0..127.
#include <cstdint>

#include "nodes/common/lists.h"
#include "nodes/common/node_description.h"
#include "nodes/harmony/chord_lists.h"

namespace vt {

namespace Inversion {
struct State {
    IntModParam inversion = IntModParam::make(0, -8, 8, 0);
    ChordElements elements{};
};
inline constexpr PortDesc ports[] = {
    inPort("Chord", 1, PortKind::IntegerList),
    inPort("Inv", 0, PortKind::Integer),
    outPort("Out", 1, PortKind::IntegerList),
};
inline constexpr FieldDesc fields[] = {field<&State::inversion>("inversion")};
inline constexpr ParamDesc knobs[] = {intKnob("inversion", {1.5f, 1, 2, 2})};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Inversion, "Applies inversions to groups of pitches", ports, fields, knobs,
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, 16>});
}  // namespace Inversion

namespace ChordVoicing {
// Voicing numbers: 0 none, 1 close, 2 drop 2, 3 drop 3, 4 drop 2 and 4.
enum : int32_t { kNone = 0, kClose = 1, kDrop2 = 2, kDrop3 = 3, kDrop24 = 4 };
struct State {
    IntModParam voicing = IntModParam::make(kNone, kNone, kDrop24, kNone);
    ChordElements elements{};
};
inline constexpr PortDesc ports[] = {
    inPort("Chord", 1, PortKind::IntegerList),
    outPort("Out", 1, PortKind::IntegerList),
};
inline constexpr FieldDesc fields[] = {field<&State::voicing>("voicing")};
inline constexpr ParamDesc knobs[] = {intKnob("voicing", {1.5f, 1, 2, 2}).modulated(2)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::ChordVoicing, "Creates spread voicings for jazz and piano chord voicings", ports, fields, knobs,
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, 16>});
}  // namespace ChordVoicing

namespace ChordRange {
struct State {
    IntModParam min_pitch = IntModParam::make(48, 0, 127, 48);
    IntModParam range = IntModParam::make(24, 12, 60, 24);
    ChordElements elements{};
};
inline constexpr PortDesc ports[] = {
    inPort("Chord", 0, PortKind::IntegerList),
    inPort("Min", 1, PortKind::Integer),
    inPort("Range", 2, PortKind::Integer),
    outPort("Out", 1, PortKind::IntegerList),
};
inline constexpr FieldDesc fields[] = {field<&State::min_pitch>("min_pitch"), field<&State::range>("range")};
inline constexpr ParamDesc knobs[] = {
    intKnob("min_pitch", {1, 1, 2, 2}, "Min"),
    intKnob("range", {4, 1, 2, 2}, "Range"),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::ChordRange, "Limits chord notes to a specified pitch range", ports, fields, knobs,
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, 16>});
}  // namespace ChordRange

}  // namespace vt
