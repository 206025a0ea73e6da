// The bulk edits as steps of the edit history: cut, paste, grouping and a
// loaded subpatch file each undo and redo whole; a delete's undo shows the
// modulation inputs it cables again, on boxes and on containers, as every
// merge of a document does; nothing is re-made on a level that is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "edit_test_support.h"
#include "editor/canvas_input.h"
#include "editor/clipboard.h"
#include "editor/document_edits.h"
#include "editor/patch_files.h"
#include "editor/subpatch_creation.h"
#include "editor/subpatch_files.h"
#include "editor/subpatch_navigation.h"
#include "engine/block.h"
#include "nodes/audio/mixers.h"
#include "nodes/control/subpatch.h"
#include "patch/patch_file.h"

namespace vt::test {
namespace {

constexpr uint8_t kGainLevelInput = 1;  // the level knob's modulation input

struct Bench : EditBench {
    Bench() { g().paused = 0; }

    // What `f` logs.
    template <class F>
    static std::string logOf(F f) {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    std::vector<NodeId> ofType(NodeType t) {
        std::vector<NodeId> ids;
        for (NodeId id = 1; id < kMaxNodes; ++id)
            if (live(id) && g().node_slots[id].node_type == t) ids.push_back(id);
        return ids;
    }
    size_t liveCount() {
        size_t n = 0;
        for (NodeId id = 1; id < kMaxNodes; ++id) n += live(id);
        return n;
    }
    // The node of this type whose box sits at this cell of the top level.
    NodeId at(NodeType t, int32_t x, int32_t y) {
        for (NodeId id : ofType(t)) {
            const NodeGUI& gui = editor.gui_nodes.at(id);
            if (gui.x == x && gui.y == y && gui.subpatch_id == 0) return id;
        }
        return 0;
    }
    float level(NodeId id) { return g().node_slots[id].stateAs<Gain::State>().level.value; }
    bool showsInput(NodeId id, uint8_t port) {
        const GUIPort* p = findGuiPort(editor.gui_nodes.at(id), port, false);
        return p && p->visible;
    }
    // Every live node has a box, and every box lies on a level with an entry.
    void expectEveryNodeShown() {
        for (NodeId id = 1; id < kMaxNodes; ++id) {
            if (!live(id)) continue;
            auto gui = editor.gui_nodes.find(id);
            ASSERT_NE(gui, editor.gui_nodes.end()) << "node " << id << " has no box";
            const uint16_t sub = gui->second.subpatch_id;
            EXPECT_TRUE(sub == 0 || editor.subpatch_entries.contains(sub)) << "node " << id << " on level " << sub;
        }
    }
    void key(bool EditorState::*flag) {
        editor.*flag = true;
        EXPECT_EQ(copyCutPaste(editor), Error::None);
        editor.*flag = false;
    }
    void paste(const PatchDocument& d) {
        editor.clipboard.content = d;
        editor.clipboard.valid = true;
        key(&EditorState::paste_requested);
    }
    // A subpatch file loaded and set down where the mouse is.
    void setDownSubpatchFile(const char* path) {
        ASSERT_EQ(loadSubpatchFile(editor, path), Error::None);
        ui_input.click = true;
        placementModeStep(editor);
        ui_input.click = false;
    }
};

// One way of merging a document into the project, for the tables of them.
struct MergeCase {
    const char* name;
    void (*merge)(Bench&, const PatchDocument&);
};

// An oscillator into a gain whose level an LFO modulates, the gain into an
// output: the gain's level is set and its modulation input shown.
struct Chain {
    NodeId osc, lfo, gain, out;
    explicit Chain(Bench& b, uint16_t level = 0) {
        osc = b.add(NodeType::WaveformOsc, 0, 0, level);
        lfo = b.add(NodeType::LFO, 0, 10, level);
        gain = b.add(NodeType::Gain, 10, 0, level);
        out = b.add(NodeType::AudioOutput, 20, 0, level);
        b.wire(osc, 0, gain, 0);
        b.wire(lfo, 0, gain, kGainLevelInput);
        b.wire(gain, 0, out, 0);
        b.g().node_slots[gain].stateAs<Gain::State>().level.value = 0.25f;
        showModulationPort(b.editor.gui_nodes.at(gain), NodeType::Gain, kGainLevelInput);
    }
};

TEST(CutUndo, CutNodesComeBackWholeInOneStepAndRedoCutsThemAgain) {
    // Cut with and without a container in the selection: a plain cut and one
    // that takes a subpatch with it.
    for (bool with_container : {false, true}) {
        SCOPED_TRACE(with_container ? "with a container" : "plain nodes");
        Bench b;
        const NodeId keep = b.add(NodeType::Gain, 40, 40);
        Chain c(b);
        const NodeId older = b.add(NodeType::Gain, 60, 40);
        b.wire(keep, 0, older, 0);
        EditorAction record = EditorAction::connect(keep, older, 0, 0);
        ASSERT_EQ(undoPush(std::move(record)), Error::None);
        uint16_t sub = 0;
        NodeId box = 0;
        if (with_container) {
            sub = 7;
            b.editor.subpatch_entries[sub] = SubpatchEntry{sub, 0, "inner", 5};
            box = b.add(NodeType::SubpatchContainer, 30, 20);
            b.g().node_slots[box].stateAs<SubpatchContainer::State>().subpatch_id = sub;
            b.add(NodeType::Gain, 3, 3, sub);
        }
        const size_t nodes = b.liveCount();
        b.editor.selection = {c.lfo, c.gain};
        if (box) b.editor.selection.insert(box);
        b.key(&EditorState::cut_requested);
        b.drain();
        ASSERT_EQ(b.history().undo_list.size(), 2u);
        EXPECT_TRUE(b.ofType(NodeType::LFO).empty());
        if (with_container) {
            EXPECT_FALSE(b.editor.subpatch_entries.contains(sub));
        }

        ASSERT_EQ(undo(), Error::None);
        b.drain();
        EXPECT_EQ(b.liveCount(), nodes);
        const NodeId gain = b.at(NodeType::Gain, 10, 0);
        ASSERT_TRUE(b.live(gain));
        EXPECT_EQ(b.level(gain), 0.25f);
        EXPECT_EQ(b.editor.gui_nodes.at(gain).x, 10);
        const NodeId lfo = b.ofType(NodeType::LFO).at(0);
        EXPECT_TRUE(b.inGraph(c.osc, 0, gain, 0));
        EXPECT_TRUE(b.inGraph(lfo, 0, gain, kGainLevelInput));
        EXPECT_TRUE(b.inGraph(gain, 0, c.out, 0));
        EXPECT_TRUE(b.inList(lfo, 0, gain, kGainLevelInput));
        EXPECT_TRUE(b.showsInput(gain, kGainLevelInput));
        // The older, unrelated edit is still there to undo, untouched.
        EXPECT_TRUE(b.inGraph(keep, 0, older, 0));
        EXPECT_EQ(b.history().undo_list.size(), 1u);
        if (with_container) {
            const NodeId back = b.ofType(NodeType::SubpatchContainer).at(0);
            const uint16_t s = *subpatchIdOf(b.g().node_slots[back]);
            EXPECT_TRUE(b.editor.subpatch_entries.contains(s));
            size_t inside = 0;
            for (const auto& [id, gui] : b.editor.gui_nodes) inside += gui.subpatch_id == s;
            EXPECT_EQ(inside, 1u);
        }
        b.expectEveryNodeShown();

        ASSERT_EQ(redo(), Error::None);
        b.drain();
        EXPECT_TRUE(b.ofType(NodeType::LFO).empty());
        EXPECT_FALSE(b.live(gain));
        EXPECT_EQ(b.liveCount(), nodes - (with_container ? 4 : 2));
        b.expectEveryNodeShown();
        // And back once more: the redo kept what it took.
        ASSERT_EQ(undo(), Error::None);
        EXPECT_EQ(b.liveCount(), nodes);
    }
}

TEST(PasteUndo, UndoTakesOutThePasteAloneAndRedoPastesAgain) {
    Bench b;
    Chain c(b);
    b.editor.selection = {c.lfo, c.gain};
    b.key(&EditorState::copy_requested);
    const NodeId older = b.add(NodeType::Gain, 60, 40);
    EditorAction connect = EditorAction::connect(c.out, older, 0, 0);
    ASSERT_EQ(undoPush(std::move(connect)), Error::None);
    const size_t nodes = b.liveCount();
    ui_input.mouse_world_x = 900;
    ui_input.mouse_world_y = 900;
    b.key(&EditorState::paste_requested);
    ASSERT_EQ(b.liveCount(), nodes + 2);
    ASSERT_EQ(b.history().undo_list.size(), 2u);

    ASSERT_EQ(undo(), Error::None);
    b.drain();
    EXPECT_EQ(b.liveCount(), nodes);
    EXPECT_EQ(b.ofType(NodeType::LFO), std::vector<NodeId>{c.lfo});
    EXPECT_EQ(b.history().undo_list.size(), 1u);
    b.expectEveryNodeShown();

    ASSERT_EQ(redo(), Error::None);
    b.drain();
    ASSERT_EQ(b.liveCount(), nodes + 2);
    const NodeId pasted = b.ofType(NodeType::Gain).back();
    EXPECT_EQ(b.level(pasted), 0.25f);
    EXPECT_TRUE(b.inGraph(b.ofType(NodeType::LFO).back(), 0, pasted, kGainLevelInput));
    EXPECT_TRUE(b.showsInput(pasted, kGainLevelInput));
}

TEST(GroupingUndo, UndoPutsTheNodesBackOnTheirLevelAndRedoGroupsThemAgain) {
    Bench b;
    Chain c(b);
    b.editor.selection = {c.lfo, c.gain};
    ASSERT_EQ(createSubpatch(b.editor), Error::None);
    const uint16_t sub = b.editor.current_subpatch;
    ASSERT_NE(sub, 0);
    ASSERT_EQ(b.history().undo_list.size(), 1u);
    const size_t grouped = b.liveCount();

    // Undone from inside the new level: the canvas goes back to the top.
    ASSERT_EQ(undo(), Error::None);
    b.drain();
    EXPECT_EQ(b.editor.current_subpatch, 0);
    EXPECT_FALSE(b.editor.subpatch_entries.contains(sub));
    EXPECT_TRUE(b.ofType(NodeType::SubpatchContainer).empty());
    EXPECT_TRUE(b.ofType(NodeType::SubpatchInput).empty());
    EXPECT_TRUE(b.ofType(NodeType::SubpatchOutput).empty());
    const NodeId gain = b.ofType(NodeType::Gain).at(0), lfo = b.ofType(NodeType::LFO).at(0);
    EXPECT_EQ(b.editor.gui_nodes.at(gain).subpatch_id, 0);
    EXPECT_EQ(b.level(gain), 0.25f);
    EXPECT_TRUE(b.inGraph(c.osc, 0, gain, 0));
    EXPECT_TRUE(b.inGraph(lfo, 0, gain, kGainLevelInput));
    EXPECT_TRUE(b.inGraph(gain, 0, c.out, 0));
    EXPECT_TRUE(b.showsInput(gain, kGainLevelInput));
    b.expectEveryNodeShown();

    ASSERT_EQ(redo(), Error::None);
    b.drain();
    EXPECT_EQ(b.liveCount(), grouped);
    const NodeId box = b.ofType(NodeType::SubpatchContainer).at(0);
    const uint16_t again = *subpatchIdOf(b.g().node_slots[box]);
    EXPECT_TRUE(b.editor.subpatch_entries.contains(again));
    EXPECT_EQ(b.editor.gui_nodes.at(b.ofType(NodeType::Gain).at(0)).subpatch_id, again);
    // The cables cross the new border again: the oscillator feeds the inside.
    const NodeId in = b.ofType(NodeType::SubpatchInput).at(0);
    EXPECT_TRUE(b.inGraph(c.osc, 0, in, 0));
    b.expectEveryNodeShown();
}

// What the project plays after an edit and its undo (and redo) is what it
// played before, sample for sample: settings, cables and generic kinds all
// came back.
TEST(BulkUndo, TheProjectSoundsAsBefore) {
    struct Case {
        const char* name;
        void (*edit)(Bench&, const Chain&);
    };
    const Case cases[] = {
        {"cut, undo",
         [](Bench& b, const Chain& c) {
             b.editor.selection = {c.osc, c.lfo, c.gain};
             b.key(&EditorState::cut_requested);
             ASSERT_EQ(undo(), Error::None);
         }},
        {"group, undo",
         [](Bench& b, const Chain& c) {
             b.editor.selection = {c.lfo, c.gain};
             ASSERT_EQ(createSubpatch(b.editor), Error::None);
             ASSERT_EQ(undo(), Error::None);
         }},
        {"group, undo, redo",
         [](Bench& b, const Chain& c) {
             b.editor.selection = {c.lfo, c.gain};
             ASSERT_EQ(createSubpatch(b.editor), Error::None);
             ASSERT_EQ(undo(), Error::None);
             ASSERT_EQ(redo(), Error::None);
         }},
        {"paste, undo",
         [](Bench& b, const Chain& c) {
             b.editor.selection = {c.osc, c.gain};
             b.key(&EditorState::copy_requested);
             b.key(&EditorState::paste_requested);
             ASSERT_EQ(undo(), Error::None);
         }},
    };
    // The output of a gain after the chain, which no edit touches.
    auto render = [](Bench& b, NodeId tail) {
        std::vector<float> out;
        for (int block = 0; block < 8; ++block) {
            EXPECT_EQ(processBlock(b.g()), Error::None);
            const auto left = b.g().pool.audio(b.g().node_slots[tail].outputs[0].buffer).left;
            out.insert(out.end(), left.begin(), left.end());
        }
        return out;
    };
    std::vector<float> before;
    {
        Bench b;
        Chain c(b);
        const NodeId tail = b.add(NodeType::Gain, 40, 0);
        b.wire(c.gain, 0, tail, 0);
        before = render(b, tail);
    }
    ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](float v) { return v != 0; }));
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bench b;
        Chain c(b);
        const NodeId tail = b.add(NodeType::Gain, 40, 0);
        b.wire(c.gain, 0, tail, 0);
        k.edit(b, c);
        b.drain();
        EXPECT_EQ(render(b, tail), before);
    }
}

