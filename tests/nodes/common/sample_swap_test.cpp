// Files swapped into playing nodes: the GUI thread loads WAV files into a
// Sampler, a Granular node and a Drum Rack pad, and a SoundFont into a
// SoundFont Player, while another thread runs the graph's blocks. The hand-
// over must keep every read on the audio thread off freed memory, which the
// sanitizer builds check.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "engine/block.h"
#include "engine/global_buffers.h"
#include "engine/test_support.h"
#include "nodes/audio/drum_rack.h"
#include "nodes/audio/samplers.h"
#include "nodes/audio/soundfont_player.h"
#include "nodes/common/sf2_builder.h"
#include "nodes/common/test_files.h"
#include "nodes/common/wav_files.h"

namespace vt {
namespace {

TEST(SampleSwap, FilesSwappedWhileTheGraphPlaysAreHandedOverNotFreedUnderIt) {
    test::ScratchDir dir;
    const std::string a = dir.file("a.wav"), b = dir.file("b.wav"), sf2 = dir.file("tiny.sf2");
    test::writeMonoWav(a, 4800, [](size_t i) { return i % 2 ? 0.5f : -0.5f; });
    test::writeMonoWav(b, 300, [](size_t) { return 0.25f; });
    const std::vector<uint8_t> font = test::buildTinySf2({"Sine"});
    test::writeBytes(sf2, font.data(), font.size());

    test::WiredGraph wg;
    ASSERT_EQ(allocGlobalBuffers(wg.arena.allocator()), Error::None);
    const NodeId clock = wg.add(NodeType::Clock);
    const NodeId sampler = wg.add(NodeType::Sampler);
    const NodeId granular = wg.add(NodeType::Granular);
    const NodeId rack = wg.add(NodeType::DrumRack);
    const NodeId player = wg.add(NodeType::SoundFontPlayer);
    ASSERT_EQ(wg.connect(clock, 0, sampler, 0), Error::None);  // the clock keeps retriggering it

    std::atomic<bool> stop{false};
    std::atomic<uint64_t> blocks{0};
    std::thread audio([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            (void)processBlock(wg.g());
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
    });
    testing::internal::CaptureStderr();
    for (int i = 0; i < 24; ++i) {
        const std::string& wav = i % 2 ? b : a;
        EXPECT_EQ(Sampler::loadFile(wg.node(sampler), wav), Error::None);
        EXPECT_EQ(Granular::loadFile(wg.node(granular), wav), Error::None);
        EXPECT_EQ(DrumRack::loadPad(wg.node(rack), static_cast<size_t>(i % 16), wav), Error::None);
        if (i % 6 == 0) {
            EXPECT_EQ(SoundFontPlayer::chooseFile(wg.node(player), sf2), Error::None);
        }
        // Let the audio thread take the new objects before the next load.
        const uint64_t seen = blocks.load();
        while (blocks.load() < seen + 2) std::this_thread::yield();
    }
    testing::internal::GetCapturedStderr();
    stop.store(true);
    audio.join();
    EXPECT_EQ(std::string(wg.node(sampler).stateAs<Sampler::State>().sample_path), b);
    freeGlobalBuffers();
}

}  // namespace
}  // namespace vt
