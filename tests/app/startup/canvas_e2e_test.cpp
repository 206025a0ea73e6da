// The canvas in the real program: X input events reach the editor's frame
// through the window and the frame loop, and the editor answers as a user
// sees it (here through its log on standard error).
#include "app/startup/program_harness.h"

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;

// Runs xdotool with `args` (XTest input to the test display) and waits for it.
void xdotool(const fs::path& dir, std::vector<std::string> args) {
    const fs::path own = dir / "xdotool";
    fs::create_directories(own);
    args.insert(args.begin(), "xdotool");
    Program tool(own, {}, args);
    ASSERT_TRUE(tool.awaitEnd()) << "xdotool hung";
    ASSERT_TRUE(tool.exitedWith(0)) << tool.howItEnded() << "\n" << tool.stderrText();
}

using CanvasInRealProgram = RunningProgram;

TEST_F(CanvasInRealProgram, CtrlZOnANewProjectReportsNothingToUndo) {
    // The keyboard follows the pointer on the bare test display.
    xdotool(dir_.path, {"mousemove", "--window", std::to_string(window_), "800", "300"});
    // Held down until the frame loop has seen them: a tap shorter than a frame
    // would pass between two looks at the keyboard.
    xdotool(dir_.path, {"keydown", "ctrl", "keydown", "z"});
    const std::string line = "error: Error undoing: error.NothingToUndo\n";
    const bool logged = pollUntil([&] {
        return program_->stderrText().find(line) != std::string::npos || program_->ended();
    });
    xdotool(dir_.path, {"keyup", "z", "keyup", "ctrl"});
    EXPECT_TRUE(logged && program_->running()) << program_->howItEnded() << "\n" << program_->stderrText();
    // Once per stroke.
    const std::string err = program_->stderrText();
    EXPECT_EQ(err.find(line), err.rfind(line)) << err;
}

// A new project's Audio Output box stands at grid cell (36, 12), 7 x 5 cells,
// at zoom 2: window pixels x 720-860, y 860-960. Pulled by its title 20 cells
// right and 15 up, it stands at x 1120-1260, y 560-660.
TEST_F(CanvasInRealProgram, ABoxPulledByItsTitleMovesOnTheCanvas) {
    Display* d = x_.display;
    auto shows = [&](int x, int y) { return !(pixelAt(d, window_, x, y) == kBackground); };
    ASSERT_TRUE(pollUntil([&] { return shows(790, 910) || program_->ended(); })) << program_->stderrText();
    EXPECT_FALSE(shows(1190, 610));
    const std::string w = std::to_string(window_);
    // The box's left edge, which turns to the accent colour once the press
    // has selected the box: only then may the pointer move on.
    const Rgb unselected = pixelAt(d, window_, 720, 945);
    xdotool(dir_.path, {"mousemove", "--window", w, "790", "866"});
    xdotool(dir_.path, {"mousedown", "1"});
    ASSERT_TRUE(pollUntil([&] { return program_->ended() || !(pixelAt(d, window_, 720, 945) == unselected); }))
        << program_->stderrText();
    xdotool(dir_.path, {"mousemove", "--window", w, "990", "716"});
    xdotool(dir_.path, {"mousemove", "--window", w, "1190", "566"});
    const bool moved = pollUntil([&] { return program_->ended() || (shows(1190, 610) && !shows(790, 910)); });
    xdotool(dir_.path, {"mouseup", "1"});
    EXPECT_TRUE(moved && program_->running()) << program_->howItEnded() << "\n" << program_->stderrText();
}

}  // namespace