// A subpatch file whose first subpatch holds a gain fed by a boundary input,
// with a second level the file places beside it (its parent is not in the
// file) and a node without a layout entry: both lie outside the first level.
std::string loosePieces() {
    Bench src;
    src.editor.subpatch_entries[4] = SubpatchEntry{4, 0, "first", 5};
    src.editor.subpatch_entries[9] = SubpatchEntry{9, 4, "beside", 6};
    const NodeId in = src.add(NodeType::SubpatchInput, 0, 0, 4), gain = src.add(NodeType::Gain, 8, 0, 4);
    src.g().node_slots[in].stateAs<SubpatchPortState>().subpatch_id = 4;
    src.wire(in, 0, gain, 0);
    const NodeId other = src.add(NodeType::Gain, 8, 8, 9), lfo = src.add(NodeType::LFO, 0, 8);
    PatchDocument doc = captureNodes(src.editor, {in, gain, other, lfo}, 0);
    doc.layout.pop_back();
    doc.subpatches = {{.id = 4, .parent_id = 0, .name = "first"}, {.id = 9, .parent_id = 77, .name = "beside"}};
    doc.version = 0;
    return stringifyPatch(doc);
}

TEST(SubpatchFileLoad, CancelAndUndoTakeOutEverythingTheLoadAdded) {
    InTempDir tmp;
    std::filesystem::create_directories("data/subpatches");
    std::ofstream("data/subpatches/loose.subpatch") << loosePieces();
    enum class End { Cancel, SetDownThenUndo };
    for (End end : {End::Cancel, End::SetDownThenUndo}) {
        SCOPED_TRACE(end == End::Cancel ? "cancel" : "set down, then undo");
        Bench b;
        const NodeId mine = b.add(NodeType::Gain, 50, 50);
        const size_t entries = b.editor.subpatch_entries.size();
        ASSERT_EQ(loadSubpatchFile(b.editor, "data/subpatches/loose.subpatch"), Error::None);
        ASSERT_EQ(b.liveCount(), 1u + 4 + 1);
        if (end == End::Cancel) {
            cancelNodePlacement(b.editor);
        } else {
            ui_input.click = true;
            placementModeStep(b.editor);
            ASSERT_EQ(b.history().undo_list.size(), 1u);
            b.expectEveryNodeShown();
            ASSERT_EQ(undo(), Error::None);
            b.drain();
        }
        EXPECT_EQ(b.liveCount(), 1u);
        EXPECT_TRUE(b.live(mine));
        EXPECT_EQ(b.editor.gui_nodes.size(), 1u);
        EXPECT_EQ(b.editor.subpatch_entries.size(), entries);
        EXPECT_EQ(b.editor.canvas_mode, CanvasMode::Idle);
        b.expectEveryNodeShown();
        if (end == End::SetDownThenUndo) {
            // Redo brings the whole load back, set down where it was.
            ASSERT_EQ(redo(), Error::None);
            b.drain();
            EXPECT_EQ(b.liveCount(), 1u + 4 + 1);
            ASSERT_EQ(b.ofType(NodeType::SubpatchContainer).size(), 1u);
            b.expectEveryNodeShown();
        }
    }
}

