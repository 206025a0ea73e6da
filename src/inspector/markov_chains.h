#pragma once
// The Markov tab's operations on chains, kept apart from its drawing and its
// input so that both use them and tests call them directly: the edit
// operations on a chain and on its states, the grid snap, the mapping between
// chain units and the window, the hit tests, the chord names and the walker
// positions as drawn.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "editor/markov_view.h"
#include "engine/error.h"
#include "nodes/common/sequence_stores.h"

namespace vt {

struct ChordPreset {
    std::string_view name;
    uint8_t count = 0;
    std::array<uint8_t, 4> intervals{};  // semitones above the root, the first `count`
    std::span<const uint8_t> steps() const { return {intervals.data(), count}; }
};
inline constexpr ChordPreset kChordPresetTable[10] = {
    {"Single", 1, {0}},          {"Major", 3, {0, 4, 7}},     {"Minor", 3, {0, 3, 7}},
    {"Dim", 3, {0, 3, 6}},       {"Aug", 3, {0, 4, 8}},       {"Maj7", 4, {0, 4, 7, 11}},
    {"Min7", 4, {0, 3, 7, 10}},  {"Dom7", 4, {0, 4, 7, 10}},  {"Sus2", 3, {0, 2, 7}},
    {"Sus4", 3, {0, 5, 7}},
};

// ---- The store --------------------------------------------------------------

// Takes the first free slot, reset to an empty chain named "Chain " and its
// slot number from 1; none when all 16 are in use.
std::optional<uint64_t> createChain(SequenceStores& stores);
// The slot `index` when it is in range and in use.
Chain* chainInUse(SequenceStores& stores, uint64_t index);

// ---- A chain ------------------------------------------------------------------

// The first inactive state, made active at (x, y) with the state defaults;
// none when all 64 are active.
std::optional<uint8_t> addChainState(Chain& chain, float x, float y);
// Deactivates the state and every edge from or to it; the other indices stay.
void removeChainState(Chain& chain, size_t index);
// The first inactive edge, made active from -> to with weight 1; none when
// that edge exists already or all 256 are active.
std::optional<uint16_t> addChainEdge(Chain& chain, uint8_t from, uint8_t to);
// Some active state other than `excluded` sits exactly at (x, y).
bool isChainPositionTaken(const Chain& chain, float x, float y, std::optional<uint8_t> excluded);
// An active edge in the opposite direction exists (the two are drawn bent).
bool hasOppositeEdge(const Chain& chain, const ChainEdge& edge);
// The edge joins two distinct active states and can be drawn and hit.
bool edgeShown(const Chain& chain, const ChainEdge& edge);

// ---- A state ------------------------------------------------------------------

// Rebuilds the chord on the state's lowest pitch (60 when it has none);
// pitches outside 0-127 are skipped.
void applyChordPreset(ChainState& state, std::span<const uint8_t> intervals);
// Removes the first occurrence of p, or appends p while fewer than 8.
void toggleStatePitch(ChainState& state, int16_t p);
// "Empty", "Single", one of the preset names when the pitches above the
// lowest one form it, else "Custom".
std::string_view recognizeChord(const ChainState& state);

// The velocity buttons: each keeps both values within 1-127 and keeps
// vel_min <= vel_max by moving the other value along.
void raiseVelMin(ChainState& state);
void lowerVelMin(ChainState& state);
void raiseVelMax(ChainState& state);
void lowerVelMax(ChainState& state);
// Moves the root (pitches[0]) by delta when the result stays within 0-127.
void stepRootPitch(ChainState& state, int delta);
// The root after a Ctrl-drag from start_y to my: one semitone per 8 px down.
int16_t rootPitchDragged(int16_t start_pitch, float start_y, float my);

// ---- Geometry -------------------------------------------------------------------

struct ChainPoint {
    float x = 0, y = 0;
};
// The nearest lattice point: integers for the square grid; rows 0.866 apart
// for the hex grid, odd rows shifted by half a unit.
ChainPoint snapToChainGrid(ChainGrid grid, float x, float y);

// The chain canvas: its left edge and the height of its upper edge in the
// window, and the view of the chain on it.
struct ChainCanvas {
    float left = 0, top = 0;
    float pan_x = 0, pan_y = 0, zoom = 50;
};
ChainCanvas chainCanvas(float left, float top, const MarkovEditorState& m);
// Window position (x, height above the bottom edge) of a chain point, and back.
ChainPoint chainToScreen(const ChainCanvas& v, float cx, float cy);
ChainPoint screenToChain(const ChainCanvas& v, float mx, float my);

// The first active state (lowest index) whose centre is within 18 px.
std::optional<uint8_t> hitTestChainState(const Chain& chain, const ChainCanvas& v, float mx, float my);
// The first shown edge that passes within 8 px, along the line or the two
// bent lines it is drawn as.
std::optional<uint16_t> hitTestChainEdge(const Chain& chain, const ChainCanvas& v, float mx, float my);

// Where an edge from a to b (window positions) bends and carries its arrow:
// 12 px to the left of the midpoint, looking from a to b, when an opposite
// edge exists; else the midpoint.
ChainPoint edgeBendPoint(ChainPoint a, ChainPoint b, bool opposite);

// ---- Walkers and labels ----------------------------------------------------------

// One frame of a walker's drawn position from its copied record: it aims at
// its state, or while moving at the point between the previous state and the
// next one that the move has reached, and travels 0.22 of the way there.
void updateWalkerView(WalkerView& w, const Chain& chain);

// Note name and octave of a pitch (C4 for 60; C-1 for 0).
struct NoteName {
    std::string_view name;
    int32_t octave = 0;
};
NoteName noteNameOf(int32_t pitch);

// "Walkers:3"; "State: C4 (MIDI 60)"; NoSpaceLeft when it does not fit.
Result<std::string_view> formatWalkerCount(std::span<char, 12> buffer, uint8_t count);
Result<std::string_view> formatStateLabel(std::span<char, 32> buffer, int16_t pitch);

}  // namespace vt
