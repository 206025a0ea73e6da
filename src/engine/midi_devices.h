#pragma once
#include <algorithm>
#include <atomic>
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

// ---- Device records -------------------------------------------------------------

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
// graph (the audio thread, or the GUI thread under the edit lock). The port
// itself is opened and closed by the application on the GUI thread, which
// reads the two request words.
struct MidiDeviceState {
    uint64_t device_index = 0;
    std::atomic<uint64_t> note_write{0};
    std::atomic<uint64_t> controller_write{0};
    int32_t ref_count = 0;
    MidiNoteEntry notes[kMidiRingSize] = {};
    MidiControllerEntry controllers[kMidiRingSize] = {};
    bool connected = false;
    std::atomic<bool> open_wanted{false};     // the port should be open
    std::atomic<uint32_t> open_requests{0};  // bumped by every fresh connect
};
MidiDeviceState& midiDeviceState(size_t index);

// Takes one reference to a listed device; null for an index beyond the list.
// Never blocks: it only asks for the port, which the application opens.
MidiDeviceState* midiConnectDevice(size_t index);

// Lets go of a device whatever its reference count; the application closes
// the port.
void midiDisconnectDevice(size_t index);

// A holder giving its reference back: the last one disconnects the device.
void midiReleaseDevice(size_t index);

// Copies the entries of a ring that a reader at `read` has not taken yet into
// `out` (room for kMidiRingSize - 1) and moves `read` past them; answers how
// many. A reader that fell further behind than the ring holds skips to the
// newest entries. The slot the writer fills next is never read, and entries
// the writer overwrote while they were being copied are dropped, so no entry
// is taken twice or torn.
template <class Entry>
size_t midiTakeEntries(const Entry (&ring)[kMidiRingSize], const std::atomic<uint64_t>& write, uint64_t& read,
                       Entry* out) {
    constexpr uint64_t kWindow = kMidiRingSize - 1;
    const uint64_t w = write.load(std::memory_order_acquire);
    if (w == read) return 0;
    uint64_t from = read;
    if (w - from > kWindow || w < from) from = w - kWindow < w ? w - kWindow : 0;
    const size_t n = static_cast<size_t>(w - from);
    for (size_t i = 0; i < n; ++i) out[i] = ring[(from + i) % kMidiRingSize];
    // Entries older than the writer's newest window may have been rewritten
    // during the copy.
    const uint64_t after = write.load(std::memory_order_acquire);
    size_t lost = 0;
    if (after - from > kWindow) lost = static_cast<size_t>(std::min<uint64_t>(after - from - kWindow, n));
    read = w;
    if (lost)
        for (size_t i = lost; i < n; ++i) out[i - lost] = out[i];
    return n - lost;
}

}  // namespace vt
