// The start-up Audio Output's channel dropdown in the real program, its box
// moved down to the canvas's lower edge: its list opens upward, on the
// canvas, and "2 Mono" is picked with the mouse.
#include "app/startup/dumping_program.h"

#include <algorithm>

namespace {

using namespace vt::apptest;

class DropdownInRealProgram : public DumpingProgram {
protected:
    void TearDown() override {
        DumpingProgram::TearDown();
        startUpView();
    }
};

TEST_F(DropdownInRealProgram, TheOutputsListOpensUpwardAtTheCanvasEdgeAndTwoMonoIsPicked) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    const Box out = *dump().box("AudioOutput");
    ASSERT_EQ(out.x, 36);
    ASSERT_EQ(out.y, 12);

    // A middle-button drag on empty canvas pans the view by exactly the
    // pointer's travel: 185 px down puts the dropdown's box 5 px above the
    // collapsed inspector's bar, with no room for its list below.
    constexpr int kTravel = 185;
    ASSERT_TRUE(pointTo({600, 500}) && awaitFrames());
    ASSERT_TRUE(send({"mousedown", "2"}) && awaitFrames());
    ASSERT_TRUE(pointTo({600, 500 + kTravel}) && awaitFrames());
    ASSERT_TRUE(send({"mouseup", "2"}) && awaitFrames());
    startUpViewDraggedDown(kTravel);

    ASSERT_TRUE(click(dropdownPixel("AudioOutput", out.x, out.y))) << log();
    ASSERT_TRUE(awaitDump([&](const CanvasDump& d) { return d.open_dropdown == out.id; })) << log();
    const std::vector<std::string> options = dump().options;
    const auto mono2 = std::ranges::find(options, "2 Mono");
    ASSERT_NE(mono2, options.end()) << log();
    const auto k = static_cast<uint32_t>(mono2 - options.begin());
    ASSERT_TRUE(click(dropdownOptionPixel("AudioOutput", out.x, out.y, static_cast<uint32_t>(options.size()), k)))
        << log();
    ASSERT_TRUE(awaitDump([&](const CanvasDump& d) {
        return !d.open_dropdown && d.choices.contains(out.id) && d.choices.at(out.id) == "2 Mono";
    })) << log();
    EXPECT_TRUE(program_->running()) << log();
}

}  // namespace
