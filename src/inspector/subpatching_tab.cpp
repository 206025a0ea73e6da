// The Subpatching tab: the face of the shown SubpatchContainer. Its edits
// write the container's state in place and stay out of the history, but for
// the cables a hidden modulation port cuts, as a Ctrl+click on its knob does.
#include <algorithm>
#include <array>
#include <cmath>
#include <type_traits>
#include <cstring>

#include "editor/subpatch_files.h"
#include "editor/subpatch_navigation.h"
#include "inspector/tabs.h"
#include "nodes/control/subpatch.h"
#include "panels/widget_dispatch.h"
#include "render/flush.h"
#include "render/gl_api.h"
#include "render/subpatch_rows.h"
#include "render/text_field.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"
#include "render/widgets.h"

namespace vt {

namespace {

// A click on a 16-px cell at (x, bottom), w wide: drawn, and taken when it lands.
bool cellClicked(const char* label, float x, float bottom, float w) {
    // The cell is drawn every frame before the hit test, and takeClick runs only when the pointer
    // is inside it, so a click that lands elsewhere stays free for other widgets.
    drawSubpatchControlCell(label, x, bottom, w);
    if (!ui_input.click || !pointerIn(x, bottom, w, 16)) return false;
    takeClick();
    return true;
}

// One step of a size override: an automatic one starts from the box's
// current size (5 or 6 without a box); an explicit one never goes below 5,
// and one step past 127 turns it back to automatic (the byte's sign bit).
int8_t stepOverride(int8_t v, int dir, const NodeGUI* gui, uint8_t current) {
    // A negative override means automatic. For example, automatic with a box 4 cells wide and dir
    // +1 gives 5; with no box, dir -1 gives 5 and dir +1 gives 6.
    if (v < 0) {
        if (gui) return static_cast<int8_t>(current + dir);
        return static_cast<int8_t>(dir < 0 ? 5 : 6);
    }
    // An explicit value shrinks by one and stops at 5: 8 becomes 7, and 5 stays 5.
    if (dir < 0) return static_cast<int8_t>(std::max(v - 1, 5));
    // Growth goes through uint8_t so that 127 + 1 = 128 becomes -128 as int8_t, which the check
    // above then reads as automatic.
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint8_t>(v) + 1));
}


// The boundary and control nodes of the shown subpatch, by kind, then by
// their number on the container.
struct ControlList {
    // Fixed capacity: controlList stops collecting at 128 matches, and any further matching nodes
    // are not listed.
    std::array<SubpatchControlEntry, 128> entries{};
    // Only entries[0, count) are filled; the sort and every column read just that prefix.
    size_t count = 0;
};

// The kind number is both the sort key of controlList and the index into kKindNames, kDefaultW and
// kDefaultH. A result of -1 drops the node from the list.
int8_t controlKind(NodeType t) {
    switch (t) {
    case NodeType::SubpatchInput: return 0;
    case NodeType::SubpatchOutput: return 1;
    case NodeType::SubpatchKnob: return 2;
    case NodeType::SubpatchSlider: return 3;
    case NodeType::SubpatchButton: return 4;
    case NodeType::SubpatchSwitch: return 5;
    case NodeType::SubpatchIntKnob: return 6;
    default: return -1;
    }
}
constexpr const char* kKindNames[] = {"Input", "Output", "Knob", "Slider", "Button", "Switch", "Int Knob"};
// Default box sizes in cells, by kind (controls only).
constexpr float kDefaultW[] = {0, 0, 3, 2, 3, 3, 3};
// The zero entries for Input and Output are never read, because withControl only runs its callback
// for control kinds 2 to 6.
constexpr float kDefaultH[] = {0, 0, 3, 3, 3, 2, 3};

// Calls f with the state of a control node (Knob, Slider, Int Knob, Button,
// Switch); false for any other node.
template <class F>
bool withControl(Node& n, F&& f) {
    // Knob and Slider share SubpatchKnob::State, and Button and Switch share
    // SubpatchButton::State. The generic lambda is therefore compiled for three state types, and
    // each use must be valid for all of them.
    switch (n.node_type) {
    case NodeType::SubpatchKnob:
    case NodeType::SubpatchSlider: f(n.stateAs<SubpatchKnob::State>()); return true;
    case NodeType::SubpatchIntKnob: f(n.stateAs<SubpatchIntKnob::State>()); return true;
    case NodeType::SubpatchButton:
    case NodeType::SubpatchSwitch: f(n.stateAs<SubpatchButton::State>()); return true;
    default: return false;
    }
}
// True when S has container_mod_grid_pos. Lambdas test it with if constexpr, so members that exist
// only on some states are named only in branches compiled for those states.
template <class S>
constexpr bool kModulatable = requires(S s) { s.container_mod_grid_pos; };

