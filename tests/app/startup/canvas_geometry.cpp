/*
 * Computes where the real program draws things on its window by running the program's own layout
 * code on throwaway editor states and graphs, then mapping the result to window pixels with y
 * pointing down. Canvas positions go through worldPixel, which reads the process-wide view
 * (canvas_pan_x/y, canvas_zoom, window_height), so startUpView, startUpViewDraggedDown or
 * openedContainer must set that view first. Box helpers add a node to a WiredGraph, take its panel
 * from dispatchSetupGUI and turn widget cells into world units at ten per cell. Inspector and
 * popup helpers briefly swap in the asked-for window size through inWindowOf and then put the old
 * size back.
 */
#include "app/startup/canvas_geometry.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "editor/browser_open.h"
#include "editor/canvas_frame.h"
#include "editor/canvas_input.h"
#include "editor/editor_state.h"
#include "editor/file_menu.h"
#include "editor/node_search.h"
#include "editor/top_bar.h"
#include "editor/palette.h"
#include "editor/settings_dialog.h"
#include "editor/sidebar.h"
#include "editor/subpatch_navigation.h"
#include "engine/test_support.h"
#include "inspector/inspector_panel.h"
#include "inspector/spectrum_views.h"
#include "inspector/tabs.h"
#include "nodes/control/subpatch.h"
#include "panels/node_gui.h"
#include "render/glyph_cache.h"
#include "render/render_test_support.h"
#include "render/ui_input.h"

