#pragma once
// MIDI input devices: opening a device when the first MIDI node asks for it,
// sharing it by reference count, and the per-device rings of note and
// controller messages that the MIDI nodes read without locks.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/midi_devices.h"

namespace vt {

constexpr size_t kMidiRingSize = 256;

struct MidiNoteEntry {
    uint8_t note;
    uint8_t velocity;  // 0 = note off
    uint8_t channel;   // 1-16
};
struct MidiControllerEntry {
    uint8_t controller;
    uint8_t value;
    uint8_t channel;  // 1-16
};

// One per device index, for the whole process. The MIDI thread writes the
// rings: entry n sits at n mod 256, and the write counter becomes n + 1 (a
// release store) once the entry is complete; readers load the counter with
// acquire and then read the entries. The counters run freely for the life of
// the process, so a reader's counter stays valid across reconnections.
// device_index, ref_count and connected belong to the thread that holds the
// graph (the audio thread, or the GUI thread under the edit lock).
struct MidiDeviceState {
    uint64_t device_index = 0;
    std::atomic<uint64_t> note_write{0};
    std::atomic<uint64_t> controller_write{0};
    int32_t ref_count = 0;
    MidiNoteEntry notes[kMidiRingSize] = {};
    MidiControllerEntry controllers[kMidiRingSize] = {};
    bool connected = false;
};
MidiDeviceState& midiDeviceState(size_t index);

// Takes one reference to a listed device; null for an index beyond the list.
// Never blocks: the port itself is opened by midiServiceDevices.
MidiDeviceState* midiConnectDevice(size_t index);

// Lets go of a device whatever its reference count; the port is closed by
// midiServiceDevices (or at once by midiCloseAllDevices).
void midiDisconnectDevice(size_t index);

// A holder giving its reference back: the last one disconnects the device.
void midiReleaseDevice(size_t index);

// GUI thread, once per frame: opens the ports that were asked for and closes
// the ones let go, printing "MIDI connected to: " and "MIDI disconnected
// from: " lines. Library calls block, so they never run on the audio thread.
void midiServiceDevices();

// The MIDI library's input callback; `user` is the device's MidiDeviceState.
void midiInputCallback(double time_stamp, const unsigned char* message, size_t size, void* user);

// The MIDI library as this layer uses it: the engine's listing table plus the
// calls that open and close a port.
using MidiCallbackFn = void (*)(double, const unsigned char*, size_t, void*);
struct MidiInputLibrary {
    MidiBackend listing;
    void (*open_port)(void* h, uint32_t port, const char* name) = nullptr;
    void (*set_callback)(void* h, MidiCallbackFn cb, void* user) = nullptr;
    void (*ignore_types)(void* h, bool sysex, bool timing, bool sensing) = nullptr;
    void (*cancel_callback)(void* h) = nullptr;
    void (*close_port)(void* h) = nullptr;
};
const MidiInputLibrary& rtMidiLibrary();

// Installs a library (null: RtMidi) for listing and ports, and the engine's
// hook that closes every device when a graph is released.
void useMidiInputLibrary(const MidiInputLibrary* lib);

}  // namespace vt