// Scans the node slots for live boundary and control nodes whose subpatch_id equals `subpatch`.
// Ports read SubpatchPortState, and controls read their own state through withControl.
ControlList controlList(Graph& g, uint16_t subpatch) {
    ControlList list;
    const uint16_t end = nextNodeId(g);
    // Slot 0 is skipped. The scan stops at the first of three limits: nextNodeId, kMaxNodes or a
    // full array.
    for (NodeId id = 1; id < end && id < kMaxNodes && list.count < list.entries.size(); ++id) {
        Node& n = g.node_slots[id];
        // A slot whose stored id differs from its index holds no live node and is treated as "not
        // a control".
        const int8_t kind = n.id == id ? controlKind(n.node_type) : -1;
        if (kind < 0) continue;
        uint16_t in = 0;
        uint8_t order = 0;
        // Kinds 0 and 1 are the Input and Output ports; their order is the port index rather than
        // the knob index.
        if (kind <= 1) {
            const auto& st = n.stateAs<SubpatchPortState>();
            in = st.subpatch_id;
            order = st.container_port_index;
        } else {
            withControl(n, [&](auto& st) {
                in = st.subpatch_id;
                order = st.container_knob_index;
            });
        }
        // The node's kind is stored with it, since column code filters on kind without reading the
        // node again.
        if (in == subpatch) list.entries[list.count++] = {id, static_cast<uint8_t>(kind), order};
    }
    // Only the filled prefix is sorted. For example, {Knob 1, Input 2, Knob 0} becomes {Input 2,
    // Knob 0, Knob 1}: inputs come first, then outputs, knobs, sliders, buttons, switches and int
    // knobs.
    std::sort(list.entries.begin(), list.entries.begin() + static_cast<std::ptrdiff_t>(list.count),
              [](const SubpatchControlEntry& a, const SubpatchControlEntry& b) {
                  return a.kind != b.kind ? a.kind < b.kind : a.index < b.index;
              });
    return list;
}

// Returns null for id 0, an id past kMaxNodes, or a slot now holding another id. It does not check
// the node type; callers rely on withControl for that.
Node* liveControl(Graph& g, NodeId id) {
    if (id == 0 || id >= kMaxNodes) return nullptr;
    Node& n = g.node_slots[id];
    return n.id == id ? &n : nullptr;
}

// Any negative value reads "auto", the same sentinel the grid position uses. Otherwise the value
// shows one decimal (2 shows as "2.0"), with "?" as formatOr's fallback text.
std::string_view oneDecimal(std::span<char> buf, float v) {
    return v < 0 ? std::string_view("auto") : formatOr(buf, "?", "%.1f", static_cast<double>(v));
}

// A toggle cell: the accent when on, its first letter centred.
void drawToggleItem(const char* label, float x, float y, float w, bool on) {
    // The hover colour shows only while the toggle is off; when on, the accent fill wins.
    const bool hovered = pointerIn(x, y, w, 16);
    uiFilledRect(x, y, w, 16, on ? palette::kAccent : hovered ? palette::kBorder : palette::kPanel, kWidgetLayer);
    uiRectOutline(x, y, w, 16, 1, palette::kBorder, kWidgetLayer);
    uiTextCentred({label, 1}, 11, x, y, w, 16, on ? palette::kDark : palette::kText, kWidgetLayer);
}
// The hit test of cellClicked without the drawing, for cells drawn separately earlier in the
// frame.
bool clicked(float x, float y, float w) {
    if (!ui_input.click || !pointerIn(x, y, w, 16)) return false;
    takeClick();
    return true;
}

}  // namespace

// Recomputes the toggle's place from column 3's constants: a 24-px header under the top edge,
// 28-px rows, and x3 + 184. For example, with c.y 0, c.h 300, row 0 and scroll 0, bottom = 246 and
// the toggle sits at y 252.
ContentRect subpatchModPortToggle(const ContentRect& c, size_t row, float scroll) {
    const float bottom = c.y + c.h - 2 + scroll - 24 - 28 * static_cast<float>(row + 1);
    return {c.x + 522 + 184, bottom + 6, 20, 16};
}

