#include "editor/subpatch_navigation.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <unordered_set>

#include "editor/canvas_input.h"
#include "editor/connection_editing.h"
#include "engine/wiring.h"
#include "nodes/control/subpatch.h"
#include "panels/node_gui.h"

namespace vt {

namespace {

enum class ControlKind : uint8_t { Knob, Slider, Button, Switch, IntKnob };

struct ControlSize {
    float w, h;
    const char* label;
    WidgetKind widget;
};
// A control writes its label above its cells and its value below them
// (text 6 units high, 1.5 to 7.5 units off the cells): above a control lie
// the cells for its label and for the value of the control stacked over it,
// which starts half a cell further up; above the topmost label lies the
// box's title.
constexpr float kRoomAboveControl = 1.5f;
constexpr float kRoomForTitle = 2.5f;

constexpr ControlSize kControlSize[] = {
    {3, 3, "Knob", WidgetKind::Knob},         {2, 3, "Slider", WidgetKind::Fader},
    {1, 1, nullptr, WidgetKind::TriggerButton}, {2, 1, "Switch", WidgetKind::Toggle},
    {3, 3, "Int", WidgetKind::IntKnob},
};

ControlKind controlKind(NodeType t) {
    switch (t) {
    case NodeType::SubpatchSlider: return ControlKind::Slider;
    case NodeType::SubpatchButton: return ControlKind::Button;
    case NodeType::SubpatchSwitch: return ControlKind::Switch;
    case NodeType::SubpatchIntKnob: return ControlKind::IntKnob;
    default: return ControlKind::Knob;
    }
}

// The fields every control keeps, whatever its value type.
struct ControlView {
    float *x, *y, *w, *h;
    uint8_t* knob_index;
    bool* show_label;
    char* label;
    uint8_t label_len;
};

template <class S>
ControlView viewOf(S& s) {
    return {&s.container_x, &s.container_y,          &s.container_w, &s.container_h,
            &s.container_knob_index, &s.show_label, s.label,         s.label_len};
}

ControlView controlView(Node& n) {
    switch (n.node_type) {
    case NodeType::SubpatchIntKnob: return viewOf(n.stateAs<SubpatchIntKnob::State>());
    case NodeType::SubpatchButton:
    case NodeType::SubpatchSwitch: return viewOf(n.stateAs<SubpatchButton::State>());
    default: return viewOf(n.stateAs<SubpatchKnob::State>());
    }
}

bool knobLike(NodeType t) {
    return t == NodeType::SubpatchKnob || t == NodeType::SubpatchSlider || t == NodeType::SubpatchIntKnob;
}

Node* liveNode(Graph& g, NodeId id) {
    if (id == 0 || id >= kMaxNodes || g.node_slots[id].id != id) return nullptr;
    return &g.node_slots[id];
}

// The label a control shows on the box, copied into the GUI arena; null for none.
const char* controlLabel(const ControlView& v, ControlKind kind, Allocator& a) {
    if (!*v.show_label) return nullptr;
    if (v.label_len == 0) return kControlSize[static_cast<int>(kind)].label;
    const size_t n = std::min<size_t>(v.label_len, 16);
    char* text = a.make<char>(n + 1);
    if (!text) return nullptr;
    std::memcpy(text, v.label, n);
    text[n] = 0;
    return text;
}

// The widget turns the knob itself, whose value is the saved one: making the
// box again never takes a turn back.
template <class S, class P>
Widget parameterWidget(S& s, WidgetKind kind, ValueTag tag, P& param) {
    param.min = s.min;
    param.max = s.max;
    param.default_value = s.default_value;
    Widget w;
    w.kind = kind;
    w.config = defaultConfig(kind);
    w.value.tag = tag;
    w.value.ptr = &param;
    return w;
}

// What a control's widget turns.
void* controlValue(Node& n, ControlKind kind) {
    switch (kind) {
    case ControlKind::IntKnob: return &n.stateAs<SubpatchIntKnob::State>().knob;
    case ControlKind::Button:
    case ControlKind::Switch: return &n.stateAs<SubpatchButton::State>().value;
    default: return &n.stateAs<SubpatchKnob::State>().knob;
    }
}

Widget controlWidget(Node& n, ControlKind kind) {
    Widget w;
    const WidgetKind shown = kControlSize[static_cast<int>(kind)].widget;
    switch (kind) {
    case ControlKind::Knob: {
        auto& s = n.stateAs<SubpatchKnob::State>();
        w = parameterWidget(s, shown, ValueTag::ModParam, s.knob);
        w.config.knob = {s.min, s.max, s.default_value, 0, false, 1.0f, s.show_value};
        break;
    }
    case ControlKind::Slider: {
        auto& s = n.stateAs<SubpatchKnob::State>();
        w = parameterWidget(s, shown, ValueTag::ModParam, s.knob);
        w.config.fader = {s.min, s.max, s.default_value, 0, false, s.show_value, true, true, false, false, false};
        break;
    }
    case ControlKind::IntKnob: {
        auto& s = n.stateAs<SubpatchIntKnob::State>();
        w = parameterWidget(s, shown, ValueTag::IntModParam, s.knob);
        w.config.int_knob = {s.min, s.max, s.default_value, 0, false, 1.0f, true};
        break;
    }
    case ControlKind::Switch: {
        auto& s = n.stateAs<SubpatchButton::State>();
        w.kind = shown;
        w.config = defaultConfig(w.kind);
        w.config.toggle.default_value = s.default_value;
        w.value = {.tag = ValueTag::Bool, .ptr = &s.value};
        break;
    }
    case ControlKind::Button: {
        auto& s = n.stateAs<SubpatchButton::State>();
        w.kind = shown;
        w.config = defaultConfig(w.kind);
        w.config.trigger_button = {0, 0.175f};
        w.value = {.tag = ValueTag::Bool, .ptr = &s.value};
        break;
    }
    }
    return w;
}

}  // namespace

Result<std::vector<uint16_t>> takeSubpatchIds(EditorState& e, size_t count) {
    std::vector<uint16_t> ids;
    uint32_t next = std::max<uint32_t>(e.next_subpatch_id, 1);
    while (ids.size() < count && next <= kMaxSubpatchId) ids.push_back(static_cast<uint16_t>(next++));
    if (ids.size() < count) {
        // The counter has reached the end of the range: ids given up since are
        // taken again, lowest first. One still named anywhere is not free.
        std::vector<bool> used(size_t(kMaxSubpatchId) + 1);
        used[0] = true;
        auto mark = [&](uint16_t id) {
            if (id <= kMaxSubpatchId) used[id] = true;
        };
        for (const auto& [id, entry] : e.subpatch_entries) mark(id);
        for (const auto& [id, gui] : e.gui_nodes) mark(gui.subpatch_id);
        for (const PendingPlacement& p : e.pending_placements) mark(p.subpatch_id);
        if (e.placement.has_gui) mark(e.placement.gui.subpatch_id);
        Graph& g = *e.graph;
        for (NodeId id = 1; id < kMaxNodes; ++id)
            if (Node* n = liveNode(g, id))
                if (const uint16_t* sub = subpatchIdOf(*n)) mark(*sub);
        for (uint16_t id : ids) mark(id);
        for (uint32_t id = 1; id <= kMaxSubpatchId && ids.size() < count; ++id)
            if (!used[id]) ids.push_back(static_cast<uint16_t>(id));
        if (ids.size() < count) return std::unexpected(Error::TooManySubpatches);
    }
    e.next_subpatch_id = static_cast<uint16_t>(next);
    return ids;
}

NodeId findContainer(const Graph& g, uint16_t subpatch) {
    if (subpatch == 0) return 0;
    for (NodeId id = 1; id < kMaxNodes; ++id) {
        Node& n = const_cast<Node&>(g.node_slots[id]);
        if (n.id != id || n.node_type != NodeType::SubpatchContainer) continue;
        if (*subpatchIdOf(n) == subpatch) return id;
    }
    return 0;
}

SubpatchTree collectSubpatchTree(const EditorState& e, std::vector<uint16_t> levels) {
    SubpatchTree tree;
    std::unordered_set<uint16_t> seen(levels.begin(), levels.end());
    const size_t roots = levels.size();
    Graph& g = *e.graph;
    for (size_t i = 0; i < levels.size(); ++i) {
        for (const auto& [id, gui] : e.gui_nodes) {
            if (gui.subpatch_id != levels[i]) continue;
            tree.nodes.push_back(id);
            Node* n = liveNode(g, id);
            if (!n || n->node_type != NodeType::SubpatchContainer) continue;
            const uint16_t inner = *subpatchIdOf(*n);
            if (inner != 0 && seen.insert(inner).second) levels.push_back(inner);
        }
    }
    tree.subpatches.assign(levels.begin() + static_cast<ptrdiff_t>(roots), levels.end());
    return tree;
}

void enterSubpatch(EditorState& e, uint16_t target) {
    const uint16_t old = e.current_subpatch;
    clearSelection(e);
    if (target == 0 || e.subpatch_entries.contains(target)) e.current_subpatch = target;
    if (old == 0 || target == old) return;
    Graph& g = *e.graph;
    beginGraphEdit(g);
    // Parent ids from a file may loop: each level is refreshed once.
    std::unordered_set<uint16_t> seen;
    for (uint16_t x = old; x != 0 && x != target && seen.insert(x).second;) {
        refreshContainerPorts(e, x);
        const auto it = e.subpatch_entries.find(x);
        if (it == e.subpatch_entries.end()) break;
        x = it->second.parent_id;
    }
    rebuildConnectionList(e);
    endGraphEdit(g);
}

void leaveSubpatch(EditorState& e) {
    if (e.current_subpatch == 0) return;
    const auto it = e.subpatch_entries.find(e.current_subpatch);
    enterSubpatch(e, it == e.subpatch_entries.end() ? 0 : it->second.parent_id);
}

void removeSubpatch(EditorState& e, uint16_t id) {
    if (id == 0) return;
    Graph& g = *e.graph;
    // The whole tree at once: nested levels are found through their
    // containers, each only once.
    const SubpatchTree tree = collectSubpatchTree(e, {id});
    for (NodeId n : tree.nodes) {
        if (liveNode(g, n)) removeNode(g, n);
        e.gui_nodes.erase(n);
    }
    if (const NodeId c = findContainer(g, id)) {
        removeNode(g, c);
        e.gui_nodes.erase(c);
    }
    e.subpatch_entries.erase(id);
    for (uint16_t s : tree.subpatches) e.subpatch_entries.erase(s);
    if (e.current_subpatch == id ||
        std::find(tree.subpatches.begin(), tree.subpatches.end(), e.current_subpatch) != tree.subpatches.end())
        e.current_subpatch = 0;
}

namespace {

struct Control {
    Node* node;
    ControlKind kind;
};

// Whether a container's box shows these very controls, in this order, each
// at its place. Equal counts do not tell: whoever makes a container sets its
// counts (a grouping, a file), while the box made from them holds no
// controls yet; and a control taken out and another put in between two
// refreshes leave the counts as they were.
bool showsControls(const NodeGUI& box, std::span<const Control> controls) {
    if (box.widgets.size() != controls.size()) return false;
    for (size_t i = 0; i < controls.size(); ++i) {
        const ControlView v = controlView(*controls[i].node);
        const Widget& w = box.widgets[i];
        if (w.kind != kControlSize[static_cast<int>(controls[i].kind)].widget ||
            w.value.ptr != controlValue(*controls[i].node, controls[i].kind) || *v.x < 0 || *v.y < 0)
            return false;
    }
    return true;
}

// With `rebuild`, the box is made again even when it shows what is inside
// (all zero included, where clearing the counts alone would change nothing).
void refreshContainer(EditorState& e, uint16_t id, bool rebuild) {
    Graph& g = *e.graph;
    const NodeId container = findContainer(g, id);
    if (!container) return;
    constexpr size_t kMax = 64;
    PortKind in_kind[kMax], out_kind[kMax];
    std::fill_n(in_kind, kMax, PortKind::Generic);
    std::fill_n(out_kind, kMax, PortKind::Generic);
    float in_pos[kMax], out_pos[kMax];
    std::fill_n(in_pos, kMax, -1.0f);
    std::fill_n(out_pos, kMax, -1.0f);
    Control controls[kMax];
    uint8_t mod_control[kMax] = {};
    size_t nin = 0, nout = 0, nctl = 0, nmod = 0;
    std::vector<Node*> outputs;

    for (const auto& [nid, gui] : e.gui_nodes) {
        if (gui.subpatch_id != id) continue;
        Node* n = liveNode(g, nid);
        if (!n) continue;
        switch (n->node_type) {
        case NodeType::SubpatchInput: {
            auto& s = n->stateAs<SubpatchPortState>();
            s.subpatch_id = id;
            s.container_port_index = static_cast<uint8_t>(nin);
            if (nin < kMax) {
                if (!n->inputs.empty()) in_kind[nin] = n->inputs[0].kind;
                in_pos[nin] = s.container_grid_pos;
            }
            ++nin;
            break;
        }
        case NodeType::SubpatchOutput: {
            auto& s = n->stateAs<SubpatchPortState>();
            s.subpatch_id = id;
            s.container_port_index = static_cast<uint8_t>(nout);
            if (nout < kMax) {
                if (!n->outputs.empty()) out_kind[nout] = n->outputs[0].kind;
                out_pos[nout] = s.container_grid_pos;
            }
            outputs.push_back(n);
            ++nout;
            break;
        }
        case NodeType::SubpatchKnob:
        case NodeType::SubpatchSlider:
        case NodeType::SubpatchIntKnob:
        case NodeType::SubpatchButton:
        case NodeType::SubpatchSwitch: {
            *subpatchIdOf(*n) = id;
            *controlView(*n).knob_index = static_cast<uint8_t>(nctl);
            if (nctl < kMax) {
                controls[nctl] = {n, controlKind(n->node_type)};
                if (knobLike(n->node_type) && nmod < kMax) mod_control[nmod++] = static_cast<uint8_t>(nctl);
            }
            ++nctl;
            break;
        }
        default: break;
        }
    }
    for (Node* n : outputs)
        n->stateAs<SubpatchPortState>().container_port_index =
            static_cast<uint8_t>(n->stateAs<SubpatchPortState>().container_port_index + nin);
    for (size_t j = 0; j < nmod; ++j)
        *containerModPortOf(*controls[mod_control[j]].node).index = static_cast<uint8_t>(nin + nout + j);

    Node& c = g.node_slots[container];
    auto& cs = c.stateAs<SubpatchContainer::State>();
    const auto old = e.gui_nodes.find(container);
    const bool laid_out = old != e.gui_nodes.end() && showsControls(old->second, {controls, std::min(nctl, kMax)});
    if (!rebuild && laid_out && cs.num_inputs == uint8_t(nin) && cs.num_outputs == uint8_t(nout) &&
        cs.num_knobs == uint8_t(nctl) && cs.num_mod_controls == uint8_t(nmod))
        return;
    cs.num_inputs = static_cast<uint8_t>(nin);
    cs.num_outputs = static_cast<uint8_t>(nout);
    cs.num_knobs = static_cast<uint8_t>(nctl);
    cs.num_mod_controls = static_cast<uint8_t>(nmod);
    if (old == e.gui_nodes.end()) return;
    Allocator a = guiArena().allocator();
    auto fresh = dispatchSetupGUI(a, c, old->second.x, old->second.y);
    if (!fresh) return;
    NodeGUI& gui = *fresh;
    gui.subpatch_id = old->second.subpatch_id;

    for (size_t j = 0; j < nmod; ++j) {
        const Control& control = controls[mod_control[j]];
        GUIPort* p = containerModPortOn(gui, *control.node);
        if (!p) continue;
        const ContainerModPort m = containerModPortOf(*control.node);
        if (*m.grid_pos < 0) *m.grid_pos = static_cast<float>(j);
        p->position = *m.grid_pos;
        p->visible = *m.visible;
        p->kind = control.kind == ControlKind::IntKnob ? PortKind::Integer : PortKind::Control;
        p->linked_widget = *m.widget;
    }
    for (GUIPort& p : gui.ports) {
        if (!p.is_output) {
            if (p.index < std::min(nin, kMax)) {
                if (in_pos[p.index] >= 0) p.position = in_pos[p.index];
                p.kind = in_kind[p.index];
            }
        } else {
            const size_t k = p.index >= nin ? p.index - nin : 0;
            if (k < kMax) {
                if (out_pos[k] >= 0) p.position = out_pos[k];
                p.kind = out_kind[k];
            }
        }
    }

    const size_t shown = std::min(nctl, kMax);
    float auto_w = gui.width, auto_h = gui.height;
    if (shown) {
        std::span<Widget> widgets{a.make<Widget>(shown), shown};
        if (!widgets.data()) return;
        for (Widget& w : widgets) ::new (&w) Widget{};
        // Controls without a saved place stack below the ports.
        float next_y = (nin || nout) ? static_cast<float>(std::max(nin, nout) * 2 + 3) : 0.5f;
        for (size_t i = 0; i < shown; ++i) {
            const ControlView v = controlView(*controls[i].node);
            const ControlSize d = kControlSize[static_cast<int>(controls[i].kind)];
            if (*v.y >= 0) next_y = std::max(next_y, *v.y + (*v.h < 0 ? d.h : *v.h) + kRoomAboveControl);
        }
        float right = 0, top = 0;
        for (size_t i = 0; i < shown; ++i) {
            const ControlView v = controlView(*controls[i].node);
            const ControlSize d = kControlSize[static_cast<int>(controls[i].kind)];
            if (*v.x < 0 || *v.y < 0) {
                if (*v.x < 0) *v.x = 1.0f;
                *v.y = next_y + 0.5f;
                if (*v.w < 0) *v.w = d.w;
                if (*v.h < 0) *v.h = d.h;
                next_y = *v.y + *v.h + kRoomAboveControl;
            }
            Widget& w = widgets[i];
            w = controlWidget(*controls[i].node, controls[i].kind);
            w.rect = {*v.x, *v.y, *v.w < 0 ? d.w : *v.w, *v.h < 0 ? d.h : *v.h};
            const char* label = controlLabel(v, controls[i].kind, a);
            w.label = label ? label : "";
            right = std::max(right, w.rect.x + w.rect.w);
            top = std::max(top, w.rect.y + w.rect.h);
        }
        gui.widgets = widgets;
        auto_w = std::max({auto_w, std::ceil(right + 1), 5.0f});
        auto_h = std::max({auto_h, std::ceil(top + kRoomForTitle), 5.0f});
    }
    gui.width = static_cast<uint8_t>(cs.override_width >= 0 ? std::max<int>(cs.override_width, 5)
                                                            : std::min(auto_w, 255.0f));
    gui.height = static_cast<uint8_t>(cs.override_height >= 0 ? std::max<int>(cs.override_height, 5)
                                                              : std::min(auto_h, 255.0f));
    old->second = gui;
}

// Whether a cable from `source` into a control of `level` is drawn inside
// that level: the source's box lies there, or the source is the output of a
// subpatch whose container's box does. A source still awaited is not known
// to be inside.
bool drawnInside(const EditorState& e, NodeId source, uint16_t level) {
    const auto box = e.gui_nodes.find(source);
    if (box == e.gui_nodes.end()) return false;
    if (box->second.subpatch_id == level) return true;
    const Node* n = liveNode(*e.graph, source);
    if (!n || n->node_type != NodeType::SubpatchOutput) return false;
    const auto container = e.gui_nodes.find(findContainer(*e.graph, box->second.subpatch_id));
    return container != e.gui_nodes.end() && container->second.subpatch_id == level;
}

}  // namespace

void refreshContainerPorts(EditorState& e, uint16_t id) { refreshContainer(e, id, false); }

namespace {

// The level a control lies on: the one its box lies on, which the next
// refresh of the container writes into the control; a box still awaited has
// none yet.
uint16_t levelOf(const EditorState& e, NodeId control, Node& n) {
    const auto own = e.gui_nodes.find(control);
    return own != e.gui_nodes.end() ? own->second.subpatch_id : *subpatchIdOf(n);
}

// The control keeps whether its port is shown; the container's box follows.
void showOnContainer(EditorState& e, Node& n, uint16_t level, bool shown) {
    const ContainerModPort m = containerModPortOf(n);
    *m.visible = shown;
    const auto box = e.gui_nodes.find(findContainer(*e.graph, level));
    if (box == e.gui_nodes.end()) return;
    // Numbered by the refresh that made this box, or the box is still to be
    // made again, from the control's flag, when the level is refreshed.
    const std::span<Widget> widgets = box->second.widgets;
    if (*m.widget >= widgets.size() || widgets[*m.widget].value.ptr != controlValue(n, controlKind(n.node_type)))
        return;
    if (GUIPort* p = containerModPortOn(box->second, n)) p->visible = shown;
}

}  // namespace

void showContainerModPort(EditorState& e, NodeId source, NodeId control) {
    Node* n = liveNode(*e.graph, control);
    if (!n || !knobLike(n->node_type)) return;
    const uint16_t level = levelOf(e, control, *n);
    if (level == 0 || drawnInside(e, source, level)) return;
    showOnContainer(e, *n, level, true);
}

void hideContainerModPort(EditorState& e, NodeId control) {
    Node* n = liveNode(*e.graph, control);
    if (!n || !knobLike(n->node_type)) return;
    const uint16_t level = levelOf(e, control, *n);
    if (level != 0) showOnContainer(e, *n, level, false);
}

void rebuildContainer(EditorState& e, NodeId container) {
    Node* n = liveNode(*e.graph, container);
    if (!n || n->node_type != NodeType::SubpatchContainer) return;
    refreshContainer(e, *subpatchIdOf(*n), true);
}

}  // namespace vt
