/*
 * Keeps MIDI input behind a replaceable table of functions and tracks which devices the graph
 * wants open. setMidiBackend installs the table, and a null argument brings back an all-null
 * table. listMidiInputDevices copies up to kMaxMidiDevices port names into the process-wide
 * MidiManager, and midiDeviceName and midiFindDeviceByName read them back. One MidiDeviceState per
 * index counts references: midiConnectDevice raises open_wanted and open_requests for the
 * application to act on, and midiReleaseDevice or midiDisconnectDevice lower them.
 * releaseMidiDeviceConnections runs the application's close hook, then frees the enumerator, and
 * leaves the names and count in place.
 */
#include "engine/midi_devices.h"

#include <cstring>

#include "engine/log.h"

namespace vt {

namespace {
// Every pointer in this table is null, so each call site checks its pointer and falls back: no
// enumerator, zero ports, or a name result of -1.
const MidiBackend kNoBackend{};
const MidiBackend* g_backend = &kNoBackend;
}  // namespace

// Only the pointer is kept, so the caller's table must outlive its installation.
void setMidiBackend(const MidiBackend* backend) { g_backend = backend ? backend : &kNoBackend; }
const MidiBackend& midiBackend() { return *g_backend; }

MidiManager& midiManager() {
    static MidiManager m;
    return m;
}

void listMidiInputDevices() {
    MidiManager& m = midiManager();
    const MidiBackend& b = midiBackend();
    // With no create function, or a null handle, the manager is left as it was, device count
    // included.
    void* h = b.create ? b.create() : nullptr;
    if (!h) {
        logLine("MIDI Manager: Failed to initialize rtmidi");
        return;
    }
    m.enumerator = h;
    m.enumerator_present = true;
    uint32_t ports = b.port_count ? b.port_count(h) : 0;
    // Clamped to the record count: a system with 20 ports lists 16, and ports past the sixteenth
    // are never named.
    m.device_count = ports < kMaxMidiDevices ? ports : kMaxMidiDevices;
    logLine("MIDI Manager: %llu input devices found", static_cast<unsigned long long>(m.device_count));
    for (uint32_t i = 0; i < m.device_count; ++i) {
        char buf[128] = {};
        int32_t len = 128;
        int32_t r = b.port_name ? b.port_name(h, i, buf, &len) : -1;
        if (r >= 1) {
            // r is the full name length, so it is cut to 127 to leave room for the terminator,
            // then to the text actually written; a 200-byte name copies 127 bytes, and a reported
            // length of 10 with a NUL at byte 6 copies 6.
            size_t n = r >= 128 ? 127 : static_cast<size_t>(r);
            size_t text = strnlen(buf, 127);
            if (text < n) n = text;
            std::memcpy(m.device_names[i], buf, n);
            m.device_names[i][n] = 0;
            logLine("  Device %u: '%s'", i, m.device_names[i]);
        } else {
            logLine("  Device %u: FAILED to get name (ret=%d)", i, r);
            m.device_names[i][0] = 0;
        }
    }
}

void releaseMidiDeviceConnections() {
    if (midiCloseAllDevices) midiCloseAllDevices();
    MidiManager& m = midiManager();
    // The flag makes a second call leave the enumerator alone instead of freeing it again.
    if (m.enumerator_present) {
        if (midiBackend().free) midiBackend().free(m.enumerator);
        m.enumerator = nullptr;
        m.enumerator_present = false;
    }
}

std::string_view midiDeviceName(size_t position) {
    MidiManager& m = midiManager();
    if (position >= m.device_count) return {};
    // Bounded at 128 within the 129-byte row, so a name that fills the row still ends inside it.
    return std::string_view(m.device_names[position], strnlen(m.device_names[position], 128));
}

namespace {
// These records are never reset, so the ring counters keep running across disconnects and
// reconnects.
MidiDeviceState g_devices[kMaxMidiDevices];
}  // namespace

// Wraps instead of checking: index 17 returns the record of index 1.
MidiDeviceState& midiDeviceState(size_t index) { return g_devices[index % kMaxMidiDevices]; }

MidiDeviceState* midiConnectDevice(size_t index) {
    if (index >= midiManager().device_count || index >= kMaxMidiDevices) return nullptr;
    MidiDeviceState& s = g_devices[index];
    // A device that is already connected only gains a holder; no new open request is made.
    if (s.connected) {
        s.ref_count++;
        return &s;
    }
    s.device_index = index;
    s.connected = true;
    s.ref_count = 1;
    // Counted before the release store of open_wanted, so a reader that sees open_wanted also sees
    // the new count; a changed count reveals a fresh connect even when open_wanted reads true
    // before and after.
    s.open_requests.fetch_add(1, std::memory_order_relaxed);
    s.open_wanted.store(true, std::memory_order_release);
    return &s;
}

void midiDisconnectDevice(size_t index) {
    if (index >= kMaxMidiDevices) return;
    MidiDeviceState& s = g_devices[index];
    s.connected = false;
    s.ref_count = 0;
    s.open_wanted.store(false, std::memory_order_release);
}

void midiReleaseDevice(size_t index) {
    if (index >= kMaxMidiDevices || !g_devices[index].connected) return;
    MidiDeviceState& s = g_devices[index];
    // A count of 1 or less disconnects; with 3 holders, two releases bring it to 1 and the third
    // disconnects.
    if (s.ref_count < 2)
        midiDisconnectDevice(index);
    else
        s.ref_count--;
}

std::optional<size_t> midiFindDeviceByName(std::string_view name) {
    // An empty prefix would match every name, so it is refused.
    if (name.empty()) return std::nullopt;
    MidiManager& m = midiManager();
    for (size_t i = 0; i < m.device_count; ++i) {
        std::string_view listed = midiDeviceName(i);
        // Prefix match in list order: "Keys" matches "Keys 2" if that name comes before "Keys",
        // and the lowest position wins.
        if (listed.size() >= name.size() && listed.substr(0, name.size()) == name) return i;
    }
    return std::nullopt;
}

}  // namespace vt
