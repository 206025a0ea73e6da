// Subpatches in the real program, driven by X input events: a grouped
// control keeps its setting through a save and a reopen, as the null sink's
// monitor hears it.
#include "app/startup/dumping_program.h"
#include "app/startup/piano_roll_geometry.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;

// A sine through a Gain at 0.2 to the output, and a Subpatch Knob cabled to
// the Gain's level modulation: at 0 it leaves the level as it is.
constexpr const char* kKnobPatch = R"({"version":1,"graph_data":{"nodes":[
{"id":1,"node_type":"AudioOutput","data":{"AudioOutput":{}}},
{"id":2,"node_type":"WaveformOsc","data":{"WaveformOsc":{}}},
{"id":3,"node_type":"Gain","data":{"Gain":{"level":0.2}}},
{"id":4,"node_type":"SubpatchKnob","data":{"SubpatchKnob":{"value":0}}}],
"connections":[{"source_node":2,"source_port":0,"target_node":3,"target_port":0},
{"source_node":3,"source_port":0,"target_node":1,"target_port":0},
{"source_node":4,"source_port":0,"target_node":3,"target_port":1}],
"node_count":4,"connection_count":3},
"layout_data":[{"node_id":1,"position":{"x":50,"y":30}},{"node_id":2,"position":{"x":20,"y":40}},
{"node_id":3,"position":{"x":35,"y":40}},{"node_id":4,"position":{"x":20,"y":25}}]})";
constexpr const char* kOtherPatch = R"({"version":1,"graph_data":{"nodes":[
{"id":1,"node_type":"AudioOutput","data":{"AudioOutput":{}}}],"connections":[],"node_count":1,
"connection_count":0},"layout_data":[{"node_id":1,"position":{"x":36,"y":12}}]})";

// A Subpatch Button beside a Gain, nothing cabled.
constexpr const char* kButtonPatch = R"({"version":1,"graph_data":{"nodes":[
{"id":1,"node_type":"SubpatchButton","data":{"SubpatchButton":{}}},
{"id":2,"node_type":"Gain","data":{"Gain":{"level":0.2}}}],"connections":[],"node_count":2,"connection_count":0},
"layout_data":[{"node_id":1,"position":{"x":20,"y":25}},{"node_id":2,"position":{"x":35,"y":40}}]})";

class SubpatchesInRealProgram : public DumpingProgram {
protected:
    SubpatchesInRealProgram() {
        const fs::path saves = dir_.path / "data" / "saves";
        fs::create_directories(saves);
        std::ofstream(saves / "a_knob.patch") << kKnobPatch;
        std::ofstream(saves / "b_other.patch") << kOtherPatch;
    }
    void TearDown() override {
        startUpView();  // viewAfterOpening moved it
        if (haveDisplayAndAudio() && window_)
            send({"keyup", "g", "keyup", "ctrl", "keyup", "Escape", "keyup", "Return", "keyup", "space", "mouseup", "1"});
        DumpingProgram::TearDown();
    }
    // A row of the saves tab (shown), its files in name order.
    bool open(size_t row, const std::function<bool(const CanvasDump&)>& until) {
        return click(paletteRow(row)) && awaitDump(until);
    }
    // Opens the knob patch from the saves tab, hears it with the knob at 0
    // (NaN without a recording), then groups the knob with Ctrl+G and goes
    // back to the top level, where the container's box is.
    struct Grouped {
        float at_zero = 0;
        Box container;
    };
    std::optional<Grouped> openHearAndGroup() {
        if (!awaitDump([](const CanvasDump& d) { return d.frame > 2; }) || !click(sidebarTab(3)) ||
            !open(0, [](const CanvasDump& d) { return d.boxes.size() == 4; }))
            return std::nullopt;
        viewAfterOpening(
            {{"AudioOutput", 50, 30}, {"WaveformOsc", 20, 40}, {"Gain", 35, 40}, {"SubpatchKnob", 20, 25}});
        Grouped g;
        g.at_zero = monitorPeak(1.5);
        if (!click(boxTitlePixel("SubpatchKnob", 20, 25)) ||
            !keys({"ctrl", "g"}, [](const CanvasDump& d) { return d.containers.size() == 1 && d.level != 0; }) ||
            !keys({"Escape"}, [](const CanvasDump& d) { return d.level == 0; }))
            return std::nullopt;
        const auto container_id = dump().containers.begin()->first;
        for (const Box& b : dump().boxes)
            if (b.id == container_id) {
                g.container = b;
                return g;
            }
        return std::nullopt;
    }
    // A drag of 1.25 cells up (25 pixels at zoom 2) turns the container's
    // knob a quarter of its travel.
    bool turnTheKnob(const Box& container) {
        const Pixel knob = containerKnobPixel(container.x, container.y);
        return press(knob) && pointTo({knob.x, knob.y - 10}) && awaitFrames() && pointTo({knob.x, knob.y - 25}) &&
               awaitFrames() && release();
    }
    // Save As under `name` from the File menu.
    bool saveAs(const std::string& name) {
        return click(fileButton()) && awaitDump([](const CanvasDump& d) { return d.menu; }) &&
               click(fileMenuRow(2)) && awaitDump([](const CanvasDump& d) { return d.save_as; }) &&
               send({"type", "--delay", "30", name}) && awaitFrames() &&
               keys({"Return"}, [](const CanvasDump& d) { return !d.save_as; }) &&
               fs::exists(dir_.path / "data" / "saves" / (name + ".patch"));
    }
    // Opens the other patch, then row `row` again.
    bool reopen(size_t row) {
        return open(1, [](const CanvasDump& d) { return d.boxes.size() == 1 && d.containers.empty(); }) &&
               open(row, [](const CanvasDump& d) { return d.containers.size() == 1; });
    }
};

