// Letters typed while no field has the keyboard reach no field: not one
// given the keyboard frames later, nor one given it by a press right behind
// them. Each field then gets what is typed once it has the keyboard. The
// fields: the sidebar's filter, the node search and a Portal In's channel.
#include "app/startup/dumping_program.h"

#include <functional>

namespace {

using namespace vt::apptest;

constexpr int kRounds = 4;
// Empty canvas, clear of the Audio Output box: where the Portal In is put,
// and where the search is opened in the rounds.
constexpr Pixel kPortalAt{900, 300}, kSearchAt{1300, 250};

class TypingInRealProgram : public DumpingProgram {
protected:
    void TearDown() override {
        // The test display outlives the test: leave no key down.
        if (haveDisplayAndAudio() && window_) send({"keyup", "BackSpace", "keyup", "Escape", "keyup", "Return"});
        DumpingProgram::TearDown();
    }
};

struct Field {
    const char* name;
    std::function<bool()> focus;  // the presses that give it the keyboard
    std::function<std::string(const CanvasDump&)> text;
};

TEST_F(TypingInRealProgram, AFieldGetsNothingTypedBeforeItHadTheKeyboard) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    const std::optional<Box> added = addFromSearch(kPortalAt, "Portal In", "PortalIn");
    ASSERT_TRUE(added) << log();
    const Box portal = *added;

    const Field fields[] = {
        {"the sidebar's filter", [&] { return click(sidebarFilter()); },
         [](const CanvasDump& d) { return d.filter; }},
        {"the node search", [&] { return doubleClick(kSearchAt, [&] { return dump().search; }); },
         [](const CanvasDump& d) { return d.query; }},
        {"the Portal In's channel", [&] { return click(textFieldPixel("PortalIn", portal.x, portal.y)); },
         [&](const CanvasDump& d) {
             const auto p = d.portals.find(portal.id);
             return p == d.portals.end() ? std::string("(no portal)") : p->second.channel;
         }},
    };
    for (int round = 0; round < kRounds; ++round) {
        for (const Field& f : fields) {
            const std::string where = std::string(f.name) + ", round " + std::to_string(round) + "\n";
            // Typed over the canvas: in frames of their own, or right before
            // the field's presses.
            ASSERT_TRUE(pointTo(kSearchAt) && type("gain")) << where << log();
            if (round % 2 == 0) {
                ASSERT_TRUE(awaitFrames(2)) << where << log();
            }
            ASSERT_TRUE(f.focus()) << where << log();
            ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.keyboard; })) << where << log();
            EXPECT_EQ(f.text(dump()), "") << where << log();

            ASSERT_TRUE(type("x")) << where << log();
            EXPECT_TRUE(awaitDump([&](const CanvasDump& d) { return f.text(d) == "x"; })) << where << log();
            // Emptied and left, for the next field.
            ASSERT_TRUE(tap("BackSpace") && awaitDump([&](const CanvasDump& d) { return f.text(d).empty(); }))
                << where << log();
            ASSERT_TRUE(tap("Escape") && awaitDump([](const CanvasDump& d) { return !d.keyboard; })) << where << log();
        }
    }
    ASSERT_TRUE(program_->running()) << log();
}

}  // namespace
