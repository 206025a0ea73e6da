// The Markov tab in the real program: X input events open the tab, make a
// chain and, with a double click on its canvas, a state; the program's test
// dump shows the chain store.
#include "app/startup/dumping_program.h"
#include "app/startup/markov_geometry.h"

#include <string>
#include <utility>

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;

class MarkovInRealProgram : public DumpingProgram {
protected:
    // Polls the dump until it holds the line; false at the deadline or when
    // the program has ended.
    bool hasLine(const std::string& line) const { return dumpText().find("\n" + line + "\n") != std::string::npos; }
    bool awaitLine(const std::string& line) {
        bool seen = false;
        pollUntil([&] { return program_->ended() || (seen = hasLine(line)); });
        return seen;
    }
    std::pair<int, int> size() const {
        XWindowAttributes a{};
        XGetWindowAttributes(x_.display, window_, &a);
        return {a.width, a.height};
    }
};

TEST_F(MarkovInRealProgram, TheTabMakesAChainAndADoubleClickMakesAState) {
    ASSERT_TRUE(pollUntil([&] { return dump().frame > 0 || program_->ended(); })) << log();
    const auto [w, h] = size();
    ASSERT_TRUE(click(inspectorCollapsedTab(7, w, h))) << log();  // "Markov", the eighth tab
    ASSERT_TRUE(awaitLine("inspector 1 8")) << log();
    ASSERT_TRUE(click(markovPlusBox(w, h))) << log();
    ASSERT_TRUE(awaitLine("chain 0 0 0")) << log();
    // A double click on the chain canvas makes a state there.
    const Pixel at = markovChainPoint(3, 2, w, h);
    ASSERT_TRUE(doubleClick(at, [&] { return hasLine("chain 0 1 0"); })) << log();
}

}  // namespace
