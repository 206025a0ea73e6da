/*
 * Defines the port tables, create functions and block processing for the portal, subpatch
 * boundary, exposed control, feedback and text note node types. Each create function builds the
 * node with its own state type and a process function: portals, containers and notes get nodeNoop,
 * and related types share one process, boundary output reusing the boundary input's copy, slider
 * reusing the knob, switch reusing the button. The control nodes copy their saved range into a
 * live knob each block before producing output, so range edits take effect on the next block.
 */
#include "nodes/control/portals.h"

#include <algorithm>
#include <cstring>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "panels/node_gui.h"

namespace vt {

namespace {

// Position 1 puts these single ports on the portal nodes.
constexpr PortDesc kGenericIn = inPort("In", 1, PortKind::Generic);
constexpr PortDesc kGenericOut = outPort("Out", 1, PortKind::Generic);
// The boundary ports are Generic but not declared so: the kind a connection
// gives them stays after their last connection goes.
constexpr PortDesc kBoundaryPorts[] = {
    {.name = "In", .position = 2, .kind = PortKind::Generic},
    {.name = "Out", .position = 2, .is_output = true, .kind = PortKind::Generic, .side = PortSide::Right},
};
// Shared by the knob and the slider, whose process is the same.
constexpr PortDesc kKnobPorts[] = {
    inPort("Mod", 2, PortKind::Control, PortRole::Control),
    outPort("Out", 2, PortKind::Control, PortRole::Control),
};
constexpr PortDesc kIntKnobPorts[] = {
    inPort("Mod", 2, PortKind::Integer),
    outPort("Out", 2, PortKind::Integer),
};
// Shared by the button and the switch, which both only emit a gate.
constexpr PortDesc kButtonPorts[] = {
    outPort("Out", 2, PortKind::Gate, PortRole::GateClock),
};
constexpr PortDesc kFeedbackPorts[] = {
    inPort("In", 1, PortKind::Audio, PortRole::Audio),
    outPort("Out", 1, PortKind::Audio, PortRole::Audio),
};
constexpr PortDesc kPortalInPorts[] = {kGenericIn};
constexpr PortDesc kPortalOutPorts[] = {kGenericOut};

// The control's range and value live in the saved fields; the live knob
// follows them every block and reports its value back.
template <class State>
void syncControl(State& s, const Node& node) {
    s.knob.min = s.min;
    s.knob.max = s.max;
    s.knob.default_value = s.default_value;
    // The mod input is re-marked present each block, and bindModInput then decides from the node's
    // port whether it is active.
    s.knob.mod_input = 0;
    s.knob.has_mod_input = true;
    // Reporting the live value into the saved field lets the value set on the panel be saved with
    // the patch.
    s.value = s.knob.value;
    bindModInput(s.knob, node);
}

}  // namespace

namespace PortalIn {
const NodeTypeRows rows{"Sends signals wirelessly to Portal Out nodes on the same channel", kPortalInPorts, {}};
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<PortalState>(NodeType::PortalIn, id, alloc, pool, nodeNoop);
}
}  // namespace PortalIn

namespace PortalOut {
const NodeTypeRows rows{"Receives signals wirelessly from a Portal In node on the same channel", kPortalOutPorts,
                        {}};
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<PortalState>(NodeType::PortalOut, id, alloc, pool, nodeNoop);
}
}  // namespace PortalOut

namespace SubpatchInput {
const NodeTypeRows rows{"Subpatch boundary input", kBoundaryPorts, {}};
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<SubpatchPortState>(NodeType::SubpatchInput, id, alloc, pool, process);
}

// Passes the input through by the kind the output has taken.
void process(Node* node) {
    BufferPool& pool = *node->pool;
    const Port& out = node->outputs[0];
    const Port& in = node->inputs[0];
    // Only the low four bits of the output's kind select the copy.
    const uint8_t kind = out.kind & 15;
    // An output whose kind has no pool buffer, or whose buffer is 0, is left untouched.
    if (!isPoolKind(kind) || out.buffer == 0) return;
    if (in.connection_count == 0) {
        // An unconnected input clears the output so stale data from earlier blocks does not pass
        // on.
        clearPoolBuffer(pool, kind, out.buffer);
        return;
    }
    const uint64_t src = in.buffer, dst = out.buffer;
    switch (kind) {
        // The case numbers match the pool accessor each uses: audio copies both channels, then
        // control, gate, integer and notes.
        case 2:
            std::copy_n(pool.audio(src).left.data(), block_size, pool.audio(dst).left.data());
            std::copy_n(pool.audio(src).right.data(), block_size, pool.audio(dst).right.data());
            break;
        case 3: std::copy_n(pool.control(src), block_size, pool.control(dst)); break;
        case 4: std::copy_n(pool.gate(src), block_size, pool.gate(dst)); break;
        case 5:
            // The integer length comes from the destination buffer, not from the block size.
            std::copy_n(pool.integer(src), pool.integer_buffers[dst].data.size(), pool.integer(dst));
            break;
        case 6: pool.notes(dst) = pool.notes(src); break;
        // Any other pool kind is treated as a list: all frames are copied and the source's count
        // marks how many are valid.
        default: {
            ListBuffer& s = pool.list(static_cast<PortKind>(kind), src);
            ListBuffer& d = pool.list(static_cast<PortKind>(kind), dst);
            std::copy(s.frames.begin(), s.frames.end(), d.frames.begin());
            d.count = s.count;
        }
    }
}
}  // namespace SubpatchInput

