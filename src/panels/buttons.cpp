// The select and trigger buttons and the dropdown.
#include <cmath>
#include <cstring>

#include "panels/panel_draw.h"
#include "panels/widget_dispatch.h"
#include "panels/widget_values.h"
#include "render/canvas_draw.h"
#include "render/glyph_cache.h"
#include "render/ui_input.h"

namespace vt {

using namespace panel_colors;

namespace {

// The frame clock: the windowing library's clock as the frame's input update
// read it, so every widget of a frame sees one time.
double frameClock() { return last_frame_time; }

void releaseTrigger(PanelContext& ctx, Widget& w, NodeId node, uint8_t index) {
    setWidgetBool(w, false);
    if (ctx.held_trigger == WidgetRef{node, index}) ctx.held_trigger.reset();
}

// The text of the chosen option; empty when the value indexes none (a damaged
// patch).
const char* optionText(const DropdownConfig& c, int32_t value) {
    if (!c.options || value < 0 || static_cast<uint32_t>(value) >= c.option_count || !c.options[value]) return "";
    return c.options[value];
}

}  // namespace

void selectButtonInputHandler(PanelContext&, Widget& w, const CellRect& rect, NodeId, uint8_t) {
    if (!inside(pointerCell(), rect)) return;
    if (ui_input.double_click) {
        // The second press of a double-click restores rather than inverting again.
        setWidgetBool(w, w.config.select_button.reset_value);
        ui_input.double_click = false;
        takeClick();
    } else if (ui_input.click) {
        setWidgetBool(w, !widgetBool(w));
        takeClick();
    }
}

void drawSelectButtonWidget(const Widget& w, const CellRect& rect, float) {
    const float X = 10 * rect.x, Y = 10 * rect.y, W = 10 * rect.w, H = 10 * rect.h;
    const SelectButtonConfig& c = w.config.select_button;
    if (c.current && *c.current == c.number) drawCanvasRoundedRect(X, Y, W, H, H / 4, kAccent, 1);
    else if (widgetBool(w)) drawCanvasRoundedRect(X, Y, W, H, H / 4, kText, 1);
    else drawCanvasRoundedRectOutline(X, Y, W, H, H / 4, 1, kText, 2);
}

// On from the press until the left button goes up, wherever the pointer is
// then: the held slot keeps the box dispatched until the release.
void triggerButtonInputHandler(PanelContext& ctx, Widget& w, const CellRect& rect, NodeId node, uint8_t index) {
    if (!ui_input.left_down) releaseTrigger(ctx, w, node, index);
    if (inside(pointerCell(), rect) && ui_input.click) {
        setWidgetBool(w, true);
        w.config.trigger_button.active_until = frameClock() + w.config.trigger_button.pulse_length;
        ctx.held_trigger = WidgetRef{node, index};
        takeClick();
    }
    if (ui_input.left_released) releaseTrigger(ctx, w, node, index);
}

// Lit while held and for the pulse after each press, so even a one-frame
// press shows.
void drawTriggerButtonWidget(const Widget& w, const CellRect& rect, float) {
    const float X = 10 * rect.x, Y = 10 * rect.y, W = 10 * rect.w, H = 10 * rect.h;
    const bool lit = w.config.trigger_button.active_until > frameClock() || widgetBool(w);
    drawCanvasRoundedRect(X, Y, W, H, 0.3f * H, lit ? kAccent : kText, 1);
    const size_t len = std::strlen(w.label);
    const float width = measureText(w.label, len, 6).width;
    drawCanvasLabel(w.label, len, X + W / 2 - width / 2, Y + H + 4.5f, 6, kText, 2);
}

// A press on the box opens or closes the list below it; a press on a row
// chooses it; a press anywhere else closes the list and is left for whatever
// lies under the pointer.
void dropdownInputHandler(PanelContext& ctx, Widget& w, const CellRect& rect, NodeId node, uint8_t index) {
    DropdownConfig& c = w.config.dropdown;
    if (const ListPress press = openListInput(ctx, c.open, c.first_shown, c.option_count, rect, node, index); press.row)
        setWidgetInt(w, static_cast<int32_t>(*press.row));
}

void drawDropdownWidget(const Widget& w, const CellRect& rect, float) {
    const float X = 10 * rect.x, Y = 10 * rect.y, W = 10 * rect.w, H = 10 * rect.h;
    const DropdownConfig& c = w.config.dropdown;
    const OpenList list = openListAt(rect, c.option_count, c.first_shown);
    // An open list is drawn with its box above every node box and tooltip.
    const uint32_t body = c.open ? 8 : 2, frame = c.open ? 9 : 3;
    const float bottom = c.open ? 10 * list.unionBottom(rect.y) : Y, height = c.open ? 10 * list.unionHeight() : H;
    drawCanvasRoundedRect(X, bottom, W, height, 1.5f, kDark, body);
    drawCanvasRoundedRectOutline(X, bottom, W, height, 1.5f, 1, kText, frame);

    if (*w.label) {
        const size_t len = std::strlen(w.label);
        const float width = measureText(w.label, len, 6).width;
        drawCanvasLabel(w.label, len, X + (W - width) / 2, Y + H + 1.5f, 6, kText, body);
    }
    const char* chosen = optionText(c, widgetInt(w));
    drawCanvasLabel(chosen, std::strlen(chosen), X + 5, Y + (H - 6) / 2, 6, kText, body);

    if (!c.open) return;
    for (uint32_t i = 0; i < list.shown; ++i) {
        const float row = 10 * list.rowBottom(i);
        // The separator on the row's edge towards the box.
        const float edge = list.above ? row : row + H;
        drawLine(X + 1, edge, X + W - 2, edge, 1, kText, 9);
        const char* text = optionText(c, static_cast<int32_t>(list.first + i));
        drawCanvasLabel(text, std::strlen(text), X + 5, row + (H - 6) / 2, 6, kText, 8);
    }
    drawListScrollMark(list, X + W, 9);
}

}  // namespace vt
