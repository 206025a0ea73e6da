// The Step Seq tab in the real program: X input events open the tab, make a
// sequence with "+" and turn a step on, and the window shows each change.
#include "app/startup/program_harness.h"
// After the X11 headers' users: plain types only.
#include "app/startup/step_seq_geometry.h"

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;

bool near(const Rgb& a, const Rgb& b) {
    auto d = [](unsigned x, unsigned y) { return x > y ? x - y : y - x; };
    return d(a.r, b.r) <= 3 && d(a.g, b.g) <= 3 && d(a.b, b.b) <= 3;
}

using StepSeqInRealProgram = RunningProgram;

TEST_F(StepSeqInRealProgram, PlusMakesASequenceAndAClickTurnsAStepOn) {
    Display* d = x_.display;
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(d, window_, &attrs));
    const StepSeqPixels p = stepSeqPixels(attrs.width, attrs.height);
    const std::string w = std::to_string(window_);
    auto px = [&](Pixel at) { return pixelAt(d, window_, at.x, at.y); };
    // Each press is held until the window shows what it did, so the next step
    // starts from it.
    auto press = [&](Pixel at, const std::function<bool()>& shown) {
        sendXInput(dir_.path, {"mousemove", "--window", w, std::to_string(at.x), std::to_string(at.y)});
        sendXInput(dir_.path, {"mousedown", "1"});
        const bool ok = pollUntil([&] { return shown() || program_->ended(); }) && program_->running();
        sendXInput(dir_.path, {"mouseup", "1"});
        return ok;
    };

    // The tab on the collapsed bar opens the panel on it: the empty name box.
    const Pixel tab = inspectorCollapsedTab(6, attrs.width, attrs.height);
    auto seen = [&](Pixel at) {
        const Rgb c = px(at);
        return "(" + std::to_string(at.x) + ", " + std::to_string(at.y) + ") shows (" + std::to_string(c.r) + ", " +
               std::to_string(c.g) + ", " + std::to_string(c.b) + ")\n";
    };
    ASSERT_TRUE(press(tab, [&] { return near(px(p.name_box), {65, 66, 66}); }))
        << seen(p.name_box) << seen(tab) << program_->stderrText();
    const Rgb text{235, 219, 178};
    EXPECT_FALSE(near(px(p.handle0), text));

    // "+" makes Seq 1: its rows appear with their length handles.
    ASSERT_TRUE(press(p.plus, [&] { return near(px(p.handle0), text); })) << seen(p.handle0) << program_->stderrText();
    const Rgb off = px(p.step00);
    EXPECT_LT(off.r, 100u);

    // A click on step 0 of channel 0 turns it on: the cell fills with the accent.
    auto lit = [&] {
        const Rgb c = px(p.step00);
        return c.r > 180 && c.g < 150 && c.b < 80;
    };
    EXPECT_TRUE(press(p.step00, lit)) << seen(p.step00) << program_->stderrText();
    EXPECT_TRUE(program_->running());
}

}  // namespace