// Group the knob with Ctrl+G, turn the container's knob up a quarter (the
// level rises), Save As, open another patch and the saved one again: the
// level is the turned one, not the knob-at-0 level.
TEST_F(SubpatchesInRealProgram, AGroupedKnobKeepsItsSettingThroughSaveAndReopen) {
    const std::optional<Grouped> grouped = openHearAndGroup();
    ASSERT_TRUE(grouped) << log();
    const float at_zero = grouped->at_zero;
    ASSERT_FALSE(std::isnan(at_zero)) << "no recording from the null sink's monitor";
    ASSERT_GT(at_zero, 0.01f) << log();

    ASSERT_TRUE(turnTheKnob(grouped->container)) << log();
    const float turned = monitorPeak(1.5);
    ASSERT_GT(turned, at_zero * 1.5f) << log();

    ASSERT_TRUE(saveAs("saved")) << log();
    ASSERT_TRUE(reopen(2)) << log();
    const float reopened = monitorPeak(1.5);
    ASSERT_FALSE(std::isnan(reopened)) << "no recording from the null sink's monitor";
    EXPECT_NEAR(reopened, turned, turned * 0.05f) << "knob at 0: " << at_zero << "\n" << log();
    EXPECT_TRUE(program_->running()) << log();
    EXPECT_EQ(program_->stderrText().find("error"), std::string::npos) << log();
}

// The same with the transport paused (the space bar) while the knob is turned
// and the patch saved: no block runs then, and the turn is saved all the same.
// The reopened patch, played again, sounds at the turned level.
TEST_F(SubpatchesInRealProgram, AKnobTurnedWhileThePatchIsPausedIsSaved) {
    const std::optional<Grouped> grouped = openHearAndGroup();
    ASSERT_TRUE(grouped) << log();
    const float at_zero = grouped->at_zero;
    ASSERT_FALSE(std::isnan(at_zero)) << "no recording from the null sink's monitor";
    ASSERT_GT(at_zero, 0.01f) << log();

    ASSERT_TRUE(keys({"space"}, [](const CanvasDump& d) { return d.paused; })) << log();
    ASSERT_TRUE(awaitMonitorBelow(at_zero * 0.1f)) << "still playing\n" << log();
    ASSERT_LT(monitorPeak(1.0), at_zero * 0.1f) << "playing while paused\n" << log();
    ASSERT_TRUE(turnTheKnob(grouped->container)) << log();
    ASSERT_TRUE(saveAs("paused")) << log();

    ASSERT_TRUE(reopen(2)) << log();  // a_knob, b_other, paused
    ASSERT_TRUE(keys({"space"}, [](const CanvasDump& d) { return !d.paused; })) << log();
    const float reopened = monitorPeak(1.5);
    ASSERT_FALSE(std::isnan(reopened)) << "no recording from the null sink's monitor";
    EXPECT_GT(reopened, at_zero * 1.5f) << log();
    EXPECT_TRUE(program_->running()) << log();
    EXPECT_EQ(program_->stderrText().find("error"), std::string::npos) << log();
}

