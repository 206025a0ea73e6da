/*
 * Tests loading, saving and the unsaved-changes check of patch files through an editor over its
 * own wired graph. Project pairs a graph with an EditorState and adds each node together with its
 * panel, and TempDir gives each test its own folder. Loads must renumber nodes, restore values,
 * layout, subpatches and globals, and leave the project untouched when they fail. Saves must
 * report nodes skipped on load and round-trip every node type to identical audio. The
 * unsaved-changes check must follow each kind of edit and its reversal.
 */
#include "editor/patch_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "editor/subpatch_navigation.h"
#include "engine/block.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/node_create.h"
#include "engine/status_log.h"
#include "engine/fifo_support.h"
#include "engine/test_support.h"
#include "engine/wiring.h"
#include "nodes/audio/io.h"
#include "nodes/audio/mixers.h"
#include "nodes/audio/soundfont_player.h"
#include "nodes/common/plugin_registry.h"
#include "nodes/common/sequence_stores.h"
#include "nodes/common/step_sequence_edits.h"
#include "nodes/common/sf2_builder.h"
#include "nodes/control/subpatch.h"
#include "panels/node_gui.h"
#include "patch/patch_file.h"

namespace vt {
namespace {

// An editor over a graph of its own, with nodes added as the palette adds
// them: a node, then its panel.
struct Project {
    test::WiredGraph wg;
    EditorState editor;

    // The global buffers come from this graph's arena and are freed again by the destructor.
    Project() {
        editor.graph = &wg.g();
        allocGlobalBuffers(wg.arena.allocator());
    }
    ~Project() { freeGlobalBuffers(); }

