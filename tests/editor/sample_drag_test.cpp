// Samples pressed in the sidebar's samples tab: the preview, the drag and
// what a drop does on a Sampler, a Granular node, a Drum Rack's pads and
// empty canvas; and a swap while the audio thread plays.
#include <atomic>
#include <filesystem>
#include <thread>

#include "editor/file_browser.h"
#include "editor/file_test_support.h"
#include "editor/sample_drag.h"
#include "engine/block.h"
#include "engine/sample_preview.h"
#include "nodes/audio/drum_rack.h"
#include "nodes/audio/samplers.h"
#include "nodes/audio/soundfont_player.h"
#include "nodes/common/wav_files.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Each test starts with the sidebar open and two mono WAVs in data/samples, which the samples tab
// lists hat.wav first (row 0) and kick.wav second (row 1).
struct SampleDragTest : test::WindowFixture {
    void SetUp() override {
        WindowFixture::SetUp();
        e.sidebar_collapsed = false;
        fs::create_directories("data/samples");
        // kick.wav has 4800 frames alternating between +0.5 and -0.5, and hat.wav has 100 frames
        // of 0.25; the preview test checks the 4800.
        test::writeMonoWav("data/samples/kick.wav", 4800, [](size_t i) { return i % 2 ? 0.5f : -0.5f; });
        test::writeMonoWav("data/samples/hat.wav", 100, [](size_t) { return 0.25f; });
    }
    void TearDown() override {
        // The preview state is shared by all tests, so the sample a press loaded is freed before
        // the window fixture goes.
        freeSamplePreview();
        WindowFixture::TearDown();
    }
    // Presses the samples tab's row k, drags to the world point and lets go.
    void dragRowTo(size_t k, float wx, float wy) {
        click(105, 50);  // the samples tab
        // Rows are 22 pixels tall from pixel 110, and the +11 lands on the middle of row k.
        pointAtPixel(100, 110 + 22.0f * static_cast<float>(k) + 11);
        window();
        // The press loads the preview and arms the drag; the two held frames after the move carry
        // it past the threshold over the target, and the release frame drops it.
        window({.left = true});
        pointAt(wx, wy);
        window({.left = true});
        window({.left = true});
        // Only the release frame's stderr is kept, so `log` holds just what the drop printed.
        testing::internal::CaptureStderr();
        window();
        log = testing::internal::GetCapturedStderr();
    }
    std::string log;
};

TEST_F(SampleDragTest, PressingAWavPlaysItInThePreviewAndArmsTheDrag) {
    click(105, 50);
    pointAtPixel(100, 110 + 22 * 1 + 11);  // kick.wav, after hat.wav
    window();
    window({.left = true});
    // This is a reference to the shared preview, so the read after the footer click sees the
    // paused state.
    const SamplePreview& p = samplePreview();
    EXPECT_EQ(p.loaded, 1);
    EXPECT_EQ(p.playing, 1);
    EXPECT_EQ(p.length, 4800u);
    // The path is a buffer with its own length rather than a terminated string, so an empty
    // `path_len` is what marks the drag as disarmed.
    EXPECT_EQ(std::string(e.sample_drag.path, e.sample_drag.path_len), "data/samples/kick.wav");
    EXPECT_FALSE(e.sample_drag.active);
    // Under the threshold: no drag; the release disarms it.
    input_snapshot.cursor_x += 4;
    window({.left = true});
    EXPECT_FALSE(e.sample_drag.active);
    window();
    EXPECT_EQ(e.sample_drag.path_len, 0u);
    // The footer's button pauses the preview.
    click(16, H() - 54);
    EXPECT_EQ(p.playing, 0);
}

TEST_F(SampleDragTest, ADropOnASamplerOrGranularMakesTheFileItsSample) {
    const NodeId sampler = add(NodeType::Sampler, 20, 10);
    const NodeId granular = add(NodeType::Granular, 45, 10);
    // World points are (grid cell + 0.5) × 10, so 205,105 falls inside the sampler at cell 20,10,
    // and 455,105 inside the granular node at 45,10.
    dragRowTo(1, 205, 105);
    EXPECT_EQ(std::string(wg.node(sampler).stateAs<Sampler::State>().sample_path), "data/samples/kick.wav");
    EXPECT_NE(log.find("Dropped sample on sampler node " + std::to_string(sampler)), std::string::npos) << log;
    EXPECT_FALSE(e.sample_drag.active);
    EXPECT_EQ(e.sample_drag.path_len, 0u);
    dragRowTo(0, 455, 105);
    EXPECT_EQ(std::string(wg.node(granular).stateAs<Granular::State>().display_name), "hat.wav");
    // Dropping on existing nodes makes no new node.
    EXPECT_EQ(e.gui_nodes.size(), 2u);
}

