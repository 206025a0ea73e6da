/*
 * Turns gate, pitch and velocity signals into note events, and note events back into lists of
 * lanes. NoteMaker and PolyNoteMaker both run gateVoiceEvents, which keeps each voice's edge
 * memory in a GateVoice from one block to the next; pause clears that memory. DrumRackGatePack
 * does the same edge test per pad with a fixed note. NotesToPitches and NotesToGates write into
 * element buffers taken at setup and freed at release, then point their list output at them
 * through publishLanes. VelocityNormalizer copies its input stream, rewriting only the note-ons.
 */
#include "nodes/harmony/note_streams.h"

#include <algorithm>
#include <cmath>

#include "nodes/common/frame.h"
#include "nodes/common/node_gui.h"
#include "nodes/common/notes.h"

namespace vt {

namespace {

// Used when the Pitch input is unconnected (60) and when the Vel input is unconnected (100).
constexpr uint8_t kDefaultPitch = 60;
constexpr uint8_t kDefaultVelocity = 100;

// One voice's gate edges over the whole block, appended to `out` in frame
// order. A pitch change while the gate is high ends the old note and starts
// the new one at that frame; the note-on of the pair is written only when
// its note-off found room. A connected pitch of exactly 0 is no note: it is
// what an Unpack output holds for a lane its list has never carried (a chord
// shorter than the voices wired to it, or an empty one), so under a high
// gate it starts nothing, and a sounding note that meets it ends there.
void gateVoiceEvents(NoteBuffer& out, GateVoice& v, const uint8_t* gate, const int16_t* pitch, const float* vel) {
    for (size_t f = 0; f < block_size; ++f) {
        // Pitch is read once per integer entry, so every frame inside one entry sees the same
        // value.
        const int32_t raw = pitch ? pitch[entryOfFrame(f)] : kDefaultPitch;
        // Whether a note plays is decided from the unclamped value; only the note number is
        // clamped.
        const uint8_t p = static_cast<uint8_t>(std::clamp<int32_t>(raw, 0, 127));
        const uint8_t plays = raw != 0;
        uint8_t velocity = kDefaultVelocity;
        if (vel) {
            const float x = vel[f] * 127.0f;
            // A velocity of 0..1 becomes 0..127 and is truncated, so 0.5 gives 63; NaN gives 0.
            velocity = std::isnan(x) ? 0 : static_cast<uint8_t>(std::clamp(x, 0.0f, 127.0f));
        }
        // Only the low bit of a gate byte counts as the level.
        const uint8_t g = gate[f] & 1;
        // On a rising edge, sounding and last_note are set even when nothing starts, so a later
        // pitch change under the same high gate is compared against them.
        if (g && !v.prev_gate) {
            if (plays) appendNoteOn(out, f, p, velocity, kGraphChannel);
            v.sounding = plays;
            v.last_note = p;
        } else if (g && (plays != v.sounding || (plays && p != v.last_note))) {
            if (!v.sounding || appendNoteOff(out, f, v.last_note, kGraphChannel))
                if (plays) appendNoteOn(out, f, p, velocity, kGraphChannel);
            v.sounding = plays;
            v.last_note = p;
        } else if (!g && v.prev_gate && v.sounding) {
            appendNoteOff(out, f, v.last_note, kGraphChannel);
        }
        // Carried into the next block, so an edge that lands on a block boundary is still seen.
        v.prev_gate = g;
    }
}

}  // namespace

namespace NoteMaker {

void process(Node* node) {
    const Node& n = *node;
    const NoteOut out = beginNotes(n, 0);
    // With the gate unconnected nothing is written and the voice keeps its old edge memory.
    if (!out.buffer || !inputConnected(n, 0)) return;
    gateVoiceEvents(*out.buffer, n.stateAs<State>().voice, gateIn(n, 0),
                    inputConnected(n, 1) ? integerIn(n, 1) : nullptr, inputConnected(n, 2) ? controlIn(n, 2) : nullptr);
}

// A cleared voice has prev_gate 0, so a gate that is already high at the next block counts as a
// rising edge.
void pause(Node* node) { node->stateAs<State>().voice = {}; }

}  // namespace NoteMaker

namespace PolyNoteMaker {

namespace {
// The voice count is held to 1..16, so a loaded value of 0 uses one voice and 20 uses sixteen.
size_t voicesInUse(const State& s) { return static_cast<size_t>(std::clamp<int32_t>(s.voice_count.value, 1, 16)); }
}  // namespace

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    const NoteOut out = beginNotes(n, 0);
    if (!out.buffer) return;
    const size_t voices = voicesInUse(s);
    // Voice j reads its gate from input 3j, its pitch from 3j+1 and its velocity from 3j+2; voices
    // past the count are not run and keep their state.
    for (size_t j = 0; j < voices; ++j) {
        GateVoice& v = s.voices[j];
        if (!inputConnected(n, 3 * j)) {
            // Clearing prev_gate means that, once the gate is connected again, a gate already high
            // starts a note at frame 0; no note-off is sent here.
            v.prev_gate = 0;
            continue;
        }
        gateVoiceEvents(*out.buffer, v, gateIn(n, 3 * j), inputConnected(n, 3 * j + 1) ? integerIn(n, 3 * j + 1) : nullptr,
                        inputConnected(n, 3 * j + 2) ? controlIn(n, 3 * j + 2) : nullptr);
    }
}

void pause(Node* node) { node->stateAs<State>().voices.fill({}); }

void guiPorts(NodeGUI* gui, Node* node) {
    const size_t voices = voicesInUse(node->stateAs<State>());
    // Four voices give a height of 14, the output sits at 14 × 0.5 − 2 = 5, and inputs 0..11 stay
    // visible.
    const auto h = static_cast<uint8_t>(3 * voices + 2);
    for (GUIPort& p : gui->ports) {
        if (p.is_output) p.position = static_cast<float>(h) * 0.5f - 2.0f;
        else p.visible = p.index / 3 < voices;
    }
    gui->height = h;
}

Error setupGui(NodeGUI& gui, Node& node, Allocator&) {
    guiPorts(&gui, &node);
    return Error::None;
}

}  // namespace PolyNoteMaker

