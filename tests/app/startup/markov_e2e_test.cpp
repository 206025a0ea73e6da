// The Markov tab in the real program: X input events open the tab, make a
// chain and, with a double click on its canvas, a state; the program's test
// dump shows the chain store.
#include "app/startup/program_harness.h"
// After the X11 headers' users: plain types only.
#include "app/startup/markov_geometry.h"

#include <string>
#include <utility>

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;

class MarkovInRealProgram : public RunningProgram {
protected:
    MarkovInRealProgram() : dump_path_((dir_.path / "canvas.txt").string()) {
        env_.emplace_back("VANTOREL_TEST_DUMP_CANVAS", dump_path_.c_str());
    }
    void TearDown() override {
        // The test display outlives the test: leave no button down.
        if (haveDisplayAndAudio() && window_) send({"mouseup", "1"});
    }

    std::string dump() const { return readAll(dump_path_); }
    std::string log() const { return program_->stderrText() + "\n--- canvas:\n" + dump(); }
    uint64_t frame() const {
        const std::string d = dump();
        return d.rfind("frame ", 0) == 0 ? std::stoull(d.substr(6)) : 0;
    }
    // Polls the dump until it holds the line; false at the deadline or when
    // the program has ended.
    bool awaitLine(const std::string& line) {
        bool seen = false;
        pollUntil([&] { return program_->ended() || (seen = dump().find("\n" + line + "\n") != std::string::npos); });
        return seen;
    }
    // Input sent before the call has been through at least n whole frames.
    bool awaitFrames(uint64_t n = 2) {
        const uint64_t from = frame();
        return pollUntil([&] { return program_->ended() || frame() >= from + n; }) && program_->running();
    }
    bool send(std::vector<std::string> args) { return sendXInput(dir_.path, std::move(args)); }
    bool pointTo(Pixel p) {
        return send({"mousemove", "--window", std::to_string(window_), std::to_string(p.x), std::to_string(p.y)});
    }
    // Each edge of the button is held until a frame has seen it: a tap
    // shorter than a frame would pass between two looks at the mouse.
    bool click(Pixel p) {
        return pointTo(p) && send({"mousedown", "1"}) && awaitFrames() && send({"mouseup", "1"}) && awaitFrames();
    }
    std::pair<int, int> size() const {
        XWindowAttributes a{};
        XGetWindowAttributes(x_.display, window_, &a);
        return {a.width, a.height};
    }

    std::string dump_path_;
};

TEST_F(MarkovInRealProgram, TheTabMakesAChainAndADoubleClickMakesAState) {
    ASSERT_TRUE(pollUntil([&] { return frame() > 0 || program_->ended(); })) << log();
    const auto [w, h] = size();
    ASSERT_TRUE(click(inspectorCollapsedTab(7, w, h))) << log();  // "Markov", the eighth tab
    ASSERT_TRUE(awaitLine("inspector 1 8")) << log();
    ASSERT_TRUE(click(markovPlusBox(w, h))) << log();
    ASSERT_TRUE(awaitLine("chain 0 0 0")) << log();
    // Two presses within half a second at one point.
    const Pixel at = markovChainPoint(3, 2, w, h);
    ASSERT_TRUE(pointTo(at) && send({"mousedown", "1"}) && awaitFrames(1) && send({"mouseup", "1"}) &&
                awaitFrames(1) && send({"mousedown", "1"}) && awaitFrames(1) && send({"mouseup", "1"}))
        << log();
    EXPECT_TRUE(awaitLine("chain 0 1 0")) << log();
}

}  // namespace
