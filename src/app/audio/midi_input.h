#pragma once
// MIDI input devices: opening the port of a device that the MIDI nodes asked
// for (the device records and their rings live in engine/midi_devices.h),
// and the input callback that fills the rings.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/midi_devices.h"

namespace vt {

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
