/*
 * Tests for the MIDIIn and MIDICC nodes against a MIDI backend that lists three named devices; the
 * tests play the MIDI thread by writing the device rings directly. A node finds its device by the
 * name stored in its state, takes a reference on that device when it runs, and each block reads
 * ring entries from its own read position. Releasing the node drops its reference, and the last
 * release closes the device. The cases cover channel filtering, the 32-event block limit, skipping
 * stale entries, sharing and renaming devices, controller learn and held controller values.
 */
#include "nodes/control/midi_nodes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/midi_devices.h"
#include "nodes/common/node_harness.h"
#include "nodes/common/notes.h"

namespace vt {
namespace {

// Three listed input devices; the test plays the MIDI thread by writing the
// device rings directly.
const char* const kNames[] = {"Keys", "Pads", "Knobs"};
int fakeHandle;
// Ports are listed in kNames order, so the tests address Keys, Pads and Knobs as device slots 0, 1
// and 2. create returns a non-null handle, and port_name writes at most *len bytes.
const MidiBackend kListing{
    .create = []() -> void* { return &fakeHandle; },
    .port_count = [](void*) { return uint32_t(3); },
    .port_name = [](void*, uint32_t port, char* buf, int32_t* len) -> int32_t {
        return std::snprintf(buf, size_t(*len), "%s", kNames[port]);
    },
    .free = [](void*) {},
};

struct MidiNodes : ::testing::Test {
    std::unique_ptr<test::NodeHarness> h;

    void SetUp() override {
        setMidiBackend(&kListing);
        ::testing::internal::CaptureStderr();
        h = std::make_unique<test::NodeHarness>(64);
        ::testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        // Every device slot is disconnected, so the next test starts with no open devices. The
        // backend is removed last, after the harness is gone.
        for (size_t i = 0; i < kMaxMidiDevices; ++i) midiDisconnectDevice(i);
        ::testing::internal::CaptureStderr();
        h.reset();
        ::testing::internal::GetCapturedStderr();
        setMidiBackend(nullptr);
    }

