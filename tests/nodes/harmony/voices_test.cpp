/*
 * Tests MonoVoice and PolyVoice, the nodes that turn a note stream into gate, pitch and velocity
 * outputs. Both rigs feed notes on input 0 through a NoteFeed, count every output as connected and
 * clear the feed after each run. MonoRig uses 256-frame blocks and reads pitch, gate and velocity
 * from outputs 0, 1 and 2. PolyRig uses 64-frame blocks where voice v has pitch at output 3v and
 * gate at 3v + 1, and it checks slot allocation, stealing and voice count through State.
 */
#include "nodes/harmony/voices.h"

#include <gtest/gtest.h>

#include <vector>

#include "nodes/common/frame.h"
#include "nodes/common/node_gui.h"
#include "nodes/common/node_harness.h"
#include "note_feed.h"

namespace vt::test {
namespace {

struct MonoRig {
    NodeHarness h{256};
    Node n = h.make(NodeType::MonoVoice);
    NoteFeed notes{h, n, 0};
    MonoRig() {
        // Outputs are marked connected so that the node writes them.
        for (Port& p : n.outputs) p.connection_count = 1;
    }
    MonoVoice::State& state() { return n.stateAs<MonoVoice::State>(); }
    void run() {
        NodeHarness::run(n);
        notes.clear();
    }
    const uint8_t* gate() { return h.gateOut(n, 1); }
    const int16_t* pitch() { return h.integerOut(n, 0); }
    const float* vel() { return h.controlOut(n, 2); }
};

// Mode 0 keeps the gate high from frame 10 on; mode 1 drops it only at frame 100, where 64 starts;
// velocity 127 reads as 1.0 from frame 10.
TEST(MonoVoice, RetrigDropsTheGateForTheFrameOfANewNoteAndLegatoKeepsIt) {
    for (int32_t mode : {0, 1}) {
        MonoRig r;
        r.state().gate_mode = mode;
        r.notes.on(10, 60, 127).on(100, 64, 127);
        r.run();
        for (size_t f = 0; f < 256; ++f) {
            const bool low_for_retrigger = mode == 1 && f == 100;
            const uint8_t want = f >= 10 && !low_for_retrigger ? 1 : 0;
            ASSERT_EQ(r.gate()[f], want) << "mode " << mode << " frame " << f;
        }
        EXPECT_EQ(r.vel()[9], 0.0f);
        EXPECT_EQ(r.vel()[10], 1.0f);
    }
}

// 64 is the sounding note, so releasing 60 leaves the gate high; releasing 64 closes it from frame
// 0 and zeroes velocity.
TEST(MonoVoice, OnlyTheSoundingNotesReleaseClosesTheGate) {
    MonoRig r;
    r.notes.on(0, 60).on(0, 64).off(5, 60);
    r.run();
    EXPECT_EQ(r.gate()[255], 1) << "a released key that is not sounding changes nothing";
    r.notes.off(0, 64);
    r.run();
    EXPECT_EQ(r.gate()[0], 0);
    EXPECT_EQ(r.vel()[0], 0.0f);
}

TEST(MonoVoice, PitchEntriesEndWithTheNoteOfTheirLastFrame) {
    MonoRig r;
    r.notes.on(0, 60);
    r.run();
    r.notes.on(200, 67);
    r.run();
    // 64 entries cover 256 frames, four each; entry 50 spans frames 200 to 203 and is the first
    // whose last frame hears 67.
    for (size_t k = 0; k < 64; ++k) ASSERT_EQ(r.pitch()[k], k < 50 ? 60 : 67) << k;
}

// Pausing closes the gate while the pitch output keeps 62.
TEST(MonoVoice, PauseClosesTheGateAndKeepsTheNote) {
    MonoRig r;
    r.notes.on(0, 62);
    r.run();
    r.n.pause(&r.n);
    r.run();
    EXPECT_EQ(r.gate()[0], 0);
    EXPECT_EQ(r.pitch()[0], 62);
}

struct PolyRig {
    NodeHarness h{64};
    Node n = h.make(NodeType::PolyVoice);
    NoteFeed notes{h, n, 0};
    PolyRig() {
        for (Port& p : n.outputs) p.connection_count = 1;
    }
    PolyVoice::State& state() { return n.stateAs<PolyVoice::State>(); }
    void run() {
        NodeHarness::run(n);
        notes.clear();
    }
    // Gate and pitch are read at the first frame and entry of the voice's outputs.
    uint8_t gate(size_t voice) { return h.gateOut(n, 3 * voice + 1)[0]; }
    int16_t pitch(size_t voice) { return h.integerOut(n, 3 * voice)[0]; }
};

// Four notes fill slots 0 to 3 and next_voice wraps to 0; 67 then takes slot 1, freed by 62, and
// next_voice moves to 2.
TEST(PolyVoice, RoundRobinTakesTheNextFreeSlotFromWhereItLeftOff) {
    PolyRig r;
    r.notes.on(0, 60).on(0, 62).on(0, 64).on(0, 65);
    r.run();
    EXPECT_EQ(r.state().next_voice, 0u);
    for (size_t v = 0; v < 4; ++v) EXPECT_EQ(r.gate(v), 1);
    r.notes.off(0, 62);
    r.run();
    EXPECT_EQ(r.gate(1), 0);
    r.notes.on(0, 67);
    r.run();
    EXPECT_EQ(r.pitch(1), 67);
    EXPECT_EQ(r.gate(1), 1);
    EXPECT_EQ(r.state().next_voice, 2u);
}

TEST(PolyVoice, AllVoicesSoundingStealsBySelectedMethod) {
    struct Case {
        int32_t method;
        size_t stolen;
    };
    // "Oldest" takes the slot whose note began first, "Lowest" always slot 0.
    for (const Case c : {Case{1, 1}, Case{2, 0}}) {
        PolyRig r;
        r.state().alloc_method.value = c.method;
        r.notes.on(0, 60).on(0, 62).on(0, 64).on(0, 65);
        r.run();
        r.notes.off(0, 60).on(0, 61);  // slot 0 restarts: slot 1 now holds the oldest note
        r.run();
        r.notes.on(0, 72);
        r.run();
        EXPECT_EQ(r.pitch(c.stolen), 72) << "method " << c.method;
    }
}

// A note-off on channel 2 leaves the channel 3 note sounding; only the channel 3 note-off ends it.
TEST(PolyVoice, NoteOffMatchesTheChannelOfTheNoteOn) {
    PolyRig r;
    r.notes.on(0, 60, 100, 3);
    r.run();
    r.notes.off(0, 60, 2);
    r.run();
    EXPECT_EQ(r.gate(0), 1);
    r.notes.off(0, 60, 3);
    r.run();
    EXPECT_EQ(r.gate(0), 0);
}

// Going from four voices to two closes the gates of slots 2 and 3 and clears their sounding flag,
// while slot 1 stays open.
TEST(PolyVoice, LoweringTheVoiceCountReleasesTheDroppedVoices) {
    PolyRig r;
    r.notes.on(0, 60).on(0, 62).on(0, 64).on(0, 65);
    r.run();
    r.state().voice_count.value = 2;
    r.run();
    EXPECT_EQ(r.gate(3), 0);
    EXPECT_EQ(r.gate(2), 0);
    EXPECT_EQ(r.gate(1), 1);
    EXPECT_FALSE(r.state().slots[3].sounding);
}

TEST(PolyVoice, PanelShowsTheOutputsOfTheVoicesInUse) {
    struct Case {
        int32_t count;
        size_t shown;
        uint8_t height;
    };
    // Count 4 shows 12 outputs at height 14, 0 shows one voice's 3 at height 5, and 20 shows all
    // 48 as 16 voices at height 50; the input sits at height / 2 − 2.
    for (const Case c : {Case{4, 12, 14}, Case{0, 3, 5}, Case{20, 48, 50}}) {
        PolyRig r;
        r.state().voice_count.value = c.count;
        std::vector<GUIPort> ports{{.index = 0, .is_output = false}};
        for (uint8_t i = 0; i < 48; ++i) ports.push_back({.index = i, .is_output = true});
        NodeGUI gui;
        gui.ports = ports;
        r.n.gui_ports(&gui, &r.n);
        size_t shown = 0;
        for (const GUIPort& p : gui.ports) shown += p.is_output && p.visible;
        EXPECT_EQ(shown, c.shown) << c.count;
        EXPECT_EQ(gui.height, c.height);
        EXPECT_FLOAT_EQ(gui.ports[0].position, c.height / 2.0f - 2.0f);
    }
}

}  // namespace
}  // namespace vt::test
