/*
 * Draws and handles the inspector rows that place a subpatch's inputs, outputs and controls,
 * editing each node's stored position in place, and clears a container's counts. Fields of a
 * node's state are found by key through its type's field descriptions and touched only when their
 * kind matches and they are not arrays. subpatchControlRow draws one row and hit-tests its -/+
 * cells in the same call, taking the click when a cell is pressed; its result's first value is the
 * next row's top.
 */
#include "render/subpatch_rows.h"

#include <algorithm>

#include "engine/node_description.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"

namespace vt {

namespace {

// The live node in a slot, or null.
Node* liveNode(Graph& graph, NodeId id) {
    // Id 0 and ids past the table are refused before indexing; a slot holding another id or no
    // state counts as empty.
    if (id == 0 || id >= kMaxNodes) return nullptr;
    Node& n = graph.node_slots[id];
    return n.id == id && n.state ? &n : nullptr;
}

// The key under which each type the rows are for keeps its position.
const char* positionKey(NodeType type) {
    // Inputs and outputs keep one key, the five control types another; any other type has no
    // position.
    switch (type) {
        case NodeType::SubpatchInput:
        case NodeType::SubpatchOutput: return "container_grid_pos";
        case NodeType::SubpatchKnob:
        case NodeType::SubpatchSlider:
        case NodeType::SubpatchButton:
        case NodeType::SubpatchSwitch:
        case NodeType::SubpatchIntKnob: return "container_mod_grid_pos";
        default: return nullptr;
    }
}

// A scalar field of a node's state found by key, when the type has it with
// the expected kind.
template <class T>
T* scalarField(Node& node, const char* key, FieldKind kind) {
    const NodeTypeSpec* spec = nodeTypeSpec(node.node_type);
    const FieldDesc* f = spec ? spec->field(key) : nullptr;
    // A missing field, another kind or an array is refused, so in<T> reads the type it was
    // described with.
    if (!f || f->kind != kind || f->is_array) return nullptr;
    return f->in<T>(node.state);
}

// Indexed by entry.kind & 7; index 7 has no name and shows "?".
constexpr const char* kKindNames[8] = {"Input", "Output", "Knob",     "Slider",
                                       "Button", "Switch", "Int Knob", nullptr};

}  // namespace

float* subpatchControlPosition(Node& node) {
    const char* key = positionKey(node.node_type);
    return key ? scalarField<float>(node, key, FieldKind::Float) : nullptr;
}

void drawSubpatchControlCell(const char* label, float x, float y, float w) {
    uiFilledRect(x, y, w, 16, pointerIn(x, y, w, 16) ? palette::kBorder : palette::kPanel,
                 kWidgetLayer);
    uiRectOutline(x, y, w, 16, 1, palette::kBorder, kWidgetLayer);
    uiTextCentred(label, 11, x, y, w, 16, palette::kText, kWidgetLayer);
}

SubpatchRowResult subpatchControlRow(Graph& graph, const SubpatchControlEntry& entry, float x,
                                     float top) {
    // Rows are 28 high; b is this row's lower edge and the next row's top.
    const float b = top - 28;
    Node* node = liveNode(graph, entry.node);
    float* position = node ? subpatchControlPosition(*node) : nullptr;

    // A dead node draws nothing, but its cells are still hit-tested below.
    if (node) {
        char name_buf[16];
        const char* kind_name = kKindNames[entry.kind & 7];
        const std::string_view name =
            kind_name ? formatOr(name_buf, "?", "%s %u", kind_name, unsigned{entry.index})
                      : std::string_view("?");
        uiText(name, x + 8, b + 9, 11, palette::kText, kWidgetLayer);

        char pos_buf[24];
        // No position field, or a negative one, shows "auto".
        const std::string_view pos =
            !position || *position < 0
                ? std::string_view("auto")
                : formatOr(pos_buf, "?", "%.1f", static_cast<double>(*position));
        uiText(pos, x + 88, b + 9, 10, palette::kText, kWidgetLayer);

        drawSubpatchControlCell("-", x + 208, b + 6, 20);
        drawSubpatchControlCell("+", x + 232, b + 6, 20);
        uiLine(x + 8, b, x + 252, b, 1, palette::kBorder, kWidgetLayer);
    }

    SubpatchRowResult result{b, false};
    if (!ui_input.click) return result;
    const bool minus = pointerIn(x + 208, b + 6, 20, 16);
    const bool plus = pointerIn(x + 232, b + 6, 20, 16);
    if (!minus && !plus) return result;

    // An automatic position starts from 3 + 1.5 * index: index 2 gives 6, and "-" makes it 5.5.
    // The 0.5 floor means a step never makes it automatic again.
    if (position) {
        float p = *position;
        if (p < 0) p = 3 + 1.5f * static_cast<float>(entry.index);
        *position = std::max(minus ? p - 0.5f : p + 0.5f, 0.5f);
    }
    // The click is taken even for a node with no position field.
    takeClick();
    result.cell_pressed = true;
    return result;
}

void clearContainerCounts(Graph& graph, NodeId container) {
    Node* node = liveNode(graph, container);
    if (!node || node->node_type != NodeType::SubpatchContainer) return;
    // Each count is zeroed only where the type has it as a scalar U8.
    for (const char* key : {"num_inputs", "num_outputs", "num_knobs", "num_mod_controls"})
        if (uint8_t* count = scalarField<uint8_t>(*node, key, FieldKind::U8)) *count = 0;
}

}  // namespace vt