    Node make(NodeType t, const char* device, bool connected = true) {
        Node n = h->make(t);
        setDevice(n, device);
        // Outputs are marked connected by default so the node writes its output; one test makes a
        // node with no cable.
        n.outputs[0].connection_count = connected ? 1 : 0;
        return n;
    }
    static void setDevice(Node& n, const char* device) {
        // Both types keep the name in the same two fields.
        auto set = [&](auto& s) {
            s.device_name_len = std::strlen(device);
            std::memcpy(s.device_name, device, s.device_name_len);
        };
        if (n.node_type == NodeType::MIDIIn)
            set(n.stateAs<MIDIIn::State>());
        else
            set(n.stateAs<MIDICC::State>());
    }
    static void note(size_t device, uint8_t note, uint8_t velocity, uint8_t channel) {
        MidiDeviceState& d = midiDeviceState(device);
        const uint64_t w = d.note_write.load();
        // The write counter only grows, and only the slot index wraps. A reader compares its own
        // read counter against this counter.
        d.notes[w % kMidiRingSize] = {note, velocity, channel};
        d.note_write.store(w + 1);
    }
    static void cc(size_t device, uint8_t controller, uint8_t value, uint8_t channel) {
        MidiDeviceState& d = midiDeviceState(device);
        const uint64_t w = d.controller_write.load();
        d.controllers[w % kMidiRingSize] = {controller, value, channel};
        d.controller_write.store(w + 1);
    }
    NoteBuffer& notes(const Node& n) { return h->pool().notes(n.outputs[0].buffer); }
    float cv(const Node& n) { return h->controlOut(n, 0)[0]; }
};

struct Event {
    uint16_t frame;
    uint8_t kind, note, byte4;
    bool operator==(const Event&) const = default;
};
// The flags go into kind and the velocity byte into byte4.
std::vector<Event> events(const NoteBuffer& b) {
    std::vector<Event> v;
    for (size_t i = 0; i < b.count; ++i)
        v.push_back({b.events[i].frame, b.events[i].flags, b.events[i].note, b.events[i].velocity});
    return v;
}

TEST_F(MidiNodes, TheChannelKnobPicksMessagesAndNoteOffsKeepTheirChannel) {
    struct Case {
        int32_t channel;
        std::vector<Event> want;
    };
    // Each Event is frame, flags, note and fourth byte. A note-off has flags 1 and carries its
    // channel in the fourth byte, so note 60 off on channel 3 is {0, 1, 60, 3}. Channel 0 passes
    // all four messages, channel 3 keeps both messages of note 60, and channel 5 keeps only the
    // off of note 64.
    const Case cases[] = {
        {0, {{0, 0, 60, 90}, {0, 0, 62, 80}, {0, 1, 60, 3}, {0, 1, 64, 5}}},
        {3, {{0, 0, 60, 90}, {0, 1, 60, 3}}},
        {5, {{0, 1, 64, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        Node n = make(NodeType::MIDIIn, "Pads");
        n.stateAs<MIDIIn::State>().channel.value = c.channel;
        h->run(n);  // takes the device
        note(1, 60, 90, 3);
        note(1, 62, 80, 10);
        note(1, 60, 0, 3);
        note(1, 64, 0, 5);  // velocity 0 on channel 5: a note-off on channel 5
        h->run(n);
        EXPECT_EQ(events(notes(n)), c.want);
        // The node's read position has reached the device's write counter, so every entry was
        // consumed.
        EXPECT_EQ(n.stateAs<MIDIIn::State>().hold.read, midiDeviceState(1).note_write.load());
        h->run(n);
        // A block with no new entries is empty, so events never repeat.
        EXPECT_EQ(notes(n).count, 0);
        n.release(&n);
    }
}

TEST_F(MidiNodes, FortyMessagesInABlockGiveThirtyTwoEventsAtOffsetZero) {
    Node n = make(NodeType::MIDIIn, "Keys");
    h->run(n);
    for (uint8_t k = 0; k < 40; ++k) note(0, k, 100, 1);
    h->run(n);
    // Only 32 of the 40 messages become events: the first 32, in order, all at frame 0.
    ASSERT_EQ(notes(n).count, 32);
    for (uint8_t k = 0; k < 32; ++k) {
        EXPECT_EQ(notes(n).events[k].note, k);
        EXPECT_EQ(notes(n).events[k].frame, 0);
    }
    n.release(&n);
}

TEST_F(MidiNodes, ANewlyTakenDeviceDoesNotReplayAndAnUnconnectedOutputConsumes) {
    note(2, 50, 100, 1);  // before any node took the device
    Node n = make(NodeType::MIDIIn, "Knobs", false);
    // The first run takes the device and starts reading from the current write position, so note
    // 50 is never replayed.
    h->run(n);
    note(2, 51, 100, 1);
    h->run(n);  // no cable: taken and lost
    n.outputs[0].connection_count = 1;
    note(2, 52, 100, 1);
    h->run(n);
    // Only note 52 comes out; note 51 was consumed while the output had no cable.
    EXPECT_EQ(events(notes(n)), (std::vector<Event>{{0, 0, 52, 100}}));
    n.release(&n);
}

// A reader that fell a whole ring behind takes the newest entries only, once.
TEST_F(MidiNodes, AReaderFarBehindSkipsToTheNewestEntries) {
    Node n = make(NodeType::MIDICC, "Keys");
    auto& s = n.stateAs<MIDICC::State>();
    s.cc_number.value = 7;
    h->run(n);
    // 300 entries are written, more than one ring holds, while the node's read position stays
    // where it was.
    for (unsigned k = 0; k < 300; ++k) cc(0, 7, static_cast<uint8_t>(k % 128), 1);
    MidiControllerEntry taken[kMidiRingSize];
    uint64_t read = s.hold.read;
    MidiDeviceState& d = midiDeviceState(0);
    // A copy of the node's read position is passed in, so the node's own state is untouched. The
    // call returns the newest kMidiRingSize - 1 entries in order.
    const size_t got = midiTakeEntries(d.controllers, d.controller_write, read, taken);
    EXPECT_EQ(got, kMidiRingSize - 1);
    EXPECT_EQ(taken[0].value, (300 - got) % 128);
    EXPECT_EQ(taken[got - 1].value, 299 % 128);
    // The call advanced read, so a second call with it finds nothing.
    EXPECT_EQ(midiTakeEntries(d.controllers, d.controller_write, read, taken), 0u);
    h->run(n);
    // The node reads from its own stale position, and its output is the last value scaled by
    // 1/127: 299 % 128 = 43 gives 43/127.
    EXPECT_FLOAT_EQ(cv(n), float(299 % 128) / 127.0f);
    n.release(&n);
}

TEST_F(MidiNodes, NodesShareADeviceByReferenceAndTheLastOneClosesIt) {
    Node a = make(NodeType::MIDIIn, "Pads");
    Node b = make(NodeType::MIDIIn, "Pads");
    h->run(a);
    h->run(b);
    MidiDeviceState& d = midiDeviceState(1);
    // Each node that runs holds one reference on the shared device.
    EXPECT_EQ(d.ref_count, 2);
    EXPECT_TRUE(d.open_wanted.load());
    note(1, 60, 100, 1);
    h->run(a);
    h->run(b);
    // Each node has its own read position, so both see the same note.
    EXPECT_EQ(notes(a).count, 1);
    EXPECT_EQ(notes(b).count, 1);
    a.release(&a);
    EXPECT_EQ(d.ref_count, 1);
    // The device stays open while any reference remains.
    EXPECT_TRUE(d.connected);
    b.release(&b);
    EXPECT_FALSE(d.connected);
    EXPECT_FALSE(d.open_wanted.load());
}

TEST_F(MidiNodes, ChangingTheNameMovesTheReference) {
    Node n = make(NodeType::MIDIIn, "Keys");
    h->run(n);
    EXPECT_TRUE(midiDeviceState(0).connected);
    setDevice(n, "Pads");
    // Running after a rename moves the reference to the new device and closes the old one.
    h->run(n);
    EXPECT_FALSE(midiDeviceState(0).connected);
    EXPECT_EQ(midiDeviceState(1).ref_count, 1);
    setDevice(n, "Nothing");
    h->run(n);
    EXPECT_FALSE(midiDeviceState(1).connected);
    // A name with no matching device leaves the node holding no device.
    EXPECT_EQ(n.stateAs<MIDIIn::State>().hold.device, nullptr);
    setDevice(n, "");
    h->run(n);
    n.release(&n);
}

TEST_F(MidiNodes, LearnTakesTheFirstControllerAndTheBlockKeepsItsNumber) {
    struct Case {
        int32_t cc_number;
        bool learn;
        int32_t want_number;
        float want_value;
    };
    const Case cases[] = {
        {1, true, 7, 20},    // learn: 7 wins, 10 changes nothing
        {10, true, 7, 90},   // 10 was in force when the block began
        {0, false, 0, 33},   // controller 0 drives the output
        {999, false, 999, 127},  // a number from a patch is held to 127
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cc_number);
        Node n = make(NodeType::MIDICC, "Knobs");
        auto& s = n.stateAs<MIDICC::State>();
        s.cc_number.value = c.cc_number;
        h->run(n);
        s.learning = c.learn;
        cc(2, 7, 20, 1);
        cc(2, 10, 90, 1);
        cc(2, 0, 33, 2);
        // Messages: controller 7 = 20 and 10 = 90 on channel 1, controller 0 = 33 on channel 2,
        // and 127 = 127 on channel 1.
        cc(2, 127, 127, 1);
        h->run(n);
        EXPECT_EQ(s.cc_number.value, c.want_number);
        EXPECT_FALSE(s.learning);
        // The output is the value divided by 127; for example, 20 gives 20/127.
        EXPECT_FLOAT_EQ(cv(n), c.want_value / 127.0f);
        n.release(&n);
    }
}

TEST_F(MidiNodes, ControllerValuesHoldAndFollowTheChannel) {
    Node n = make(NodeType::MIDICC, "Keys");
    auto& s = n.stateAs<MIDICC::State>();
    s.channel.value = 4;
    h->run(n);
    cc(0, 1, 64, 4);
    // The value on channel 5 is ignored because the node listens on channel 4.
    cc(0, 1, 127, 5);  // another channel
    h->run(n);
    EXPECT_FLOAT_EQ(cv(n), 64 / 127.0f);
    // The controller value fills the whole block, here frame 63 as well as frame 0.
    EXPECT_FLOAT_EQ(h->controlOut(n, 0)[63], 64 / 127.0f);
    h->run(n);
    // With no new message, the next block holds the last value.
    EXPECT_FLOAT_EQ(cv(n), 64 / 127.0f);
    n.release(&n);
}

}  // namespace
}  // namespace vt
