#include "nodes/control/midi_nodes.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string_view>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/notes.h"

namespace vt {

namespace {

constexpr size_t kNameCapacity = 32;

// Gives the held device back: the last holder disconnects it, which asks the
// application to close the port. A device that is no longer connected is only
// forgotten.
void letGo(MidiHold& h) {
    if (!h.device) return;
    midiReleaseDevice(static_cast<size_t>(h.device->device_index));
    h.device = nullptr;
}

// Brings the held device in line with the name the node shows, which the GUI
// thread may change between blocks: no name holds nothing, a name that now
// finds another device (or none) lets the old one go, and a name that finds a
// device while nothing is held takes it. A freshly taken device is read from
// its current write counter on, so messages from before are never replayed;
// one that cannot be found or opened is tried again next block.
MidiDeviceState* resolve(MidiHold& h, const char* stored_name, uint64_t stored_len,
                         std::atomic<uint64_t> MidiDeviceState::*ring_write) {
    char name[kNameCapacity];
    const size_t len = static_cast<size_t>(std::min<uint64_t>(stored_len, kNameCapacity));
    std::memcpy(name, stored_name, len);
    if (len == 0) {
        letGo(h);
        return nullptr;
    }
    const std::optional<size_t> found = midiFindDeviceByName(std::string_view(name, len));
    if (h.device && (!found || *found != h.device->device_index)) letGo(h);
    if (!h.device && found) {
        if (MidiDeviceState* d = midiConnectDevice(*found)) {
            h.device = d;
            h.read = (d->*ring_write).load(std::memory_order_acquire);
        }
    }
    return h.device;
}

// What both types do first in a block: bring the device in line with the
// name, then take the ring entries the node has not read yet.
template <class Entry>
size_t newEntries(MidiHold& h, const char* name, uint64_t name_len, Entry (MidiDeviceState::*ring)[kMidiRingSize],
                  std::atomic<uint64_t> MidiDeviceState::*ring_write, Entry* out) {
    MidiDeviceState* d = resolve(h, name, name_len, ring_write);
    return d ? midiTakeEntries(d->*ring, d->*ring_write, h.read, out) : 0;
}

// The channel knob: 1-16 takes only that channel, anything else every one.
bool passes(int32_t channel_knob, uint8_t channel) {
    return channel_knob < 1 || channel_knob > 16 || channel == channel_knob;
}

}  // namespace

namespace MIDIIn {

// Every message of the block comes out at frame offset 0, in arrival order; a
// key released (velocity 0) becomes a note-off on the message's channel. The
// ring is read even while "Notes" has no cable, so nothing stale is replayed
// once one is connected.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    MidiNoteEntry taken[kMidiRingSize];
    const size_t n = newEntries(s.hold, s.device_name, s.device_name_len, &MidiDeviceState::notes,
                                &MidiDeviceState::note_write, taken);
    if (!isConnected(node->outputs[0])) return;
    NoteBuffer& out = notesOut(*node, 0);
    clearNotes(out);
    const int32_t channel = s.channel.value;
    for (size_t i = 0; i < n; ++i) {
        const MidiNoteEntry& e = taken[i];
        if (!passes(channel, e.channel)) continue;
        if (e.velocity != 0)
            appendNoteOn(out, 0, e.note, e.velocity, e.channel);
        else
            appendNoteOff(out, 0, e.note, e.channel);
    }
}

void release(Node* node) { letGo(node->stateAs<State>().hold); }

}  // namespace MIDIIn

namespace MIDICC {

// The output holds the value of the last message for the controller number in
// force when the block began. With learn armed, the first message that passes
// the channel takes its controller number and value and disarms learn.
void process(Node* node) {
    auto& s = node->stateAs<State>();
    MidiControllerEntry taken[kMidiRingSize];
    const size_t n = newEntries(s.hold, s.device_name, s.device_name_len, &MidiDeviceState::controllers,
                                &MidiDeviceState::controller_write, taken);
    const int32_t cc = std::clamp(s.cc_number.value, 0, 127);
    const int32_t channel = s.channel.value;
    float value = s.cc_value;
    for (size_t i = 0; i < n; ++i) {
        const MidiControllerEntry& e = taken[i];
        if (!passes(channel, e.channel)) continue;
        if (relaxedLoad(s.learning)) {
            s.cc_number.value = e.controller;
            relaxedStore(s.learning, false);
            value = static_cast<float>(e.value) / 127.0f;
        } else if (e.controller == cc) {
            value = static_cast<float>(e.value) / 127.0f;
        }
    }
    s.cc_value = value;
    if (isConnected(node->outputs[0])) std::fill_n(controlOut(*node, 0), block_size, value);
}

void release(Node* node) { letGo(node->stateAs<State>().hold); }

}  // namespace MIDICC

}  // namespace vt