    NodeId add(NodeType t, int32_t x = 0, int32_t y = 0, uint16_t subpatch = 0) {
        const NodeId id = wg.add(t);
        auto gui = dispatchSetupGUI(wg.node(id), x, y);
        gui->subpatch_id = subpatch;
        editor.gui_nodes[id] = *gui;
        return id;
    }
    Graph& g() { return wg.g(); }
    template <class S>
    S& state(NodeId id) {
        // The node's state viewed as the type S the caller names.
        return wg.node(id).stateAs<S>();
    }
};

struct TempDir {
    // The process id and the test name in the path keep concurrent runs and separate tests out of
    // each other's folders.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("vt_editor_patch_" + std::to_string(::getpid()) + "_" +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempDir() { std::filesystem::create_directories(dir); }
    ~TempDir() { std::filesystem::remove_all(dir); }
    std::string file(const char* name, const std::string& text) const {
        const std::string path = (dir / name).string();
        // Written in binary, so the file holds exactly the given bytes.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
};

// The file's ids 7, 12 and 40 are not kept: the Gain already in the project is replaced, and the
// nodes are renumbered 1 to 3 in file order, so the counter ends at 4. The cables are remapped the
// same way, so 7 to 12 becomes 1 to 2.
TEST(LoadPatch, NodesTakeFreshIdsAndKeepTheirSavedValues) {
    TempDir t;
    const std::string path = t.file(
        "ids.patch",
        "{\"version\":1,\"graph_data\":{\"nodes\":["
        "{\"id\":7,\"node_type\":\"Gain\",\"data\":{\"Gain\":{\"level\":0.5}}},"
        "{\"id\":12,\"node_type\":\"Panner\",\"data\":{\"Panner\":{\"pan\":0.25}}},"
        "{\"id\":40,\"node_type\":\"AudioOutput\",\"data\":{\"AudioOutput\":{\"channel\":0}}}],"
        "\"connections\":[{\"source_node\":7,\"source_port\":0,\"target_node\":12,\"target_port\":0},"
        "{\"source_node\":12,\"source_port\":0,\"target_node\":40,\"target_port\":0}],"
        "\"node_count\":3,\"connection_count\":2},"
        "\"layout_data\":[{\"node_id\":12,\"position\":{\"x\":5,\"y\":6}},{\"node_id\":12,\"position\":{\"x\":9,\"y\":9}},"
        "{\"node_id\":40,\"position\":{\"x\":-3,\"y\":2},\"subpatch_id\":1}],"
        "\"subpatch_entries\":[{\"id\":1,\"parent_id\":0,\"name\":\"inner\"}],\"bpm\":99,\"root_pitch\":62}");
    Project p;
    p.add(NodeType::Gain);
    flag(p.g().paused).store(0);
    testing::internal::CaptureStderr();
    ASSERT_EQ(loadPatchFile(p.editor, path), Error::None);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Node Counter: 4\n"), std::string::npos) << log;

    Graph& g = p.g();
    EXPECT_EQ(g.next_node_id, 4);
    EXPECT_EQ(g.node_slots[1].node_type, NodeType::Gain);
    EXPECT_EQ(g.node_slots[2].node_type, NodeType::Panner);
    EXPECT_EQ(g.node_slots[3].node_type, NodeType::AudioOutput);
    // Only the value comes from the file; the range 0 to 1.5 is the Gain type's own.
    const ModParam& level = p.state<Gain::State>(1).level;
    EXPECT_EQ(level.value, 0.5f);
    EXPECT_EQ(level.min, 0.0f);
    EXPECT_EQ(level.max, 1.5f);
    EXPECT_EQ(p.state<Panner::State>(2).pan.value, 0.25f);
    ASSERT_EQ(p.editor.connections.size(), 2u);
    EXPECT_EQ(p.editor.connections[0].source, 1);
    EXPECT_EQ(p.editor.connections[0].target, 2);
    // The first layout entry of a node counts; a node without one sits at (0, 0).
    EXPECT_EQ(p.editor.gui_nodes.at(2).x, 5);
    EXPECT_EQ(p.editor.gui_nodes.at(1).x, 0);
    EXPECT_EQ(p.editor.gui_nodes.at(3).subpatch_id, 1);
    // One past the highest subpatch id in the file.
    EXPECT_EQ(p.editor.next_subpatch_id, 2);
    EXPECT_EQ(std::string(p.editor.subpatch_entries.at(1).name), "inner");
    EXPECT_EQ(globalBpm.load(), 99.0f);
    EXPECT_EQ(globalRootPitch.load(), 62);
    EXPECT_EQ(p.editor.current_patch_path, path);
    // The transport is as the user left it.
    EXPECT_EQ(flag(g.paused).load(), 0);
    // Tempo and root pitch are process-wide and are put back for later tests.
    setGlobalBpm(120);
    globalRootPitch.store(60);
}

TEST(LoadPatch, ABrokenFileLeavesTheProjectAsItWas) {
    TempDir t;
    Project src;
    const NodeId gain = src.add(NodeType::Gain, 3, 4);
    const NodeId out = src.add(NodeType::AudioOutput, 8, 4);
    ASSERT_EQ(src.wg.connect(gain, 0, out, 0), Error::None);
    const std::string good = stringifyPatch(buildSaveRecord(src.editor));

    Project p;
    p.add(NodeType::Panner, 1, 1);
    p.editor.current_patch_path = "before.patch";
    const std::string path = (t.dir / "broken.patch").string();
    testing::internal::CaptureStderr();
    // Every proper prefix of a valid save, from empty to one byte short, must be refused. The
    // Panner, the id counter and the patch path all stay as they were.
    for (size_t n = 0; n < good.size(); ++n) {
        t.file("broken.patch", good.substr(0, n));
        ASSERT_NE(loadPatchFile(p.editor, path), Error::None) << n;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(p.editor.current_patch_path, "before.patch");
    ASSERT_EQ(p.editor.gui_nodes.size(), 1u);
    EXPECT_EQ(p.g().node_slots[1].node_type, NodeType::Panner);
    EXPECT_EQ(p.g().next_node_id, 2);
    EXPECT_EQ(loadPatchFile(p.editor, (t.dir / "none.patch").string()), Error::FileNotFound);
}

// A named pipe called like a patch is refused before anything is read or
// replaced, without waiting for a writer.
TEST(LoadPatch, ANamedPipeIsRefusedAtOnceAndTheProjectStays) {
    TempDir t;
    Project p;
    p.add(NodeType::Panner, 1, 1);
    p.editor.current_patch_path = "before.patch";
    // A FIFO named like a patch file; returnsWithoutAWriter checks that the load returns even
    // though nothing ever writes to the pipe.
    const test::Fifo fifo((t.dir / "pipe.patch").string());
    Error got = Error::None;
    ASSERT_TRUE(test::returnsWithoutAWriter(fifo, [&] { got = loadPatchFile(p.editor, fifo.path); }));
    EXPECT_EQ(got, Error::InvalidFile);
    EXPECT_EQ(p.editor.current_patch_path, "before.patch");
    ASSERT_EQ(p.editor.gui_nodes.size(), 1u);
    EXPECT_EQ(p.g().node_slots[1].node_type, NodeType::Panner);
}

// The players of a loaded patch that name one SoundFont share one decode.
TEST(LoadPatch, PlayersNamingOneSoundFontShareOneDecode) {
    TempDir t;
    const std::vector<uint8_t> sf2 = test::buildTinySf2({"Sine"});
    const std::string font = t.file("f.sf2", std::string(sf2.begin(), sf2.end()));
    std::string saved;
    {
        Project src;
        for (int i = 0; i < 3; ++i) {
            auto& s = src.state<SoundFontPlayer::State>(src.add(NodeType::SoundFontPlayer, 10 * i, 0));
            ASSERT_EQ(storePath(s.sf2_path, s.sf2_path_len, font), Error::None);
        }
        saved = stringifyPatch(buildSaveRecord(src.editor));
    }
    const std::string path = t.file("players.patch", saved);
    Project p;
    testing::internal::CaptureStderr();
    ASSERT_EQ(loadPatchFile(p.editor, path), Error::None);
    testing::internal::GetCapturedStderr();
    for (NodeId id = 1; id <= 3; ++id) EXPECT_NE(p.state<SoundFontPlayer::State>(id).font.current, nullptr) << id;
    // Three players naming the same path leave one live decoded file.
    EXPECT_EQ(liveSoundFontFiles(), 1);
}

TEST(SavePatch, SkippedNodesAreReportedAndWarnedAboutBeforeSavingOverTheFile) {
    TempDir t;
    const std::string path = t.file(
        "skip.patch",
        "{\"version\":1,\"graph_data\":{\"nodes\":[{\"id\":1,\"node_type\":\"NoSuchNode\",\"data\":{}},"
        "{\"id\":2,\"node_type\":\"Gain\",\"data\":{\"Gain\":{}}}],\"connections\":[],\"node_count\":2,"
        "\"connection_count\":0},\"layout_data\":[]}");
    Project p;
    testing::internal::CaptureStderr();
    ASSERT_EQ(loadPatchFile(p.editor, path), Error::None);
    // The unknown type is skipped while the Gain still loads; the count goes both to stderr and to
    // the status log.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("info: Skipped 1 node(s) during loading"), std::string::npos);
    EXPECT_EQ(p.editor.skipped_on_load, 1u);
    auto lines = statusLogLines(statusLog());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Skipped 1 node(s) during loading"), lines.end());

    testing::internal::CaptureStderr();
    ASSERT_EQ(saveGraphState(p.editor, path), Error::None);
    // Saving over the file the skips came from warns and then clears the count. The folder still
    // holds just that one file afterwards.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("warning: Saving over"), std::string::npos);
    EXPECT_EQ(p.editor.skipped_on_load, 0u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(t.dir), {}), 1);
    // A save into a missing folder fails and keeps the earlier patch path.
    EXPECT_EQ(saveGraphState(p.editor, (t.dir / "no" / "x.patch").string()), Error::FileNotFound);
    EXPECT_EQ(p.editor.current_patch_path, path);
}

// A Pack listed before the knob that feeds it keeps both cables: its kind
// is taken back from its input, not from its list output.
TEST(SaveAndLoad, AGenericNodeSettlesFromItsSavedInputKinds) {
    TempDir t;
    const std::string path = (t.dir / "pack.patch").string();
    Project a;
    const NodeId pack = a.add(NodeType::Pack4), count = a.add(NodeType::ListCount);
    const NodeId knob = a.add(NodeType::SubpatchKnob), unpack = a.add(NodeType::Unpack4);
    const std::vector<Connection> cables{{knob, pack, 0, 0}, {pack, unpack, 0, 0}, {pack, count, 0, 0}};
    for (const Connection& c : cables) ASSERT_EQ(a.wg.connect(c.source, c.source_port, c.target, c.target_port), Error::None);
    // The editor's cable list is set to match the graph's cables; the save reads its cables from
    // there.
    a.editor.connections = cables;
    testing::internal::CaptureStderr();
    ASSERT_EQ(saveGraphState(a.editor, path), Error::None);

    Project b;
    ASSERT_EQ(loadPatchFile(b.editor, path), Error::None);
    const std::string log = testing::internal::GetCapturedStderr();
    // Stderr is captured across both the save and the load, so any connection failure during the
    // load shows up in the log.
    EXPECT_EQ(log.find("Failed to connect"), std::string::npos) << log;
    EXPECT_EQ(b.editor.connections.size(), cables.size());
    EXPECT_EQ(b.wg.node(pack).inputs[0].kind, PortKind::Control);
    EXPECT_EQ(b.wg.node(pack).outputs[0].kind, PortKind::ControlList);
    EXPECT_EQ(b.wg.node(count).inputs[0].kind, PortKind::ControlList);
}

// The samples of the output node over `blocks` blocks from a fresh start.
std::vector<float> render(Graph& g, NodeId output, int blocks) {
    // The clock phase and the reset edge are cleared and the graph is unpaused, so every call
    // starts from the same point; each block adds its left channel, then its right.
    globalClockPhase = 0;
    previousResetRequest = false;
    flag(g.paused).store(0);
    std::vector<float> out;
    for (int b = 0; b < blocks; ++b) {
        EXPECT_EQ(processBlock(g), Error::None);
        const Node& n = g.node_slots[output];
        const AudioBuffer& mix = AudioOutput::mixed(n);
        out.insert(out.end(), mix.left.begin(), mix.left.begin() + block_size);
        out.insert(out.end(), mix.right.begin(), mix.right.begin() + block_size);
    }
    return out;
}

// Every parameter away from its default, so a value lost on the way shows.
void moveParameters(const NodeTypeSpec& spec, void* state) {
    for (const FieldDesc& d : spec.fields) {
        if (d.kind != FieldKind::ModParam) continue;
        auto* params = static_cast<ModParam*>(d.at(state));
        // Each value is set 37% of the way from min to max; for a 0 to 1.5 range that is 0.555.
        for (size_t i = 0; i < d.count; ++i) params[i].value = params[i].min + 0.37f * (params[i].max - params[i].min);
    }
}

TEST(SaveAndLoad, APatchOfEveryNodeTypeRendersTheSameAudio) {
    TempDir t;
    Project a;
    std::vector<NodeId> ids;
    // Types that share PluginNode's setup hook are left out; each remaining node sits at x equal
    // to its index in ids.
    for (uint16_t i = 1; i < kNodeTypeCount; ++i) {
        const auto type = static_cast<NodeType>(i);
        const NodeTypeSpec* spec = nodeTypeSpec(type);
        if (!spec || spec->hooks.setup == nodeTypeSpec(NodeType::PluginNode)->hooks.setup) continue;
        const NodeId id = a.add(type, static_cast<int32_t>(ids.size()), 0);
        if (a.wg.node(id).state) moveParameters(*spec, a.wg.node(id).state);
        ids.push_back(id);
    }
    // An audible path through a portal and a subpatch boundary:
    // clock -> gate-to-control -> control-to-audio -> gain -> portal ~ portal -> subpatch in -> panner -> widener -> out.
    auto find = [&](NodeType type) {
        for (NodeId id : ids)
            if (a.wg.node(id).node_type == type) return id;
        return NodeId{0};
    };
    auto& portal_in = a.state<PortalState>(find(NodeType::PortalIn));
    auto& portal_out = a.state<PortalState>(find(NodeType::PortalOut));
    for (PortalState* s : {&portal_in, &portal_out}) {
        // Both portals are given the same name "bus", three bytes with no terminator, with the
        // length set to match.
        std::memcpy(s->channel_name, "bus", 3);
        s->channel_name_len = 3;
    }
    a.state<SubpatchContainer::State>(find(NodeType::SubpatchContainer)).subpatch_id = 1;
    a.state<SubpatchPortState>(find(NodeType::SubpatchInput)).subpatch_id = 1;
    a.editor.gui_nodes.at(find(NodeType::SubpatchInput)).subpatch_id = 1;
    a.editor.subpatch_entries[1] = SubpatchEntry{1, 0, "inner", 5};
    // The container shows what is inside it, as the editor keeps it (a load
    // makes every container again from its inside).
    refreshContainerPorts(a.editor, 1);
    const NodeType chain[] = {NodeType::GlobalClock,   NodeType::GateToControl, NodeType::ControlToAudio,
                              NodeType::Gain,          NodeType::PortalIn};
    // The audible chain must connect, so each link is asserted.
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        ASSERT_EQ(a.wg.connect(find(chain[i]), 0, find(chain[i + 1]), 0), Error::None) << i;
    const NodeType tail[] = {NodeType::PortalOut, NodeType::SubpatchInput, NodeType::Panner, NodeType::StereoWidener,
                             NodeType::AudioOutput};
    for (size_t i = 0; i + 1 < std::size(tail); ++i)
        ASSERT_EQ(a.wg.connect(find(tail[i]), 0, find(tail[i + 1]), 0), Error::None) << i;
    // Whatever else fits, from each node into the next one.
    for (size_t i = 0; i + 1 < ids.size(); ++i) {
        const Node& s = a.wg.node(ids[i]);
        const Node& d = a.wg.node(ids[i + 1]);
        // A link is tried only where both ports exist and the next node's first input is still
        // free; a refused link is ignored.
        if (s.outputs.empty() || d.inputs.empty() || d.inputs[0].connection_count) continue;
        (void)a.wg.connect(ids[i], 0, ids[i + 1], 0);
    }
    // As in the editor, a modulation input with a cable is shown.
    for (auto& [id, gui] : a.editor.gui_nodes)
        for (GUIPort& p : gui.ports)
            if (p.linked_widget && !p.is_output && a.wg.node(id).inputs[p.index].connection_count) p.visible = true;
    const NodeId out = find(NodeType::AudioOutput);
    const std::vector<float> before = render(a.g(), out, 100);
    // At least one sample is non-zero, so equal renders later cannot pass on silence.
    ASSERT_NE(std::count(before.begin(), before.end(), 0.0f), static_cast<ptrdiff_t>(before.size()));

    const std::string path = (t.dir / "all.patch").string();
    testing::internal::CaptureStderr();
    ASSERT_EQ(saveGraphState(a.editor, path), Error::None);
    Project b;
    ASSERT_EQ(loadPatchFile(b.editor, path), Error::None);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(b.editor.gui_nodes.size(), ids.size());
    // The cable count is compared with what a save of the source would write, not with the
    // editor's list.
    EXPECT_EQ(b.editor.connections.size(), buildSaveRecord(a.editor).connections.size());
    // The loaded document reads back to the same text (before it plays: a
    // matrix sequencer's saved position moves as it runs).
    EXPECT_EQ(stringifyPatch(buildSaveRecord(b.editor)), readRegularFile(path, kMaxPatchFileBytes).value());
    NodeId b_out = 0;
    for (NodeId id = 1; id < b.g().next_node_id; ++id)
        if (b.g().node_slots[id].node_type == NodeType::AudioOutput) b_out = id;
    const std::vector<float> after = render(b.g(), b_out, 100);
    ASSERT_EQ(before.size(), after.size());
    // Byte-for-byte equality of 100 blocks from each project.
    EXPECT_EQ(0, std::memcmp(before.data(), after.data(), before.size() * sizeof(float)));
}

// The project counts as changed after any edit a save would write, and no
// longer once the edit is taken back; saving or loading leaves nothing unsaved.
TEST(UnsavedChanges, EveryKindOfEditCountsAndTakingItBackDoesNot) {
    struct Ctx {
        Project& p;
        NodeId gain, panner;
    };
    struct Case {
        const char* name;
        void (*edit)(Ctx&);
        // Without a reversal the case checks only that the edit counts.
        void (*back)(Ctx&);  // null: nothing takes it back directly
    };
    const Case cases[] = {
        {"a node added", [](Ctx& c) { c.p.add(NodeType::Mixer, 50, 0); }, nullptr},
        {"a node removed", [](Ctx& c) { c.p.editor.gui_nodes.erase(c.panner); }, nullptr},
        {"a cable", [](Ctx& c) { ASSERT_EQ(c.p.wg.connect(c.gain, 0, c.panner, 0), Error::None); },
         [](Ctx& c) { ASSERT_EQ(c.p.wg.disconnect(c.gain, 0, c.panner, 0), Error::None); }},
        {"a knob", [](Ctx& c) { c.p.state<Gain::State>(c.gain).level.value = 0.25f; },
         [](Ctx& c) { c.p.state<Gain::State>(c.gain).level.value = 1.0f; }},
        {"a box moved", [](Ctx& c) { c.p.editor.gui_nodes.at(c.gain).x += 3; },
         [](Ctx& c) { c.p.editor.gui_nodes.at(c.gain).x -= 3; }},
        {"a modulation input shown",
         [](Ctx& c) { showModulationPort(c.p.editor.gui_nodes.at(c.gain), NodeType::Gain, 1); }, nullptr},
        {"a subpatch renamed", [](Ctx& c) { c.p.editor.subpatch_entries.at(1).name[0] = 'X'; },
         [](Ctx& c) { c.p.editor.subpatch_entries.at(1).name[0] = 'i'; }},
        {"a store", [](Ctx&) { ASSERT_TRUE(createStepSequence(sequenceStores())); },
         [](Ctx&) { resetStores(sequenceStores()); }},
        {"the tempo", [](Ctx&) { setGlobalBpm(133); }, [](Ctx&) { setGlobalBpm(120); }},
        {"the root pitch", [](Ctx&) { globalRootPitch.store(61); }, [](Ctx&) { globalRootPitch.store(60); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Tempo, root pitch and the sequence stores are process-wide, so each case starts them
        // from the same values.
        setGlobalBpm(120);
        globalRootPitch.store(60);
        resetStores(sequenceStores());
        Project p;
        Ctx c{p, p.add(NodeType::Gain, 0, 0), p.add(NodeType::Panner, 20, 0)};
        // Subpatch 1 exists and holds a Mixer, so the rename and subpatch cases have something to
        // change.
        p.editor.subpatch_entries[1] = SubpatchEntry{1, 0, "inner", 5};
        p.add(NodeType::Mixer, 0, 20, 1);
        // A project that has never been saved counts as changed.
        EXPECT_TRUE(hasUnsavedChanges(p.editor)) << "never saved";
        markProjectSaved(p.editor);
        EXPECT_FALSE(hasUnsavedChanges(p.editor));
        // Playing changes nothing a save writes.
        for (int i = 0; i < 8; ++i) processBlock(p.g());
        EXPECT_FALSE(hasUnsavedChanges(p.editor));
        k.edit(c);
        EXPECT_TRUE(hasUnsavedChanges(p.editor));
        if (k.back) {
            k.back(c);
            // Reversing the edit clears the changed state, so the check compares the project with
            // what was saved rather than counting edits.
            EXPECT_FALSE(hasUnsavedChanges(p.editor));
        }
    }
    // The stores are cleared again so that later tests start empty.
    resetStores(sequenceStores());
}

TEST(UnsavedChanges, SavingAndLoadingLeaveNone) {
    TempDir t;
    Project p;
    p.add(NodeType::Gain, 0, 0);
    const std::string path = (t.dir / "saved.patch").string();
    testing::internal::CaptureStderr();
    ASSERT_EQ(saveGraphState(p.editor, path), Error::None);
    EXPECT_FALSE(hasUnsavedChanges(p.editor));
    p.add(NodeType::Panner, 20, 0);
    // Loading back the saved file, over the Panner added after the save, leaves nothing unsaved.
    ASSERT_EQ(loadPatchFile(p.editor, path), Error::None);
    EXPECT_FALSE(hasUnsavedChanges(p.editor));
    testing::internal::GetCapturedStderr();
}

}  // namespace
}  // namespace vt