TEST(DeleteUndo, TheBoxShowsTheModulationInputsItsCablesComeBackTo) {
    Bench b;
    Chain c(b);
    b.editor.selection = {c.gain};
    deleteSelection(b.editor);
    b.drain();
    ASSERT_EQ(undo(), Error::None);
    b.drain();
    const NodeId gain = b.ofType(NodeType::Gain).at(0);
    ASSERT_TRUE(b.inGraph(c.lfo, 0, gain, kGainLevelInput));
    EXPECT_TRUE(b.showsInput(gain, kGainLevelInput));
    // The save says so too.
    const PatchDocument doc = buildSaveRecord(b.editor);
    for (const LayoutEntry& l : doc.layout) {
        if (l.node_id == gain) {
            EXPECT_EQ(l.visible_mod_ports, std::string(1, char(kGainLevelInput)));
        }
    }
}

// Whatever merges a document into the project shows every modulation input
// a cable of it ends at, though the document's layout does not list it, and
// a save keeps it shown. The document: a gain whose level an LFO modulates,
// the gain's input hidden; the gain comes first, so a loaded file carries
// its box to where it is set down.
TEST(DocumentMerge, EveryMergeShowsTheModulationInputsItsCablesEndAt) {
    InTempDir tmp;
    PatchDocument doc;
    {
        Bench src;
        const NodeId gain = src.add(NodeType::Gain, 10, 0), lfo = src.add(NodeType::LFO, 0, 10);
        src.wire(lfo, 0, gain, kGainLevelInput);
        ASSERT_FALSE(src.showsInput(gain, kGainLevelInput));
        doc = buildSaveRecord(src.editor);
    }
    for (const LayoutEntry& l : doc.layout) ASSERT_TRUE(l.visible_mod_ports.empty());
    std::filesystem::create_directories("data/subpatches");
    std::ofstream("data/subpatches/hidden.subpatch") << stringifyPatch(doc);
    std::ofstream("data/hidden.patch") << stringifyPatch(doc);

    const MergeCase cases[] = {
        {"paste", [](Bench& b, const PatchDocument& d) { b.paste(d); }},
        {"subpatch file, set down",
         [](Bench& b, const PatchDocument&) { b.setDownSubpatchFile("data/subpatches/hidden.subpatch"); }},
        {"patch file",
         [](Bench& b, const PatchDocument&) { ASSERT_EQ(loadPatchFile(b.editor, "data/hidden.patch"), Error::None); }},
        {"undo of a delete",
         [](Bench& b, const PatchDocument&) {
             // Made here with the input hidden, so the delete keeps none shown.
             const NodeId gain = b.add(NodeType::Gain, 10, 0), lfo = b.add(NodeType::LFO, 0, 10);
             b.wire(lfo, 0, gain, kGainLevelInput);
             b.editor.selection = {gain};
             deleteSelection(b.editor);
             b.drain();
             ASSERT_EQ(undo(), Error::None);
         }},
    };
    for (const MergeCase& k : cases) {
        SCOPED_TRACE(k.name);
        Bench b;
        k.merge(b, doc);
        b.drain();
        ASSERT_EQ(b.ofType(NodeType::Gain).size(), 1u);
        const NodeId gain = b.ofType(NodeType::Gain).at(0), lfo = b.ofType(NodeType::LFO).at(0);
        ASSERT_TRUE(b.inList(lfo, 0, gain, kGainLevelInput));
        EXPECT_TRUE(b.showsInput(gain, kGainLevelInput));

        // A save and a load show what was shown before.
        ASSERT_EQ(saveGraphState(b.editor, "data/round_trip.patch"), Error::None);
        const PatchDocument saved = buildSaveRecord(b.editor);
        for (const LayoutEntry& l : saved.layout) {
            if (l.node_id == gain) {
                EXPECT_EQ(l.visible_mod_ports, std::string(1, char(kGainLevelInput)));
            }
        }
        ASSERT_EQ(loadPatchFile(b.editor, "data/round_trip.patch"), Error::None);
        EXPECT_TRUE(b.showsInput(b.ofType(NodeType::Gain).at(0), kGainLevelInput));
    }
}

