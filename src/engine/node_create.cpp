/*
 * Turns a NodeTypeSpec into a live Node and back. instantiateNode builds the ports, then the state
 * with its modulation links, copies the hooks, runs the type's setup and finally takes pool
 * buffers for the outputs. Every failure goes through one cleanup lambda that gives back what has
 * been taken so far. releaseNode undoes a finished node except for its state. insertNode stores a
 * made node in the slot given by its id, counts portals, logs the addition and clears the
 * processing order.
 */
#include "engine/node_create.h"

#include <cstring>

#include "engine/graph.h"
#include "engine/status_log.h"

namespace vt {

namespace {

template <class T>
void giveBack(Allocator& alloc, std::span<T>& s) {
    // Emptying the span afterwards leaves the node with no view of the released storage.
    alloc.release(s.data(), s.size_bytes());
    s = {};
}

// Ports from the description: declared inputs, then modulation inputs in knob
// order; declared outputs.
Error buildPorts(const NodeTypeSpec& spec, Node& node, Allocator& alloc) {
    size_t n_in = 0, n_out = 0;
    // For example, a spec with 2 inputs, 1 output and 3 knobs, 2 of them modulatable, gives n_in 4
    // and n_out 1.
    for (const PortDesc& p : spec.ports) (p.is_output ? n_out : n_in)++;
    for (const ParamDesc& p : spec.params) n_in += p.has_mod_port ? 1 : 0;
    Port* ins = n_in ? alloc.make<Port>(n_in) : nullptr;
    // If the inputs fail, the node has no spans yet; if the outputs fail, the inputs are already
    // stored and are given back by the caller's cleanup.
    if (n_in && !ins) return Error::OutOfMemory;
    node.inputs = std::span<Port>(ins, n_in);
    Port* outs = n_out ? alloc.make<Port>(n_out) : nullptr;
    if (n_out && !outs) return Error::OutOfMemory;
    node.outputs = std::span<Port>(outs, n_out);
    size_t i = 0, o = 0;
    for (const PortDesc& p : spec.ports) {
        // Every port starts with buffer 0 (silent) and no connections.
        const Port port{0, 0, p.kind, static_cast<uint8_t>(p.is_output ? 1 : 0), static_cast<uint8_t>(p.generic ? 1 : 0)};
        (p.is_output ? outs[o++] : ins[i++]) = port;
    }
    // Modulation inputs follow the declared ones in knob order; buildState counts in the same
    // order to link each knob.
    for (const ParamDesc& p : spec.params)
        if (p.has_mod_port) ins[i++] = Port{0, 0, p.mod_kind, 0, 0};
    return Error::None;
}

// The state with its defaults, each modulated knob's parameter linked to its
// input: the k-th modulation input follows the declared inputs.
Error buildState(const NodeTypeSpec& spec, Node& node, Allocator& alloc) {
    // A stateless type keeps a null state.
    if (!spec.init_state) return Error::None;
    void* state = alloc.allocate(spec.state_size, spec.state_align, true);
    if (!state) return Error::OutOfMemory;
    spec.init_state(state);
    node.state = state;
    size_t input = 0;
    // Linking starts after the declared inputs: with 2 declared inputs and knobs A (modulatable),
    // B (not) and C (modulatable), A is linked to input 2 and C to input 3.
    for (const PortDesc& p : spec.ports) input += p.is_output ? 0 : 1;
    for (const ParamDesc& p : spec.params) {
        if (!p.has_mod_port) continue;
        if (const FieldDesc* f = spec.field(p.key); f && f->link_modulation)
            f->link_modulation(f->at(state), static_cast<uint8_t>(input));
        // Advanced even when the knob has no field or no link function, so later knobs stay
        // aligned with their ports.
        ++input;
    }
    return Error::None;
}

void releaseOutputBuffers(Node& node) {
    // A Portal Out's output only borrows its channel's buffer, so it is not freed here.
    if (node.node_type == NodeType::PortalOut) return;
    for (Port& p : node.outputs) {
        freePortBuffer(*node.pool, p.kind, p.buffer);
        p.buffer = 0;
    }
}

Error attachOutputBuffers(Node& node) {
    for (Port& p : node.outputs) {
        // Generic outputs get no buffer and keep 0.
        if (p.kind == PortKind::Generic) continue;
        auto index = allocPortBuffer(*node.pool, p.kind);
        // Outputs attached before the failure keep their buffers; the caller's cleanup frees them
        // through releaseOutputBuffers.
        if (!index) return index.error();
        p.buffer = *index;
    }
    return Error::None;
}

}  // namespace

Result<Node> instantiateNode(NodeType type, NodeId id, Allocator& alloc, BufferPool* pool, uint16_t plugin_index) {
    const NodeTypeSpec* spec = nodeTypeSpec(type);
    // An unknown type fails before anything is taken.
    if (!spec) return std::unexpected(Error::UnsupportedType);
    Node node = emptySlot();
    node.pool = pool;
    node.id = id;
    node.node_type = type;
    node.flags = spec->flags;

    // The release hook runs in cleanup only after setup succeeded, because a failing setup gives
    // back its own resources.
    bool set_up = false;
    auto refuse = [&](Error e) -> Result<Node> {
        releaseOutputBuffers(node);
        if (set_up && node.release) node.release(&node);
        // Unlike releaseNode, a refused node also gives back its state.
        if (node.state) alloc.release(node.state, spec->state_size);
        giveBack(alloc, node.inputs);
        giveBack(alloc, node.outputs);
        return std::unexpected(e);
    };
    if (Error e = buildPorts(*spec, node, alloc); !ok(e)) return refuse(e);
    if (Error e = buildState(*spec, node, alloc); !ok(e)) return refuse(e);
    const NodeHooks& h = spec->hooks;
    // A type without a process hook gets nodeNoop, so the processing loop never calls through
    // null.
    node.process = h.process ? h.process : nodeNoop;
    node.pause = h.pause;
    node.resume = h.resume;
    node.connections_changed = h.connections_changed;
    node.release = h.release;
    node.gui_ports = h.gui_ports;
    node.restore = h.restore;
    if (h.setup) {
        CreateContext ctx{alloc, pool, plugin_index};
        if (Error e = h.setup(node, ctx); !ok(e)) return refuse(e);
    }
    set_up = true;
    // Output buffers are taken last, after setup has had its chance to change the ports.
    if (Error e = attachOutputBuffers(node); !ok(e)) return refuse(e);
    return node;
}

void releaseNode(Node& node, Allocator& alloc) {
    releaseOutputBuffers(node);
    if (node.release) node.release(&node);
    giveBack(alloc, node.inputs);
    giveBack(alloc, node.outputs);
}

void insertNode(Graph& g, const Node& node) {
    // Written without a check, so the id must be inside node_slots; any earlier node in that slot
    // is overwritten.
    g.node_slots[node.id] = node;
    // Both portal directions are counted together in portal_nodes.
    if (node.node_type == NodeType::PortalIn || node.node_type == NodeType::PortalOut) g.portal_nodes++;
    char id[24];
    std::string_view name = nodeTypeName(node.node_type);
    statusLogAppend("Added node ", formatUnsigned(id, node.id), " of type ", name.data());
    // Runs after the slot is filled, so the next order is built with the new node in it.
    invalidateOrder(g);
}

}  // namespace vt
