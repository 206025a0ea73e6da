#pragma once
// The chord and scale tables: semitone offsets above a root, one row per
// chord type and per scale type, with the names files and dropdowns use.
// Every harmony type that builds chords or scales from a type number reads
// them here, through chordIntervals/scaleIntervals, which hold a number
// loaded from a patch to the table.
#include <algorithm>
#include <cstdint>
#include <span>

namespace vt {

struct IntervalSet {
    uint8_t count = 0;
    uint16_t offsets[12] = {};
    constexpr std::span<const uint16_t> view() const { return {offsets, count}; }
};

inline constexpr const char* kChordTypeNames[] = {
    "Maj",  "Min",      "Dim",  "Aug",  "Maj7", "Min7", "Dom7", "MinMaj7", "Dim7",
    "HalfDim7", "Sus2", "Sus4", "Maj6", "Min6", "Add9", "Maj9", "Min9",
};
inline constexpr IntervalSet kChordIntervals[] = {
    {3, {0, 4, 7}},      {3, {0, 3, 7}},      {3, {0, 3, 6}},      {3, {0, 4, 8}},      {4, {0, 4, 7, 11}},
    {4, {0, 3, 7, 10}},  {4, {0, 4, 7, 10}},  {4, {0, 3, 7, 11}},  {4, {0, 3, 6, 9}},   {4, {0, 3, 6, 10}},
    {3, {0, 2, 7}},      {3, {0, 5, 7}},      {4, {0, 4, 7, 9}},   {4, {0, 3, 7, 9}},   {4, {0, 4, 7, 14}},
    {5, {0, 4, 7, 11, 14}}, {5, {0, 3, 7, 10, 14}},
};
static_assert(std::size(kChordTypeNames) == std::size(kChordIntervals));

inline constexpr const char* kScaleTypeNames[] = {
    "Major",    "NaturalMinor",    "HarmonicMinor",   "MelodicMinor", "Dorian",    "Phrygian",
    "Lydian",   "Mixolydian",      "Locrian",         "PentatonicMajor", "PentatonicMinor", "Blues",
    "WholeTone", "Chromatic",      "Diminished",      "Augmented",
};
inline constexpr IntervalSet kScaleIntervals[] = {
    {7, {0, 2, 4, 5, 7, 9, 11}},
    {7, {0, 2, 3, 5, 7, 8, 10}},
    {7, {0, 2, 3, 5, 7, 8, 11}},
    {7, {0, 2, 3, 5, 7, 9, 11}},
    {7, {0, 2, 3, 5, 7, 9, 10}},
    {7, {0, 1, 3, 5, 7, 8, 10}},
    {7, {0, 2, 4, 6, 7, 9, 11}},
    {7, {0, 2, 4, 5, 7, 9, 10}},
    {7, {0, 1, 3, 5, 6, 8, 10}},
    {5, {0, 2, 4, 7, 9}},
    {5, {0, 3, 5, 7, 10}},
    {6, {0, 3, 5, 6, 7, 10}},
    {6, {0, 2, 4, 6, 8, 10}},
    {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
    {8, {0, 2, 3, 5, 6, 8, 9, 11}},
    {6, {0, 3, 4, 7, 8, 11}},
};
static_assert(std::size(kScaleTypeNames) == std::size(kScaleIntervals));

// A type number held to its table: a patch may hold any number.
template <size_t N>
constexpr const IntervalSet& intervalRow(const IntervalSet (&table)[N], int32_t type) {
    return table[std::clamp<int32_t>(type, 0, static_cast<int32_t>(N) - 1)];
}
constexpr const IntervalSet& chordIntervals(int32_t chord_type) { return intervalRow(kChordIntervals, chord_type); }
constexpr const IntervalSet& scaleIntervals(int32_t scale_type) { return intervalRow(kScaleIntervals, scale_type); }

}  // namespace vt