// A knob inside a subpatch that an LFO one level up cables, the container's
// port standing for it hidden: the outer container, on the top level, stands
// for a level holding the LFO and the inner container, which stands for the
// level holding the knob.
struct CabledContainer {
    static constexpr uint16_t kOuter = 1, kInner = 2;
    NodeId outer, inner, lfo, knob;
    explicit CabledContainer(Bench& b) {
        b.editor.subpatch_entries[kOuter] = SubpatchEntry{kOuter, 0, "outer", 5};
        b.editor.subpatch_entries[kInner] = SubpatchEntry{kInner, kOuter, "inner", 5};
        b.editor.next_subpatch_id = 3;
        outer = b.add(NodeType::SubpatchContainer, 0, 0);
        b.g().node_slots[outer].stateAs<SubpatchContainer::State>().subpatch_id = kOuter;
        inner = b.add(NodeType::SubpatchContainer, 10, 0, kOuter);
        b.g().node_slots[inner].stateAs<SubpatchContainer::State>().subpatch_id = kInner;
        lfo = b.add(NodeType::LFO, 0, 0, kOuter);
        knob = b.add(NodeType::SubpatchKnob, 5, 5, kInner);
        rebuildContainer(b.editor, inner);
        rebuildContainer(b.editor, outer);
        b.wire(lfo, 0, knob, 0);
    }
};