// The box sits in column 1, 26 px below the top, to the right of the "Name" caption.
ContentRect subpatchNameField(const ContentRect& c) { return {c.x + 58, c.y + c.h - 26, 194, 20}; }

void subpatchContainerInspector(EditorState& e, const ContentRect& c) {
    SignalViews& v = e.signal_views;
    // With no container shown, the scissor is never enabled, so there is nothing to undo.
    if (!v.container_shown) {
        uiTextCentred("Select a subpatch container", 12, c.x, c.y, c.w, c.h, palette::kText, kWidgetLayer);
        return;
    }
    const float X = c.x, T = c.y + c.h;
    // Queued drawing is flushed before the scissor goes on and again before it goes off, so only
    // this tab's batch is clipped to c.
    flushFrame();
    gl_api.enable(GL_SCISSOR_TEST);
    gl_api.scissor(static_cast<GLint>(c.x), static_cast<GLint>(c.y), static_cast<GLsizei>(c.w),
                   static_cast<GLsizei>(c.h));
    // Three dividers split the tab into four columns, starting at offsets 0, 261, 522 and 783;
    // subpatchingTabWheel uses the same boundaries.
    for (const float sx : {X + 260, X + 521, X + 782}) uiLine(sx, c.y, sx, T, 1, palette::kBorder, kWidgetLayer);

    // The slot is read before the checks. `live` then requires a nonzero id, a matching slot id
    // and a container type, and only the size buttons depend on it.
    Node& node = e.graph->node_slots[v.container];
    const bool live = v.container != 0 && node.id == v.container && node.node_type == NodeType::SubpatchContainer;
    // Without a GUI box the size reads "?", and stepOverride gets no current size.
    const auto gui_it = e.gui_nodes.find(v.container);
    const NodeGUI* gui = gui_it == e.gui_nodes.end() ? nullptr : &gui_it->second;

    // Name.
    uiTextCentred("Name", 11, X + 8, T - 30, 40, 28, palette::kText, kWidgetLayer);
    const ContentRect name_box = subpatchNameField(c);
    // On every change or submit, the edited name is copied into the subpatch's entry. If the
    // subpatch has no entry, the edit stays only in the field.
    if (const TextFieldResult r = textField(v.name_field, name_box.x, name_box.y, name_box.w, name_box.h, kWidgetLayer);
        r.changed || r.submitted) {
        if (const auto it = e.subpatch_entries.find(v.container_subpatch); it != e.subpatch_entries.end()) {
            SubpatchEntry& entry = it->second;
            // The name is truncated to the entry's buffer. Zero-filling first ensures a shorter
            // new name leaves none of the old name's bytes behind.
            const size_t n = std::min<size_t>(v.container_name_len, sizeof entry.name);
            std::memset(entry.name, 0, sizeof entry.name);
            std::memcpy(entry.name, v.container_name, n);
            entry.name_len = static_cast<uint8_t>(n);
        }
    }

    // Size: the container's box in cells, and the override buttons.
    uiTextCentred("Size", 11, X + 8, T - 60, 40, 28, palette::kText, kWidgetLayer);
    char buf[32];
    const std::string_view size =
        gui ? formatOr(buf, "?", "%ux%u", static_cast<unsigned>(gui->width), static_cast<unsigned>(gui->height)) : "?";
    uiText(size, X + 58, T - 52, 10, palette::kText, kWidgetLayer);
    struct SizeButton {
        const char* label;
        float x;
        bool width;
        int dir;
    };
    for (const SizeButton& b : {SizeButton{"W-", X + 148, true, -1}, SizeButton{"W+", X + 174, true, 1},
                                SizeButton{"H-", X + 202, false, -1}, SizeButton{"H+", X + 228, false, 1}}) {
        // cellClicked runs first so the button is drawn and its click taken even when the
        // container is not live; only the write is skipped.
        if (!cellClicked(b.label, b.x, T - 54, 24) || !live) continue;
        auto& st = node.stateAs<SubpatchContainer::State>();
        int8_t& o = b.width ? st.override_width : st.override_height;
        // For example, an automatic width on a box 4 cells wide becomes an explicit 5 after W+.
        o = stepOverride(o, b.dir, gui, gui ? (b.width ? gui->width : gui->height) : 0);
        // The container is rebuilt after each step so the new override takes effect on the box.
        rebuildContainer(e, v.container);
    }
    uiLine(X + 8, T - 66, X + 252, T - 66, 1, palette::kBorder, kWidgetLayer);

    // A failed save is reported through saySaveSubpatchError; success shows nothing here.
    if (textButton("Save Subpatch", X + 8, T - 94, 244, 24, palette::kPanel, kWidgetLayer))
        if (Error err = saveSubpatch(e, v.container_subpatch); !ok(err)) saySaveSubpatchError(e, err);


    // One sorted snapshot per frame. Columns 2 to 4 all index this list, and column 4 keeps
    // pointers into it.
    const ControlList list = controlList(*e.graph, v.container_subpatch);
    auto refresh = [&] { rebuildContainer(e, v.container); };
    // The visible content height, used by both scroll clamps below.
    const float V = c.h - 2;

    // Column 2: where the ports sit on the container's edges.
    {
        // Column 2 has no scroll offset, so rows past the bottom are clipped by the scissor.
        const float x2 = X + 261;
        float top = T - 2;
        bool any = false;
        // Two passes, inputs then outputs. Each header is drawn lazily before the first row of its
        // kind, so an empty kind gets no header.
        for (const uint8_t kind : {uint8_t{0}, uint8_t{1}}) {
            bool header = false;
            for (size_t i = 0; i < list.count; ++i) {
                if (list.entries[i].kind != kind) continue;
                if (!header) top = drawSectionHeader(kind == 0 ? "Inputs" : "Outputs", x2, 260, top);
                header = any = true;
                const SubpatchRowResult r = subpatchControlRow(*e.graph, list.entries[i], x2, top);
                top = r.next_top;
                // A pressed cell in a row rebuilds the container so the new port place shows at
                // once.
                if (r.cell_pressed) refresh();
            }
            // A 2-px gap separates the Inputs section from the Outputs section.
            if (header) top -= 2;
        }
        if (!any) uiTextCentred("No ports", 11, x2, T - 30, 260, 28, palette::kText, kWidgetLayer);
    }

    // Column 3: the modulation ports of the knobs, sliders and integer knobs.
    {
        const float x3 = X + 522;
        size_t n = 0;
        // Counts the Knob, Slider and Int Knob entries; each comparison adds 0 or 1.
        for (size_t i = 0; i < list.count; ++i) n += list.entries[i].kind == 2 || list.entries[i].kind == 3 ||
                                                     list.entries[i].kind == 6;
        if (n == 0) {
            uiTextCentred("No mod ports", 11, x3, T - 30, 260, 28, palette::kText, kWidgetLayer);
        } else {
            // The content is n rows of 28 plus a 24-px header. For example, n = 10 and V = 198
            // allow scroll from 0 to 106.
            v.mod_ports_scroll = std::clamp(v.mod_ports_scroll, 0.0f,
                                            std::max(0.0f, static_cast<float>(n) * 28 + 24 - V));
            float top = drawSectionHeader("Mod Ports", x3, 260, T - 2 + v.mod_ports_scroll);
            size_t row = 0;
            for (size_t i = 0; i < list.count; ++i) {
                const SubpatchControlEntry& en = list.entries[i];
                if (en.kind != 2 && en.kind != 3 && en.kind != 6) continue;
                const float b = top - 28;
                top = b;
                // `row` and `top` advance before the liveness check, so a vanished node leaves a
                // gap instead of shifting later toggles off their rows.
                const ContentRect toggle = subpatchModPortToggle(c, row++, v.mod_ports_scroll);
                Node* cn = liveControl(*e.graph, en.node);
                if (!cn) continue;
                withControl(*cn, [&](auto& st) {
                    using S = std::remove_reference_t<decltype(st)>;
                    if constexpr (kModulatable<S>) {
                        // A stored label is clipped to its 16-byte buffer; an empty one falls back
                        // to the kind name.
                        const std::string_view name =
                            st.label_len > 0 ? std::string_view(st.label, std::min<size_t>(st.label_len, 16))
                                             : std::string_view(kKindNames[en.kind]);
                        uiText(name, x3 + 8, b + 9, 11, palette::kText, kWidgetLayer);
                        char pbuf[24];
                        uiText(oneDecimal(pbuf, st.container_mod_grid_pos), x3 + 88, b + 9, 10, palette::kText,
                               kWidgetLayer);
                        drawToggleItem("V", toggle.x, toggle.y, toggle.w, st.container_mod_visible);
                        drawSubpatchControlCell("-", x3 + 208, b + 6, 20);
                        drawSubpatchControlCell("+", x3 + 232, b + 6, 20);
                        uiLine(x3 + 8, b, x3 + 252, b, 1, palette::kBorder, kWidgetLayer);
                        // The container's port in place, no rebuild; hidden, it
                        // holds no cable, as after a Ctrl+click on the knob.
                        if (clicked(toggle.x, toggle.y, toggle.w))
                            toggleModPort(e.panel, v.container, st.container_knob_index);
                        // An automatic position (negative) steps from round(container_y + 1). For
                        // example, y 4.4 gives 5, and "+" makes 6. The result never goes below 1,
                        // so an automatic y of -1 with "-" gives 1.
                        for (const int dir : {-1, 1}) {
                            if (!clicked(dir < 0 ? x3 + 208 : x3 + 232, b + 6, 20)) continue;
                            const float p = st.container_mod_grid_pos >= 0
                                                ? st.container_mod_grid_pos
                                                : std::round(st.container_y + 1);
                            st.container_mod_grid_pos = std::max(1.0f, p + static_cast<float>(dir));
                            refresh();
                        }
                    }
                });
            }
        }
    }

    // Column 4: the controls on the container box.
    {
        // The last column takes whatever width is left after offset 783.
        const float x4 = X + 783, w4 = c.x + c.w - x4;
        size_t count = 0;
        std::array<const SubpatchControlEntry*, 128> controls{};
        for (size_t i = 0; i < list.count; ++i)
            if (list.entries[i].kind >= 2) controls[count++] = &list.entries[i];
        if (count == 0) {
            uiTextCentred("No controls", 11, x4, T - 30, w4, 28, palette::kText, kWidgetLayer);
        } else {
            // Cells are 80 wide on an 84-px pitch with a 12-px margin. For example, w4 = 300 gives
            // floor(288 / 84) = 3 per row, and there is always at least 1.
            const size_t k = static_cast<size_t>(std::max(1.0f, std::floor((w4 - 12) / 84)));
            // Ceiling division: 7 controls at 3 per row give 3 rows.
            const size_t rows = (count + k - 1) / k;
            const SubpatchControlEntry* selected = nullptr;
            // The selection is found by node id. An id not in this frame's list leaves `selected`
            // null, so no details are drawn.
            for (size_t i = 0; i < count; ++i)
                if (controls[i]->node == v.selected_control) selected = controls[i];
            // Grid rows, a 4-px gap, the 24-px header, 92 px of details when any control id is
            // selected, and the 24-px hint. For example, 2 rows give 200.
            const float L = static_cast<float>(rows) * 28 + 4 + 24 + (v.selected_control != 0 ? 92.0f : 0.0f) + 24;
            v.controls_scroll = std::clamp(v.controls_scroll, 0.0f, std::max(0.0f, L - V));
            const float band = drawSectionHeader("Controls", x4, w4, T - 2 + v.controls_scroll);
            for (size_t i = 0; i < count; ++i) {
                // Cell i goes to column i % k and row i / k. For example, i = 4 and k = 3 give
                // column 1, row 1.
                const float cx = x4 + 8 + 84 * static_cast<float>(i % k);
                const float cy = band - 4 - 28 * static_cast<float>(i / k) - 24;
                const bool hovered = pointerIn(cx, cy, 80, 24);
                uiFilledRect(cx, cy, 80, 24, hovered ? palette::kBorder : palette::kPanel, kWidgetLayer);
                uiRectOutline(cx, cy, 80, 24, 1, palette::kBorder, kWidgetLayer);
                const bool is_selected = controls[i]->node == v.selected_control;
                if (is_selected) uiFilledCircle(cx + 6, cy + 12, 3, palette::kAccent, kWidgetLayer);
                uiText(kKindNames[controls[i]->kind], cx + (is_selected ? 13 : 6), cy + 7, 10, palette::kText,
                       kWidgetLayer);
                // A click selects the cell's control; nothing here clears the selection.
                if (hovered && ui_input.click) {
                    takeClick();
                    v.selected_control = controls[i]->node;
                }
            }
            float hint_top = band - 4 - 28 * static_cast<float>(rows);
            if (selected) {
                const float R = x4 + 252;
                // Below a 12-px gap come three 28-px rows: label, size and position.
                float top = hint_top - 12;
                Node* cn = liveControl(*e.graph, selected->node);
                // Label (its text; not editable here yet).
                const float lb = top - 28;
                uiText("Label", x4 + 8, lb + 9, 10, palette::kText, kWidgetLayer);
                // Size.
                const float sb = lb - 28;
                uiText("Size", x4 + 8, sb + 9, 10, palette::kText, kWidgetLayer);
                // Position.
                const float pb = sb - 28;
                uiText(kKindNames[selected->kind], x4 + 8, pb + 9, 11, palette::kText, kWidgetLayer);
                // The readouts and toggles need the live state. The step cells below are drawn
                // anyway, and the functions they call do their own liveness check.
                if (cn) {
                    withControl(*cn, [&](auto& st) {
                        using S = std::remove_reference_t<decltype(st)>;
                        // Toggles: "V" (show_value) for the modulatable kinds, "L" (show_label).
                        const float lx = kModulatable<S> ? R - 52 : R - 24;
                        drawToggleItem("L", lx, lb + 6, 24, st.show_label);
                        if (clicked(lx, lb + 6, 24)) {
                            st.show_label = !st.show_label;
                            refresh();
                        }
                        if constexpr (kModulatable<S>) {
                            drawToggleItem("V", R - 24, lb + 6, 24, st.show_value);
                            if (clicked(R - 24, lb + 6, 24)) {
                                st.show_value = !st.show_value;
                                refresh();
                            }
                        }
                        // The label text or field spans from x4 + 46 up to 4 px short of the
                        // leftmost toggle.
                        const float area = lx - 4 - (x4 + 46);
                        if (v.label_edit_control == selected->node) {
                            const TextFieldResult r = textField(v.label_field, x4 + 46, lb + 4, area, 20, kWidgetLayer);
                            if (r.changed || r.submitted) {
                                // One byte of the 16 is the terminator the saved label keeps.
                                const size_t n = std::min<size_t>(v.label_len, 15);
                                std::memset(st.label, 0, sizeof st.label);
                                std::memcpy(st.label, v.label_text, n);
                                st.label_len = static_cast<uint8_t>(n);
                                refresh();
                            }
                        } else {
                            const std::string_view label =
                                st.label_len > 0 ? std::string_view(st.label, std::min<size_t>(st.label_len, 16))
                                                 : std::string_view("(default)");
                            uiText(label, x4 + 46, lb + 9, 10, palette::kText, kWidgetLayer);
                            // A click on the label starts editing. It copies the current label
                            // into the field's buffer, puts the field's cursor at its end and
                            // gives it focus, so typing lands here next frame.
                            if (ui_input.click && pointerIn(x4 + 46, lb, area, 28)) {
                                takeClick();
                                v.label_edit_control = selected->node;
                                const size_t n = std::min<size_t>(st.label_len, 16);
                                std::memset(v.label_text, 0, sizeof v.label_text);
                                std::memcpy(v.label_text, st.label, n);
                                v.label_len = n;
                                v.label_field = {v.label_text, sizeof v.label_text, &v.label_len, n, 0.0f};
                                focused_text_field = &v.label_field;
                            }
                        }
                        // b1 serves both readouts; each is drawn before the buffer is formatted
                        // again.
                        char b1[48];
                        const std::string_view size =
                            st.container_w < 0 && st.container_h < 0
                                ? std::string_view("auto")
                                : formatOr(b1, "?", "%.1fx%.1f", static_cast<double>(st.container_w),
                                           static_cast<double>(st.container_h));
                        uiText(size, x4 + 48, sb + 9, 10, palette::kText, kWidgetLayer);
                        const std::string_view pos =
                            st.container_x < 0 && st.container_y < 0
                                ? std::string_view("auto")
                                : formatOr(b1, "?", "%.1f,%.1f", static_cast<double>(st.container_x),
                                           static_cast<double>(st.container_y));
                        uiText(pos, x4 + 88, pb + 9, 10, palette::kText, kWidgetLayer);
                    });
                }
                struct Step {
                    const char* label;
                    float x;
                    float dx, dy;
                };
                // Steps are half a cell.
                const Step size_steps[] = {{"W-", x4 + 164, -0.5f, 0}, {"W+", x4 + 186, 0.5f, 0},
                                           {"H-", x4 + 210, 0, -0.5f}, {"H+", x4 + 232, 0, 0.5f}};
                for (const Step& st : size_steps) {
                    drawSubpatchControlCell(st.label, st.x, sb + 6, 20);
                    if (!clicked(st.x, sb + 6, 20)) continue;
                    // Each step is applied and the container rebuilt at once, so the box shows the
                    // new size on the next draw.
                    resizeSubpatchControlBox(*e.graph, selected->node, st.dx, st.dy);
                    refresh();
                }
                // "<" and ">" move x; "-" and "+" move y down and up by half a cell.
                const Step moves[] = {{"<", x4 + 164, -0.5f, 0}, {">", x4 + 186, 0.5f, 0},
                                      {"-", x4 + 210, 0, -0.5f}, {"+", x4 + 232, 0, 0.5f}};
                for (const Step& st : moves) {
                    drawSubpatchControlCell(st.label, st.x, pb + 6, 20);
                    if (!clicked(st.x, pb + 6, 20)) continue;
                    // The whole entry is passed because an automatic position is derived from the
                    // control's index.
                    setSubpatchControlBox(*e.graph, *selected, st.dx, st.dy);
                    refresh();
                }
                uiLine(x4 + 8, pb, R, pb, 1, palette::kBorder, kWidgetLayer);
                // The hint moves below the details when they are shown.
                hint_top = pb;
            }
            uiText("Shift+drag on node to move", x4 + 8, hint_top - 20, 10, palette::kText, kWidgetLayer);
        }
    }

    flushFrame();
    gl_api.disable(GL_SCISSOR_TEST);
}

