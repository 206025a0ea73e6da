// The Piano Roll tab in the real program: a Piano Roll node cabled through a
// Poly Synth to the output plays an empty clip; one click in the tab's grid
// (an X input event) adds a note, and the null sink's monitor goes from
// silence to sound.
#include "app/startup/dumping_program.h"
#include "app/startup/piano_roll_geometry.h"

#include <cmath>
#include <sstream>

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;

// The patch: Piano Roll (clip "Clip 1", one bar, no notes) -> Poly Synth ->
// Audio Output, the boxes clear of the sidebar and of the open inspector.
constexpr const char* kPatch = R"({"version":1,"graph_data":{"nodes":[
{"id":1,"node_type":"AudioOutput","data":{"AudioOutput":{}}},
{"id":2,"node_type":"PianoRoll","data":{"PianoRoll":{"clip_name":"Clip 1"}}},
{"id":3,"node_type":"PolySynth","data":{"PolySynth":{}}}],
"connections":[{"source_node":2,"source_port":0,"target_node":3,"target_port":0},
{"source_node":3,"source_port":0,"target_node":1,"target_port":0}],
"node_count":3,"connection_count":2},
"layout_data":[{"node_id":1,"position":{"x":50,"y":30}},{"node_id":2,"position":{"x":20,"y":40}},
{"node_id":3,"position":{"x":32,"y":20}}],
"piano_roll_clips":[{"name":"Clip 1","notes":[],"length_bars":1,"transpose":0}]})";
constexpr int kRollX = 20, kRollY = 40;

constexpr unsigned kPianoRollTab = 5;

class PianoRollInRealProgram : public DumpingProgram {
protected:
    PianoRollInRealProgram() {
        fs::create_directories(dir_.path / "data" / "saves");
        std::ofstream(dir_.path / "data" / "saves" / "roll.patch") << kPatch;
    }
    void TearDown() override {
        startUpView();  // viewAfterOpening moved it
        DumpingProgram::TearDown();
    }
};

TEST_F(PianoRollInRealProgram, OneClickInTheGridMakesTheSilentClipSound) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.frame > 2; })) << log();
    ASSERT_TRUE(click(sidebarTab(3))) << log();   // the saves tab
    ASSERT_TRUE(click(paletteRow(0))) << log();   // its only file: "roll.patch"
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.boxes.size() == 3; })) << log();

    // Selecting the Piano Roll box opens its clip in the Piano Roll tab.
    viewAfterOpening({{"AudioOutput", 50, 30}, {"PianoRoll", kRollX, kRollY}, {"PolySynth", 32, 20}});
    ASSERT_TRUE(click(boxTitlePixel("PianoRoll", kRollX, kRollY))) << log();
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
