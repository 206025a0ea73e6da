#include "nodes/audio/soundfont_player.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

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
        Error e = SoundFontPlayer::chooseFile(node, path);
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

}  // namespace
}  // namespace vt
