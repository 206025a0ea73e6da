#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "editor/patch_files.h"
#include "editor/subpatch_navigation.h"
#include "engine/node_types.h"
#include "inspector/inspector_test_support.h"
#include "nodes/control/subpatch.h"
#include "patch/document.h"

namespace vt {
namespace {

// The open panel 300 high: the content's top edge at height 300, its left
// edge at x 35; the size buttons lie 38-54 below the top.
struct SubpatchingTab : test::InspectorFixture {
    NodeId container = 0;
    void SetUp() override {
        test::InspectorFixture::SetUp();
        container = add(NodeType::SubpatchContainer, 10, 10);
        e.selection = {container};
        frame({});
    }
    SubpatchContainer::State& state() { return wg.node(container).stateAs<SubpatchContainer::State>(); }
    // The container stands for subpatch 3, named `name`.
    void nameSubpatch(std::string_view name) {
        SubpatchEntry entry{.id = 3};
        std::memcpy(entry.name, name.data(), name.size());
        entry.name_len = static_cast<uint8_t>(name.size());
        e.subpatch_entries[3] = entry;
        state().subpatch_id = 3;
    }
    std::string subpatchName() { return {e.subpatch_entries[3].name, e.subpatch_entries[3].name_len}; }
    // The container chosen again, so the tab takes its subpatch and name anew;
    // then a click into the name field (6-26 below the top, from x 93) and
    // `text` typed.
    void typeName(std::string_view text) {
        e.selection = {};
        frame({});
        e.selection = {container};
        frame({});
        pointAtUi(35 + 58 + 190, 300 - 16);
        frame({});
        frame({.left = true});
        drawInspectorPanel(e);
        frame({});
        for (const char ch : text) pushTypedChar(static_cast<uint32_t>(static_cast<unsigned char>(ch)));
        frame({});
        drawInspectorPanel(e);
    }
    // Clicks are the drawing pass's: press, draw, release.
    void clickCell(float x) {
        pointAtUi(x, 300 - 46);
        frame({});
        frame({.left = true});
        drawInspectorPanel(e);
        frame({});
    }
};

TEST_F(SubpatchingTab, ASelectedContainerOpensTheTab) {
    EXPECT_TRUE(in().open);
    EXPECT_EQ(in().selected_tab, InspectorTab::Subpatching);
    EXPECT_TRUE(e.signal_views.container_shown);
}

TEST_F(SubpatchingTab, SizeButtonsStepTheOverride) {
    struct Case {
        const char* button;
        int8_t before;
        bool has_gui;
        int8_t after;  // negative: automatic
    };
    const Case cases[] = {
        {"W-", -1, true, 6},    // automatic on a 7-cell box
        {"W-", 5, true, 5},     // never below 5
        {"W+", 127, true, -128},  // past 127: automatic again
        {"W+", -1, false, 6},   // automatic without a box
        {"H-", -1, true, 8},    // automatic on a 9-cell box
    };
    const NodeGUI saved = gui(container);
    for (const Case& c : cases) {
        e.gui_nodes[container] = saved;
        gui(container).width = 7;
        gui(container).height = 9;
        if (!c.has_gui) e.gui_nodes.erase(container);
        const bool width = c.button[0] == 'W';
        (width ? state().override_width : state().override_height) = c.before;
        const float x = 35 + (c.button == std::string_view("W-")   ? 148
                              : c.button == std::string_view("W+") ? 174
                              : c.button == std::string_view("H-") ? 202
                                                                   : 228) + 12;
        clickCell(x);
        EXPECT_EQ((width ? state().override_width : state().override_height), c.after) << c.button << " " << int(c.before);
    }
}

// A click of the drawing pass at a UI point.
struct SubpatchControls : SubpatchingTab {
    void SetUp() override {
        SubpatchingTab::SetUp();
        state().subpatch_id = 3;
        e.subpatch_entries[3] = SubpatchEntry{.id = 3};
        // Chosen again: the tab copies the subpatch id when it takes a container.
        e.selection = {};
        frame({});
        e.selection = {container};
        frame({});
    }
    NodeId control(NodeType t, uint8_t order) {
        const NodeId id = wg.add(t);
        Node& n = wg.node(id);
        if (t == NodeType::SubpatchInput) {
            n.stateAs<SubpatchPortState>().subpatch_id = 3;
            n.stateAs<SubpatchPortState>().container_port_index = order;
        } else {
            n.stateAs<SubpatchKnob::State>().subpatch_id = 3;
            n.stateAs<SubpatchKnob::State>().container_knob_index = order;
        }
        return id;
    }
    void clickDrawn(float x, float y) {
        pointAtUi(x, y);
        frame({});
        frame({.left = true});
        drawInspectorPanel(e);
        frame({});
    }
};

TEST_F(SubpatchControls, APortsPlusMovesItsAutomaticPlaceByHalfACell) {
    const NodeId in = control(NodeType::SubpatchInput, 2);
    clickDrawn(296 + 232 + 10, 260);  // "+" of the first Inputs row
    EXPECT_FLOAT_EQ(wg.node(in).stateAs<SubpatchPortState>().container_grid_pos, 6.5f);
}

TEST_F(SubpatchControls, MovingAControlLeftFromItsAutomaticPlace) {
    for (const auto& [type, x] : {std::pair{NodeType::SubpatchKnob, 1.0f}, std::pair{NodeType::SubpatchSlider, 1.5f}}) {
        const NodeId c = control(type, 0);
        clickDrawn(826 + 30, 258);  // its cell in the Controls grid
        EXPECT_EQ(e.signal_views.selected_control, c);
        clickDrawn(982 + 10, 160);  // "<"
        EXPECT_FLOAT_EQ(wg.node(c).stateAs<SubpatchKnob::State>().container_x, x);
        wg.node(c).stateAs<SubpatchKnob::State>().subpatch_id = 9;  // out of the list for the next case
    }
}

TEST_F(SubpatchControls, VShowsTheModulationPortOnTheContainerAndInTheControl) {
    const NodeId knob = control(NodeType::SubpatchKnob, 0);
    auto& st = wg.node(knob).stateAs<SubpatchKnob::State>();
    st.container_mod_port_index = 4;
    std::vector<GUIPort> ports = {GUIPort{.index = 4, .visible = false, .linked_widget = 0}};
    gui(container).ports = ports;
    clickDrawn(557 + 184 + 10, 260);
    EXPECT_TRUE(ports[0].visible);
    EXPECT_TRUE(st.container_mod_visible);
    clickDrawn(557 + 184 + 10, 260);
    EXPECT_FALSE(ports[0].visible);
    EXPECT_FALSE(st.container_mod_visible);
    gui(container).ports = {};
}

// A hidden port holds no cable: V on a cabled port does what a Ctrl+click on
// the knob does, the cable cut as one undoable step; the undo brings the
// cable and the port back, and the redo takes both away again, as the saved
// patch says each time.
TEST_F(SubpatchControls, VOnACabledPortCutsItsCableAsOneUndoableStep) {
    const NodeId lfo = add(NodeType::LFO, 40, 10);
    const NodeId knob = add(NodeType::SubpatchKnob, 0, 0, 3);
    *subpatchIdOf(wg.node(knob)) = 3;
    const ContainerModPort m = containerModPortOf(wg.node(knob));
    *m.visible = true;
    refreshContainerPorts(e, 3);
    ASSERT_EQ(gui(container).widgets.size(), 1u);
    const GUIPort* port = containerModPortOn(gui(container), wg.node(knob));
    ASSERT_NE(port, nullptr);
    ASSERT_TRUE(port->visible);
    ASSERT_EQ(wg.connect(lfo, 0, knob, 0), Error::None);
    e.connections.push_back({lfo, knob, 0, 0});
    auto cabled = [&] {
        const bool listed = std::any_of(e.connections.begin(), e.connections.end(), [&](const Connection& c) {
            return c.source == lfo && c.target == knob && c.source_port == 0 && c.target_port == 0;
        });
        EXPECT_EQ(listed, inGraph(lfo, 0, knob, 0)) << "the editor and the engine disagree";
        return listed;
    };
    auto expectShown = [&](bool shown) {
        EXPECT_EQ(port->visible, shown);
        EXPECT_EQ(*m.visible, shown);
    };
    // What a save writes: the knob's port shown and its cable, or neither.
    auto expectSaved = [&](bool there, const char* when) {
        const std::string text = stringifyPatch(buildSaveRecord(e));
        const std::string flag = std::string("\"container_mod_visible\":") + (there ? "true" : "false");
        EXPECT_NE(text.find(flag), std::string::npos) << when << "\n" << text;
        EXPECT_EQ(text.find("\"connections\":[]") == std::string::npos, there) << when << "\n" << text;
    };
    // The click, then the engine's block and a frame that takes its answers.
    auto v = [&] {
        clickDrawn(557 + 184 + 10, 260);
        engine();
        frame({});
    };
    // An undo or a redo, then the engine's block and a frame: the cable and
    // the port are both there or both gone.
    auto stepped = [&](Error (*step)(), bool there, const char* when) {
        ASSERT_EQ(step(), Error::None) << when;
        engine();
        frame({});
        EXPECT_EQ(cabled(), there) << when;
        expectShown(there);
        expectSaved(there, when);
    };
    v();
    expectShown(false);
    EXPECT_FALSE(cabled());
    expectSaved(false, "V");

    stepped(undo, true, "undo");
    EXPECT_EQ(undo(), Error::NothingToUndo);
    // The redo is the whole step again, not the cut alone.
    stepped(redo, false, "redo");
    EXPECT_EQ(redo(), Error::NothingToRedo);
    stepped(undo, true, "undo again");
    stepped(redo, false, "redo again");

    v();  // shown again, with nothing on it
    expectShown(true);
    EXPECT_FALSE(cabled());
}

TEST_F(SubpatchControls, ALabelKeepsFifteenOfSixteenTypedCharacters) {
    const NodeId knob = control(NodeType::SubpatchKnob, 0);
    clickDrawn(826 + 30, 258);  // select it
    clickDrawn(818 + 80, 230 - 14);  // its label, in the Label row
    ASSERT_EQ(e.signal_views.label_edit_control, knob);
    for (const char ch : std::string("abcdefghijklmnop")) {
        pushTypedChar(static_cast<uint32_t>(ch));
        frame({});
        drawInspectorPanel(e);
    }
    const auto& st = wg.node(knob).stateAs<SubpatchKnob::State>();
    EXPECT_EQ(std::string(st.label, st.label_len), "abcdefghijklmno");
}

// "Save Subpatch" and the box rebuilds, over a subpatch holding one Gain,
// in a working folder of the test's own with a "data" folder in it.
struct SubpatchSaving : SubpatchControls {
    std::filesystem::path dir, old_cwd;
    NodeId inner = 0;
    void SetUp() override {
        SubpatchControls::SetUp();
        inner = add(NodeType::Gain, 0, 0, 3);
        name("bass");
        old_cwd = std::filesystem::current_path();
        char tmpl[] = "/tmp/vt_inspector_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
        std::filesystem::current_path(dir);
        std::filesystem::create_directory("data");
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
        SubpatchControls::TearDown();
    }
    void name(std::string_view n) {
        SubpatchEntry& entry = e.subpatch_entries[3];
        std::memset(entry.name, 0, sizeof entry.name);
        std::memcpy(entry.name, n.data(), n.size());
        entry.name_len = static_cast<uint8_t>(n.size());
    }
    // The button's click, with what it logged.
    std::string clickSave() {
        testing::internal::CaptureStderr();
        clickDrawn(35 + 8 + 122, 300 - 82);
        return testing::internal::GetCapturedStderr();
    }
    // What a failed save says over the window, which Enter then takes away.
    std::string notice() {
        const std::string said = e.subpatch_save_failure;
        frame({.keys = {kKeyEnter}});
        frame({});
        EXPECT_TRUE(e.subpatch_save_failure.empty());
        return said;
    }
    // Every path under the working folder.
    std::vector<std::string> tree() const {
        std::vector<std::string> paths;
        for (const auto& f : std::filesystem::recursive_directory_iterator(dir))
            paths.push_back(std::filesystem::relative(f.path(), dir).string());
        std::sort(paths.begin(), paths.end());
        return paths;
    }
};

TEST_F(SubpatchSaving, SaveSubpatchWritesTheContainersSubpatch) {
    e.files.loaded[3] = true;  // the subpatches tab listed the folder before
    EXPECT_EQ(clickSave().find("error"), std::string::npos);
    EXPECT_FALSE(e.files.loaded[3]);  // and lists it again, new file included
    std::ifstream f("data/subpatches/bass.subpatch");
    ASSERT_TRUE(f.is_open());
    std::stringstream text;
    text << f.rdbuf();
    const std::string type = std::string("\"").append(nodeTypeName(NodeType::Gain)).append("\"");
    EXPECT_NE(text.str().find(type), std::string::npos) << type;
    EXPECT_TRUE(std::regex_search(text.str(), std::regex("\"version\"\\s*:\\s*0[,}\\s]")));
}

// Missing folders are made; one that cannot be made (a plain file named
// "data") is logged and said, and nothing is written.
TEST_F(SubpatchSaving, MissingFoldersAreMadeAndOneThatCannotBeIsSaidWithNothingWritten) {
    for (const bool data_is_a_file : {false, true}) {
        std::filesystem::remove_all("data");
        if (data_is_a_file) std::ofstream("data") << "x";
        const std::string log = clickSave();
        if (data_is_a_file) {
            EXPECT_NE(log.find("error: Failed to save subpatch: error.NotDir\n"), std::string::npos) << log;
            EXPECT_EQ(notice(), "Could not save subpatch: error.NotDir");
            EXPECT_EQ(tree(), std::vector<std::string>{"data"});
        } else {
            EXPECT_EQ(log.find("error"), std::string::npos) << log;
            EXPECT_EQ(tree(), (std::vector<std::string>{"data", "data/subpatches", "data/subpatches/bass.subpatch"}));
        }
    }
}

TEST_F(SubpatchSaving, ANameThatLeavesTheFolderIsRefused) {
    for (const char* unsafe : {"../up", "a/b", "a\\b"}) {
        name("");
        typeName(unsafe);
        ASSERT_EQ(std::string(e.subpatch_entries[3].name, e.subpatch_entries[3].name_len), unsafe);
        focused_text_field = nullptr;
        EXPECT_NE(clickSave().find("error: Failed to save subpatch: error.InvalidCharacter\n"), std::string::npos)
            << unsafe;
        EXPECT_EQ(notice(), "Could not save subpatch: error.InvalidCharacter") << unsafe;
        EXPECT_EQ(tree(), std::vector<std::string>{"data"}) << unsafe;
        EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "up.subpatch"));
    }
}

