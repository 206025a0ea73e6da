// Files swapped into playing nodes: the GUI thread loads WAV files into a
// Sampler, a Granular node and a Drum Rack pad, and a SoundFont into a
// SoundFont Player, while another thread runs the graph's blocks. The hand-
// over must keep every read on the audio thread off freed memory, which the
// sanitizer builds check.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "engine/block.h"
#include "engine/global_buffers.h"
#include "engine/test_support.h"
#include "engine/wiring.h"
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
            EXPECT_EQ(SoundFontPlayer::chooseFile(wg.g(), wg.node(player), sf2), Error::None);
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

// Two players of one load share a decoded font. One given a new file closes
// its old handle, which touches that shared font, only while no block runs:
// a block in progress holds the close off until it ends. The font is freed
// with its last player, while the other player plays on.
TEST(SampleSwap, AHandleSharingItsFontIsClosedOnlyBetweenBlocks) {
    test::ScratchDir dir;
    const std::string shared = dir.file("shared.sf2"), other = dir.file("other.sf2"), third = dir.file("third.sf2");
    for (const std::string& path : {shared, other, third}) {
        const std::vector<uint8_t> font = test::buildTinySf2({"Sine"});
        test::writeBytes(path, font.data(), font.size());
    }
    ASSERT_EQ(liveSoundFontFiles(), 0);
    test::WiredGraph wg;
    ASSERT_EQ(allocGlobalBuffers(wg.arena.allocator()), Error::None);
    wg.g().paused = 0;  // blocks take handed-over handles
    const NodeId playing = wg.add(NodeType::SoundFontPlayer), swapped = wg.add(NodeType::SoundFontPlayer);
    auto player = [&](NodeId id) -> SoundFontPlayer::State& { return wg.node(id).stateAs<SoundFontPlayer::State>(); };
    testing::internal::CaptureStderr();
    {
        const SoundFontLoadScope load;
        for (NodeId id : {playing, swapped}) {
            ASSERT_EQ(storePath(player(id).sf2_path, player(id).sf2_path_len, shared), Error::None);
            wg.node(id).restore(&wg.node(id));
            ASSERT_NE(player(id).font.current, nullptr);
        }
    }
    ASSERT_EQ(liveSoundFontFiles(), 1);
    const SoundFont* old = player(swapped).font.current;
    ASSERT_EQ(SoundFontPlayer::chooseFile(wg.g(), wg.node(swapped), other), Error::None);
    ASSERT_EQ(processBlock(wg.g()), Error::None);
    ASSERT_EQ(player(swapped).font.retired[0], old);

    // The audio thread is inside a block, as it marks itself there.
    std::atomic_ref<uint8_t> in_process(wg.g().in_process), editing(wg.g().editing);
    in_process.store(1);
    std::thread gui([&] { EXPECT_EQ(SoundFontPlayer::chooseFile(wg.g(), wg.node(swapped), third), Error::None); });
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (editing.load() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    EXPECT_EQ(editing.load(), 1) << "the new file was not handed over under the edit lock";
    // The third file is read; the old handle waits for the block's end.
    EXPECT_EQ(liveSoundFontFiles(), 3);
    EXPECT_EQ(std::atomic_ref<SoundFont*>(player(swapped).font.retired[0]).load(), old);
    in_process.store(0);
    gui.join();
    EXPECT_EQ(player(swapped).font.retired[0], nullptr);
    EXPECT_EQ(liveSoundFontFiles(), 3);  // the shared font still plays in the other player

    // The shared font's last player goes while the other plays on.
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        while (!stop.load(std::memory_order_relaxed)) (void)processBlock(wg.g());
    });
    beginGraphEdit(wg.g());
    removeNode(wg.g(), playing);
    endGraphEdit(wg.g());
    EXPECT_EQ(liveSoundFontFiles(), 2);
    stop.store(true);
    audio.join();
    testing::internal::GetCapturedStderr();
    beginGraphEdit(wg.g());
    removeNode(wg.g(), swapped);
    endGraphEdit(wg.g());
    EXPECT_EQ(liveSoundFontFiles(), 0);
    freeGlobalBuffers();
}

}  // namespace
}  // namespace vt
