// The Piano Roll tab in the real program: a Piano Roll node cabled through a
// Poly Synth to the output plays an empty clip; one click in the tab's grid
// (an X input event) adds a note, and the null sink's monitor goes from
// silence to sound.
#include "app/startup/synth_patch_program.h"

#include <cmath>
#include <sstream>

namespace {

using namespace vt::apptest;

constexpr unsigned kPianoRollTab = 5;

// The source: a Piano Roll playing clip "Clip 1", one bar without notes.
class PianoRollInRealProgram : public SynthPatchProgram {
protected:
    PianoRollInRealProgram()
        : SynthPatchProgram("PianoRoll", R"({"clip_name":"Clip 1"})",
                            R"("piano_roll_clips":[{"name":"Clip 1","notes":[],"length_bars":1,"transpose":0}])") {}
};

TEST_F(PianoRollInRealProgram, OneClickInTheGridMakesTheSilentClipSound) {
    openPatch();
    if (HasFatalFailure()) return;

    // Selecting the Piano Roll box opens its clip in the Piano Roll tab.
    ASSERT_TRUE(click(boxTitlePixel("PianoRoll", kSourceX, kSourceY))) << log();
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.inspector_open && d.inspector_tab == kPianoRollTab; }))
        << log();

    const float before = monitorPeak(2.5);  // more than one pass of the one-bar loop
    ASSERT_FALSE(std::isnan(before)) << "no recording from the null sink's monitor";
    EXPECT_LT(before, 1e-4f) << log();

    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));
    ASSERT_TRUE(click(pianoRollGridPixel(0.1f, 55, attrs.width, attrs.height))) << log();  // G3 at beat 0

    const float after = monitorPeak(3);
    ASSERT_FALSE(std::isnan(after)) << "no recording from the null sink's monitor";
    EXPECT_GT(after, 0.01f) << log();
    EXPECT_TRUE(program_->running()) << log();
}

}  // namespace