namespace DrumRackGatePack {

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    const NoteOut out = beginNotes(n, 0);
    if (!out.buffer) return;
    // Pad i plays note kFirstNote + i with velocity 100 on a rising edge and ends it on a falling
    // edge; a pad that loses its input sends no note-off.
    for (size_t i = 0; i < kPads; ++i) {
        uint8_t& prev = s.prev_gates[i];
        if (!inputConnected(n, i)) {
            prev = 0;
            continue;
        }
        const uint8_t* gate = gateIn(n, i);
        const auto note = static_cast<uint8_t>(kFirstNote + i);
        for (size_t f = 0; f < block_size; ++f) {
            const uint8_t g = gate[f] & 1;
            if (g && !prev) appendNoteOn(*out.buffer, f, note, 100, kGraphChannel);
            else if (!g && prev) appendNoteOff(*out.buffer, f, note, kGraphChannel);
            prev = g;
        }
    }
}

void pause(Node* node) { node->stateAs<State>().prev_gates.fill(0); }

}  // namespace DrumRackGatePack

namespace {

// Points lanes 0..count-1 of a list output at the given element buffers.
void publishLanes(const Node& n, const ElementBuffers& buffers, const uint8_t* order, size_t count) {
    // Output lane i uses buffer order[i], so the order array decides which buffer appears in which
    // lane.
    uint16_t lanes[kListLanes] = {};
    for (size_t i = 0; i < count; ++i) lanes[i] = buffers.index[order[i]];
    ListBuffer& l = listOut(n, 0);
    writeConstantLanes(l, lanes, count);
    l.count = static_cast<uint8_t>(count);
}

}  // namespace

namespace NotesToPitches {

Error setup(Node& node, CreateContext& ctx) {
    return takeElementBuffers(*ctx.pool, PortKind::Integer, kSlots, node.stateAs<State>().element_buffers);
}
void release(Node* node) { releaseElementBuffers(*node->pool, node->stateAs<State>().element_buffers); }

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    if (inputConnected(n, 0)) {
        // A note-off frees only the first active slot with the same note and channel; a note-off
        // with no match changes nothing.
        forEachNote(notesIn(n, 0), [&](const NoteEvent& e) {
            if (isNoteOff(e)) {
                for (NoteSlot& slot : s.slots)
                    if (slot.active && slot.note == e.note && slot.channel == eventChannel(e)) {
                        slot.active = 0;
                        return;
                    }
                return;
            }
            // A note-on takes the first free slot; when every slot is busy it takes the slot with
            // the smallest stamp, which is the one started earliest.
            size_t chosen = kSlots;
            for (size_t j = 0; j < kSlots && chosen == kSlots; ++j)
                if (!s.slots[j].active) chosen = j;
            if (chosen == kSlots) {
                chosen = 0;
                for (size_t j = 1; j < kSlots; ++j)
                    if (s.slots[j].stamp < s.slots[chosen].stamp) chosen = j;
            }
            ++s.note_counter;
            // The counter grows with each note-on, so a larger stamp always means a later start.
            // The same note played twice takes two slots.
            s.slots[chosen] = {s.note_counter, e.note, e.channel, 1};
        });
    }
    uint8_t order[kSlots];
    size_t count = 0;
    // Each held note fills its whole buffer. Lanes follow slot order, not the order in which notes
    // started.
    for (size_t j = 0; j < kSlots; ++j) {
        if (!s.slots[j].active) continue;
        std::fill_n(n.pool->integer(s.element_buffers.index[j]), integerEntries(), int16_t{s.slots[j].note});
        order[count++] = static_cast<uint8_t>(j);
    }
    publishLanes(n, s.element_buffers, order, count);
}

