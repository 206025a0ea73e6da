/*
 * Turns note events into pitch, gate and velocity outputs. MonoVoice walks the block frame by
 * frame with a NoteCursor, keeping one held note and a one-frame retrigger countdown in State.
 * PolyVoice applies all of a block's events first, choosing a Slot for each note-on through
 * chooseSlot, then fills every voice's outputs with constant values through writeVoice. Both pause
 * functions clear the sounding state but keep held notes, so pitch outputs keep their last value.
 */
#include "nodes/harmony/voices.h"

#include <algorithm>

#include "nodes/common/frame.h"
#include "nodes/common/node_gui.h"
#include "nodes/common/notes.h"

namespace vt {

namespace MonoVoice {

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    static const NoteBuffer kNone{};
    // A disconnected input reads an empty static buffer, so the loop still runs and keeps writing
    // the held values.
    NoteCursor cursor(inputConnected(n, 0) ? notesIn(n, 0) : kNone);
    // Unconnected outputs get null pointers and are skipped in the loop.
    int16_t* pitch = n.outputs[0].connection_count ? integerOut(n, 0) : nullptr;
    uint8_t* gate = n.outputs[1].connection_count ? gateOut(n, 1) : nullptr;
    float* vel = n.outputs[2].connection_count ? controlOut(n, 2) : nullptr;
    const bool retrig = s.gate_mode != 0;
    for (size_t f = 0; f < block_size; ++f) {
        bool retrigger = false;
        cursor.due(f, [&](const NoteEvent& e) {
            // A note-off only releases the note last played; releasing an older note changes
            // nothing, and no earlier note is resumed.
            if (isNoteOff(e)) {
                if (e.note == s.held_note) {
                    s.gate_high = false;
                    s.held_velocity = 0;
                }
                return;
            }
            // In Retrig mode a note-on while the gate is high sets a one-frame countdown: a note
            // at frame 10 gives gate low at frame 10 and high from frame 11.
            if (s.gate_high && retrig) retrigger = true;
            s.held_note = e.note;
            s.gate_high = true;
            // Velocity 0..127 becomes 0..1.
            s.held_velocity = static_cast<float>(e.velocity) / 127.0f;
        });
        if (retrigger) s.retrigger_countdown = 1;
        if (gate) gate[f] = (s.gate_high && s.retrigger_countdown == 0) ? 1 : 0;
        if (pitch) pitch[entryOfFrame(f)] = s.held_note;
        if (vel) vel[f] = s.held_velocity;
        if (s.retrigger_countdown > 0) --s.retrigger_countdown;
    }
}

// held_note is left alone, so the pitch output keeps the last note.
void pause(Node* node) {
    auto& s = node->stateAs<State>();
    s.gate_high = false;
    s.retrigger_countdown = 0;
    s.held_velocity = 0;
}

}  // namespace MonoVoice

namespace PolyVoice {

size_t voicesInUse(const State& s) { return static_cast<size_t>(std::clamp<int32_t>(s.voice_count.value, 1, 16)); }

namespace {

// Round robin (method 0 or below) takes the first free slot from next_voice onward, or steals
// next_voice's slot when all sound, then moves next_voice past the chosen slot. Other methods take
// the first free slot; if none, method 1 steals the lowest start_order and method 2 or above
// steals slot 0.
size_t chooseSlot(State& s, size_t v) {
    const int32_t method = s.alloc_method.value;
    if (method <= 0) {
        const size_t start = static_cast<size_t>(s.next_voice % v);
        size_t h = start;
        for (size_t k = 0; k < v; ++k) {
            const size_t i = (start + k) % v;
            if (!s.slots[i].sounding) {
                h = i;
                break;
            }
        }
        s.next_voice = h + 1 == v ? 0 : h + 1;
        return h;
    }
    for (size_t i = 0; i < v; ++i)
        if (!s.slots[i].sounding) return i;
    if (method >= 2) return 0;
    size_t oldest = 0;
    for (size_t i = 1; i < v; ++i)
        if (s.slots[i].start_order < s.slots[oldest].start_order) oldest = i;
    return oldest;
}

void writeVoice(const Node& n, size_t i, uint8_t note, bool gate, float velocity) {
    // Voice i owns outputs 3i, 3i+1 and 3i+2, each filled with one value for the whole block.
    const size_t o = 3 * i;
    if (n.outputs[o].connection_count) std::fill_n(integerOut(n, o), integerEntries(), int16_t{note});
    if (n.outputs[o + 1].connection_count) std::fill_n(gateOut(n, o + 1), block_size, uint8_t{gate});
    if (n.outputs[o + 2].connection_count) std::fill_n(controlOut(n, o + 2), block_size, velocity);
}

}  // namespace

void process(Node* node) {
    const Node& n = *node;
    auto& s = n.stateAs<State>();
    const size_t v = voicesInUse(s);
    if (inputConnected(n, 0)) {
        forEachNote(notesIn(n, 0), [&](const NoteEvent& e) {
            if (isNoteOff(e)) {
                for (size_t i = 0; i < v; ++i) {
                    Slot& slot = s.slots[i];
                    // Releases the first voice holding this note on this channel; a note-off with
                    // no match is dropped.
                    if (slot.sounding && slot.held_note == e.note && slot.held_channel == eventChannel(e)) {
                        slot.sounding = false;
                        slot.held_velocity = 0;
                        return;
                    }
                }
                return;
            }
            Slot& slot = s.slots[chooseSlot(s, v)];
            // note_counter orders note-ons for the oldest-voice steal.
            ++s.note_counter;
            slot.held_note = e.note;
            slot.held_channel = e.channel;
            slot.sounding = true;
            slot.start_order = s.note_counter;
            slot.held_velocity = static_cast<float>(e.velocity) / 127.0f;
        });
    }
    for (size_t i = 0; i < v; ++i) {
        const Slot& slot = s.slots[i];
        writeVoice(n, i, slot.held_note, slot.sounding, slot.held_velocity);
    }
    // A voice dropped by lowering the count lets go of its note: its gate
    // closes once and its outputs are then left alone.
    for (size_t i = v; i < kVoices; ++i) {
        Slot& slot = s.slots[i];
        if (!slot.sounding) continue;
        slot.sounding = false;
        slot.held_velocity = 0;
        writeVoice(n, i, slot.held_note, false, 0);
    }
}

void pause(Node* node) {
    for (Slot& slot : node->stateAs<State>().slots) {
        slot.sounding = false;
        slot.held_velocity = 0;
    }
}

void guiPorts(NodeGUI* gui, Node* node) {
    const size_t v = voicesInUse(node->stateAs<State>());
    // Three rows per voice plus two, with inputs placed mid-panel: 4 voices give height 14 and the
    // input at 5.
    const auto h = static_cast<uint8_t>(3 * v + 2);
    for (GUIPort& p : gui->ports) {
        if (p.is_output) p.visible = p.index / 3 < v;
        else p.position = static_cast<float>(h) / 2.0f - 2.0f;
    }
    gui->height = h;
}

Error setupGui(NodeGUI& gui, Node& node, Allocator&) {
    // Applies the same layout as gui_ports when the panel is first built.
    guiPorts(&gui, &node);
    return Error::None;
}

}  // namespace PolyVoice

}  // namespace vt
