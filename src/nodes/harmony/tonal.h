/*
 * Declares five harmony node types, each namespace pairing a State with port, field and knob
 * descriptions in a NodeTypeSpec that names its process function. The chord-list nodes also
 * register setup and release hooks that take and return element buffers sized by a per-node
 * maximum: kMaxNotes, kMaxChordNotes, kOutputs or kClasses. Working state such as held roots,
 * clock edges, positions and history lives in State and carries over between blocks.
 */
#pragma once
// Tonal harmony on note numbers and pitch classes: chords stacked from scale
// degrees under a harmony mode, the field of pitch classes consonant with a
// chord, a clocked walk around a circle of equal intervals, negative harmony
// about the root-fifth axis, and a rolling melody played back transformed.
#include <array>
#include <cstddef>
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/harmony/chord_lists.h"

namespace vt {

namespace TonalChord {
// Most notes in one chord; it sizes the fixed stacks, the note array in process and the chord
// buffers taken at setup.
constexpr size_t kMaxNotes = 7;
// Value names as files store them, and the dropdown's texts.
inline constexpr const char* kHarmonyModeNames[] = {"Major", "Minor",    "Dorian",   "Mixolydian",
                                                    "Blues", "KeloMaj6", "KeloMin6", "Quartal"};
// Same order as kHarmonyModeNames, so a dropdown index is the stored harmony_mode and also the
// kModes row.
inline constexpr const char* kHarmonyModeLabels[] = {"Major", "Minor",     "Dorian",    "Mixolydian",
                                                     "Blues", "Kelo Maj6", "Kelo Min6", "Quartal"};
struct State {
    // The chord's note count; process also holds it to 3..7 after modulation.
    IntModParam extensions = IntModParam::make(3, 3, 7, 3);
    // Index into kModes; a value outside the table builds in Major.
    int32_t harmony_mode = 0;
    ChordElements elements{};
    // Last root and pitch read from connected inputs, kept while an input is disconnected; both
    // start at 60.
    int16_t held_root = 60;
    int16_t held_pitch = 60;
};
inline constexpr PortDesc ports[] = {
    inPort("Root", 0, PortKind::Integer, PortRole::Pitch),
    inPort("Pitch", 1, PortKind::Integer, PortRole::Pitch),
    inPort("Borrow", 2, PortKind::Gate),
    outPort("Chord", 1, PortKind::IntegerList),
};
// harmony_mode is stored by name through kHarmonyModeNames rather than as a number.
inline constexpr FieldDesc fields[] = {enumField<&State::harmony_mode>("harmony_mode", kHarmonyModeNames),
                                       field<&State::extensions>("extensions")};
inline constexpr ParamDesc knobs[] = {
    dropdown("harmony_mode", kHarmonyModeLabels, {1, 1, 5, 2}),
    intKnob("extensions", {7, 1, 2, 2}, "Ext").modulated(3),
};
// The chord of n notes (3..7) on pitch p over root r; answers n.
size_t buildChord(int32_t mode, bool borrow, int32_t root, int32_t pitch, size_t n, int16_t* notes);
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::TonalChord, "Builds chords using tonal harmony rules", ports, fields, knobs,
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, kMaxNotes>});
}  // namespace TonalChord

namespace FifthsWalker {
struct State {
    // Semitones per step (1..11) and steps before the walk returns to its start (2..12); process
    // holds both to these ranges.
    IntModParam interval = IntModParam::make(7, 1, 11, 7);
    IntModParam steps = IntModParam::make(12, 2, 12, 12);
    // Current step, reduced modulo steps by process on every block.
    int32_t position = 0;
    uint16_t held_root = 60;
    // Last frame's clock and reset low bits, so an edge spanning two blocks is still seen.
    uint8_t prev_clock = 0;
    uint8_t prev_reset = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Clock", 0, PortKind::Gate, PortRole::GateClock),
    inPort("Reset", 1, PortKind::Gate, PortRole::Reset),
    inPort("Root", 2, PortKind::Integer, PortRole::Pitch),
    outPort("Pitch", 1, PortKind::Integer, PortRole::Pitch),
};
inline constexpr FieldDesc fields[] = {field<&State::interval>("interval"), field<&State::steps>("steps")};
inline constexpr ParamDesc knobs[] = {
    intKnob("interval", {1, 1, 2, 2}, "Int").modulated(3),
    intKnob("steps", {4, 1, 2, 2}, "Steps").modulated(4),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::FifthsWalker, "Walks the circle of fifths on clock pulses",
                                                     ports, fields, knobs, {.process = process});
}  // namespace FifthsWalker

