#pragma once
// An editor over a graph of its own with the process's edit history attached
// to it; the engine's side runs when a test drains the command ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "editor/connection_editing.h"
#include "editor/edit_history.h"
#include "editor/editor_state.h"
#include "editor/node_placement.h"
#include "engine/commands.h"
#include "engine/global_buffers.h"
#include "engine/test_support.h"
#include "panels/node_gui.h"
#include "render/ui_input.h"

namespace vt::test {

struct EditBench {
    WiredGraph wg;
    EditorState editor;

    EditBench() {
        editor.graph = &wg.g();
        allocGlobalBuffers(wg.arena.allocator());
        initEditHistory(editor);
        initEditorServices(editor);
        ui_input = {};
    }
    ~EditBench() {
        freeUndoHistory();
        freeGlobalBuffers();
        ui_input = {};
    }

    Graph& g() { return wg.g(); }
    EditHistory& history() { return editHistory(); }

    // A node with its box, as a bulk edit makes one.
    NodeId add(NodeType t, int32_t x = 0, int32_t y = 0, uint16_t subpatch = 0) {
        const NodeId id = wg.add(t);
        auto gui = dispatchSetupGUI(wg.node(id), x, y);
        gui->subpatch_id = subpatch;
        editor.gui_nodes[id] = *gui;
        return id;
    }
    // A cable made in both the graph and the editor's list.
    void wire(NodeId s, uint8_t sp, NodeId t, uint8_t tp) {
        ASSERT_EQ(wg.connect(s, sp, t, tp), Error::None);
        editor.connections.push_back({s, t, sp, tp});
    }

    // What the engine logged while the commands were carried out.
    std::string engine_log;

    // One block's worth of engine work, then the editor's reply handling.
    void drain() {
        testing::internal::CaptureStderr();
        drainGraphCommands(g());
        engine_log += testing::internal::GetCapturedStderr();
        while (auto r = g().reply_ring->pop()) {
            if (r->kind() == GraphReplyKind::nodeAdded) placePendingNode(editor, r->id(), r->ok);
            else applyConnectionReply(editor, *r);
        }
    }

    bool inGraph(NodeId s, uint8_t sp, NodeId t, uint8_t tp) {
        const ConnList* l = findList(g().outgoing, s, sp);
        return l && std::find(l->begin(), l->end(), ConnectionEnd{t, tp}) != l->end();
    }
    bool inList(NodeId s, uint8_t sp, NodeId t, uint8_t tp) const {
        return std::any_of(editor.connections.begin(), editor.connections.end(), [&](const Connection& c) {
            return c.source == s && c.source_port == sp && c.target == t && c.target_port == tp;
        });
    }
    bool live(NodeId id) { return id != 0 && id < kMaxNodes && g().node_slots[id].id == id; }

    // Fills the command ring so that only `room` more commands fit.
    void fillRing(size_t room = 0) {
        while (commandRingHasRoom(g(), room + 1)) g().command_ring->push(GraphCommand::removeNode(0));
    }
};

// The test runs in a fresh folder of its own with an empty "data" folder in
// it, as the program's working folder has; both go at the end.
struct InTempDir {
    std::filesystem::path old = std::filesystem::current_path();
    std::filesystem::path dir;
    InTempDir() {
        char tmpl[] = "/tmp/vt_editor_XXXXXX";
        dir = mkdtemp(tmpl);
        std::filesystem::current_path(dir);
        std::filesystem::create_directory(dir / "data");
    }
    ~InTempDir() {
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }
};

}  // namespace vt::test