// The same folder with the button patch first in the saves tab.
class ButtonGroupingInRealProgram : public SubpatchesInRealProgram {
protected:
    ButtonGroupingInRealProgram() { std::ofstream(dir_.path / "data" / "saves" / "a_button.patch") << kButtonPatch; }
};

// Grouping a Subpatch Button with Ctrl+G: back at the top level its
// container shows the button at once, without a save and a reopen.
TEST_F(ButtonGroupingInRealProgram, AGroupedButtonIsOnItsContainerAtOnce) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.frame > 2; }) && click(sidebarTab(3)) &&
                open(0, [](const CanvasDump& d) { return d.boxes.size() == 2; }))
        << log();
    viewAfterOpening({{"SubpatchButton", 20, 25}, {"Gain", 35, 40}});
    ASSERT_TRUE(click(boxTitlePixel("SubpatchButton", 20, 25)) &&
                keys({"ctrl", "g"}, [](const CanvasDump& d) { return d.containers.size() == 1 && d.level != 0; }) &&
                keys({"Escape"}, [](const CanvasDump& d) { return d.level == 0; }))
        << log();
    const CanvasDump d = dump();
    ASSERT_EQ(d.container_controls.size(), 1u) << log();
    EXPECT_EQ(d.container_controls.begin()->second, 1u) << log();
    EXPECT_TRUE(program_->running()) << log();
}

// A container at grid cell (20, 20) on the top level, its subpatch holding a
// Subpatch Button, then knob A, then knob B, none with a saved place, and an
// LFO cabled to knob B's "Mod" input: inside the subpatch, or outside on the
// top level below the box, where the cable ends at knob B's port on it.
constexpr int32_t kContainerX = 20, kContainerY = 20;
constexpr int32_t kOutsideLfoX = 20, kOutsideLfoY = 45;
std::string containerPatch(bool lfo_outside) {
    const std::string lfo = lfo_outside ? R"({"x":20,"y":45},"subpatch_id":0)" : R"({"x":20,"y":24},"subpatch_id":1)";
    return R"({"version":1,"graph_data":{"nodes":[
{"id":1,"node_type":"SubpatchContainer","data":{"SubpatchContainer":{"subpatch_id":1}}},
{"id":2,"node_type":"SubpatchButton","data":{"SubpatchButton":{"subpatch_id":1}}},
{"id":3,"node_type":"SubpatchKnob","data":{"SubpatchKnob":{"subpatch_id":1}}},
{"id":4,"node_type":"SubpatchKnob","data":{"SubpatchKnob":{"subpatch_id":1}}},
{"id":5,"node_type":"LFO","data":{"LFO":{}}}],
"connections":[{"source_node":5,"source_port":0,"target_node":4,"target_port":0}],
"node_count":5,"connection_count":1},
"layout_data":[{"node_id":1,"position":{"x":20,"y":20},"subpatch_id":0},
{"node_id":2,"position":{"x":2,"y":4},"subpatch_id":1},{"node_id":3,"position":{"x":2,"y":14},"subpatch_id":1},
{"node_id":4,"position":{"x":2,"y":24},"subpatch_id":1},{"node_id":5,"position":)" +
           lfo + R"(}],
"subpatch_entries":[{"id":1,"parent_id":0,"name":"Subpatch","override_width":-1,"override_height":-1}]})";
}