namespace NegativeHarmony {
struct State {
    ChordElements elements{};
    // Root of the mirror axis, kept while the Root input is disconnected.
    uint16_t held_root = 60;
};
inline constexpr PortDesc ports[] = {
    inPort("Root", 0, PortKind::Integer, PortRole::Pitch),
    inPort("Chord", 1, PortKind::IntegerList),
    outPort("Neg", 1, PortKind::IntegerList),
};
// Note x mirrored about the axis between root r and its fifth, placed in the
// nearest octave.
int32_t mirrored(int32_t x, int32_t r);
void process(Node* node);
// No fields or knobs: the node is set only by its inputs.
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::NegativeHarmony, "Mirrors pitches around the root-fifth axis", ports, {}, {},
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, kMaxChordNotes>});
}  // namespace NegativeHarmony

namespace MelodicTransform {
// Ring size of recorded pitches; equal to length's maximum, so the longest window fits.
constexpr size_t kHistory = 32;
// One output each for original, inversion, retrograde and retrograde-inversion, in port order.
constexpr size_t kOutputs = 4;
struct State {
    IntModParam length = IntModParam::make(8, 2, 32, 8);
    IntModParam axis = IntModParam::make(60, 0, 127, 60);
    // write_pos is the next ring slot; stored counts recorded pitches up to kHistory; cursors hold
    // each output's place in the window.
    uint64_t write_pos = 0;
    uint64_t stored = 0;
    std::array<uint64_t, kOutputs> cursors{};
    ChordElements elements{};
    // Starts filled with 60, so slots not yet written read as that pitch.
    std::array<int16_t, kHistory> history = [] {
        std::array<int16_t, kHistory> h{};
        h.fill(60);
        return h;
    }();
    uint8_t prev_clock = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Pitch", 0, PortKind::Integer, PortRole::Pitch),
    inPort("Clock", 1, PortKind::Gate, PortRole::GateClock),
    outPort("Orig", 0, PortKind::IntegerList),
    outPort("Inv", 1, PortKind::IntegerList),
    outPort("Retro", 2, PortKind::IntegerList),
    outPort("R-Inv", 3, PortKind::IntegerList),
};
inline constexpr FieldDesc fields[] = {field<&State::length>("length"), field<&State::axis>("axis")};
inline constexpr ParamDesc knobs[] = {
    intKnob("length", {1, 1, 2, 2}, "Len").modulated(2),
    intKnob("axis", {4, 1, 2, 2}, "Axis").modulated(3),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::MelodicTransform,
    "Rolling buffer of pitches \xE2\x80\x94 outputs original, inversion, retrograde and retrograde-inversion", ports,
    fields, knobs,
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, kOutputs>});
}  // namespace MelodicTransform

namespace HarmonicField {
// Twelve pitch classes, so the field never exceeds this length.
constexpr size_t kClasses = 12;
struct State {
    // Picks the consonance threshold; higher values keep fewer classes.
    IntModParam density = IntModParam::make(1, 0, 4, 1);
    ChordElements elements{};
};
inline constexpr PortDesc ports[] = {
    inPort("Chord", 1, PortKind::IntegerList),
    outPort("Field", 1, PortKind::IntegerList),
};
inline constexpr FieldDesc fields[] = {field<&State::density>("density")};
inline constexpr ParamDesc knobs[] = {intKnob("density", {2.5f, 1, 2, 2}, "Density").modulated(2)};
// The pitch classes consonant enough with the chord at this density, in
// ascending order; answers how many.
size_t consonantClasses(const int16_t* chord, size_t count, int32_t density, int16_t (&out)[kClasses]);
void process(Node* node);
// Element buffers sized for all twelve classes.
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::HarmonicField, "Generates a scale of pitches consonant with every note in an input chord", ports,
    fields, knobs, {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, kClasses>});
}  // namespace HarmonicField

}  // namespace vt
