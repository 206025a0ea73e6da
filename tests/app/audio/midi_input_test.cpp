/*
 * Tests the MIDI input layer against a fake MIDI library installed with useMidiInputLibrary, then
 * its message callback, then the case where no MIDI system exists at all. The fixture points the
 * global `fake` at its own FakeMidi, lists devices so the three port names are known, and releases
 * every connection on teardown. Connecting only registers a holder: the port is opened, and the
 * connect or disconnect line printed, when midiServiceDevices runs, which service() wraps. The
 * callback tests feed raw bytes straight into midiInputCallback and read the note and controller
 * rings of a MidiDeviceState.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/audio/midi_input.h"
#include "app/audio/stream.h"

namespace vt {
namespace {

// A MIDI system with named input ports that records what is opened.
struct FakeMidi {
    // Port names in port index order; the counters tally each library call the code under test
    // makes.
    std::vector<std::string> names;
    bool available = true;
    int created = 0, freed = 0, opened = 0, closed = 0, cancelled = 0;
    std::vector<uint32_t> opened_ports;
    std::string port_name;
    MidiCallbackFn callback = nullptr;
    void* user = nullptr;
};
// Global because the kFake lambdas capture nothing; SetUp sets it before any library call and
// TearDown clears it.
FakeMidi* fake = nullptr;
int fakeHandle;

const MidiInputLibrary kFake{
    .listing =
        {
            .create = []() -> void* {
                // Stands in for a MIDI system that cannot be opened: create returns null and
                // counts nothing.
                if (!fake->available) return nullptr;
                fake->created++;
                return &fakeHandle;
            },
            .port_count = [](void*) { return uint32_t(fake->names.size()); },
            .port_name = [](void*, uint32_t port, char* buf, int32_t* len) -> int32_t {
                // snprintf writes at most *len bytes and returns the length of the whole name.
                return std::snprintf(buf, size_t(*len), "%s", fake->names[port].c_str());
            },
            .free = [](void*) { fake->freed++; },
        },
    .open_port = [](void*, uint32_t port, const char* name) {
        fake->opened++;
        fake->opened_ports.push_back(port);
        // Keeps the name the program gives its own input port, checked in the first test.
        fake->port_name = name;
    },
    .set_callback = [](void*, MidiCallbackFn cb, void* user) {
        fake->callback = cb;
        fake->user = user;
    },
    .ignore_types = [](void*, bool, bool, bool) {},
    .cancel_callback = [](void*) { fake->cancelled++; },
    .close_port = [](void*) { fake->closed++; },
};

class MidiDevices : public ::testing::Test {
protected:
    FakeMidi midi;

    void SetUp() override {
        fake = &midi;
        // "Keys 61" precedes "Keys" so that a short-name lookup must return the first listed
        // match, index 0.
        midi.names = {"Keys 61", "Keys", "Pads"};
        useMidiInputLibrary(&kFake);
        ::testing::internal::CaptureStderr();
        // Listing prints a device count; the captured text is thrown away.
        listMidiInputDevices();
        ::testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        ::testing::internal::CaptureStderr();
        releaseMidiDeviceConnections();
        ::testing::internal::GetCapturedStderr();
        useMidiInputLibrary(nullptr);
        fake = nullptr;
    }
    // Returns what one servicing pass printed, so a test can tell whether it opened or closed a
    // port.
    std::string service() {
        ::testing::internal::CaptureStderr();
        midiServiceDevices();
        return ::testing::internal::GetCapturedStderr();
    }
};

TEST_F(MidiDevices, TwoHoldersShareOneConnection) {
    // Index 2 is "Pads"; the second connect returns the same state and raises the holder count to
    // 2.
    MidiDeviceState* a = midiConnectDevice(2);
    ASSERT_TRUE(a);
    EXPECT_EQ(midiConnectDevice(2), a);
    EXPECT_EQ(a->ref_count, 2);
    EXPECT_EQ(midi.opened, 0);  // nothing blocking on the connecting thread
    EXPECT_EQ(service(), "MIDI connected to: Pads\n");
    EXPECT_EQ(midi.opened_ports, std::vector<uint32_t>{2});
    EXPECT_EQ(midi.port_name, "Modular MIDI In");
    EXPECT_EQ(midi.user, a);
    // Already connected: a further pass prints nothing.
    EXPECT_EQ(service(), "");
    midiReleaseDevice(2);
    EXPECT_EQ(a->ref_count, 1);
    EXPECT_TRUE(a->connected);
    EXPECT_EQ(service(), "");
    // The last holder gone, the next pass cancels the callback and closes the port once.
    midiReleaseDevice(2);
    EXPECT_FALSE(a->connected);
    EXPECT_EQ(service(), "MIDI disconnected from: Pads\n");
    EXPECT_EQ(midi.cancelled, 1);
    EXPECT_EQ(midi.closed, 1);
    EXPECT_EQ(midi.opened, 1);
    // Three ports listed, so index 3 yields null.
    EXPECT_EQ(midiConnectDevice(3), nullptr);  // beyond the list
}

TEST_F(MidiDevices, ReleasingTheGraphClosesEveryDevice) {
    midiConnectDevice(0);
    midiConnectDevice(1);
    service();
    ::testing::internal::CaptureStderr();
    releaseMidiDeviceConnections();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log, "MIDI disconnected from: Keys 61\nMIDI disconnected from: Keys\n");
    EXPECT_EQ(midi.closed, 2);
    EXPECT_FALSE(midiDeviceState(0).connected);
}

TEST_F(MidiDevices, AFailedOpenIsRetriedOnlyOnTheNextConnect) {
    midi.available = false;
    // The open fails while no library handle can be made; the later passes do not retry it even
    // once one can.
    midiConnectDevice(1);
    EXPECT_EQ(service(), "");
    midi.available = true;
    EXPECT_EQ(service(), "");
    midiReleaseDevice(1);
    midiConnectDevice(1);
    EXPECT_EQ(service(), "MIDI connected to: Keys\n");
}

TEST_F(MidiDevices, ShortNamesFindTheFirstListedMatch) {
    EXPECT_EQ(midiFindDeviceByName("Keys"), 0u);
    EXPECT_EQ(midiFindDeviceByName("Pads"), 2u);
    EXPECT_EQ(midiFindDeviceByName("Drums"), std::nullopt);
}

TEST(MidiInputCallback, FillsTheNoteAndControllerRings) {
    struct Case {
        std::vector<unsigned char> msg;
        bool note;
        MidiNoteEntry want_note;
        bool controller;
        MidiControllerEntry want_cc;
        const char* line;
    };
    // The low nibble is the channel, shown 1-based: 0x93 gives channel 4. Note-on with velocity 0
    // and note-off both log OFF with velocity 0, so 0x8F with 64 stores 0.
    const Case cases[] = {
        {{0x90, 60, 100}, true, {60, 100, 1}, false, {}, "MIDI ON : ch=1 note=60 vel=100\n"},
        {{0x93, 61, 0}, true, {61, 0, 4}, false, {}, "MIDI OFF: ch=4 note=61 vel=0\n"},
        {{0x8F, 62, 64}, true, {62, 0, 16}, false, {}, "MIDI OFF: ch=16 note=62 vel=0\n"},
        {{0xB9, 7, 127}, false, {}, true, {7, 127, 10}, ""},
        {{0xB0, 7}, false, {}, false, {}, ""},   // too short
        {{0xD0, 40}, false, {}, false, {}, ""},  // channel pressure
        {{0xE0, 0, 64}, false, {}, false, {}, ""},  // pitch bend
        {{0x90}, false, {}, false, {}, ""},
    };
    for (const Case& c : cases) {
        MidiDeviceState s;
        ::testing::internal::CaptureStderr();
        midiInputCallback(0, c.msg.data(), c.msg.size(), &s);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        // Each write counter counts stored entries, so 1 means the one entry sits at index 0.
        ASSERT_EQ(s.note_write.load(), c.note ? 1u : 0u);
        ASSERT_EQ(s.controller_write.load(), c.controller ? 1u : 0u);
        if (c.note) {
            EXPECT_EQ(s.notes[0].note, c.want_note.note);
            EXPECT_EQ(s.notes[0].velocity, c.want_note.velocity);
            EXPECT_EQ(s.notes[0].channel, c.want_note.channel);
        }
        if (c.controller) {
            EXPECT_EQ(s.controllers[0].controller, c.want_cc.controller);
            EXPECT_EQ(s.controllers[0].value, c.want_cc.value);
            EXPECT_EQ(s.controllers[0].channel, c.want_cc.channel);
        }
    }
}

TEST(MidiInputCallback, TheRingWrapsAfter256Entries) {
    MidiDeviceState s;
    ::testing::internal::CaptureStderr();
    for (unsigned i = 0; i < 300; ++i) {
        // Masking keeps the note within 0..127.
        const unsigned char msg[3] = {0x90, static_cast<unsigned char>(i & 0x7F), 1};
        midiInputCallback(0, msg, 3, &s);
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.note_write.load(), 300u);
    // The counter keeps rising to 300 while the index wraps: entry 299 lands at 299 % 256 = 43,
    // holding note 299 & 0x7F = 43.
    EXPECT_EQ(s.notes[299 % 256].note, 299 & 0x7F);
}

// A system without MIDI is no failure: one info line, then an empty list,
// and none of the MIDI or ALSA libraries' own failure lines.
TEST(RtMidiListing, NoMidiSystemIsOneInfoLineAndNoDevices) {
    // An ALSA sequencer device means a MIDI system is present, so this case cannot arise.
    if (std::filesystem::exists("/dev/snd/seq")) GTEST_SKIP() << "this system has ALSA sequencer MIDI";
    silenceAudioLibraryMessages();
    // Null selects the real library rather than a fake.
    useMidiInputLibrary(nullptr);
    ::testing::internal::CaptureStderr();
    listMidiInputDevices();
    std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(log,
              "info: No MIDI system (ALSA sequencer: No such file or directory), MIDI input is off\n"
              "MIDI Manager: 0 input devices found\n");
    EXPECT_EQ(midiManager().device_count, 0u);
    // With no devices even index 0 connects nothing.
    EXPECT_EQ(midiConnectDevice(0), nullptr);
    releaseMidiDeviceConnections();
}

}  // namespace
}  // namespace vt