// The modulation port a knob stands for on the box of its level's container:
// null when the container or its box is missing.
const GUIPort* containerPortOf(Bench& b, NodeId knob) {
    const auto& s = b.g().node_slots[knob].stateAs<SubpatchKnob::State>();
    const auto box = b.editor.gui_nodes.find(findContainer(b.g(), s.subpatch_id));
    if (box == b.editor.gui_nodes.end()) return nullptr;
    return containerModPortOn(box->second, b.g().node_slots[knob]);
}

// A cable into a container's modulation port is kept as a cable to the knob
// inside; whatever merges a document shows the port, a later rebuild of the
// container's box keeps it shown and a save keeps it so.
TEST(DocumentMerge, EveryMergeShowsTheContainerPortsItsCablesEndAt) {
    InTempDir tmp;
    PatchDocument doc;
    {
        Bench src;
        const CabledContainer c(src);
        ASSERT_NE(containerPortOf(src, c.knob), nullptr);
        ASSERT_FALSE(containerPortOf(src, c.knob)->visible);
        doc = buildSaveRecord(src.editor);
        ASSERT_EQ(saveSubpatch(src.editor, CabledContainer::kOuter), Error::None);
    }
    std::ofstream("data/hidden.patch") << stringifyPatch(doc);

    const MergeCase cases[] = {
        {"paste", [](Bench& b, const PatchDocument& d) { b.paste(d); }},
        {"subpatch file, set down",
         [](Bench& b, const PatchDocument&) { b.setDownSubpatchFile("data/subpatches/outer.subpatch"); }},
        {"patch file",
         [](Bench& b, const PatchDocument&) { ASSERT_EQ(loadPatchFile(b.editor, "data/hidden.patch"), Error::None); }},
        {"undo of deleting the outer container",
         [](Bench& b, const PatchDocument&) {
             const CabledContainer c(b);
             b.editor.selection = {c.outer};
             deleteSelection(b.editor);
             b.drain();
             ASSERT_EQ(undo(), Error::None);
         }},
        {"undo of deleting the knob",
         [](Bench& b, const PatchDocument&) {
             const CabledContainer c(b);
             enterSubpatch(b.editor, CabledContainer::kInner);
             b.editor.selection = {c.knob};
             deleteSelection(b.editor);
             b.drain();
             ASSERT_EQ(undo(), Error::None);
             b.drain();
             enterSubpatch(b.editor, 0);
         }},
        {"undo of deleting the knob and a container beside it",
         [](Bench& b, const PatchDocument&) {
             // With a container the delete takes the nodes as one document,
             // and its undo refreshes the level's container last.
             const CabledContainer c(b);
             b.editor.subpatch_entries[3] = SubpatchEntry{3, CabledContainer::kInner, "beside", 6};
             const NodeId beside = b.add(NodeType::SubpatchContainer, 20, 20, CabledContainer::kInner);
             b.g().node_slots[beside].stateAs<SubpatchContainer::State>().subpatch_id = 3;
             enterSubpatch(b.editor, CabledContainer::kInner);
             b.editor.selection = {c.knob, beside};
             deleteSelection(b.editor);
             b.drain();
             ASSERT_EQ(undo(), Error::None);
             enterSubpatch(b.editor, 0);
         }},
    };
    for (const MergeCase& k : cases) {
        SCOPED_TRACE(k.name);
        Bench b;
        k.merge(b, doc);
        b.drain();
        ASSERT_EQ(b.ofType(NodeType::SubpatchKnob).size(), 1u);
        const NodeId knob = b.ofType(NodeType::SubpatchKnob).at(0), lfo = b.ofType(NodeType::LFO).at(0);
        ASSERT_TRUE(b.inList(lfo, 0, knob, 0));
        const GUIPort* port = containerPortOf(b, knob);
        ASSERT_NE(port, nullptr);
        EXPECT_TRUE(port->visible);
        const NodeId inner = findContainer(b.g(), b.g().node_slots[knob].stateAs<SubpatchKnob::State>().subpatch_id);
        rebuildContainer(b.editor, inner);
        EXPECT_TRUE(containerPortOf(b, knob)->visible) << "after a rebuild of the box";

        // A save lists the port as shown, and a load shows it.
        const PatchDocument saved = buildSaveRecord(b.editor);
        const auto entry = std::find_if(saved.layout.begin(), saved.layout.end(),
                                        [&](const LayoutEntry& l) { return l.node_id == inner; });
        ASSERT_NE(entry, saved.layout.end());
        EXPECT_NE(entry->visible_mod_ports.find(char(containerPortOf(b, knob)->index)), std::string::npos);
        ASSERT_EQ(saveGraphState(b.editor, "data/round_trip.patch"), Error::None);
        ASSERT_EQ(loadPatchFile(b.editor, "data/round_trip.patch"), Error::None);
        const GUIPort* loaded = containerPortOf(b, b.ofType(NodeType::SubpatchKnob).at(0));
        ASSERT_NE(loaded, nullptr);
        EXPECT_TRUE(loaded->visible);
    }
}