TEST(DrumPads, PadsFormAFourByFourGridInsideTheBox) {
    struct Case {
        float lx, ly;
        std::optional<int> pad;
    };
    // The cases bound the pads to local x in [0,12) and y in [0,10), with 16 cells of 3 × 2.5
    // numbered row by row: (2,3) is column 0, row 1, which is pad 4, and (11.9,9.9) is pad 15.
    for (const Case& c : {Case{2, 3, 4}, Case{0, 0, 0}, Case{11.9f, 9.9f, 15}, Case{12, 1, std::nullopt},
                          Case{-0.1f, 1, std::nullopt}, Case{1, 10, std::nullopt}})
        EXPECT_EQ(hitTestDrumPad((20 + 0.5f + c.lx) * 10, (30 + 0.5f + c.ly) * 10, 20, 30), c.pad) << c.lx << "," << c.ly;
}

TEST_F(SampleDragTest, ADropOnADrumRackLoadsThePadUnderTheMouse) {
    const NodeId rack = add(NodeType::DrumRack, 60, 10);
    // Local (2,3) on the rack at cell 60,10 is pad 4, as in the grid test, so pad 0 stays empty.
    dragRowTo(1, (60 + 0.5f + 2) * 10, (10 + 0.5f + 3) * 10);
    const auto& s = wg.node(rack).stateAs<DrumRack::State>();
    EXPECT_EQ(std::string(s.pads[4].sample_path, s.pads[4].sample_path_len), "data/samples/kick.wav");
    EXPECT_EQ(s.pads[0].sample_path_len, 0u);
}

TEST_F(SampleDragTest, ElsewhereANewNodeIsMadeByTheCaseSensitiveExtension) {
    struct Case {
        const char* file;
        NodeType type;
    };
    // The drops go to world y 100, 300 and 500 at x 700, where the new node's cell is the world
    // point divided by 10, giving 70,y.
    int32_t y = -10;
    for (const Case& c : {Case{"a.wav", NodeType::Sampler}, Case{"b.sf2", NodeType::SoundFontPlayer},
                          Case{"c.SF2", NodeType::Sampler}}) {
        y += 20;
        fs::remove_all("data/samples");
        fs::create_directories("data/samples");
        // The content is not audio, so the node type can come only from the file's name.
        std::ofstream(fs::path("data/samples") / c.file) << "not audio";
        // The browser is made to read the folder again after it was replaced.
        dropFileListCaches(e);
        const size_t before = e.gui_nodes.size();
        if (browserFileKind(c.file) == KindOther) {
            // The browser offers no drag for it: dropped as a path.
            const std::string path = std::string("data/samples/") + c.file;
            std::copy(path.begin(), path.end(), e.sample_drag.path);
            e.sample_drag.path_len = path.size();
            e.sample_drag.active = true;
            pointAt(700, static_cast<float>(y) * 10);
            window({.left = true});
            testing::internal::CaptureStderr();
            window();
            testing::internal::GetCapturedStderr();
        } else {
            dragRowTo(0, 700, static_cast<float>(y) * 10);
        }
        ASSERT_EQ(e.gui_nodes.size(), before + 1) << c.file;
        // The last entry in id order is taken as the node this drop made.
        const auto& [id, gui] = *e.gui_nodes.rbegin();
        EXPECT_EQ(wg.g().node_slots[id].node_type, c.type) << c.file;
        EXPECT_EQ(gui.x, 70);
        EXPECT_EQ(gui.y, y);
    }
}

TEST_F(SampleDragTest, SwappingSamplesWhileTheyPlayHandsThemOverWithoutTheAudioThreadFreeingThem) {
    const NodeId sampler = add(NodeType::Sampler, 60, 10);
    const NodeId rack = add(NodeType::DrumRack, 80, 10);
    std::atomic<bool> stop{false};
    // Blocks run without pause, so each swap lands while a block may be reading the sample being
    // replaced.
    std::thread audio([&] {
        while (!stop.load()) (void)processBlock(wg.g());
    });
    const char* files[] = {"data/samples/kick.wav", "data/samples/hat.wav"};
    testing::internal::CaptureStderr();
    for (int i = 0; i < 20; ++i) {
        const std::string_view path = files[i % 2];
        std::copy(path.begin(), path.end(), e.sample_drag.path);
        e.sample_drag.path_len = path.size();
        e.sample_drag.active = true;
        // Since i%3 == 0 sends the drop to the rack at cell 80, and every other i to the sampler
        // at cell 60, the last drop (i=19, files[1]) gives the sampler hat.wav.
        ui_input.mouse_world_x = i % 3 == 0 ? 805 : 605;
        ui_input.mouse_world_y = 105;
        // Calling dropSample directly skips the frames, so swaps follow each other as fast as the
        // loop runs.
        dropSample(e);
    }
    testing::internal::GetCapturedStderr();
    // The audio thread is joined before the node state is read.
    stop.store(true);
    audio.join();
    EXPECT_EQ(std::string(wg.node(sampler).stateAs<Sampler::State>().sample_path), files[1]);
    EXPECT_EQ(e.gui_nodes.size(), 2u);
    (void)rack;
}

}  // namespace
}  // namespace vt