void pause(Node* node) {
    for (NoteSlot& slot : node->stateAs<State>().slots) slot.active = 0;
}

}  // namespace NotesToPitches

namespace NotesToGates {

Error setup(Node& node, CreateContext& ctx) {
    return takeElementBuffers(*ctx.pool, PortKind::Gate, kLanes, node.stateAs<State>().element_buffers);
}
void release(Node* node) { releaseElementBuffers(*node->pool, node->stateAs<State>().element_buffers); }

// Each pulse keeps its own lane, so the list's lanes are the buffers in order.
constexpr std::array<uint8_t, kLanes> kLaneOrder = [] {
    std::array<uint8_t, kLanes> order{};
    for (size_t j = 0; j < kLanes; ++j) order[j] = static_cast<uint8_t>(j);
    return order;
}();

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    // A pulse lasts one millisecond of frames, and at least one frame: 48000 Hz gives 48 frames.
    const auto frames = static_cast<int32_t>(sample_rate / 1000.0f);
    const int32_t pulse = frames < 2 ? 1 : frames;
    uint16_t onsets[kLanes];
    size_t ons = 0;
    if (inputConnected(n, 0)) {
        forEachNote(notesIn(n, 0), [&](const NoteEvent& e) {
            // The first kLanes note-ons of the block go, in event order, to lanes 0, 1, 2 and so
            // on; any further note-ons are dropped.
            if (!isNoteOff(e) && ons < kLanes) onsets[ons++] = e.frame;
        });
    }
    size_t free_lane = kLanes;
    for (size_t j = 0; j < kLanes && free_lane == kLanes; ++j)
        if (s.pulse_left[j] <= 0) free_lane = j;
    // Lanes before the first finished lane are still pulsing, so they are kept running even when
    // there are fewer onsets than that.
    const size_t lanes = std::max(free_lane, ons);
    for (size_t j = 0; j < lanes; ++j) {
        uint8_t* g = n.pool->gate(s.element_buffers.index[j]);
        int32_t& left = s.pulse_left[j];
        // A lane with no onset gets block_size as its start, a frame the loop never reaches, so it
        // only runs out its remaining pulse.
        const size_t start = j < ons ? onsets[j] : block_size;
        for (size_t f = 0; f < block_size; ++f) {
            // An onset restarts the count even if the lane was still high. With 48 frames and an
            // onset at frame 10, frames 10 through 57 are high, continuing into the next block if
            // this one ends first.
            if (f == start) left = pulse;
            g[f] = left > 0 ? 1 : 0;
            if (left > 0) --left;
        }
    }
    publishLanes(n, s.element_buffers, kLaneOrder.data(), lanes);
}

void pause(Node* node) { node->stateAs<State>().pulse_left.fill(0); }

}  // namespace NotesToGates

namespace VelocityNormalizer {

uint8_t normalized(float target, float amount, uint8_t v) {
    // Linear move from v toward target: with target 100, amount 0.5 and v 60, the result is 80.
    const float x = (target - static_cast<float>(v)) * amount + static_cast<float>(v);
    if (std::isnan(x)) return v < 1 ? 1 : v;
    // The value is truncated after clamping, so it never falls below 1, which would read as a
    // note-off velocity.
    return static_cast<uint8_t>(std::max(std::min(x, 127.0f), 1.0f));
}

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    const NoteOut out = beginNotes(n, 0);
    if (!out.buffer || !inputConnected(n, 0)) return;
    // The knob stores 0..1, and the target is compared in MIDI units of 0..127.
    const float target = s.velocity.value * 127.0f;
    const float amount = s.amount.value;
    const NoteBuffer& in = notesIn(n, 0);
    const size_t count = readableNotes(in);
    // Every event is passed on in order; note-offs go through unchanged, while note-ons get their
    // flags cleared and a new velocity.
    for (size_t i = 0; i < count; ++i) {
        NoteEvent e = in.events[i];
        if (!isNoteOff(e)) {
            e.flags = 0;
            e.velocity = normalized(target, amount, e.velocity);
        }
        out.append(e);
    }
}

}  // namespace VelocityNormalizer

}  // namespace vt
