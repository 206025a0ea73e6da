#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vt {

// The MIDI input library as the engine uses it, as a table of functions so the
// core links no MIDI library: the application installs the RtMidi-backed
// table, tests install fakes. Handles are opaque.
struct MidiBackend {
    void* (*create)() = nullptr;                 // null when no MIDI system
    uint32_t (*port_count)(void* h) = nullptr;
    // Writes the name (cut, terminated) into buf of *len bytes; returns the
    // full length, 0 for no name, negative on error.
    int32_t (*port_name)(void* h, uint32_t port, char* buf, int32_t* len) = nullptr;
    void (*free)(void* h) = nullptr;
};

void setMidiBackend(const MidiBackend* backend);
const MidiBackend& midiBackend();

constexpr size_t kMaxMidiDevices = 16;

struct MidiManager {
    void* enumerator = nullptr;
    bool enumerator_present = false;
    uint64_t device_count = 0;
    char device_names[kMaxMidiDevices][129] = {};
};

MidiManager& midiManager();

// Lists the MIDI input ports into the manager and prints them. Never fails.
void listMidiInputDevices();

// Closes every open device connection and frees the enumerator; the names stay.
void releaseMidiDeviceConnections();

// The listed name of a position ("" beyond the count).
std::string_view midiDeviceName(size_t position);

// The lowest listed position whose name equals `name` or begins with it.
std::optional<size_t> midiFindDeviceByName(std::string_view name);

// Hook through which the application closes open device connections when a
// graph is released (set by the MIDI device layer).
inline void (*midiCloseAllDevices)() = nullptr;

}  // namespace vt
