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

}  // namespace