namespace vt::apptest {

namespace {

// Throws invalid_argument carrying the tag when it names no node type, so a misspelled tag in a
// test fails at once instead of measuring some other box.
NodeType typeOf(std::string_view tag) {
    const auto t = nodeTypeFromTag(tag);
    if (!t) throw std::invalid_argument(std::string(tag));
    return *t;
}

}  // namespace

std::pair<int, int> minimumWindowSize() { return {kMinWindowWidth, kMinWindowHeight}; }

// Rows are 22 pixels tall from y 110, and the +11 picks a row's middle: k = 2 gives y 110 + 44 +
// 11 = 165, always at x 100.
Pixel paletteRow(size_t k) { return {100, static_cast<int>(110 + 22 * k + 11)}; }

Pixel sidebarFilter() {
    // A default-built EditorState supplies the start-up sidebar width. The point is half that
    // width across and midway between the filter field's top and bottom.
    return {static_cast<int>(EditorState{}.sidebar_width / 2), static_cast<int>((kFilterTop + kFilterBottom) / 2)};
}

Pixel sidebarTab(int k) {
    // The sidebar is cut into four equal tab cells and tab k's middle is q*k + q/2. If the width
    // were 400, q would be 100 and tab 2 would sit at x 250, with every tab at y 52.
    const float q = EditorState{}.sidebar_width / 4;
    return {static_cast<int>(q * static_cast<float>(k) + q / 2), 52};
}

size_t audioPaletteRow(std::string_view type_tag) {
    PaletteLists lists;
    (void)buildPaletteLists(lists);
    // lists[0] is the first category, whose type order decides the row.
    const auto& audio = lists[0];
    const auto it = std::find(audio.begin(), audio.end(), typeOf(type_tag));
    if (it == audio.end()) throw std::invalid_argument(std::string(type_tag));
    // The +1 steps past the category's own row, so the first type in the list is row 1.
    return 1 + static_cast<size_t>(it - audio.begin());
}

// The start-up view: canvas_zoom, canvas_pan_x/y and the window size keep the
// values the program starts with.
void startUpView() { resetCanvasView(); }

void startUpViewDraggedDown(int pixels) {
    resetCanvasView();
    // Pan is in world units, so the pixel drag is divided by zoom; at zoom 2 a 40-pixel drag
    // lowers pan_y by 20. Lowering pan_y raises the y that worldPixel returns, so the content
    // moves down by exactly `pixels`.
    canvas_pan_y -= static_cast<float>(pixels) / canvas_zoom;
}

// Adds the pan, scales by the zoom and flips y against the window height, because world y grows
// upward. In the start-up view (zoom 2, pan 0, height 1200), world (100, 50) lands on pixel (200,
// 1100).
Pixel worldPixel(float wx, float wy) {
    return {static_cast<int>(std::lround((wx + canvas_pan_x) * canvas_zoom)),
            static_cast<int>(std::lround(static_cast<float>(window_height) - (wy + canvas_pan_y) * canvas_zoom))};
}

namespace {
// The middle of a widget's cells.
Pixel middle(const CellRect& r) { return worldPixel((r.x + r.w / 2) * 10, (r.y + r.h / 2) * 10); }
}  // namespace

Pixel portPixel(std::string_view type_tag, int32_t x, int32_t y, uint8_t port, bool is_output) {
    // The graph lives for the whole process, so each call adds one more node and ids keep growing.
    static test::WiredGraph wg;  // one graph for every box asked about
    const NodeId id = wg.add(typeOf(type_tag));
    auto gui = dispatchSetupGUI(wg.node(id), x, y);
    if (!gui) throw std::runtime_error("no panel");
    const GUIPort* p = findGuiPort(*gui, port, is_output);
    if (!p) throw std::invalid_argument("no such port");
    // portAnchor gives world units, which worldPixel then maps.
    const PortAnchor a = portAnchor(*gui, *p);
    return worldPixel(a.x, a.y);
}

Pixel boxTitlePixel(std::string_view type_tag, int32_t x, int32_t y) {
    static test::WiredGraph wg;
    const NodeId id = wg.add(typeOf(type_tag));
    auto gui = dispatchSetupGUI(wg.node(id), x, y);
    if (!gui) throw std::runtime_error("no panel");
    // Takes the box's horizontal middle and a point 3 world units below its top edge (top row y +
    // height, times 10), which falls inside the title strip; at zoom 2 that is 6 pixels down.
    return worldPixel((static_cast<float>(x) + gui->width / 2.0f) * 10, (static_cast<float>(y + gui->height)) * 10 - 3);
}

namespace {

// A container box at grid cell (x, y) on the top level as the program's
// refresh lays it out for a subpatch of nodes of the `inner` types, made in
// this order, none with a saved place: its size and its controls' rectangles
// (absolute grid cells), in widget order.
struct ContainerLayout {
    uint8_t width = 0, height = 0;
    std::vector<CellRect> controls;
};
// Each call builds a fresh graph and editor state. The container goes in at level 0, and each
// inner node goes in at level kSub, the container's own subpatch id, so rebuildContainer treats it
// as part of the container. Every panel is set up at (x, y) because none has a saved place.
ContainerLayout containerLayout(int32_t x, int32_t y, std::initializer_list<std::string_view> inner) {
    test::WiredGraph wg;
    EditorState e;
    e.graph = &wg.g();
    constexpr uint16_t kSub = 1;
    const NodeId container = wg.add(NodeType::SubpatchContainer);
    wg.node(container).stateAs<SubpatchContainer::State>().subpatch_id = kSub;
    auto place = [&](NodeId id, uint16_t level) {
        auto gui = dispatchSetupGUI(wg.node(id), x, y);
        if (!gui) throw std::runtime_error("no panel");
        gui->subpatch_id = level;
        e.gui_nodes[id] = *gui;
    };
    place(container, 0);
    for (std::string_view type : inner) place(wg.add(typeOf(type)), kSub);
    // Runs only after every inner node is in gui_nodes, since the rebuild lays out the box from
    // them.
    rebuildContainer(e, container);
    const NodeGUI& box = e.gui_nodes.at(container);
    ContainerLayout layout{box.width, box.height, {}};
    // absoluteRect turns each widget's box-relative cells into absolute grid cells, kept in widget
    // order.
    for (const Widget& w : box.widgets) layout.controls.push_back(absoluteRect(box, w));
    return layout;
}

}  // namespace

Pixel containerKnobPixel(int32_t x, int32_t y) {
    const ContainerLayout c = containerLayout(x, y, {"SubpatchOutput", "SubpatchKnob"});
    // The layout must show exactly one control, the knob.
    if (c.controls.size() != 1) throw std::runtime_error("no knob on the container");
    return middle(c.controls[0]);
}

OpenedContainer openedContainer(int32_t x, int32_t y, std::initializer_list<std::string_view> inner,
                                std::initializer_list<PlacedBox> beside) {
    const ContainerLayout c = containerLayout(x, y, inner);
    // Opening centres the canvas on the top level's boxes.
    static test::WiredGraph wg;
    // This state holds only the container's position and size, under id 1. The `beside` boxes
    // follow as ids 2, 3, … taken from the map's size plus one.
    EditorState e;
    NodeGUI box;
    box.x = x;
    box.y = y;
    box.width = c.width;
    box.height = c.height;
    e.gui_nodes[1] = box;
    for (const PlacedBox& b : beside) {
        auto gui = dispatchSetupGUI(wg.node(wg.add(typeOf(b.type))), b.x, b.y);
        if (!gui) throw std::runtime_error("no panel");
        e.gui_nodes[static_cast<NodeId>(e.gui_nodes.size() + 1)] = *gui;
    }
    // This sets the view, so the title and control pixels below must be worked out after it to
    // land in the centred view.
    centreCanvasOnPanels(e);
    OpenedContainer opened;
    // Uses the same title point as boxTitlePixel: the horizontal middle, 3 world units below the
    // top.
    opened.title = worldPixel((static_cast<float>(x) + c.width / 2.0f) * 10, static_cast<float>(y + c.height) * 10 - 3);
    for (const CellRect& r : c.controls) opened.controls.push_back(middle(r));
    return opened;
}

ContainerPixels containerPixels(int32_t x, int32_t y, std::initializer_list<std::string_view> inner) {
    const ContainerLayout c = containerLayout(x, y, inner);
    auto onWindow = [](const CellRect& r) {
        // Because y is flipped, a cell's top-left pixel comes from its upper world edge (y + h)
        // and its bottom-right pixel from y.
        const Pixel top_left = worldPixel(r.x * 10, (r.y + r.h) * 10);
        const Pixel bottom_right = worldPixel((r.x + r.w) * 10, r.y * 10);
        return PixelBox{top_left.x, top_left.y, bottom_right.x, bottom_right.y};
    };
    ContainerPixels out;
    out.box = onWindow({static_cast<float>(x), static_cast<float>(y), static_cast<float>(c.width),
                        static_cast<float>(c.height)});
    for (const CellRect& r : c.controls) out.controls.push_back(onWindow(r));
    return out;
}

std::vector<Pixel> openedContainerControlPixels(int32_t x, int32_t y, std::initializer_list<std::string_view> inner) {
    return openedContainer(x, y, inner, {}).controls;
}

namespace {
// A new node's panel at grid cell (x, y).
NodeGUI panelAt(std::string_view type_tag, int32_t x, int32_t y) {
    // This is a graph separate from portPixel's, and it also grows by one node per call.
    static test::WiredGraph wg;  // one graph for every box asked about
    const NodeId id = wg.add(typeOf(type_tag));
    auto gui = dispatchSetupGUI(wg.node(id), x, y);
    if (!gui) throw std::runtime_error("no panel");
    return *gui;
}
// Returns the first widget of `kind` in widget order, in absolute cells, and throws if the panel
// has none.
CellRect firstWidget(WidgetKind kind, std::string_view type_tag, int32_t x, int32_t y) {
    const NodeGUI gui = panelAt(type_tag, x, y);
    for (const Widget& w : gui.widgets)
        if (w.kind == kind) return absoluteRect(gui, w);
    throw std::invalid_argument("no such widget");
}
}  // namespace

Pixel dropdownPixel(std::string_view type_tag, int32_t x, int32_t y) {
    return middle(firstWidget(WidgetKind::Dropdown, type_tag, x, y));
}

Pixel textFieldPixel(std::string_view type_tag, int32_t x, int32_t y) {
    return middle(firstWidget(WidgetKind::TextField, type_tag, x, y));
}

Pixel dropdownOptionPixel(std::string_view type_tag, int32_t x, int32_t y, uint32_t count, uint32_t k) {
    const CellRect r = firstWidget(WidgetKind::Dropdown, type_tag, x, y);
    // openListAt reads the shared canvas_view_span. It is swapped for a new project's span, taken
    // from a default state, and then put back.
    const ListSpan kept = canvas_view_span;
    canvas_view_span = canvasViewSpan(EditorState{});
    const OpenList list = openListAt(r, count, 0);
    canvas_view_span = kept;
    // Only options first … first + shown − 1 are on screen; with first 3 and shown 5, k may be 3
    // to 7.
    if (k < list.first || k >= list.first + list.shown) throw std::invalid_argument("option not shown");
    // An option's middle is taken as half the dropdown's height above that row's bottom, at the
    // dropdown's horizontal middle.
    return worldPixel((r.x + r.w / 2) * 10, (list.rowBottom(k - list.first) + r.h / 2) * 10);
}

Pixel knobPixel(std::string_view type_tag, int32_t x, int32_t y) {
    // Widget rects here are relative to the box's grid cell, so (x, y) is added before taking the
    // middle.
    for (const Widget& w : panelAt(type_tag, x, y).widgets)
        if (w.kind == WidgetKind::Knob)
            return worldPixel((static_cast<float>(x) + w.rect.x + w.rect.w / 2) * 10,
                              (static_cast<float>(y) + w.rect.y + w.rect.h / 2) * 10);
    throw std::invalid_argument("no knob");
}

namespace {
// What `layout` gives with the program's window size at w x h; the size is
// put back afterwards.
template <class Layout>
auto inWindowOf(int w, int h, Layout&& layout) {
    // The result is taken while the asked-for size is in place, and the old size is restored
    // before it is returned.
    const int32_t ww = window_width, wh = window_height;
    window_width = w;
    window_height = h;
    const auto result = layout();
    window_width = ww;
    window_height = wh;
    return result;
}
}  // namespace

// The program's own inspector layout for a window of w x h.
InspectorLayout inspectorLayoutFor(bool open, int w, int h) {
    EditorState e;
    e.inspector.open = open;
    return inWindowOf(w, h, [&] { return inspectorLayout(e); });
}

PixelBox nodeSearchPopup(Pixel opened_at, uint64_t results, int w, int h) {
    EditorState e;
    e.search.anchor_x = static_cast<float>(opened_at.x);
    // The click is given in y-down pixels, but the search anchor is stored y-up, hence h − y.
    e.search.anchor_y = static_cast<float>(h - opened_at.y);
    e.search.count = results;
    const SearchBox b = inWindowOf(w, h, [&] { return nodeSearchBox(e); });
    // Turns the box's left, top, width and height into edge coordinates.
    return {static_cast<int>(b.left), static_cast<int>(b.top), static_cast<int>(b.left + b.width),
            static_cast<int>(b.top + b.height)};
}

PixelBox nodeSearchQueryBand(Pixel opened_at, int w, int h) {
    PixelBox b = nodeSearchPopup(opened_at, 0, w, h);
    // The query band is the popup's top 36 pixels, at the popup's full width; with zero results
    // the popup has no list below.
    b.bottom = b.top + 36;
    return b;
}

PixelBox sidebarFilterField() {
    const float w = EditorState{}.sidebar_width;
    return {static_cast<int>(kFilterInset), static_cast<int>(kFilterTop), static_cast<int>(w - kFilterInset),
            static_cast<int>(kFilterBottom)};
}

Pixel inspectorCollapsedTab(int display_index, int w, int h) {
    const InspectorLayout l = inspectorLayoutFor(false, w, h);
    // A tab is one ninth of the bar's width, capped at 110. With width 900, tw is 100 and tab 1's
    // middle is at left + 8 + 150. The y value flips a point 17 above the bar's height.
    const float tw = std::min(l.width / 9, 110.0f);
    return {static_cast<int>(l.left + 8 + tw * (static_cast<float>(display_index) + 0.5f)),
            static_cast<int>(static_cast<float>(h) - (l.h + 17))};
}

Pixel parameterSlider(int row, float fraction, int w, int h) {
    const InspectorLayout l = inspectorLayoutFor(true, w, h);
    // Parameter rows are 22 units tall, counted down from 28 below the panel's top (l.h). R is row
    // `row`'s bottom and R + 11 its middle, flipped with h. The track starts 98 past the left edge
    // and spans width − 185.
    const float R = l.h - 28 - 22.0f * static_cast<float>(row + 1);
    return {static_cast<int>(std::lround(l.left + 98 + fraction * (l.width - 185))),
            static_cast<int>(static_cast<float>(h) - (R + 11))};
}

Pixel modPortToggle(size_t row, int w, int h) {
    const ContentRect t = subpatchModPortToggle(contentRect(inspectorLayoutFor(true, w, h)), row, 0);
    // Content rects are y-up, so the middle's y is flipped against h.
    return {static_cast<int>(t.x + t.w / 2), h - static_cast<int>(t.y + t.h / 2)};
}

Pixel subpatchNameField(int w, int h) {
    const ContentRect f = vt::subpatchNameField(contentRect(inspectorLayoutFor(true, w, h)));
    return {static_cast<int>(f.x + f.w / 2), h - static_cast<int>(f.y + f.h / 2)};
}

PixelBox scopePlotInside(int w, int h) {
    const ContentRect c = contentRect(inspectorLayoutFor(true, w, h));
    // The plot frame runs from c.x + 40 to `right` and from 55 up to `top`. Moving each edge 2
    // pixels inward keeps the frame out.
    const float top = 55 + (c.h - 54), right = c.x + 40 + (c.w - 90);
    return {static_cast<int>(c.x + 40) + 2, h - static_cast<int>(top) + 2, static_cast<int>(right) - 2, h - 55 - 2};
}

Pixel fileButton() {
    return {static_cast<int>((top_bar::kFileLeft + top_bar::kFileRight) / 2),
            static_cast<int>((top_bar::kFileTop + top_bar::kFileBottom) / 2)};
}

Pixel fileMenuRow(int row) {
    return {static_cast<int>((file_menu::kLeft + file_menu::kRight) / 2),
            static_cast<int>((file_menu::rowTop(row) + file_menu::rowBottom(row)) / 2)};
}

Pixel newProjectButton(int button, int w, int h) {
    // The dialog is centred in the window, and its buttons' row starts 55 below the dialog's top.
    const float left = (static_cast<float>(w) - file_menu::kDialogW) / 2;
    const float top = (static_cast<float>(h) - file_menu::kDialogH) / 2;
    return {static_cast<int>(left + file_menu::kDialogButtonX[button] + file_menu::kButtonW / 2),
            static_cast<int>(top + 55 + file_menu::kButtonH / 2)};
}

Pixel settingsButton(int button, int w, int h) {
    const DialogBox box = settingsDialogBox(static_cast<float>(w), static_cast<float>(h));
    const DialogButton& b = kSettingsButtons[button];
    // Buttons are placed from the dialog's right edge by from_right and from its top by b.top.
    return {static_cast<int>(box.right - b.from_right + b.w / 2), static_cast<int>(box.top + b.top + b.h / 2)};
}

Pixel settingsField(int field, int w, int h) {
    const DialogBox box = settingsDialogBox(static_cast<float>(w), static_cast<float>(h));
    // A field's middle is taken 125 right of the fields' left edge and 14 below its own top.
    return {static_cast<int>(box.left + kSettingsFieldLeft + 125), static_cast<int>(box.top + kSettingsFieldTops[field] + 14)};
}

LabelBand bpmLabelBand(std::string_view text, int w) {
    // The text is measured with the program's font; no GL is needed for it.
    test::installRecordingGl();
    if (!ok(openEmbeddedFont())) throw std::runtime_error("no font");
    const float width = measureText(text.data(), text.size(), static_cast<uint32_t>(top_bar::kLabelSize)).width;
    // The width is already measured. Closing the font, clearing the glyph cache and emptying
    // gl_api leave no font or GL state behind for later tests.
    closeFont();
    resetGlyphCache();
    gl_api = {};
    const float W = static_cast<float>(w);
    // The label is right-aligned to end 56 past the tempo slider's x, so its text starts at right
    // − width.
    const float right = top_bar::sliderX(W, top_bar::kBpm) + 56;
    // From the end of the volume slider's track to the start of the tempo's.
    const float vol_track_end = top_bar::sliderX(W, top_bar::kVolume) + 62 + 80;
    // The scan runs from 2 past the volume track's end to 4 past the label's right end, over rows
    // 9 to 24.
    return {static_cast<int>(std::lround(right - width)), static_cast<int>(std::lround(right)),
            static_cast<int>(vol_track_end) + 2, static_cast<int>(right) + 4, 9, 24};
}

PixelBox spectrumPlotInside(int w, int h) {
    const ContentRect p = spectrumPlot(contentRect(inspectorLayoutFor(true, w, h)));
    // The plot is in y-up content units. The edges are flipped against h, and each is moved 2
    // pixels inward to leave out the frame.
    const float left = p.x, bottom = p.y, right = p.x + p.w, top = p.y + p.h;
    return {static_cast<int>(left) + 2, h - static_cast<int>(top) + 2, static_cast<int>(right) - 2,
            h - static_cast<int>(bottom) - 2};
}

}  // namespace vt::apptest
