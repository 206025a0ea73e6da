#include "app/canvas_dump.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/audio/stream.h"
#include "editor/canvas_input.h"
#include "editor/editor_state.h"
#include "engine/connections.h"
#include "nodes/common/params.h"
#include "nodes/common/sequence_stores.h"
#include "nodes/control/portals.h"
#include "nodes/control/subpatch.h"
#include "nodes/control/utility.h"
#include "render/widgets.h"

namespace vt {

void dumpCanvasForTests(const EditorState& e) {
    static const char* const path = std::getenv("VANTOREL_TEST_DUMP_CANVAS");
    static uint64_t frame = 0;
    if (!path || !*path) return;
    ++frame;
    std::string out = "frame " + std::to_string(frame) + "\nmode " +
                      std::to_string(static_cast<unsigned>(e.canvas_mode)) + "\nwindows " +
                      std::to_string(e.file_menu_open) + " " + std::to_string(e.new_project_open) + " " +
                      std::to_string(e.save_as_open) + " " + std::to_string(e.settings_dialog.open) + "\n" +
                      "prompt " + std::to_string(e.save_as_len) + " " +
                      e.save_as_message + "\n" +
                      "selector " + std::to_string(open_selector != nullptr) + "\n" +
                      "questions " + std::to_string(static_cast<unsigned>(e.save_question)) + " " +
                      std::to_string(e.replace.open) + "\nsearch " + std::to_string(e.search.open) + "\n" +
                      "query " + std::string(e.search.query, e.search.query_len) + "\nkeyboard " +
                      std::to_string(keyboardTaken(e)) + "\nfilter " +
                      std::string(e.sidebar.filter, strnlen(e.sidebar.filter, sizeof e.sidebar.filter)) + "\n";
    // The output devices the open Settings dialog lists, whether their
    // listing is still under way, and what it says of it.
    if (e.settings_dialog.open) {
        for (const AudioDeviceEntry& d : e.settings_dialog.outputs) out += "settings_output " + d.name + "\n";
        out += "settings_listing " + std::to_string(e.settings_dialog.listing != nullptr) + "\n";
        if (const char* note = settingsListingNote(e.settings_dialog)) out += "settings_note " + std::string(note) + "\n";
    }
    auto box = [&](const char* kind, NodeId id, const NodeGUI& gui) {
        out += std::string(kind) + " " + std::to_string(id) + " " +
               std::string(nodeTypeName(e.graph->node_slots[id].node_type)) + " " + std::to_string(gui.x) + " " +
               std::to_string(gui.y) + " " + std::to_string(gui.subpatch_id) + "\n";
    };
    out += "level " + std::to_string(e.current_subpatch) + "\npaused " +
           std::to_string(flag(e.graph->paused).load()) + "\n";
    // The view, so a test sees whether a key panned it, and the selection.
    out += "view " + std::to_string(canvas_zoom) + " " + std::to_string(canvas_pan_x) + " " +
           std::to_string(canvas_pan_y) + "\nselected";
    for (const NodeId id : e.selection) out += " " + std::to_string(id);
    out += "\n";
    // Each subpatch's name as the patch keeps it, and what the Subpatching
    // tab's name field shows, each to the line's end.
    for (const auto& [id, entry] : e.subpatch_entries)
        out += "subpatch_name " + std::to_string(id) + " " +
               std::string(entry.name, std::min<size_t>(entry.name_len, sizeof entry.name)) + "\n";
    if (e.signal_views.container_shown)
        out += "name_field " +
               std::string(e.signal_views.container_name,
                           std::min<size_t>(e.signal_views.container_name_len, sizeof e.signal_views.container_name)) +
               "\n";
    // How far the audio stream has run: the tests that take the sound away
    // under it wait for a stream well under way.
    out += "callbacks " + std::to_string(audioCallbackContext().callbacks.load(std::memory_order_relaxed)) + "\n";
    for (const auto& [id, gui] : e.gui_nodes) {
        box("box", id, gui);
        Node& n = e.graph->node_slots[id];
        // A container: the subpatch it stands for and the controls its box shows.
        if (n.node_type == NodeType::SubpatchContainer)
            out += "container " + std::to_string(id) + " " + std::to_string(*subpatchIdOf(n)) + " " +
                   std::to_string(gui.widgets.size()) + "\n";
        // A knob, slider or integer knob: whether its container shows its
        // modulation port, as a save writes it.
        if (const bool* shown = containerModPortOf(n).visible)
            out += "container_mod " + std::to_string(id) + " " + std::to_string(*shown) + "\n";
        // Each dropdown's chosen option; an open one and the options its list
        // shows, one a line.
        for (const Widget& w : gui.widgets) {
            if (w.kind != WidgetKind::Dropdown) continue;
            const DropdownConfig& c = w.config.dropdown;
            const int32_t chosen = w.value.tag == ValueTag::Int ? *w.value.as<int32_t>()
                                   : w.value.tag == ValueTag::IntModParam ? w.value.as<IntModParam>()->value
                                                                          : -1;
            if (c.options && chosen >= 0 && static_cast<uint32_t>(chosen) < c.option_count)
                out += "choice " + std::to_string(id) + " " + c.options[chosen] + "\n";
            if (!c.open) continue;
            out += "dropdown " + std::to_string(id) + "\n";
            for (uint32_t k = 0; k < w.config.dropdown.option_count; ++k)
                out += std::string("option ") + w.config.dropdown.options[k] + "\n";
        }
        // A text note: its text's length.
        if (n.node_type == NodeType::TextNote)
            out += "note " + std::to_string(id) + " " + std::to_string(n.stateAs<TextNote::State>().text_len) + "\n";
        // A portal: the kind its port has taken, then its channel to the line's end.
        if (const bool in = n.node_type == NodeType::PortalIn; in || n.node_type == NodeType::PortalOut) {
            const std::span<Port> ports = in ? n.inputs : n.outputs;
            const unsigned kind = ports.empty() ? 0 : static_cast<unsigned>(ports[0].kind);
            out += "portal " + std::to_string(id) + " " + std::to_string(kind) + " " +
                   std::string(n.stateAs<PortalState>().channel()) + "\n";
        }
    }
    // The inspector, and the float parameters of the node its Parameters tab shows.
    out += "inspector " + std::to_string(e.inspector.open) + " " +
           std::to_string(static_cast<unsigned>(e.inspector.selected_tab)) + "\n";
    if (const auto it = e.gui_nodes.find(e.inspector.param_node); e.inspector.param_node_valid && it != e.gui_nodes.end())
        for (const ParamBinding& b : it->second.bindings)
            if (b.type == ParamType::Float)
                out += "param " + std::to_string(e.inspector.param_node) + " " + b.key + " " +
                       std::to_string(static_cast<const ModParam*>(b.param)->value) + "\n";
    if (e.canvas_mode == CanvasMode::PlacingNode && e.placement.has_gui) box("held", e.placement.node_id, e.placement.gui);
    auto cable = [&](const char* kind, unsigned s, unsigned sp, unsigned t, unsigned tp) {
        out += std::string(kind) + " " + std::to_string(s) + " " + std::to_string(sp) + " " + std::to_string(t) +
               " " + std::to_string(tp) + "\n";
    };
    for (const Connection& c : e.connections) cable("editor", c.source, c.source_port, c.target, c.target_port);
    // The audio thread changes the maps when it takes the editor's commands:
    // read them under the edit lock.
    Graph& g = *e.graph;
    beginGraphEdit(g);
    for (NodeId id = 1; id < kMaxNodes; ++id) {
        if (const PortConnections* ports = findNode(g.outgoing, id))
            for (const PortEntry& p : *ports)
                for (const ConnectionEnd& t : p.list) cable("engine", id, p.port, t.node, t.port);
        if (const PortConnections* ports = findNode(g.incoming, id))
            for (const PortEntry& p : *ports)
                for (const ConnectionEnd& s : p.list) cable("incoming", s.node, s.port, id, p.port);
    }
    endGraphEdit(g);
    const SequenceStores& stores = sequenceStores();
    for (size_t i = 0; i < kChainSlots; ++i) {
        const Chain& c = stores.chains[i];
        if (!c.in_use) continue;
        const auto states = std::count_if(std::begin(c.states), std::end(c.states), [](const ChainState& s) { return s.active; });
        const auto edges = std::count_if(std::begin(c.edges), std::end(c.edges), [](const ChainEdge& e) { return e.active; });
        out += "chain " + std::to_string(i) + " " + std::to_string(states) + " " + std::to_string(edges) + "\n";
    }

    // Written whole, then renamed over the old file, so a reader never sees
    // half of it.
    const std::string tmp = std::string(path) + ".tmp";
    if (FILE* f = std::fopen(tmp.c_str(), "w")) {
        const bool written = std::fwrite(out.data(), 1, out.size(), f) == out.size();
        if (std::fclose(f) == 0 && written) std::rename(tmp.c_str(), path);
    }
}

}  // namespace vt