// The same folder with the container patch third in the saves tab and the
// one with the LFO outside fourth.
class ContainerKnobsInRealProgram : public SubpatchesInRealProgram {
protected:
    ContainerKnobsInRealProgram() {
        std::ofstream(dir_.path / "data" / "saves" / "c_container.patch") << containerPatch(false);
        std::ofstream(dir_.path / "data" / "saves" / "d_outside_lfo.patch") << containerPatch(true);
    }
    // A click with Ctrl held from before the press until frames have seen the release.
    bool ctrlClick(Pixel p) {
        const bool clicked = send({"keydown", "ctrl"}) && awaitFrames() && click(p);
        return send({"keyup", "ctrl"}) && awaitFrames() && clicked;
    }
    // The container of the patch with the LFO outside, in the view opening it takes.
    static OpenedContainer outsideBox() {
        return openedContainer(kContainerX, kContainerY, {"SubpatchButton", "SubpatchKnob", "SubpatchKnob"},
                               {{"LFO", kOutsideLfoX, kOutsideLfoY}});
    }
    // A click on that container's title opens the Subpatching tab: the "V"
    // of knob B's row of its Mod Ports (knob A's row first).
    std::optional<Pixel> vOfKnobB() {
        XWindowAttributes attrs{};
        if (!XGetWindowAttributes(x_.display, window_, &attrs) || !click(outsideBox().title) ||
            !awaitDump([](const CanvasDump& d) { return d.inspector_open && d.inspector_tab == 0; }))
            return std::nullopt;
        return modPortToggle(1, attrs.width, attrs.height);
    }
};

// The box has a widget for each control but a modulation port only for the
// knobs, so the button puts the two numberings apart. A Ctrl+click on a knob
// shows its own port, a second hides it again; knob B's cable stays until
// knob B's own port is hidden.
TEST_F(ContainerKnobsInRealProgram, ACtrlClickOnAKnobShowsOrHidesThatKnobsPortOnly) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.frame > 2; }) && click(sidebarTab(3)) &&
                open(2, [](const CanvasDump& d) {
                    return d.container_controls.size() == 1 && d.container_controls.begin()->second == 3 &&
                           d.container_mod.size() == 2 && d.engine.size() == 1;
                }))
        << log();
    const std::vector<Pixel> widget =
        openedContainerControlPixels(kContainerX, kContainerY, {"SubpatchButton", "SubpatchKnob", "SubpatchKnob"});
    ASSERT_EQ(widget.size(), 3u);
    // The box shows the controls in the order of their (new) ids: the
    // button's, then knob A's, then knob B's, which the LFO's cable ends at.
    const CanvasDump opened = dump();
    ASSERT_EQ(opened.editor.size(), 1u) << log();
    const Cable lfo = opened.editor[0];
    const unsigned b = lfo.target;
    const unsigned a = opened.container_mod.begin()->first == b ? opened.container_mod.rbegin()->first
                                                                : opened.container_mod.begin()->first;
    const std::optional<Box> button = opened.box("SubpatchButton");
    ASSERT_TRUE(button && button->id < a && a < b) << log();

    struct Step {
        const char* what;
        size_t widget;
        bool a_shown, b_shown, cabled;
    };
    for (const Step s : {Step{"knob A's port shown", 1, true, false, true},
                         Step{"knob A's port hidden", 1, false, false, true},
                         Step{"knob B's port shown", 2, false, true, true},
                         Step{"knob B's port hidden, its cable cut", 2, false, false, false}}) {
        ASSERT_TRUE(ctrlClick(widget[s.widget])) << s.what << "\n" << log();
        const std::vector<Cable> cables = s.cabled ? std::vector<Cable>{lfo} : std::vector<Cable>{};
        ASSERT_TRUE(awaitDump([&](const CanvasDump& d) {
            return d.container_mod.contains(a) && d.container_mod.contains(b) && d.container_mod.at(a) == s.a_shown &&
                   d.container_mod.at(b) == s.b_shown && d.editor == cables && d.engine == cables;
        })) << s.what << "\n" << log();
    }
    EXPECT_TRUE(program_->running()) << log();
}

