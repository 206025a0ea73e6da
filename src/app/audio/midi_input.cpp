#include "app/audio/midi_input.h"

#include <alsa/asoundlib.h>
#include <rtmidi_c.h>

#include "engine/log.h"

namespace vt {

namespace {

constexpr const char* kPortName = "Modular MIDI In";

// ---- RtMidi -------------------------------------------------------------------
// A handle whose `ok` is false counts as a failure.

RtMidiInPtr rm(void* h) { return static_cast<RtMidiInPtr>(h); }

// The enumerator of a machine without a MIDI system: it lists no devices.
// RtMidi would print its own failure lines for it; this is simply a machine
// without MIDI, said once in an info line.
char g_no_midi_system;
bool isNoMidiSystem(void* h) { return h == &g_no_midi_system; }

bool midiSystemPresent() {
    snd_seq_t* seq = nullptr;
    const int err = snd_seq_open(&seq, "default", SND_SEQ_OPEN_INPUT, SND_SEQ_NONBLOCK);
    if (err < 0) {
        logInfo("No MIDI system (ALSA sequencer: %s), MIDI input is off", snd_strerror(err));
        return false;
    }
    snd_seq_close(seq);
    return true;
}

void* rmCreate() {
    static const bool present = midiSystemPresent();
    if (!present) return &g_no_midi_system;
    RtMidiInPtr h = rtmidi_in_create_default();
    if (!h) return nullptr;
    if (!h->ok) {
        rtmidi_in_free(h);
        return nullptr;
    }
    return h;
}

const MidiInputLibrary kRtMidi{
    .listing =
        {
            .create = rmCreate,
            .port_count = [](void* h) { return isNoMidiSystem(h) ? 0u : rtmidi_get_port_count(rm(h)); },
            .port_name = [](void* h, uint32_t port, char* buf, int32_t* len) -> int32_t {
                if (isNoMidiSystem(h)) return -1;
                int n = *len;
                int r = rtmidi_get_port_name(rm(h), port, buf, &n);
                *len = n;
                return r;
            },
            .free =
                [](void* h) {
                    if (!isNoMidiSystem(h)) rtmidi_in_free(rm(h));
                },
        },
    .open_port = [](void* h, uint32_t port, const char* name) { rtmidi_open_port(rm(h), port, name); },
    .set_callback = [](void* h, MidiCallbackFn cb, void* user) { rtmidi_in_set_callback(rm(h), cb, user); },
    .ignore_types = [](void* h, bool sysex, bool timing,
                       bool sensing) { rtmidi_in_ignore_types(rm(h), sysex, timing, sensing); },
    .cancel_callback = [](void* h) { rtmidi_in_cancel_callback(rm(h)); },
    .close_port = [](void* h) { rtmidi_close_port(rm(h)); },
};

const MidiInputLibrary* g_lib = &kRtMidi;

// What the GUI thread keeps per device: the port handle.
struct DevicePort {
    void* handle = nullptr;
    bool open = false;
    uint32_t tried = 0;  // the request last tried, so a failing open is not retried every frame
};

DevicePort g_ports[kMaxMidiDevices];

void openPort(size_t i) {
    DevicePort& d = g_ports[i];
    d.tried = midiDeviceState(i).open_requests.load(std::memory_order_acquire);
    void* h = g_lib->listing.create ? g_lib->listing.create() : nullptr;
    if (!h || isNoMidiSystem(h)) return;  // no message; a later connect tries again
    d.handle = h;
    d.open = true;
    // Opening errors are not detected: such a device simply delivers nothing.
    g_lib->open_port(h, static_cast<uint32_t>(i), kPortName);
    g_lib->set_callback(h, midiInputCallback, &midiDeviceState(i));
    g_lib->ignore_types(h, false, false, false);
    const std::string_view name = midiDeviceName(i);
    logLine("MIDI connected to: %.*s", static_cast<int>(name.size()), name.data());
}

void closePort(size_t i) {
    DevicePort& d = g_ports[i];
    g_lib->cancel_callback(d.handle);
    g_lib->close_port(d.handle);
    g_lib->listing.free(d.handle);
    d.handle = nullptr;
    d.open = false;
    const std::string_view name = midiDeviceName(i);
    logLine("MIDI disconnected from: %.*s", static_cast<int>(name.size()), name.data());
}

// The engine's hook when a graph is released (GUI thread, holding the graph).
void closeAllDevices() {
    for (size_t i = 0; i < kMaxMidiDevices; ++i)
        if (midiDeviceState(i).connected) midiDisconnectDevice(i);
    midiServiceDevices();
}

}  // namespace

const MidiInputLibrary& rtMidiLibrary() { return kRtMidi; }

void useMidiInputLibrary(const MidiInputLibrary* lib) {
    g_lib = lib ? lib : &kRtMidi;
    setMidiBackend(&g_lib->listing);
    midiCloseAllDevices = closeAllDevices;
}

void midiServiceDevices() {
    for (size_t i = 0; i < kMaxMidiDevices; ++i) {
        DevicePort& d = g_ports[i];
        const MidiDeviceState& s = midiDeviceState(i);
        const bool wanted = s.open_wanted.load(std::memory_order_acquire);
        if (wanted && !d.open && d.tried != s.open_requests.load(std::memory_order_acquire)) openPort(i);
        if (!wanted && d.open) closePort(i);
    }
}

void midiInputCallback(double, const unsigned char* msg, size_t size, void* user) {
    if (size < 2) return;
    auto& s = *static_cast<MidiDeviceState*>(user);
    const uint8_t status = msg[0];
    const uint8_t channel = static_cast<uint8_t>((status & 0x0F) + 1);
    if (size >= 3 && (status & 0xF0) == 0xB0) {
        const uint64_t n = s.controller_write.load(std::memory_order_relaxed);
        s.controllers[n % kMidiRingSize] = {msg[1], msg[2], channel};
        s.controller_write.store(n + 1, std::memory_order_release);
    }
    if (size < 3 || status < 0x80 || status > 0x9F) return;
    // A note-off keeps no release velocity.
    const uint8_t velocity = (status & 0xF0) == 0x90 ? msg[2] : 0;
    const uint64_t n = s.note_write.load(std::memory_order_relaxed);
    logLine("MIDI %s: ch=%u note=%u vel=%u", velocity ? "ON " : "OFF", channel, msg[1], velocity);
    s.notes[n % kMidiRingSize] = {msg[1], velocity, channel};
    s.note_write.store(n + 1, std::memory_order_release);
}

}  // namespace vt
