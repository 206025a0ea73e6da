/*
 * Edits and queries chains held as fixed arrays of states and edges, each slot switched on and off
 * by an active flag rather than compacted, so an index stays the same for as long as its slot is
 * in use. Edges name their states by index, and any check on an edge also checks that both of its
 * states are still active. Positions are in chain units. The canvas view turns them into window
 * positions through a pan and a zoom in pixels per unit, with the window's height measured up from
 * the bottom edge. The tab's input and drawing both call these functions, and they share no state
 * of their own.
 */
#include "inspector/markov_chains.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/inspector_draw.h"

namespace vt {

namespace {

// Spacing between hex rows in chain units; with odd rows shifted by 0.5, a point and its
// neighbours in the next row are sqrt(0.25 + 0.75) = 1 unit apart, the same as neighbours within a
// row.
constexpr float kHexRow = 0.866f;
// Kept squared so the hit test compares dx*dx + dy*dy with it and needs no square root; 18 px is
// the radius the tab draws a state circle with.
constexpr float kStateHitRadius2 = 18.0f * 18.0f;
constexpr float kEdgeHitDistance = 8.0f;

// Halves away from zero, as std::round.
float nearest(float v) { return std::round(v); }

// Reads only the first pitch_count entries, capped at kStatePitches. Its callers call it only when
// the state has at least one pitch.
int16_t lowestPitch(const ChainState& s) {
    const size_t n = std::min<size_t>(s.pitch_count, kStatePitches);
    return *std::min_element(s.pitches, s.pitches + n);
}

// snprintf returns a negative value on error, or the length it wanted without the terminator; a
// length equal to the buffer size means the text was cut. For example, 11 characters fit a 12-byte
// buffer, but 12 characters do not.
Result<std::string_view> formatted(std::span<char> buffer, int n) {
    if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return std::unexpected(Error::NoSpaceLeft);
    return std::string_view(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

std::optional<uint64_t> createChain(SequenceStores& stores) { return claimFreeSlot(stores.chains, Chain{}, "Chain"); }

// The range check comes before indexing, so a slot number held by a view that is out of range
// gives null instead of a read past the array.
Chain* chainInUse(SequenceStores& stores, uint64_t index) {
    if (index >= kChainSlots || !stores.chains[index].in_use) return nullptr;
    return &stores.chains[index];
}

std::optional<uint8_t> addChainState(Chain& chain, float x, float y) {
    for (size_t i = 0; i < kChainStates; ++i) {
        ChainState& s = chain.states[i];
        if (s.active) continue;
        // Resetting first drops the pitches and velocities left by the slot's earlier occupant, so
        // the new state starts from the defaults.
        s = ChainState{};
        s.x = x;
        s.y = y;
        s.active = true;
        return static_cast<uint8_t>(i);
    }
    return std::nullopt;
}

// Edges are only switched off, never moved, so the indices that the selection and the walkers hold
// for other states and edges stay valid.
void removeChainState(Chain& chain, size_t index) {
    if (index >= kChainStates) return;
    chain.states[index].active = false;
    for (ChainEdge& e : chain.edges)
        if (e.active && (e.from == index || e.to == index)) e.active = false;
}

// The duplicate check covers every active edge before any free slot is taken, so linking the same
// pair twice adds nothing. The reverse direction is a different edge and is accepted. A link from
// a state to itself is turned away by the caller, not here.
std::optional<uint16_t> addChainEdge(Chain& chain, uint8_t from, uint8_t to) {
    for (const ChainEdge& e : chain.edges)
        if (e.active && e.from == from && e.to == to) return std::nullopt;
    for (size_t i = 0; i < kChainEdges; ++i) {
        ChainEdge& e = chain.edges[i];
        if (e.active) continue;
        e.active = true;
        e.from = from;
        e.to = to;
        e.weight = 1.0f;
        return static_cast<uint16_t>(i);
    }
    return std::nullopt;
}

// Compares positions exactly, so only a state at identical coordinates counts. With snapping on,
// two states that land on the same lattice point collide. `excluded` lets a state being dragged
// ignore its own spot.
bool isChainPositionTaken(const Chain& chain, float x, float y, std::optional<uint8_t> excluded) {
    for (size_t i = 0; i < kChainStates; ++i) {
        const ChainState& s = chain.states[i];
        if (s.active && (!excluded || *excluded != i) && s.x == x && s.y == y) return true;
    }
    return false;
}

bool hasOppositeEdge(const Chain& chain, const ChainEdge& edge) {
    for (const ChainEdge& e : chain.edges)
        if (e.active && e.from == edge.to && e.to == edge.from) return true;
    return false;
}

// The index bounds are checked before states[] is read, so an edge with corrupt indices is skipped
// instead of indexed.
bool edgeShown(const Chain& chain, const ChainEdge& edge) {
    return edge.active && edge.from < kChainStates && edge.to < kChainStates &&
           chain.states[edge.from].active && chain.states[edge.to].active;
}

// The root is the lowest pitch, not pitches[0]. For pitches {67, 64} and Minor {0, 3, 7}, the
// result is 64, 67, 71. Because the count is reset first, the chord replaces the old pitches. A
// root of 125 with Major keeps only 125, since 129 and 132 are skipped.
void applyChordPreset(ChainState& state, std::span<const uint8_t> intervals) {
    const int root = state.pitch_count == 0 ? 60 : lowestPitch(state);
    state.pitch_count = 0;
    for (const uint8_t i : intervals) {
        if (state.pitch_count >= kStatePitches) break;
        const int p = root + i;
        if (p < 0 || p > 127) continue;
        state.pitches[state.pitch_count++] = static_cast<int16_t>(p);
    }
}

// Removal shifts the later pitches down one place, so their order is kept. When all slots are
// taken, an absent pitch is silently not added.
void toggleStatePitch(ChainState& state, int16_t p) {
    const size_t n = std::min<size_t>(state.pitch_count, kStatePitches);
    int16_t* end = state.pitches + n;
    if (int16_t* at = std::find(state.pitches, end, p); at != end) {
        std::copy(at + 1, end, at);
        state.pitch_count = static_cast<uint8_t>(n - 1);
        return;
    }
    if (n < kStatePitches) {
        state.pitches[n] = p;
        state.pitch_count = static_cast<uint8_t>(n + 1);
    }
}

// Reduces each pitch to its pitch class above the lowest one, sorts them, and compares the set
// with each preset of the same size. {67, 60, 64} becomes {0, 4, 7}, which is Major. A doubled
// note such as {60, 64, 67, 72} becomes {0, 0, 4, 7}, which matches nothing and gives "Custom".
std::string_view recognizeChord(const ChainState& state) {
    const size_t n = std::min<size_t>(state.pitch_count, kStatePitches);
    if (n == 0) return "Empty";
    if (n == 1) return "Single";
    const int root = lowestPitch(state);
    std::array<uint8_t, kStatePitches> steps{};
    for (size_t k = 0; k < n; ++k) steps[k] = static_cast<uint8_t>(((state.pitches[k] - root) % 12 + 12) % 12);
    std::sort(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(n));
    // Single is no chord of two or more pitches; the others are matched as
    // whole interval sets.
    for (size_t r = 1; r < std::size(kChordPresetTable); ++r) {
        const ChordPreset& c = kChordPresetTable[r];
        if (c.count == n && std::equal(c.intervals.begin(), c.intervals.begin() + c.count, steps.begin()))
            return c.name;
    }
    return "Custom";
}

// Capping at 122 before adding 5 keeps the result at most 127 (125 becomes 127). Pushing vel_max
// up keeps vel_min <= vel_max.
void raiseVelMin(ChainState& s) {
    s.vel_min = static_cast<uint8_t>(std::min<uint8_t>(s.vel_min, 122) + 5);
    if (s.vel_max < s.vel_min) s.vel_max = s.vel_min;
}
// The subtraction is done in int, so 3 becomes max(-2, 1) = 1 rather than wrapping around.
void lowerVelMin(ChainState& s) { s.vel_min = static_cast<uint8_t>(std::max(s.vel_min - 5, 1)); }
// Only raises the maximum, so the order with vel_min can never break here.
void raiseVelMax(ChainState& s) { s.vel_max = static_cast<uint8_t>(std::min<uint8_t>(s.vel_max, 122) + 5); }
// Pulls vel_min down with vel_max, keeping vel_min <= vel_max.
void lowerVelMax(ChainState& s) {
    s.vel_max = static_cast<uint8_t>(std::max(s.vel_max - 5, 1));
    if (s.vel_min > s.vel_max) s.vel_min = s.vel_max;
}

// Each branch checks that p + delta stays within 0-127, so a step that would leave the range is
// refused, not clamped. For p = 120 and delta = 12, the test 120 < 116 fails and the pitch stays.
// Only pitches[0] moves; the other pitches of the chord stay where they are.
void stepRootPitch(ChainState& s, int delta) {
    const int p = s.pitches[0];
    if (delta < 0 ? p >= -delta : p < 128 - delta) s.pitches[0] = static_cast<int16_t>(p + delta);
}

// Heights grow upward, so start_y - my is positive when the mouse has moved down. A drag of 20 px
// down from 60 gives 60 + round(2.5) = 63.
int16_t rootPitchDragged(int16_t start_pitch, float start_y, float my) {
    const float p = static_cast<float>(start_pitch) + nearest((start_y - my) * 0.125f);
    return static_cast<int16_t>(std::clamp(p, 0.0f, 127.0f));
}

// Hex: for y = 0.9 and x = 1.2, the row is r = round(1.039) = 1, which is odd, so s = 0.5 and x =
// round(0.7) + 0.5 = 1.5. The result is (1.5, 0.866). fabs makes odd negative rows shift too,
// since fmod(-1, 2) is -1.
ChainPoint snapToChainGrid(ChainGrid grid, float x, float y) {
    if (grid == ChainGrid::Square) return {nearest(x), nearest(y)};
    const float r = nearest(y / kHexRow);
    const float s = std::fmod(std::fabs(r), 2.0f) == 1.0f ? 0.5f : 0.0f;
    return {nearest(x - s) + s, kHexRow * r};
}

ChainCanvas chainCanvas(float left, float top, const MarkovEditorState& m) {
    return {left, top, m.pan_x, m.pan_y, m.zoom};
}

// pan is the chain point at the canvas's top-left corner, and chain y grows downward in the
// window. With zoom 50, pan (0, 0), left 100 and top 400, the chain point (2, 1) maps to (200,
// 350).
ChainPoint chainToScreen(const ChainCanvas& v, float cx, float cy) {
    return {v.left + (cx - v.pan_x) * v.zoom, v.top - (cy - v.pan_y) * v.zoom};
}

// The exact inverse of chainToScreen, used to turn the mouse position into chain units.
ChainPoint screenToChain(const ChainCanvas& v, float mx, float my) {
    return {(mx - v.left) / v.zoom + v.pan_x, (v.top - my) / v.zoom + v.pan_y};
}

std::optional<uint8_t> hitTestChainState(const Chain& chain, const ChainCanvas& v, float mx, float my) {
    for (size_t i = 0; i < kChainStates; ++i) {
        const ChainState& s = chain.states[i];
        if (!s.active) continue;
        const ChainPoint p = chainToScreen(v, s.x, s.y);
        const float dx = mx - p.x, dy = my - p.y;
        if (dx * dx + dy * dy <= kStateHitRadius2) return static_cast<uint8_t>(i);
    }
    return std::nullopt;
}

std::optional<uint16_t> hitTestChainEdge(const Chain& chain, const ChainCanvas& v, float mx, float my) {
    // The distance from the mouse to the segment p-q, the projection held to
    // its ends; a segment too short to have a direction counts as p.
    auto distance = [mx, my](ChainPoint p, ChainPoint q) {
        const float dx = q.x - p.x, dy = q.y - p.y;
        const float len2 = dx * dx + dy * dy;
        float qx = p.x, qy = p.y;
        // Below this squared length the two ends nearly coincide on screen, and dividing by len2
        // would blow up.
        if (len2 >= 0.001f) {
            const float t = std::clamp(((mx - p.x) * dx + (my - p.y) * dy) / len2, 0.0f, 1.0f);
            qx += t * dx;
            qy += t * dy;
        }
        return std::hypot(mx - qx, my - qy);
    };
    // States are scanned in index order, so where edges overlap, the lowest index wins.
    for (size_t i = 0; i < kChainEdges; ++i) {
        const ChainEdge& e = chain.edges[i];
        if (!edgeShown(chain, e)) continue;
        const ChainPoint a = chainToScreen(v, chain.states[e.from].x, chain.states[e.from].y);
        const ChainPoint b = chainToScreen(v, chain.states[e.to].x, chain.states[e.to].y);
        // An edge with an opposite one is hit along the two lines it is drawn as.
        float d = 0;
        if (hasOppositeEdge(chain, e)) {
            const ChainPoint m = edgeBendPoint(a, b, true);
            d = std::min(distance(a, m), distance(m, b));
        } else {
            d = distance(a, b);
        }
        if (d <= kEdgeHitDistance) return static_cast<uint16_t>(i);
    }
    return std::nullopt;
}

// (-dy, dx)/len is the unit normal to the left of a->b, with heights measured upward. For a (0, 0)
// and b (100, 0), the bend is at (50, 12). The opposite edge runs b->a, so it gets the mirrored
// normal, and the two lines separate. The test !(len > 0) also catches a NaN length.
ChainPoint edgeBendPoint(ChainPoint a, ChainPoint b, bool opposite) {
    ChainPoint m{(a.x + b.x) / 2, (a.y + b.y) / 2};
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len = std::hypot(dx, dy);
    if (!opposite || !(len > 0)) return m;
    m.x += 12 * -dy / len;
    m.y += 12 * dx / len;
    return m;
}

// f is the fraction of the move still to go: 1 at the previous state and 0 at arrival. With
// move_time 2 and 0.5 elapsed, f = 0.75, so the target is a quarter of the way along. A moving
// walker with no positive move time, or with a state no longer active, gets no target and is
// hidden.
void updateWalkerView(WalkerView& w, const Chain& chain) {
    auto live = [&](const std::optional<uint8_t>& s) { return s && *s < kChainStates && chain.states[*s].active; };
    std::optional<ChainPoint> target;
    if (!w.active) {
        target = std::nullopt;
    } else if (w.moving && live(w.state) && live(w.previous_state) && w.move_time > 0) {
        const ChainState &to = chain.states[*w.state], &from = chain.states[*w.previous_state];
        const float f = std::clamp((w.move_time - w.move_elapsed) / w.move_time, 0.0f, 1.0f);
        target = ChainPoint{to.x + f * (from.x - to.x), to.y + f * (from.y - to.y)};
    } else if (!w.moving && live(w.state)) {
        target = ChainPoint{chain.states[*w.state].x, chain.states[*w.state].y};
    }
    if (!target) {
        // Clearing placed means a walker that reappears snaps to its target instead of gliding in
        // from a stale spot.
        w.visible = w.placed = false;
        return;
    }
    // Each frame closes 22% of the remaining gap. A walker that was just shown jumps straight to
    // its target.
    if (w.placed) {
        w.draw_x += 0.22f * (target->x - w.draw_x);
        w.draw_y += 0.22f * (target->y - w.draw_y);
    } else {
        w.draw_x = target->x;
        w.draw_y = target->y;
        w.placed = true;
    }
    w.visible = true;
}

// pc is taken modulo 12 twice so that negative pitches give 0-11, and the octave then divides
// exactly. For -1, pc is 11 and the octave is -12/12 - 1 = -2, which gives B-2.
NoteName noteNameOf(int32_t pitch) {
    const int32_t pc = ((pitch % 12) + 12) % 12;
    const int32_t octave = (pitch - pc) / 12 - 1;  // floor division
    return {kNoteNameTable[pc], octave};
}

// "Walkers:255", the longest possible text, is 11 characters and fits the 12 bytes with its
// terminator.
Result<std::string_view> formatWalkerCount(std::span<char, 12> buffer, uint8_t count) {
    return formatted(buffer, std::snprintf(buffer.data(), buffer.size(), "Walkers:%u", unsigned{count}));
}

// %.*s prints the name from its length, because a string_view need not end in a terminator.
Result<std::string_view> formatStateLabel(std::span<char, 32> buffer, int16_t pitch) {
    const NoteName n = noteNameOf(pitch);
    return formatted(buffer, std::snprintf(buffer.data(), buffer.size(), "State: %.*s%d (MIDI %d)",
                                           static_cast<int>(n.name.size()), n.name.data(), n.octave, int{pitch}));
}

}  // namespace vt
