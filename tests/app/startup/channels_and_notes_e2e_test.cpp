// The Audio Output's channel list and a lost Notes source in the real
// program: a Step Sequencer plays into a Poly Synth on the default device;
// X input events open the output's dropdown, which lists only the device's
// choices, and a right-click on the synth's Notes input mid-note leaves the
// null sink's monitor silent within half a second.
#include "app/startup/synth_patch_program.h"

#include <cmath>

namespace {

using namespace vt::apptest;

// The source: a Step Sequencer playing "Seq 1", one channel with its one step
// on (E4), so every clock edge plays the note again.
class ChannelsAndNotesInRealProgram : public SynthPatchProgram {
protected:
    ChannelsAndNotesInRealProgram()
        : SynthPatchProgram("StepSequencer", R"({"sequence_name":"Seq 1"})",
                            R"("step_sequences_data":[{"name":"Seq 1","channels":[{"steps":[{"velocity":100}],)"
                            R"("length":1,"note":64}],"num_channels":1}])") {}
    bool rightClick(Pixel p) {
        return pointTo(p) && send({"mousedown", "3"}) && awaitFrames() && send({"mouseup", "3"}) && awaitFrames();
    }
};

TEST_F(ChannelsAndNotesInRealProgram, TheOutputListsTheDevicesChoicesAndALostNotesInputGoesSilent) {
    openPatch();
    if (HasFatalFailure()) return;

    // The output's dropdown (its rectangle 1, 1, 5, 2.5 cells in the box)
    // lists what the default device, two channels, offers.
    const Pixel dropdown = worldPixel((kOutX + 1 + 2.5f) * 10, (kOutY + 1 + 1.25f) * 10);
    ASSERT_TRUE(click(dropdown)) << log();
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.open_dropdown == 1u; })) << log();
    EXPECT_EQ(dump().options, (std::vector<std::string>{"1-2 Stereo", "1 Mono", "2 Mono"})) << log();
    ASSERT_TRUE(click(dropdown)) << log();
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return !d.open_dropdown; })) << log();

    const float playing = monitorPeak(1);
    ASSERT_FALSE(std::isnan(playing)) << "no recording from the null sink's monitor";
    ASSERT_GT(playing, 0.01f) << log();

    ASSERT_TRUE(rightClick(portPixel("PolySynth", kSynthX, kSynthY, 0, false))) << log();
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) {
        return std::ranges::find(d.engine, Cable{2, 0, 3, 0}) == d.engine.end();
    })) << log();
    // Recorded from the moment the cable is gone: after half a second of it
    // the note has ended.
    const float after = monitorPeak(1.5, 0.5);
    ASSERT_FALSE(std::isnan(after)) << "no recording from the null sink's monitor";
    EXPECT_LT(after, 1e-4f) << log();
    EXPECT_TRUE(program_->running()) << log();
}

}  // namespace