// A cable drawn inside the knob's own level ends at the knob's box, not at
// the container: a load leaves the container's port as it was saved.
TEST(DocumentMerge, ACableInsideTheKnobsLevelLeavesTheContainerPortHidden) {
    InTempDir tmp;
    {
        Bench src;
        src.editor.subpatch_entries[1] = SubpatchEntry{1, 0, "inner", 5};
        const NodeId box = src.add(NodeType::SubpatchContainer);
        src.g().node_slots[box].stateAs<SubpatchContainer::State>().subpatch_id = 1;
        const NodeId lfo = src.add(NodeType::LFO, 0, 0, 1), knob = src.add(NodeType::SubpatchKnob, 5, 5, 1);
        rebuildContainer(src.editor, box);
        src.wire(lfo, 0, knob, 0);
        ASSERT_EQ(saveGraphState(src.editor, "data/inside.patch"), Error::None);
    }
    Bench b;
    ASSERT_EQ(loadPatchFile(b.editor, "data/inside.patch"), Error::None);
    const NodeId knob = b.ofType(NodeType::SubpatchKnob).at(0);
    ASSERT_TRUE(b.inList(b.ofType(NodeType::LFO).at(0), 0, knob, 0));
    const GUIPort* port = containerPortOf(b, knob);
    ASSERT_NE(port, nullptr);
    EXPECT_FALSE(port->visible);
}