namespace SubpatchOutput {
const NodeTypeRows rows{"Subpatch boundary output", kBoundaryPorts, {}};
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    // Boundary output copies exactly like boundary input, by the kind its output has taken.
    return createNode<SubpatchPortState>(NodeType::SubpatchOutput, id, alloc, pool, SubpatchInput::process);
}
}  // namespace SubpatchOutput

namespace SubpatchContainer {
const NodeTypeRows rows{"Container representing a subpatch", {}, {}};
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<SubpatchContainerState>(NodeType::SubpatchContainer, id, alloc, pool, nodeNoop);
}
}  // namespace SubpatchContainer

namespace SubpatchKnob {
const NodeTypeRows rows{"Exposes a knob on the parent container", kKnobPorts, {}};
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<SubpatchKnobState>(NodeType::SubpatchKnob, id, alloc, pool, process);
}

void process(Node* node) {
    auto& s = node->stateAs<SubpatchKnobState>();
    syncControl(s, *node);
    // Unmodulated, the knob's value passes unclamped, even outside the range.
    effectiveValues(s.knob, node->pool->control(node->outputs[0].buffer), block_size);
}
}  // namespace SubpatchKnob

namespace SubpatchSlider {
const NodeTypeRows rows{"Exposes a slider on the parent container", kKnobPorts, {}};
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    // A slider shares the knob's state and process and differs only by node type.
    return createNode<SubpatchKnobState>(NodeType::SubpatchSlider, id, alloc, pool, SubpatchKnob::process);
}
}  // namespace SubpatchSlider

namespace SubpatchIntKnob {
const NodeTypeRows rows{"Exposes an integer knob on the parent container", kIntKnobPorts, {}};
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<SubpatchIntKnobState>(NodeType::SubpatchIntKnob, id, alloc, pool, process);
}

void process(Node* node) {
    auto& s = node->stateAs<SubpatchIntKnobState>();
    syncControl(s, *node);
    BufferPool& pool = *node->pool;
    int16_t* out = pool.integer(node->outputs[0].buffer);
    // The length comes from the output's integer buffer, one value per integer frame.
    const size_t n = pool.integer_buffers[node->outputs[0].buffer].data.size();
    const int16_t* mod = s.knob.mod_active ? pool.integer(s.knob.mod_buffer) : nullptr;
    for (size_t k = 0; k < n; ++k) {
        // With modulation, value 10 plus 5 in a range 0..12 gives 12; without it, the knob value
        // passes only clamped to 16 bits.
        int32_t v = s.knob.value;
        // min wins when the range is upside down.
        if (mod) v = std::max(std::min(v + mod[k], s.max), s.min);
        out[k] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
    }
}
}  // namespace SubpatchIntKnob

namespace SubpatchButton {
const NodeTypeRows rows{"Exposes a momentary button on the parent container", kButtonPorts, {}};
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<SubpatchButtonState>(NodeType::SubpatchButton, id, alloc, pool, process);
}

void process(Node* node) {
    auto& s = node->stateAs<SubpatchButtonState>();
    BufferPool& pool = *node->pool;
    // The whole block holds one level, so a change on the panel takes effect at the start of the
    // next block.
    std::fill_n(pool.gate(node->outputs[0].buffer), block_size, s.value ? 1 : 0);
}
}  // namespace SubpatchButton

namespace SubpatchSwitch {
const NodeTypeRows rows{"Exposes a switch button on the parent container", kButtonPorts, {}};
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    return createNode<SubpatchButtonState>(NodeType::SubpatchSwitch, id, alloc, pool, SubpatchButton::process);
}
}  // namespace SubpatchSwitch

namespace Feedback {
const NodeTypeRows rows{"Breaks feedback loops with a 1-buffer-cycle delay", kFeedbackPorts, {}};
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    // The feedback node keeps no state, only its flag.
    auto node = createNode<void>(NodeType::Feedback, id, alloc, pool, process);
    // Set only when creation succeeded; the assignment replaces any flags createNode gave.
    if (node) node->flags = kBreaksLoop;
    return node;
}

// Runs before whatever feeds it inside a loop, so it passes on last block's
// signal.
void process(Node* node) {
    BufferPool& pool = *node->pool;
    AudioBuffer& out = pool.audio(node->outputs[0].buffer);
    const Port& in = node->inputs[0];
    // With no cable the output is silence rather than the last signal heard.
    if (in.connection_count == 0) {
        std::fill(out.left.begin(), out.left.end(), 0.0f);
        std::fill(out.right.begin(), out.right.end(), 0.0f);
        return;
    }
    AudioBuffer& src = pool.audio(in.buffer);
    // The input buffer still holds what its source wrote in the previous block, since this node
    // runs before that source.
    std::copy(src.left.begin(), src.left.end(), out.left.begin());
    std::copy(src.right.begin(), src.right.end(), out.right.begin());
}
}  // namespace Feedback

namespace TextNote {
const NodeTypeRows rows{"Text label for annotating patches", {}, {}};
Result<Node> create(NodeId id, Allocator& alloc, BufferPool* pool) {
    auto node = createNode<TextNoteState>(NodeType::TextNote, id, alloc, pool, nodeNoop);
    // Set only on a successful creation, so the box size is taken from the note's state.
    if (node) node->gui_ports = guiPorts;
    return node;
}

// The note's box follows its saved size, at least 4 x 4 cells.
void guiPorts(NodeGUI* gui, Node* node) {
    const auto& s = node->stateAs<TextNoteState>();
    // A saved width of 2 gives 4 cells and 300 gives 255.
    gui->width = static_cast<uint8_t>(std::clamp(s.note_width, 4, 255));
    gui->height = static_cast<uint8_t>(std::clamp(s.note_height, 4, 255));
}
}  // namespace TextNote

}  // namespace vt