// A hidden port holds no cable: the inspector's "V" on knob B's row does what
// a Ctrl+click on the knob does. The LFO's cable to the port is cut with it;
// Ctrl+Z brings both back; hidden again and saved, the reopened patch shows
// neither the port nor the cable.
TEST_F(ContainerKnobsInRealProgram, TheInspectorsVHidesAPortWithItsCable) {
    auto shown = [](const CanvasDump& d, unsigned knob) {
        return d.container_mod.contains(knob) && d.container_mod.at(knob);
    };
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.frame > 2; }) && click(sidebarTab(3)) &&
                open(3, [](const CanvasDump& d) {
                    return d.container_controls.size() == 1 && d.container_controls.begin()->second == 3 &&
                           d.container_mod.size() == 2 && d.engine.size() == 1;
                }))
        << log();
    const CanvasDump opened = dump();
    ASSERT_EQ(opened.editor.size(), 1u) << log();
    const Cable lfo = opened.editor[0];
    const unsigned b = lfo.target;
    ASSERT_TRUE(awaitDump([&](const CanvasDump& d) { return shown(d, b); })) << "a cabled port hidden\n" << log();
    const std::optional<Pixel> v = vOfKnobB();
    ASSERT_TRUE(v) << log();
    const Pixel v_of_b = *v;
    const std::vector<Cable> cabled{lfo}, none{};
    auto awaitState = [&](bool b_shown, const std::vector<Cable>& cables) {
        return awaitDump([&](const CanvasDump& d) {
            return d.container_mod.size() == 2 && shown(d, b) == b_shown && d.editor == cables && d.engine == cables;
        });
    };
    ASSERT_TRUE(click(v_of_b) && awaitState(false, none)) << "V: the port hidden, its cable cut\n" << log();
    ASSERT_TRUE(keys({"ctrl", "z"}, [&](const CanvasDump& d) { return d.editor == cabled; }) &&
                awaitState(true, cabled))
        << "Ctrl+Z: the cable and the port back\n" << log();
    ASSERT_TRUE(click(v_of_b) && awaitState(false, none)) << "V again\n" << log();

    ASSERT_TRUE(saveAs("hidden")) << log();
    ASSERT_TRUE(reopen(4)) << log();  // a_knob, b_other, c_container, d_outside_lfo, hidden
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) {
        return d.container_mod.size() == 2 &&
               std::none_of(d.container_mod.begin(), d.container_mod.end(), [](const auto& m) { return m.second; }) &&
               d.editor.empty() && d.engine.empty();
    })) << "reopened\n" << log();
    EXPECT_TRUE(program_->running()) << log();
}

// Three Subpatch Knobs side by side on the top level.
constexpr const char* kThreeKnobsPatch = R"({"version":1,"graph_data":{"nodes":[
{"id":1,"node_type":"SubpatchKnob","data":{"SubpatchKnob":{}}},
{"id":2,"node_type":"SubpatchKnob","data":{"SubpatchKnob":{}}},
{"id":3,"node_type":"SubpatchKnob","data":{"SubpatchKnob":{}}}],"connections":[],"node_count":3,
"connection_count":0},
"layout_data":[{"node_id":1,"position":{"x":20,"y":25}},{"node_id":2,"position":{"x":30,"y":25}},
{"node_id":3,"position":{"x":40,"y":25}}]})";

// The same folder with the three knobs third in the saves tab.
class ContainerLayoutInRealProgram : public SubpatchesInRealProgram {
protected:
    ContainerLayoutInRealProgram() {
        std::ofstream(dir_.path / "data" / "saves" / "c_three_knobs.patch") << kThreeKnobsPatch;
    }
    // Rows of the window from `top` to `bottom` with a pixel lit like the
    // text between columns `left` and `right`, counted as runs of
    // neighbouring rows: one run per line of text with room around it.
    int textLines(int left, int right, int top, int bottom) {
        if (bottom < top) return 0;
        const int w = right - left + 1, h = bottom - top + 1;
        XImage* img = XGetImage(x_.display, window_, left, top, w, h, AllPlanes, ZPixmap);
        if (!img) return -1;
        int runs = 0;
        bool in_run = false;
        for (int y = 0; y < h; ++y) {
            bool lit = false;
            for (int x = 0; x < w && !lit; ++x) {
                const unsigned long px = XGetPixel(img, x, y);
                lit = ((px >> 16) & 0xff) > 150 && ((px >> 8) & 0xff) > 150 && (px & 0xff) > 120;
            }
            runs += lit && !in_run;
            in_run = lit;
        }
        XDestroyImage(img);
        return runs;
    }
    // Between two knobs stacked on the box the value of the upper one and
    // the label of the lower one are two lines apart; above the topmost
    // knob its label and the box's title are; below the lowest its value
    // lies inside the box.
    void expectRoom(const ContainerPixels& c, const char* when) {
        ASSERT_EQ(c.controls.size(), 3u) << when;
        std::vector<PixelBox> knobs = c.controls;
        std::sort(knobs.begin(), knobs.end(), [](const PixelBox& a, const PixelBox& b) { return a.top < b.top; });
        constexpr int kMargin = 4;  // clear of the discs' and the box's outlines
        const PixelBox& top = knobs.front();
        EXPECT_EQ(textLines(top.left, top.right, c.box.top + kMargin, top.top - kMargin), 2)
            << when << ": the title and the topmost label\n" << log();
        for (size_t i = 0; i + 1 < knobs.size(); ++i) {
            const PixelBox &upper = knobs[i], &lower = knobs[i + 1];
            EXPECT_EQ(textLines(lower.left, lower.right, upper.bottom + kMargin, lower.top - kMargin), 2)
                << when << ": the value of knob " << i << " and the label of the one below\n" << log();
        }
        const PixelBox& low = knobs.back();
        EXPECT_EQ(textLines(low.left, low.right, low.bottom + kMargin, c.box.bottom - kMargin), 1)
            << when << ": the lowest value\n" << log();
    }
};

