#include "nodes/audio/soundfont_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "nodes/audio/node_rig.h"
#include "nodes/common/sf2_builder.h"
#include "nodes/common/test_files.h"

namespace vt {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

struct SoundFontRig : test::NodeRig {
    test::ScratchDir dir;
    NoteBuffer* notes;
    // Only its edit lock is used: the rig runs the node's blocks itself.
    std::unique_ptr<Graph> graph = std::make_unique<Graph>();
    SoundFontRig() : NodeRig(NodeType::SoundFontPlayer), notes(&pool().notes(feed(node, 0))) {}
    ~SoundFontRig() { node.release(&node); }
    SoundFontPlayer::State& s() { return state<SoundFontPlayer::State>(); }

    std::string font(const std::string& name, const std::vector<std::string>& presets) {
        std::string path = dir.file(name);
        std::vector<uint8_t> bytes = test::buildTinySf2(presets);
        test::writeBytes(path, bytes.data(), bytes.size());
        return path;
    }
    Error choose(const std::string& path) {
        CaptureStderr();
        Error e = SoundFontPlayer::chooseFile(*graph, node, path);
        GetCapturedStderr();
        return e;
    }
    void noteOn(uint8_t note) {
        notes->events[0] = NoteEvent{0, 0, note, 100, 0};
        notes->count = 1;
    }
    float peak() {
        float p = 0;
        for (size_t i = 0; i < block_size; ++i) p = std::max(p, std::fabs(out().left[i]));
        return p;
    }
};

TEST(SoundFontPlayerNode, PresetsAreListedByIndexAndANamelessOneShowsQuestionMarks) {
    SoundFontRig rig;
    ASSERT_EQ(rig.choose(rig.font("f.sf2", {"Sine", "Sine Too", "Third", ""})), Error::None);
    ASSERT_EQ(rig.s().preset_count, 4u);
    EXPECT_STREQ(rig.s().presets.options[0], "0: Sine");
    EXPECT_STREQ(rig.s().presets.options[3], "3: ???");
    EXPECT_EQ(std::string(rig.s().display_name), "f.sf2");
}

TEST(SoundFontPlayerNode, ASavedPresetIsSetBeforeTheFirstBlock) {
    SoundFontRig rig;
    const std::string path = rig.font("six.sf2", {"a", "b", "c", "d", "e", "f"});
    storePath(rig.s().sf2_path, rig.s().sf2_path_len, path);
    rig.s().preset_index = 5;
    CaptureStderr();
    rig.node.restore(&rig.node);
    GetCapturedStderr();
    ASSERT_NE(rig.s().font.current, nullptr);
    EXPECT_EQ(rig.s().applied_preset, 5);
    EXPECT_EQ(rig.s().preset_count, 6u);
    EXPECT_EQ(std::string(rig.s().display_name), "six.sf2");
    rig.noteOn(60);
    rig.run();
    EXPECT_EQ(rig.s().applied_preset, 5);
    EXPECT_GT(rig.peak(), 0.0f);
}

TEST(SoundFontPlayerNode, ANewHandleTakesOverAtTheNextBlockAndTheOldVoicesStop) {
    SoundFontRig rig;
    ASSERT_EQ(rig.choose(rig.font("a.sf2", {"A"})), Error::None);
    rig.noteOn(60);
    rig.run();
    rig.notes->count = 0;
    rig.run();
    ASSERT_GT(rig.peak(), 0.0f);
    const SoundFont* a = rig.s().font.current;

    ASSERT_EQ(rig.choose(rig.font("b.sf2", {"B"})), Error::None);
    EXPECT_EQ(rig.s().font.current, a);  // A renders until the block boundary
    rig.run();
    EXPECT_NE(rig.s().font.current, a);
    EXPECT_EQ(rig.s().font.retired[0], a);
    EXPECT_EQ(rig.s().applied_preset, 0);
    EXPECT_EQ(rig.peak(), 0.0f);  // B plays no note

    // A file that does not load leaves B playing and empties the preset list.
    EXPECT_EQ(rig.choose(rig.dir.file("missing.sf2")), Error::ReadFailed);
    EXPECT_EQ(rig.s().font.retired[0], nullptr);  // A closed by the GUI thread
    EXPECT_EQ(rig.s().preset_count, 0u);
    rig.noteOn(64);
    rig.run();
    EXPECT_GT(rig.peak(), 0.0f);
}

TEST(SoundFontPlayerNode, APathLongerThanTheRecordIsRefused) {
    SoundFontRig rig;
    EXPECT_EQ(rig.choose(std::string(257, 'p')), Error::Overflow);
    EXPECT_EQ(rig.s().sf2_path_len, 0u);
    rig.run();
    EXPECT_EQ(rig.peak(), 0.0f);
}

// Players restored in one load from one file share one decoded font, yet
// each plays its own notes and preset, and the file is let go with the last.
TEST(SoundFontPlayerNode, PlayersOfOneLoadShareOneDecodeAndPlayApart) {
    std::vector<std::unique_ptr<SoundFontRig>> rigs;
    for (int i = 0; i < 3; ++i) rigs.push_back(std::make_unique<SoundFontRig>());
    const std::string path = rigs[0]->font("shared.sf2", {"A", "B"});
    ASSERT_EQ(liveSoundFontFiles(), 0);
    CaptureStderr();
    {
        const SoundFontLoadScope load;
        for (auto& r : rigs) {
            storePath(r->s().sf2_path, r->s().sf2_path_len, path);
            r->node.restore(&r->node);
            ASSERT_NE(r->s().font.current, nullptr);
            EXPECT_EQ(r->s().preset_count, 2u);
        }
    }
    std::string expected;
    for (size_t i = 0; i < rigs.size(); ++i) expected += "Loaded SoundFont: " + path + "\n";
    EXPECT_EQ(GetCapturedStderr(), expected);
    EXPECT_EQ(liveSoundFontFiles(), 1);

    rigs[1]->s().preset_index = 1;
    rigs[0]->noteOn(60);
    for (auto& r : rigs) r->run();
    EXPECT_GT(rigs[0]->peak(), 0.05f);
    EXPECT_EQ(rigs[1]->peak(), 0.0f);
    EXPECT_EQ(rigs[2]->peak(), 0.0f);
    // The first player goes while it sounds; the others play on.
    rigs.erase(rigs.begin());
    rigs[0]->noteOn(64);
    for (auto& r : rigs) r->run();
    EXPECT_GT(rigs[0]->peak(), 0.05f);
    EXPECT_EQ(rigs[1]->peak(), 0.0f);
    EXPECT_EQ(liveSoundFontFiles(), 1);
    rigs.clear();
    EXPECT_EQ(liveSoundFontFiles(), 0);
}

// A file that decodes slowly (its presets take quadratic time to read) keeps
// a load waiting one deadline, not one per player: every player naming it,
// and every file after the deadline, is refused with a line that says why,
// and the abandoned decode gives its memory back when it ends.
TEST(SoundFontPlayerNode, ALoadWaitsOneDeadlineForItsSlowFiles) {
    std::vector<std::unique_ptr<SoundFontRig>> rigs;
    for (int i = 0; i < 4; ++i) rigs.push_back(std::make_unique<SoundFontRig>());
    const std::string slow = rigs[0]->font("slow.sf2", std::vector<std::string>(12000, "P"));
    const std::string slow_too = rigs[0]->font("slow_too.sf2", std::vector<std::string>(12000, "P"));
    const std::string paths[] = {slow, slow, slow_too, slow};
    ASSERT_EQ(liveSoundFontFiles(), 0);
    CaptureStderr();
    {
        const SoundFontLoadScope load(std::chrono::milliseconds(100));
        for (size_t i = 0; i < rigs.size(); ++i) {
            storePath(rigs[i]->s().sf2_path, rigs[i]->s().sf2_path_len, paths[i]);
            rigs[i]->node.restore(&rigs[i]->node);
            EXPECT_EQ(rigs[i]->s().font.current, nullptr);
        }
        // Only the first file was started; the second came after the deadline.
        EXPECT_EQ(liveSoundFontFiles(), 1);
    }
    std::string expected;
    for (const std::string& p : paths) expected += "Failed to load SoundFont: " + p + " (took longer than 0.1 s)\n";
    EXPECT_EQ(GetCapturedStderr(), expected);
    EXPECT_EQ(std::string(rigs[2]->s().display_name), "slow_too.sf2");

    // Well inside the test's time limit, so a decode that never ends fails here.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (liveSoundFontFiles() != 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(liveSoundFontFiles(), 0);
}

}  // namespace
}  // namespace vt
