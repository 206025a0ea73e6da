// The Subpatching tab: the face of the shown SubpatchContainer. Its edits
// write the container's state in place and stay out of the history.
#include <algorithm>
#include <cstring>

#include "editor/subpatch_files.h"
#include "inspector/tabs.h"
#include "nodes/control/subpatch.h"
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
    drawSubpatchControlCell(label, x, bottom, w);
    if (!ui_input.click || !pointerIn(x, bottom, w, 16)) return false;
    takeClick();
    return true;
}

// One step of a size override: an automatic one starts from the box's
// current size (5 or 6 without a box); an explicit one never goes below 5,
// and one step past 127 turns it back to automatic (the byte's sign bit).
int8_t stepOverride(int8_t v, int dir, const NodeGUI* gui, uint8_t current) {
    if (v < 0) {
        if (gui) return static_cast<int8_t>(current + dir);
        return static_cast<int8_t>(dir < 0 ? 5 : 6);
    }
    if (dir < 0) return static_cast<int8_t>(std::max(v - 1, 5));
    return static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint8_t>(v) + 1));
}

}  // namespace

void subpatchContainerInspector(EditorState& e, const ContentRect& c) {
    SignalViews& v = e.signal_views;
    if (!v.container_shown) {
        uiTextCentred("Select a subpatch container", 12, c.x, c.y, c.w, c.h, palette::kText, kWidgetLayer);
        return;
    }
    const float X = c.x, T = c.y + c.h;
    flushFrame();
    gl_api.enable(GL_SCISSOR_TEST);
    gl_api.scissor(static_cast<GLint>(c.x), static_cast<GLint>(c.y), static_cast<GLsizei>(c.w),
                   static_cast<GLsizei>(c.h));
    for (const float sx : {X + 260, X + 521, X + 782}) uiLine(sx, c.y, sx, T, 1, palette::kBorder, kWidgetLayer);

    Node& node = e.graph->node_slots[v.container];
    const bool live = v.container != 0 && node.id == v.container && node.node_type == NodeType::SubpatchContainer;
    const auto gui_it = e.gui_nodes.find(v.container);
    const NodeGUI* gui = gui_it == e.gui_nodes.end() ? nullptr : &gui_it->second;

    // Name.
    uiTextCentred("Name", 11, X + 8, T - 30, 40, 28, palette::kText, kWidgetLayer);
    if (const TextFieldResult r = textField(v.name_field, X + 58, T - 26, 194, 20, kWidgetLayer);
        r.changed || r.submitted) {
        if (const auto it = e.subpatch_entries.find(v.container_subpatch); it != e.subpatch_entries.end()) {
            SubpatchEntry& entry = it->second;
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
        if (!cellClicked(b.label, b.x, T - 54, 24) || !live) continue;
        auto& st = node.stateAs<SubpatchContainer::State>();
        int8_t& o = b.width ? st.override_width : st.override_height;
        o = stepOverride(o, b.dir, gui, gui ? (b.width ? gui->width : gui->height) : 0);
        clearContainerCounts(*e.graph, v.container);
    }
    uiLine(X + 8, T - 66, X + 252, T - 66, 1, palette::kBorder, kWidgetLayer);

    if (textButton("Save Subpatch", X + 8, T - 94, 244, 24, palette::kPanel, kWidgetLayer))
        if (Error err = saveSubpatch(e, v.container_subpatch); !ok(err)) logSaveSubpatchError(err);

    flushFrame();
    gl_api.disable(GL_SCISSOR_TEST);
}

void subpatchingTabWheel(EditorState&, const ContentRect&) {}

}  // namespace vt