// Three Subpatch Knobs grouped with Ctrl+G: on the container each knob's
// label and value have room of their own, and so they have in the saved
// patch opened again.
TEST_F(ContainerLayoutInRealProgram, ThreeGroupedKnobsShowEachLabelAndValueApart) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.frame > 2; }) && click(sidebarTab(3)) &&
                open(2, [](const CanvasDump& d) { return d.boxes.size() == 3; }))
        << log();
    viewAfterOpening({{"SubpatchKnob", 20, 25}, {"SubpatchKnob", 30, 25}, {"SubpatchKnob", 40, 25}});
    ASSERT_TRUE(click(boxTitlePixel("SubpatchKnob", 20, 25)) && send({"keydown", "shift"}) && awaitFrames() &&
                click(boxTitlePixel("SubpatchKnob", 30, 25)) && click(boxTitlePixel("SubpatchKnob", 40, 25)) &&
                send({"keyup", "shift"}) && awaitFrames())
        << log();
    ASSERT_TRUE(keys({"ctrl", "g"}, [](const CanvasDump& d) { return d.containers.size() == 1 && d.level != 0; }) &&
                keys({"Escape"}, [](const CanvasDump& d) {
                    return d.level == 0 && d.container_controls.size() == 1 &&
                           d.container_controls.begin()->second == 3;
                }))
        << log();
    const Box container = *dump().box("SubpatchContainer");
    ASSERT_TRUE(awaitFrames());
    expectRoom(containerPixels(container.x, container.y, {"SubpatchKnob", "SubpatchKnob", "SubpatchKnob"}),
               "grouped");

    ASSERT_TRUE(saveAs("three")) << log();
    ASSERT_TRUE(reopen(3)) << log();  // a_knob, b_other, c_three_knobs, three
    const Box reopened = *dump().box("SubpatchContainer");
    // Opening centres the canvas on the container.
    openedContainer(reopened.x, reopened.y, {"SubpatchKnob", "SubpatchKnob", "SubpatchKnob"}, {});
    ASSERT_TRUE(awaitFrames());
    expectRoom(containerPixels(reopened.x, reopened.y, {"SubpatchKnob", "SubpatchKnob", "SubpatchKnob"}),
               "reopened");
    EXPECT_TRUE(program_->running()) << log();
}

