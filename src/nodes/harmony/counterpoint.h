#pragma once
// How notes move between harmonies: VoiceLeading reorders each new chord so
// every lane keeps the note nearest to the one it held, and Counterpoint
// writes one to four counter-voices against a melody, scoring the scale's
// notes by the rules of two-part writing at each change of the melody.
#include <array>
#include <cstddef>
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/harmony/chord_lists.h"

namespace vt {

namespace VoiceLeading {
struct State {
    ChordElements elements{};
    std::array<int16_t, kMaxChordNotes> prev_voicing{};
    uint8_t prev_count = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Chord", 0, PortKind::IntegerList),
    outPort("Voiced", 0, PortKind::IntegerList),
};
// The chord x[0..c) reordered against the previous voicing; updates it.
void lead(State& s, const int16_t* x, size_t c);
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::VoiceLeading, "Optimizes voice leading between chords", ports, {}, {},
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, kMaxChordNotes>});
}  // namespace VoiceLeading

namespace Counterpoint {
constexpr size_t kMaxVoices = 4;
constexpr size_t kPathNotes = 24;
// Value names as files store them, and the dropdown's texts.
inline constexpr const char* kVoicingNames[] = {"OneUp",        "OneDown", "TwoUp",        "TwoDown",
                                                "OneUpOneDown", "ThreeUp", "TwoUpOneDown", "TwoUpTwoDown"};
inline constexpr const char* kVoicingLabels[] = {"1 Up", "1 Down", "2 Up", "2 Down", "1+1", "3 Up", "2+1", "2+2"};

struct Voice {
    uint64_t path_len = 0;
    uint64_t path_pos = 0;
    int16_t current = 0;
    int16_t target = 0;
    int16_t melody_interval = 0;
    std::array<int16_t, kPathNotes> path{};
    uint8_t prev_clock = 0;
};
// A xoshiro256++ generator; every node starts from the same state.
struct Rng {
    uint64_t s[4] = {0xb8c4188dd3c7419dULL, 0x209d9be60d927820ULL, 0x51a335a80ccca326ULL, 0x625a31a78c0151a9ULL};
    uint64_t next();
    // Uniform in [0, total), total at least 1.
    uint32_t below(uint32_t total);
};
struct State {
    IntModParam range = IntModParam::make(14, 7, 24, 14);
    ModParam variety = ModParam::make(0, 0, 1, 0);
    int32_t voicing = 0;
    std::array<Voice, kMaxVoices> voices{};
    // Element 0 carries the melody, elements 1-4 the voices.
    ChordElements elements{};
    Rng rng{};
    int16_t last_melody = 0;
    std::array<int16_t, 12> scale_classes{};
    uint8_t initialized = 0;
    uint8_t scale_count = 0;
};
inline constexpr PortDesc ports[] = {
    inPort("Melody", 0, PortKind::Integer, PortRole::Pitch),
    inPort("Scale", 1, PortKind::IntegerList),
    inPort("Clk 1", 3, PortKind::Gate, PortRole::GateClock),
    inPort("Clk 2", 4, PortKind::Gate, PortRole::GateClock),
    inPort("Clk 3", 5, PortKind::Gate, PortRole::GateClock),
    inPort("Clk 4", 6, PortKind::Gate, PortRole::GateClock),
    outPort("Voices", 3, PortKind::IntegerList),
};
inline constexpr FieldDesc fields[] = {enumField<&State::voicing>("voicing", kVoicingNames),
                                       field<&State::range>("range"), field<&State::variety>("variety")};
inline constexpr ParamDesc knobs[] = {
    intKnob("range", {1, 1, 2, 2}, "Range").modulated(7),
    knob("variety", {4, 1, 2, 2}, "Var").modulated(8),
    dropdown("voicing", kVoicingLabels, {1, 5, 5, 2}),
};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::Counterpoint, "Generates 1-4 counterpoint voices following classical rules", ports, fields, knobs,
    {.process = process, .release = releaseChordBuffers<State>, .setup = takeChordBuffers<State, kMaxVoices + 1>});
}  // namespace Counterpoint

}  // namespace vt