TEST_F(SubpatchSaving, ALayoutEditRebuildsTheContainersBox) {
    ASSERT_EQ(gui(container).width, 7);
    clickCell(35 + 148 + 12);  // W- on the automatic width
    EXPECT_EQ(state().override_width, 6);
    EXPECT_EQ(gui(container).width, 6);

    // A port given an offset moves on the box.
    const NodeId port = add(NodeType::SubpatchInput, 0, 10, 3);
    rebuildContainer(e, container);
    ASSERT_EQ(gui(container).ports.size(), 1u);
    EXPECT_FLOAT_EQ(gui(container).ports[0].position, 2.0f);
    clickDrawn(296 + 232 + 10, 260);  // "+" of the first Inputs row: automatic 3, half a cell down
    EXPECT_FLOAT_EQ(wg.node(port).stateAs<SubpatchPortState>().container_grid_pos, 3.5f);
    ASSERT_EQ(gui(container).ports.size(), 1u);
    EXPECT_FLOAT_EQ(gui(container).ports[0].position, 3.5f);
}

TEST_F(SubpatchingTab, EveryKeystrokeInTheNameFieldRenamesTheSubpatch) {
    nameSubpatch("bass");
    typeName("2");
    EXPECT_EQ(subpatchName(), "bass2");
    // Leaving the container gives the keyboard back.
    e.selection = {};
    frame({});
    EXPECT_EQ(focused_text_field, nullptr);
}

