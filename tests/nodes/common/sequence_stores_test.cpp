#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "nodes/common/sequence_stores.h"

namespace vt {
namespace {

struct SequenceStoresTest : ::testing::Test {
    SequenceStores& edit = sequenceStores();
    void SetUp() override { resetStores(edit); }
    void TearDown() override {
        resetStores(edit);
        publishSequenceStores();
    }
    void use(Clip& c, const char* name) {
        setStoreName(c.name, c.name_len, name);
        c.in_use = true;
    }
};

TEST_F(SequenceStoresTest, LookupTakesTheFirstSlotInUseWithExactlyThatName) {
    use(edit.clips[3], "Bass");
    use(edit.clips[5], "Bass");
    setStoreName(edit.clips[1].name, edit.clips[1].name_len, "Bass");  // not in use
    use(edit.clips[7], "");
    EXPECT_EQ(findClip(edit, "Bass"), &edit.clips[3]);
    EXPECT_EQ(findClip(edit, "bass"), nullptr);
    EXPECT_EQ(findClip(edit, "Bas"), nullptr);
    EXPECT_EQ(findClip(edit, ""), &edit.clips[7]);
    EXPECT_EQ(findStepSequence(edit, "Bass"), nullptr);
    EXPECT_EQ(edit.step_sequences[0].channels[15].note, 75);
}

TEST_F(SequenceStoresTest, TheAudioThreadSeesAnEditOnlyOncePublished) {
    use(edit.clips[0], "A");
    EXPECT_EQ(findClip(audioSequenceStores(), "A"), nullptr);
    publishSequenceStores();
    const SequenceStores& held = audioSequenceStores();
    EXPECT_NE(findClip(held, "A"), nullptr);
    // The copy the audio thread holds stays as it was through later edits and
    // publications, until it reads again.
    use(edit.clips[1], "B");
    publishSequenceStores();
    use(edit.clips[2], "C");
    publishSequenceStores();
    EXPECT_EQ(findClip(held, "B"), nullptr);
    EXPECT_NE(findClip(audioSequenceStores(), "C"), nullptr);
}

// Each edit writes one number into every note of a clip; a reader that saw an
// edit half applied would find two numbers in one clip.
TEST_F(SequenceStoresTest, EditsReachTheReaderWholeWhileItReads) {
    use(edit.clips[0], "A");
    edit.clips[0].note_count = kClipNotes;
    publishSequenceStores();
    std::atomic<bool> done{false};
    std::thread gui([&] {
        for (int k = 1; k <= 2000; ++k) {
            for (ClipNote& n : edit.clips[0].notes) n.start = float(k);
            publishSequenceStores();
        }
        done = true;
    });
    size_t torn = 0, reads = 0;
    while (!done.load() || reads < 10) {
        const Clip& c = audioSequenceStores().clips[0];
        for (const ClipNote& n : c.notes) torn += n.start != c.notes[0].start;
        ++reads;
    }
    gui.join();
    EXPECT_EQ(torn, 0u);
    EXPECT_EQ(audioSequenceStores().clips[0].notes[255].start, 2000.0f);
}

}  // namespace
}  // namespace vt
