/*
 * Tests the drum rack node through a rig that loads sixteen constant-level samples, one per pad,
 * so each output sample shows which pads sound and how loud. Each test builds a fresh DrumRig,
 * queues note events on input 0, runs a block, then reads the output buffers or the node's State:
 * pads, voices, flash levels, names and the panel waveform. The cases cover the note-to-pad
 * mapping, reusing and stealing voices when all are busy, note-offs and pause, each pad's start,
 * end, pitch and volume, and the panel view along with refused loads.
 */
#include "nodes/audio/drum_rack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "nodes/audio/node_rig.h"
#include "nodes/common/test_files.h"
#include "nodes/common/wav_files.h"

namespace vt {
namespace {

// A rack with pad k holding a long constant sample of level (k + 1) / 64, so
// the output names the pads that sound.
struct DrumRig : test::NodeRig {
    test::ScratchDir dir;
    NoteBuffer* notes;
    // notes is bound to the buffer the pool feeds into input 0, so hits() writes straight into
    // what the node reads on its next run; a failed pad load throws, so no test runs on a partly
    // loaded rack.
    DrumRig() : NodeRig(NodeType::DrumRack), notes(&pool().notes(feed(node, 0))) {
        for (size_t k = 0; k < DrumRack::kPads; ++k) {
            const std::string path = dir.file("pad" + std::to_string(k) + ".wav");
            // 4000 frames at the pad's level is far longer than the few blocks any test runs, so
            // no voice reaches the end of its sample unless a pad's end point cuts it short.
            test::writeMonoWav(path, 4000, [&](size_t) { return level(k); });
            if (DrumRack::loadPad(node, k, path) != Error::None) throw std::runtime_error(path);
        }
    }
    ~DrumRig() { node.release(&node); }
    // Pad 0 is 1/64 and pad 15 is 16/64 = 0.25, so every pad has its own level and the sum of any
    // two stays well below 1.
    static float level(size_t pad) { return float(pad + 1) / 64.0f; }
    DrumRack::State& s() { return state<DrumRack::State>(); }
    // Replaces whatever was queued with one event per key, all with the same flags and 127 as
    // velocity; passing kNoteOff turns every event into a note-off.
    void hits(const std::vector<uint8_t>& keys, uint8_t flags = 0) {
        notes->count = 0;
        for (uint8_t k : keys) notes->events[notes->count++] = NoteEvent{0, flags, k, 127, 0};
    }
    // Resetting the count after the run keeps these hits from being replayed on the next run()
    // call.
    void block(const std::vector<uint8_t>& keys) {
        hits(keys);
        run();
        notes->count = 0;
    }
};

TEST(DrumRackNode, PadsAnswerTheSixteenNotesFromTheBaseNote) {
    struct Case {
        uint8_t note;
        int pad;  // -1: ignored
    };
    // 59 is just below pad 0's note 60 and 76 just above pad 15's note 75, so the two ignored
    // notes bound the sixteen-note window on both sides.
    const Case cases[] = {{59, -1}, {60, 0}, {75, 15}, {76, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.note));
        DrumRig rig;
        rig.block({c.note});
        // With a constant sample, any sounding frame equals the pad's level, so left frame 0 and
        // right frame 10 show that the hit starts at once on both channels.
        const float want = c.pad < 0 ? 0.0f : DrumRig::level(size_t(c.pad));
        EXPECT_FLOAT_EQ(rig.out().left[0], want);
        EXPECT_FLOAT_EQ(rig.out().right[10], want);
        if (c.pad >= 0) {
            EXPECT_EQ(rig.s().flash[c.pad], 1.0f);
        }
    }
}

TEST(DrumRackNode, WithEveryVoiceBusyAHitRestartsItsPadsVoiceElseStealsVoiceZero) {
    DrumRig rig;
    // Pads 0-14 and pad 0 again: sixteen voices, voice 15 on pad 0.
    std::vector<uint8_t> keys;
    // Keys 60..74 put pads 0..14 on voices 0..14, and the repeated 60 takes voice 15, so every
    // voice is active before the later hits.
    for (uint8_t k = 0; k < 15; ++k) keys.push_back(uint8_t(60 + k));
    keys.push_back(60);
    rig.block(keys);
    for (const DrumRack::DrumVoice& v : rig.s().voices) {
        ASSERT_TRUE(v.active);
    }
    EXPECT_EQ(rig.s().voices[15].pad, 0);

    rig.block({63});  // pad 3 plays on voice 3: that voice restarts
    // Voice 3 was restarted at the start of this block, so it is one block in, while voice 4,
    // running since the first block, is two blocks in.
    EXPECT_FLOAT_EQ(rig.s().voices[3].position, float(block_size));
    EXPECT_FLOAT_EQ(rig.s().voices[4].position, float(2 * block_size));

    // No voice holds pad 15, so the steal falls on voice 0; it starts over and is one block in
    // after this run.
    rig.block({75});  // pad 15 plays nowhere: voice 0 is taken
    EXPECT_EQ(rig.s().voices[0].pad, 15);
    EXPECT_FLOAT_EQ(rig.s().voices[0].position, float(block_size));
}

TEST(DrumRackNode, NoteOffsDoNothingAndPauseSilencesEveryVoice) {
    DrumRig rig;
    rig.block({60, 61});
    rig.hits({60, 61}, kNoteOff);
    rig.run();
    // Both pads keep sounding through the note-off block, so left[5] is 1/64 + 2/64 = 3/64.
    EXPECT_FLOAT_EQ(rig.out().left[5], DrumRig::level(0) + DrumRig::level(1));
    rig.node.pause(&rig.node);
    rig.notes->count = 0;
    rig.run();
    for (size_t i = 0; i < block_size; ++i) ASSERT_EQ(rig.out().left[i], 0.0f);
    // Pause also clears the flash levels that a hit sets to 1.
    for (float f : rig.s().flash) EXPECT_EQ(f, 0.0f);
}

TEST(DrumRackNode, PadSettingsShapeTheHit) {
    struct Case {
        float start, end, pitch, volume;
        size_t frames_sounding;  // of a 64-frame block
        float gain;
    };
    // start and end are fractions of the 4000-frame sample. With start 0.99 the hit covers the
    // last 40 frames; pitch 2 reads two of them per output frame, so they last 20 frames and the
    // other 44 frames of the block are silent.
    const Case cases[] = {
        {0.5f, 0.25f, 1, 1, 0, 1},       // end before start: nothing
        {0, 1, 1, 2, 64, 2},             // volume 2 at velocity 127 doubles
        {0.99f, 1, 2, 1, 20, 1},         // pitch 2: the last 40 frames in 20
        {NAN, NAN, NAN, NAN, 64, 1},     // values that are no numbers: defaults
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        DrumRig rig;
        DrumRack::DrumPad& pad = rig.s().pads[0];
        pad.start_point = c.start;
        pad.end_point = c.end;
        pad.pitch = c.pitch;
        pad.volume = c.volume;
        rig.block({60});
        size_t sounding = 0;
        for (size_t i = 0; i < block_size; ++i) {
            // Silent frames are skipped; every sounding frame must equal pad 0's level times the
            // case's gain, so a ramp or a partial frame would fail.
            if (rig.out().left[i] == 0) continue;
            ++sounding;
            ASSERT_FLOAT_EQ(rig.out().left[i], DrumRig::level(0) * c.gain) << i;
        }
        EXPECT_EQ(sounding, c.frames_sounding);
    }
}

TEST(DrumRackNode, ALoadedPadShowsInThePanelAndALongPathIsRefused) {
    DrumRig rig;
    // Pad 3's display name is kept as 8 characters plus a stored length.
    EXPECT_EQ(std::string(rig.s().names[3], rig.s().name_lens[3]), "pad3.wav");
    rig.s().selected_pad = 3;
    // gui_ports copies the selected pad's name into selected_name and points the waveform view at
    // that pad's start point, with a 64-value overview whose first value is the constant level
    // 4/64.
    rig.node.gui_ports(nullptr, &rig.node);
    EXPECT_EQ(std::string(rig.s().selected_name), "pad3.wav");
    EXPECT_EQ(rig.s().wave.start, &rig.s().pads[3].start_point);
    EXPECT_EQ(rig.s().wave.overview_len, 64u);
    EXPECT_FLOAT_EQ(rig.s().wave.overview[0], DrumRig::level(3));

    // A 257-character path and pad index 16, one past the last pad, are both refused with
    // Overflow, and pad 3 keeps its 8-character display name.
    EXPECT_EQ(DrumRack::loadPad(rig.node, 3, std::string(257, 'p')), Error::Overflow);
    EXPECT_EQ(DrumRack::loadPad(rig.node, 16, "x.wav"), Error::Overflow);
    EXPECT_EQ(rig.s().pads[3].display_name_len, 8u);
}

}  // namespace
}  // namespace vt