// A letter and Escape typed in one frame: the name shown and the name the
// subpatch keeps are the same, as when they come in frames of their own.
TEST_F(SubpatchingTab, ALetterTypedWithEscapeInOneFrameRenamesTheSubpatch) {
    nameSubpatch("Drums");
    typeName("");
    ASSERT_EQ(focused_text_field, &e.signal_views.name_field);
    pushTypedChar('K');
    frame({.keys = {kKeyEscape}});
    drawInspectorPanel(e);
    EXPECT_EQ(focused_text_field, nullptr);
    const SignalViews& v = e.signal_views;
    EXPECT_EQ(std::string(v.container_name, v.container_name_len), "DrumsK");
    EXPECT_EQ(subpatchName(), "DrumsK");
}

TEST_F(SubpatchingTab, ANameFieldNoLongerDrawnGivesTheKeyboardBack) {
    typeName("2");
    ASSERT_EQ(focused_text_field, &e.signal_views.name_field);
    // Whole frames: the editor's input, then everything drawn.
    auto window = [&](const test::Frame& f) {
        frame(f);
        panelsFrame(e);
    };
    window({});
    EXPECT_EQ(focused_text_field, &e.signal_views.name_field);  // drawn: kept

    // Another tab: the field is not drawn any more.
    pointAtUi(43 + 55, 300 + 17);  // "Parameters"
    window({});
    window({.left = true});
    window({});
    ASSERT_EQ(in().selected_tab, InspectorTab::Parameters);
    EXPECT_EQ(focused_text_field, nullptr);

    // The canvas takes presses again: one on empty canvas clears the selection.
    ASSERT_EQ(e.selection.size(), 1u);
    pointAtUi(1200, 900);
    window({});
    window({.left = true});
    window({});
    EXPECT_TRUE(e.selection.empty());
}

}  // namespace
}  // namespace vt