// A boundary node a delete took out of a level comes back with its port on
// the level's container, though the level is not shown; a redo takes both.
TEST(DeleteUndo, TheContainerFollowsABoundaryNodeOnALevelNotShown) {
    Bench b;
    b.editor.subpatch_entries[3] = SubpatchEntry{3, 0, "inner", 5};
    const NodeId box = b.add(NodeType::SubpatchContainer);
    auto& cs = b.g().node_slots[box].stateAs<SubpatchContainer::State>();
    cs.subpatch_id = 3;
    const NodeId in = b.add(NodeType::SubpatchInput, 0, 0, 3);
    b.g().node_slots[in].stateAs<SubpatchPortState>().subpatch_id = 3;
    rebuildContainer(b.editor, box);
    ASSERT_EQ(cs.num_inputs, 1);
    enterSubpatch(b.editor, 3);
    b.editor.selection = {in};
    deleteSelection(b.editor);
    b.drain();
    leaveSubpatch(b.editor);
    ASSERT_EQ(cs.num_inputs, 0);

    ASSERT_EQ(undo(), Error::None);
    b.drain();
    EXPECT_EQ(cs.num_inputs, 1);
    EXPECT_EQ(b.editor.gui_nodes.at(box).ports.size(), 1u);
    ASSERT_EQ(redo(), Error::None);
    b.drain();
    EXPECT_EQ(cs.num_inputs, 0);
    EXPECT_TRUE(b.editor.gui_nodes.at(box).ports.empty());
}