// Knob B's port hidden with its cable, Ctrl+Z, Ctrl+Y: the redo hides the
// port again with the cut, as the hide did. Each step is seen on the canvas
// (knob B's flag, the editor's and the engine's cables) and in the file that
// File > Save then writes.
class HiddenPortRedoInRealProgram : public ContainerKnobsInRealProgram {
protected:
    // Opens the patch with the LFO outside; knob B is the LFO's target.
    bool openOutside() {
        if (!awaitDump([](const CanvasDump& d) { return d.frame > 2; }) || !click(sidebarTab(3)) ||
            !open(3, [](const CanvasDump& d) {
                return d.container_controls.size() == 1 && d.container_controls.begin()->second == 3 &&
                       d.container_mod.size() == 2 && d.engine.size() == 1;
            }))
            return false;
        lfo_ = dump().editor.at(0);
        return awaitState(true);
    }
    // Knob B's port shown and its cable there, or neither, on the canvas.
    bool awaitState(bool there) {
        const std::vector<Cable> cables = there ? std::vector<Cable>{lfo_} : std::vector<Cable>{};
        const unsigned b = lfo_.target;
        return awaitDump([&](const CanvasDump& d) {
            return d.container_mod.size() == 2 && d.container_mod.contains(b) && d.container_mod.at(b) == there &&
                   d.editor == cables && d.engine == cables;
        });
    }
    // File > Save writes the opened file: a port shown (knob A's never is)
    // and the cable, or neither.
    bool savedWith(bool there) {
        if (!click(fileButton()) || !awaitDump([](const CanvasDump& d) { return d.menu; }) ||
            !click(fileMenuRow(1)))
            return false;
        const fs::path file = dir_.path / "data" / "saves" / "d_outside_lfo.patch";
        return pollUntil([&] {
            const std::string text = readAll(file);
            const bool shown = text.find("\"container_mod_visible\":true") != std::string::npos;
            const bool hidden = text.find("\"container_mod_visible\":false") != std::string::npos;
            const bool cable = text.find("\"connections\":[]") == std::string::npos;
            return hidden && shown == there && cable == there;
        });
    }
    // Hidden by `hide`, then Ctrl+Z and Ctrl+Y, each on the canvas and saved.
    void hideUndoRedo(const std::function<bool()>& hide) {
        ASSERT_TRUE(hide() && awaitState(false)) << "hidden\n" << log();
        ASSERT_TRUE(savedWith(false)) << "hidden, saved\n" << log();
        ASSERT_TRUE(keys({"ctrl", "z"}, [&](const CanvasDump& d) { return d.editor.size() == 1; }) &&
                    awaitState(true))
            << "Ctrl+Z: the port and the cable back\n" << log();
        ASSERT_TRUE(savedWith(true)) << "Ctrl+Z, saved\n" << log();
        ASSERT_TRUE(keys({"ctrl", "y"}, [&](const CanvasDump& d) { return d.editor.empty(); }) && awaitState(false))
            << "Ctrl+Y: the port hidden again with the cable cut\n" << log();
        ASSERT_TRUE(savedWith(false)) << "Ctrl+Y, saved\n" << log();
        EXPECT_TRUE(program_->running()) << log();
        EXPECT_EQ(program_->stderrText().find("error"), std::string::npos) << log();
    }
    Cable lfo_{};
};

TEST_F(HiddenPortRedoInRealProgram, TheInspectorsV) {
    ASSERT_TRUE(openOutside()) << log();
    const std::optional<Pixel> v_of_b = vOfKnobB();
    ASSERT_TRUE(v_of_b) << log();
    hideUndoRedo([&] { return click(*v_of_b); });
}

TEST_F(HiddenPortRedoInRealProgram, ACtrlClickOnTheKnob) {
    ASSERT_TRUE(openOutside()) << log();
    const OpenedContainer box = outsideBox();
    ASSERT_EQ(box.controls.size(), 3u);
    // Then off the box, on empty canvas, for the keys.
    hideUndoRedo([&] { return ctrlClick(box.controls[2]) && pointTo({1450, 250}); });
}

// Started in a fresh working folder, with no "data" in it: the start-up
// project's Audio Output grouped with Ctrl+G, then Ctrl+Shift+S inside the
// subpatch saves it, making the folders its file goes in.
class FreshFolderInRealProgram : public DumpingProgram {};

TEST_F(FreshFolderInRealProgram, CtrlShiftSInASubpatchMakesTheFoldersAndSaves) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    ASSERT_FALSE(fs::exists(dir_.path / "data"));
    ASSERT_TRUE(click(boxTitlePixel("AudioOutput", 36, 12)) &&
                keys({"ctrl", "g"}, [](const CanvasDump& d) { return d.containers.size() == 1 && d.level != 0; }))
        << log();
    const fs::path file = dir_.path / "data" / "subpatches" / "Subpatch.subpatch";
    ASSERT_TRUE(keys({"ctrl", "shift", "s"}, [&](const CanvasDump&) { return fs::exists(file); })) << log();
    EXPECT_NE(readAll(file).find("\"AudioOutput\""), std::string::npos) << readAll(file);
    const std::string err = program_->stderrText();
    EXPECT_NE(err.find("info: Saved subpatch 'Subpatch' to data/subpatches/Subpatch.subpatch"), std::string::npos)
        << log();
    EXPECT_EQ(err.find("error"), std::string::npos) << log();
}

}  // namespace
