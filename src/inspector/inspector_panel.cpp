/*
 * Places, drives and draws the inspector panel that sits right of the sidebar, with a row of tabs
 * and a resizable content area. inspectorLayout works out the geometry from the window size, the
 * sidebar edge and the panel height, and both the input and draw passes read it on every call.
 * sequencingPanelInput handles dragging the top edge, opening, switching tabs and closing, then
 * hands input to the selected tab. drawInspectorPanel draws the frame, the tab labels and the
 * selected tab's content. installInspector sets both functions as the editor's inspector passes.
 */
#include "inspector/inspector_panel.h"

#include <algorithm>

#include "editor/canvas_input.h"
#include "inspector/piano_roll_tab.h"
#include "inspector/spectrum_views.h"
#include "inspector/tabs.h"
#include "render/ui_draw.h"
#include "render/ui_input.h"

namespace vt {

namespace {

constexpr uint32_t kBorderLayer = 10;  // layer 210: above everything a tab draws

// Bounds are inclusive and in window pixels.
bool mouseIn(float x0, float x1, float y0, float y1) {
    const float x = ui_input.mouse_x, y = ui_input.mouse_y;
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

}  // namespace

InspectorLayout inspectorLayout(const EditorState& e) {
    InspectorLayout l;
    l.W = static_cast<float>(window_width);
    l.H = static_cast<float>(window_height);
    l.left = sidebarEdge(e);
    // The panel reaches from the sidebar edge to one pixel short of the right edge of the window;
    // top is the y of the edge that can be dragged to resize.
    l.width = l.W - l.left - 1;
    l.h = inspectorPanelHeight(e.inspector, l.H);
    l.top = 35 + l.h;
    return l;
}

// Only clicks 2 to 33 px below y count. Tabs are equal slots starting 8 px in, each a ninth of the
// width, capped at 110. Width 720 gives 80 px tabs, so a click at x+100 falls in tab 1 (88 to
// 168).
std::optional<InspectorTab> inspectorTabHitTest(float x, float y, float width) {
    const float my = ui_input.mouse_y, mx = ui_input.mouse_x;
    if (my < y + 2 || my > y + 33) return std::nullopt;
    const float tw = std::min(width / 9, 110.0f);
    const float x0 = x + 8;
    for (size_t i = 0; i < kInspectorTabTable.size(); ++i) {
        const float a = x0 + static_cast<float>(i) * tw;
        // Neighbouring tabs share a border pixel, and a click on it picks the lower index.
        if (mx >= a && mx <= a + tw) return kInspectorTabTable[i].id;
    }
    return std::nullopt;
}

void sequencingPanelInput(EditorState& e, double now) {
    InspectorState& s = e.inspector;
    const InspectorLayout l = inspectorLayout(e);
    const float my = ui_input.mouse_y;

    // The top edge.
    if (s.open) {
        const bool hover = mouseIn(l.left, l.W, l.top - 6, l.top + 6);
        // A drag starts only with a click within 6 px of the top edge while no resize is running.
        if (hover && !s.resizing && ui_input.click) {
            s.resizing = true;
            s.resize_start_mouse_y = my;
            s.resize_start_height = s.panel_height;
            takeClick();
        }
        if (s.resizing) {
            if (ui_input.left_down) {
                // New height is the start height plus the mouse travel, so 300 dragged down 50
                // gives 350. Below 120 the panel closes and is reset to 300; otherwise the height
                // is kept between 240 and H-70, and 240 wins when the window is too short for
                // both.
                const float n = my - s.resize_start_mouse_y + s.resize_start_height;
                if (n < 120) {
                    s.open = false;
                    s.resizing = false;
                    s.panel_height = 300;
                } else {
                    s.panel_height = std::max(std::min(n, l.H - 70), 240.0f);
                }
            } else {
                s.resizing = false;
            }
        }
    }

    // A collapsed panel is only its bar: any click on it opens the panel.
    if (!s.open) {
        // The collapsed bar spans y 35 to 70; a click on a tab label there also selects that tab
        // before the panel opens.
        if (ui_input.click && mouseIn(l.left, l.W, 35, 70)) {
            if (const auto t = inspectorTabHitTest(l.left, 35, l.width)) s.selected_tab = *t;
            s.open = true;
            takeClick();
        }
        return;
    }

    // A resize above may have changed the height, so the layout is read again.
    const InspectorLayout now_layout = inspectorLayout(e);  // a resize may have moved the bar
    if (ui_input.click && mouseIn(l.left, l.W, now_layout.h, now_layout.h + 35)) {
        if (const auto t = inspectorTabHitTest(l.left, now_layout.h, l.width)) {
            // Clicking the tab that is already selected closes the panel; both cases reset the
            // double-click timer.
            if (*t == s.selected_tab) s.open = false;
            else s.selected_tab = *t;
            s.last_bar_click_time = 0;
            takeClick();
            return;
        }
        // Two clicks on the bar outside the tabs within 0.3 s close the panel; the first only
        // records its time.
        if (s.last_bar_click_time != 0 && now - s.last_bar_click_time < 0.3) {
            s.open = false;
            s.last_bar_click_time = 0;
            takeClick();
            return;
        }
        s.last_bar_click_time = now;
    }

    // Spectrum, Spectrogram and Performance have no case and take no input here; Markov is
    // prepared before its input runs.
    switch (s.selected_tab) {
    case InspectorTab::Parameters: parametersTabInput(e, now_layout); break;
    case InspectorTab::Subpatching: subpatchingTabWheel(e, contentRect(now_layout)); break;
    case InspectorTab::Scope: scopeTabWheel(e, contentRect(now_layout)); break;
    case InspectorTab::PianoRoll: clipEditorInput(e, contentRect(now_layout)); break;
    case InspectorTab::Markov:
        markovTabPrepare(e);
        markovTabInput(e, contentRect(now_layout));
        break;
    case InspectorTab::StepSeq: stepSeqTabInput(e, contentRect(now_layout)); break;
    default: break;
    }

    // The wheel over the open panel never zooms the canvas.
    if (ui_input.mouse_x >= l.left && ui_input.mouse_x <= l.W && my <= now_layout.top) {
        ui_input.scroll = 0;
        e.wheel = 0;
    }
}

void drawInspectorPanel(EditorState& e) {
    const InspectorState& s = e.inspector;
    const InspectorLayout l = inspectorLayout(e);
    // Border lines use kBorderLayer so they sit above tab content, while the tab row uses the
    // widget layer.
    uiFilledRect(l.left, 35, l.width, l.h, palette::kDark, kWidgetLayer);
    uiLine(l.left, l.top, l.left + l.width, l.top, 1, palette::kBorder, kBorderLayer);
    uiLine(l.left, 35, l.left, l.top, 1, palette::kBorder, kBorderLayer);

    uiFilledRect(l.left, l.h, l.width, 35, palette::kDark, kWidgetLayer);
    uiLine(l.left, l.h, l.left + l.width, l.h, 1, palette::kBorder, kWidgetLayer);
    const float tw = std::min(l.width / 9, 110.0f);
    for (size_t i = 0; i < kInspectorTabTable.size(); ++i) {
        const InspectorTabRow& row = kInspectorTabTable[i];
        const TextSize m = measure(row.label, 12);
        const float start = l.left + 8 + static_cast<float>(i) * tw;
        // A tab is lit when it is selected in an open panel or hovered; a lit tab gets a dot 8 px
        // left of its label.
        const bool lit = (s.open && s.selected_tab == row.id) || mouseIn(start, start + tw, l.h + 2, l.h + 33);
        const float lx = start + (tw - m.width) / 2;
        uiText(row.label, lx, l.h + (35 - m.height) / 2 - 1, 11, palette::kText, kWidgetLayer);
        if (lit) uiFilledCircle(lx - 8, l.h + 17.5f, 3, palette::kAccent, kWidgetLayer);
    }
    // A closed panel draws only its tab row.
    if (!s.open) return;

    const ContentRect c = contentRect(l);
    switch (s.selected_tab) {
    case InspectorTab::Spectrum: spectrumTabDraw(e, c); break;
    case InspectorTab::Spectrogram: spectrogramTabDraw(e, c); break;
    case InspectorTab::Parameters: parametersTabDraw(e, l); break;
    case InspectorTab::Subpatching: subpatchContainerInspector(e, c); break;
    case InspectorTab::Performance: performanceTabDraw(e, c); break;
    case InspectorTab::Scope: scopeTabDraw(e, c); break;
    case InspectorTab::PianoRoll: clipEditorPanel(e, c); break;
    case InspectorTab::Markov: markovChainEditorPanel(e, c); break;
    case InspectorTab::StepSeq: drawStepSeqTab(e, c); break;
    }
}

void installInspector() {
    inspector_input_pass = sequencingPanelInput;
    inspector_draw_pass = drawInspectorPanel;
}

}  // namespace vt