// Both axes are written on any step, so a width step on a fully automatic box also fixes its
// height at the kind's default. For example, an automatic Slider width with W+ gives 2.5, and an
// explicit 1.2 with W- stays at 1.
void resizeSubpatchControlBox(Graph& g, NodeId control, float dw, float dh) {
    Node* n = liveControl(g, control);
    if (!n) return;
    // Only control kinds reach the lambda, so the kind indexes a nonzero default.
    const int8_t kind = controlKind(n->node_type);
    withControl(*n, [&](auto& st) {
        st.container_w = std::max(1.0f, (st.container_w < 0 ? kDefaultW[kind] : st.container_w) + dw);
        st.container_h = std::max(1.0f, (st.container_h < 0 ? kDefaultH[kind] : st.container_h) + dh);
    });
}

// An automatic x becomes 2.0 for a slider and 1.5 otherwise, and an automatic y becomes 3 * index
// + 2. For example, index 2 gives y 8, and "+" makes 8.5. Neither axis goes below 0.
void setSubpatchControlBox(Graph& g, const SubpatchControlEntry& entry, float dx, float dy) {
    Node* n = liveControl(g, entry.node);
    if (!n) return;
    const bool slider = n->node_type == NodeType::SubpatchSlider;
    withControl(*n, [&](auto& st) {
        // Each axis is resolved on its own, so an explicit x keeps its value while an automatic y
        // is filled in.
        if (st.container_x < 0) st.container_x = slider ? 2.0f : 1.5f;
        if (st.container_y < 0) st.container_y = 3.0f * static_cast<float>(entry.index) + 2;
        st.container_x = std::max(0.0f, st.container_x + dx);
        st.container_y = std::max(0.0f, st.container_y + dy);
        if (std::isnan(st.container_x)) st.container_x = 0;
        if (std::isnan(st.container_y)) st.container_y = 0;
    });
}

// Routes the wheel by pointer x, using the draw's column boundaries: column 4 scrolls the
// controls, column 3 scrolls the mod ports, and columns 1 and 2 leave the wheel untouched.
void subpatchingTabWheel(EditorState& e, const ContentRect& c) {
    SignalViews& v = e.signal_views;
    const float s = ui_input.scroll;
    if (!v.container_shown || s == 0 || !pointerIn(c.x, c.y, c.w, c.h)) return;
    const float mx = ui_input.mouse_x;
    // 20 px per wheel unit, clamped only at 0 here; the upper bound is applied by the next draw's
    // clamp.
    if (mx >= c.x + 783) v.controls_scroll = std::max(0.0f, v.controls_scroll + 20 * s);
    else if (mx >= c.x + 522) v.mod_ports_scroll = std::max(0.0f, v.mod_ports_scroll + 20 * s);
    else return;
    // Zeroing both wheel values keeps the same scroll from also reaching other handlers this
    // frame.
    ui_input.scroll = 0;
    e.wheel = 0;
}

}  // namespace vt
