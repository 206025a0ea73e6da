#include "editor/patch_files.h"

#include <algorithm>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "editor/edit_history.h"
#include "editor/file_browser.h"
#include "editor/subpatch_navigation.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/log.h"
#include "engine/node_create.h"
#include "engine/portals.h"
#include "engine/status_log.h"
#include "engine/typing.h"
#include "engine/wiring.h"
#include "nodes/common/plugin_registry.h"
#include "nodes/common/soundfont.h"
#include "nodes/control/plugin_node.h"
#include "nodes/control/subpatch.h"
#include "patch/patch_file.h"
#include "patch/snapshot.h"

namespace vt {

namespace {

void logConnectError(Error e) { logError("Failed to connect ports: error.%s", errorName(e)); }

}  // namespace

// Inputs after the declared ones are the knobs' modulation inputs.
static size_t declaredInputs(NodeType t) {
    const NodeTypeSpec* spec = nodeTypeSpec(t);
    if (!spec || spec->hooks.setup == PluginNode::setup) return SIZE_MAX;
    return static_cast<size_t>(std::count_if(spec->ports.begin(), spec->ports.end(),
                                             [](const PortDesc& p) { return !p.is_output; }));
}

static bool isModulationPort(const GUIPort& p, size_t declared) { return !p.is_output && p.index >= declared; }

std::string visibleModPorts(const NodeGUI& gui, NodeType type) {
    const size_t declared = declaredInputs(type);
    std::string bytes;
    for (const GUIPort& p : gui.ports)
        if (p.visible && isModulationPort(p, declared)) bytes.push_back(static_cast<char>(p.index));
    return bytes;
}

void showModulationPort(NodeGUI& gui, NodeType type, uint8_t index, bool shown) {
    const size_t declared = declaredInputs(type);
    for (GUIPort& p : gui.ports) {
        if (p.index == index && isModulationPort(p, declared)) {
            p.visible = shown;
            return;
        }
    }
}

void showCabledInput(EditorState& editor, const Connection& c) {
    if (auto gui = editor.gui_nodes.find(c.target); gui != editor.gui_nodes.end())
        showModulationPort(gui->second, editor.graph->node_slots[c.target].node_type, c.target_port);
    showContainerModPort(editor, c.source, c.target);
}

void hideCutInput(EditorState& editor, const Connection& c) {
    const Node& n = editor.graph->node_slots[c.target];
    if (n.id != c.target) return;
    // A control's input is hidden where it was shown: on its container.
    if (containerModPortOf(n).visible) return hideContainerModPort(editor, c.target);
    if (auto gui = editor.gui_nodes.find(c.target); gui != editor.gui_nodes.end())
        showModulationPort(gui->second, n.node_type, c.target_port, false);
}

Result<NodeId> createFromSnapshot(Graph& g, const NodeSnapshot& snap, const char* where) {
    uint16_t plugin_index = 0;
    if (snap.node_type == NodeType::PluginNode) {
        const auto& rec = *static_cast<const PluginNode::State*>(snap.data.record.get());
        const std::string id(reinterpret_cast<const char*>(rec.plugin_id), rec.plugin_id_len);
        auto index = pluginIndexForId(id);
        if (!index) {
            logWarning("Plugin '%s' not found, skipping node%s", id.c_str(), where);
            return std::unexpected(Error::NodeNotFound);
        }
        plugin_index = *index;
    }
    const NodeId id = g.next_node_id;
    if (id >= kMaxNodes) return std::unexpected(Error::TooManyNodes);
    auto node = instantiateNode(snap.node_type, id, g.allocator, &g.pool, plugin_index);
    if (!node) return std::unexpected(node.error());
    insertNode(g, *node);
    g.next_node_id++;
    Node& live = g.node_slots[id];
    applyNodeData(live, snap.data);
    // Sample, SoundFont and plugin nodes load their files again.
    if (live.restore) live.restore(&live);
    return id;
}

void restoreSavedKinds(Graph& g, const std::vector<PatchConnection>& connections,
                       const std::unordered_map<NodeId, NodeId>& new_id) {
    // Generic ports take back the kinds they had when saved: first from the
    // saved kinds of inputs, which fix the kind a node settles on, then from
    // those of outputs for nodes still Generic. An output's kind may not: a
    // Pack's Control List output says nothing of whether its inputs held
    // Control or Control List, and settling from it first would refuse the
    // Control cables into the Pack.
    auto isConcrete = [](uint8_t k) { return k >= static_cast<uint8_t>(PortKind::Audio) && k < kPortKindCount; };
    for (const bool outputs : {false, true})
        for (const PatchConnection& c : connections) {
            auto s = new_id.find(c.source_node), t = new_id.find(c.target_node);
            if (s == new_id.end() || t == new_id.end()) continue;
            const NodeId id = outputs ? s->second : t->second;
            const uint8_t port = outputs ? c.source_port : c.target_port;
            const uint8_t kind = outputs ? c.source_signal_type : c.target_signal_type;
            const std::span<Port> ports = outputs ? g.node_slots[id].outputs : g.node_slots[id].inputs;
            if (isConcrete(kind) && port < ports.size() && ports[port].kind == PortKind::Generic)
                resolveGenericPorts(g, id, static_cast<PortKind>(kind));
        }
}

PatchSubpatchEntry subpatchDocumentEntry(const EditorState& editor, uint16_t id) {
    PatchSubpatchEntry s{.id = id};
    if (auto it = editor.subpatch_entries.find(id); it != editor.subpatch_entries.end()) {
        s.parent_id = it->second.parent_id;
        s.name.assign(it->second.name, std::min<size_t>(it->second.name_len, 64));
    }
    if (const NodeId c = findContainer(*editor.graph, id)) {
        const auto& cs = editor.graph->node_slots[c].stateAs<SubpatchContainer::State>();
        s.override_width = cs.override_width;
        s.override_height = cs.override_height;
    }
    return s;
}

PatchDocument buildSaveRecord(EditorState& editor) {
    Graph& g = *editor.graph;
    PatchDocument doc;
    std::vector<NodeId> ids;
    ids.reserve(editor.gui_nodes.size());
    for (const auto& [id, gui] : editor.gui_nodes) ids.push_back(id);

    // The audio thread changes the connection maps and some state values:
    // the copies are taken under the edit lock, everything else outside it.
    beginGraphEdit(g);
    snapshotNodes(g, ids, doc.nodes, doc.connections);
    std::vector<NodeType> types(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) types[i] = g.node_slots[ids[i]].node_type;
    endGraphEdit(g);

    size_t i = 0;
    for (const auto& [id, gui] : editor.gui_nodes) {
        doc.layout.push_back({id, {gui.x, gui.y}, gui.subpatch_id, visibleModPorts(gui, types[i++])});
    }
    for (const auto& [id, e] : editor.subpatch_entries) doc.subpatches.push_back(subpatchDocumentEntry(editor, id));
    doc.bpm = globalBpm.load(std::memory_order_relaxed);
    doc.root_pitch = static_cast<uint8_t>(std::clamp(globalRootPitch.load(std::memory_order_relaxed), 0, 127));
    storesToDocument(sequenceStores(), doc);
    return doc;
}

Error saveGraphState(EditorState& editor, const std::string& path) {
    if (editor.skipped_on_load && path == editor.current_patch_path) {
        char n[24];
        logWarning("Saving over %s: %u node(s) skipped while loading it are not in the patch", path.c_str(),
                   editor.skipped_on_load);
        statusLogAppend("Warning: ", formatUnsigned(n, editor.skipped_on_load),
                        " skipped node(s) are not in the saved patch");
    }
    const PatchDocument doc = buildSaveRecord(editor);
    // A file the reader would refuse is not written over a good one.
    if (Error e = checkSubpatchIds(doc.subpatches); !ok(e)) return e;
    const std::string text = stringifyPatch(doc);
    logInfo("Complete serialized state: %s", text.c_str());
    if (Error e = writeFileAtomically(path, text); !ok(e)) return e;
    if (path == editor.current_patch_path) editor.skipped_on_load = 0;
    editor.current_patch_path = path;
    editor.saved_text = text;
    // The new file shows in the sidebar without a restart.
    dropFileListCaches(editor);
    return Error::None;
}

bool hasUnsavedChanges(EditorState& editor) { return stringifyPatch(buildSaveRecord(editor)) != editor.saved_text; }

void markProjectSaved(EditorState& editor) { editor.saved_text = stringifyPatch(buildSaveRecord(editor)); }

Error buildProject(EditorState& editor, const PatchDocument& doc) {
    Graph& g = *editor.graph;
    logInfo("Creating nodes...");
    std::unordered_map<NodeId, NodeId> new_id;
    new_id.reserve(doc.nodes.size() * 2);
    uint32_t missing_plugins = 0;
    std::vector<const NodeSnapshot*> created;
    // Players naming one file share one decode, and the whole load waits at
    // most one deadline for its SoundFonts.
    const SoundFontLoadScope sound_fonts;
    for (const NodeSnapshot& snap : doc.nodes) {
        auto id = createFromSnapshot(g, snap, "");
        if (!id && id.error() == Error::NodeNotFound) {
            missing_plugins++;
            continue;
        }
        if (!id) return id.error();
        new_id[snap.id] = *id;
        created.push_back(&snap);
    }
    if (missing_plugins) {
        const uint32_t total = doc.skipped_nodes + missing_plugins;
        logInfo("Skipped %u node(s) during loading", total);
    }
    editor.skipped_on_load = doc.skipped_nodes + missing_plugins;
    if (editor.skipped_on_load) {
        char n[24];
        statusLogAppend("Skipped ", formatUnsigned(n, editor.skipped_on_load), " node(s) during loading");
    }

    logInfo("Creating GUI nodes...");
    for (const NodeSnapshot* snap : created) {
        const NodeId id = new_id.at(snap->id);
        if (editor.gui_nodes.contains(id)) continue;
        const LayoutEntry* layout = nullptr;
        for (const LayoutEntry& l : doc.layout)
            if (l.node_id == snap->id) {
                layout = &l;
                break;
            }
        auto gui = dispatchSetupGUI(g.node_slots[id], layout ? layout->position.x : 0, layout ? layout->position.y : 0);
        if (!gui) return gui.error();
        gui->subpatch_id = layout ? layout->subpatch_id : 0;
        editor.gui_nodes[id] = std::move(*gui);
    }

    restoreSavedKinds(g, doc.connections, new_id);

    logInfo("Creating %zu connections...", doc.connections.size());
    for (const PatchConnection& c : doc.connections) {
        auto s = new_id.find(c.source_node), t = new_id.find(c.target_node);
        if (s == new_id.end()) {
            logWarning("Could not find mapping for source node %u", c.source_node);
            continue;
        }
        if (t == new_id.end()) {
            logWarning("Could not find mapping for target node %u", c.target_node);
            continue;
        }
        if (Error e = connectPorts(g, s->second, c.source_port, t->second, c.target_port, true); !ok(e)) {
            logConnectError(e);
            continue;
        }
        editor.connections.push_back({s->second, t->second, c.source_port, c.target_port});
        showCabledInput(editor, editor.connections.back());
    }
    logLine("Node Counter: %u", g.next_node_id);

    // Every container is made again from what is inside it, as leaving a
    // grouped subpatch makes it: its ports with their kinds, its controls
    // with their saved values (which act from the first block), its size.
    for (NodeId id = 1; id < g.next_node_id && id < kMaxNodes; ++id)
        if (g.node_slots[id].id == id && g.node_slots[id].node_type == NodeType::SubpatchContainer)
            rebuildContainer(editor, id);

    for (const LayoutEntry& l : doc.layout) {
        auto id = new_id.find(l.node_id);
        if (id == new_id.end()) continue;
        auto gui = editor.gui_nodes.find(id->second);
        if (gui == editor.gui_nodes.end()) continue;
        for (char b : l.visible_mod_ports)
            showModulationPort(gui->second, g.node_slots[id->second].node_type, static_cast<uint8_t>(b));
    }
    rebuildPortalMap(g);

    uint16_t top = 0;
    for (const PatchSubpatchEntry& s : doc.subpatches) {
        SubpatchEntry e;
        e.id = s.id;
        e.parent_id = s.parent_id;
        e.name_len = static_cast<uint8_t>(std::min<size_t>(s.name.size(), sizeof e.name));
        std::copy_n(s.name.begin(), e.name_len, e.name);
        editor.subpatch_entries.emplace(s.id, e);
        top = std::max(top, s.id);
    }
    // The reader refuses a largest id of 65535, so this never wraps.
    editor.next_subpatch_id = static_cast<uint16_t>(top + 1);
    editor.current_subpatch = 0;

    setGlobalBpm(doc.bpm);
    globalRootPitch.store(std::min<int32_t>(doc.root_pitch, 127), std::memory_order_relaxed);
    documentToStores(doc, sequenceStores());
    publishSequenceStores();
    return Error::None;
}

Error emptyGraph(EditorState& editor, uint8_t paused) {
    Graph& g = *editor.graph;
    // Commands queued for the old graph name its ids: they are dropped.
    while (g.command_ring->pop()) {
    }
    GraphCommandRing* commands = g.command_ring;
    GraphReplyRing* replies = g.reply_ring;
    const Allocator alloc = g.allocator;
    const bool own_arena = alloc.ctx == &graphArena();
    deinitGraph(g);
    if (own_arena) {
        freeGlobalBuffers();
        graphArena().reset();
    }
    auto fresh = std::make_unique<Graph>();
    if (Error e = initGraph(*fresh, commands, replies, alloc); !ok(e)) return e;
    fresh->paused = paused;
    installGraph(g, *fresh);
    return own_arena ? allocGlobalBuffers() : Error::None;
}

void clearProject(EditorState& editor) {
    clearPanels(editor);
    // Nothing can be undone across a load or a new project.
    if (editHistory().editor == &editor) resetEditHistory(editor);
    std::vector<Connection>().swap(editor.connections);
    editor.disconnects_sent.clear();
    std::vector<PendingPlacement>().swap(editor.pending_placements);
    editor.placement = {};
    editor.selection.clear();
    // The next project takes the same ids again: no signal of this one stays picked.
    dropSignal(editor.signal_views);
    editor.node_move = {};
    editor.rubber_band = {};
    editor.cable_drag = {};
    editor.subpatch_entries.clear();
    editor.clipboard = {};
    editor.subpatch_saved_to.clear();
    editor.next_subpatch_id = 1;
    editor.current_subpatch = 0;
    editor.canvas_mode = CanvasMode::Idle;
}

Error loadPatchFile(EditorState& editor, const std::string& path) {
    logInfo("Starting to load graph state from %s", path.c_str());
    auto text = readRegularFile(path, kMaxPatchFileBytes);
    if (!text) return text.error();
    logInfo("Read %zu bytes from file", text->size());
    logInfo("Deserializing graph state...");
    auto doc = deserializeGraphState(*text);
    if (!doc) return doc.error();
    if (doc->nodes.size() >= kMaxNodes) return Error::TooManyNodes;

    // From here on the old project is replaced.
    Graph& g = *editor.graph;
    beginGraphEdit(g);
    // The transport is the user's: a load neither starts nor stops it.
    Error e = emptyGraph(editor, flag(g.paused).load(std::memory_order_seq_cst));
    clearProject(editor);
    if (ok(e)) e = buildProject(editor, *doc);
    endGraphEdit(g);
    if (!ok(e)) {
        // A part-built project must not be saved over the file it came from,
        // nor be closed without the question.
        editor.current_patch_path.clear();
        editor.saved_text.clear();
        return e;
    }
    editor.current_patch_path = path;
    markProjectSaved(editor);
    return Error::None;
}

}  // namespace vt