// A level that went by an edit the history does not hold (here: removed
// directly): neither a redone add nor an undone delete makes a node there.
TEST(RecordsOnAGoneLevel, MakeNothingWhereNoCanvasShowsItAndTheLogSaysWhy) {
    enum class Step { RedoAdd, UndoDelete };
    for (Step step : {Step::RedoAdd, Step::UndoDelete}) {
        SCOPED_TRACE(step == Step::RedoAdd ? "redo of an add" : "undo of a delete");
        Bench b;
        b.editor.subpatch_entries[3] = SubpatchEntry{3, 0, "inner", 5};
        const NodeId box = b.add(NodeType::SubpatchContainer);
        b.g().node_slots[box].stateAs<SubpatchContainer::State>().subpatch_id = 3;
        const NodeId inner = b.add(NodeType::LFO, 0, 0, 3);
        if (step == Step::RedoAdd) {
            EditorAction add = EditorAction::addNode(5, 5, NodeType::LFO, 0, 3);
            ASSERT_EQ(applyAction(add), Error::None);
            ASSERT_EQ(undoPush(std::move(add)), Error::None);
            b.drain();
            ASSERT_EQ(undo(), Error::None);
        } else {
            b.editor.current_subpatch = 3;
            b.editor.selection = {inner};
            deleteSelection(b.editor);
            b.editor.current_subpatch = 0;
        }
        b.drain();
        beginGraphEdit(b.g());
        removeSubpatch(b.editor, 3);
        rebuildConnectionList(b.editor);
        endGraphEdit(b.g());

        Error err = Error::None;
        const std::string log = Bench::logOf([&] { err = step == Step::RedoAdd ? redo() : undo(); });
        ASSERT_EQ(err, Error::None);
        b.drain();
        EXPECT_TRUE(b.ofType(NodeType::LFO).empty());
        EXPECT_NE(log.find("warning: Not re-creating a LFO node: its subpatch 3 no longer exists"), std::string::npos)
            << log;
        b.expectEveryNodeShown();
        // Taking the refused record back again changes nothing.
        b.add(NodeType::Gain);
        ASSERT_EQ(step == Step::RedoAdd ? undo() : redo(), Error::None);
        b.drain();
        EXPECT_EQ(b.liveCount(), 1u);
    }
}

}  // namespace
}  // namespace vt::test
