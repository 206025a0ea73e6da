#pragma once
// Where things are on the real program's window, computed with the program's
// own code (palette order, panel layout, port anchors) and its start-up view:
// a 1600 x 1200 window, zoom 2, pan (0, 0). Kept apart from the X11 headers,
// whose macros clash with the program's names. Positions are window pixels,
// y down.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

namespace vt {
struct InspectorLayout;
}

namespace vt::apptest {

struct Pixel {
    int x, y;
};

// The smallest window the program allows, as width and height.
std::pair<int, int> minimumWindowSize();

// The middle of palette row k (the list unscrolled).
Pixel paletteRow(size_t k);
// The middle of the sidebar's filter field at its start-up width.
Pixel sidebarFilter();
// The sidebar's tab cell k (0 nodes, 1 samples, 2 subpatches, 3 saves) at its
// start-up width; the library tabs' rows are where paletteRow puts them.
Pixel sidebarTab(int k);
// The row of a node type under the first category ("Audio") once it is open.
size_t audioPaletteRow(std::string_view type_tag);

// Puts the view that worldPixel, portPixel and boxTitlePixel use back to the
// program's start-up view. The view is this process's: a test that moves it
// puts it back for the next.
void startUpView();
// The start-up view after a middle-button drag of the canvas `pixels` down.
void startUpViewDraggedDown(int pixels);

// A point of the canvas in world units, on the window.
Pixel worldPixel(float wx, float wy);
// The cable anchor of a port of a `type_tag` box at grid cell (x, y).
Pixel portPixel(std::string_view type_tag, int32_t x, int32_t y, uint8_t port, bool is_output);

// A point on the title strip of a `type_tag` box at grid cell (x, y).
Pixel boxTitlePixel(std::string_view type_tag, int32_t x, int32_t y);
// The middle of the first rotary knob of a `type_tag` box at grid cell (x, y).
Pixel knobPixel(std::string_view type_tag, int32_t x, int32_t y);

// The middle of the box of the first dropdown of a `type_tag` box at grid
// cell (x, y), and of option k of its open list of `count` options, placed as
// the program places it on the canvas of a new project (inspector collapsed).
Pixel dropdownPixel(std::string_view type_tag, int32_t x, int32_t y);
Pixel dropdownOptionPixel(std::string_view type_tag, int32_t x, int32_t y, uint32_t count, uint32_t k);
// The middle of the first text field of a `type_tag` box at grid cell (x, y).
Pixel textFieldPixel(std::string_view type_tag, int32_t x, int32_t y);

// A box by its type tag and grid cell.
struct PlacedBox {
    std::string_view type;
    int32_t x, y;
};

// The middle of the knob that a container box at grid cell (x, y) shows for
// the one Subpatch Knob of its subpatch, which also holds one output.
Pixel containerKnobPixel(int32_t x, int32_t y);
// Opening a patch whose top level holds only a container box at grid cell
// (x, y) centres the canvas on it: sets that view (the one worldPixel,
// portPixel and boxTitlePixel use) and gives the middles of the controls the
// box shows, in their order, for a subpatch of nodes of the `inner` types
// (type tags), made in this order, none with a saved place.
std::vector<Pixel> openedContainerControlPixels(int32_t x, int32_t y, std::initializer_list<std::string_view> inner);
// The same with the boxes `beside` on the top level too, which the canvas is
// centred on with the container: the middle of the container's title and
// of its controls.
struct OpenedContainer {
    Pixel title;
    std::vector<Pixel> controls;
};
OpenedContainer openedContainer(int32_t x, int32_t y, std::initializer_list<std::string_view> inner,
                                std::initializer_list<PlacedBox> beside);

// The inspector over a window of width w and height h with the sidebar open
// at its start-up width: the middle of tab `display_index` on the collapsed
// bar, and the point at `fraction` of the slider of Parameters row `row` of
// the open panel at its start-up height.
Pixel inspectorCollapsedTab(int display_index, int w, int h);
// The program's own inspector layout (panel open or collapsed) for a window
// of w x h.
InspectorLayout inspectorLayoutFor(bool open, int w, int h);
Pixel parameterSlider(int row, float fraction, int w, int h);
// The middle of the "V" toggle of row `row` of the Subpatching tab's Mod
// Ports column, unscrolled, in the open panel at its start-up height.
Pixel modPortToggle(size_t row, int w, int h);
// The middle of the Subpatching tab's name field in the open panel at its
// start-up height.
Pixel subpatchNameField(int w, int h);
// The window pixels inside the Scope tab's plot (its frame left out) in the
// open panel at its start-up height.
struct PixelBox {
    int left, top, right, bottom;  // edges included
};
PixelBox scopePlotInside(int w, int h);
// A container box at grid cell (x, y) on the top level, in the view now
// set, laid out as the program lays it out for a subpatch of nodes of the
// `inner` types, none with a saved place: the box and each of its controls'
// cells on the window, in widget order.
struct ContainerPixels {
    PixelBox box;
    std::vector<PixelBox> controls;
};
ContainerPixels containerPixels(int32_t x, int32_t y, std::initializer_list<std::string_view> inner);

// The add-node search opened by a double-click at `opened_at`, listing
// `results` entries, in a window of w x h: the whole popup, and the band
// its query is typed into (the box's width, above the divider).
PixelBox nodeSearchPopup(Pixel opened_at, uint64_t results, int w, int h);
PixelBox nodeSearchQueryBand(Pixel opened_at, int w, int h);
// The sidebar's filter field at its start-up width.
PixelBox sidebarFilterField();

// The File button, a row of its menu (0 "New" at the bottom .. 3
// "Settings"), a button of the new-project dialog (0 "Yes", 1 "No",
// 2 "Cancel") in a window of width w and height h; "Save before closing?"
// has its buttons in the same places.
Pixel fileButton();
Pixel fileMenuRow(int row);
Pixel newProjectButton(int button, int w, int h);
// A button of the Settings dialog (0 "Apply", 1 "Close").
Pixel settingsButton(int button, int w, int h);
// The middle of a Settings dialog field's box (0 "Audio API" .. 6 "Buffer Size").
Pixel settingsField(int field, int w, int h);

// Where the top bar draws the label of its tempo slider with the text `text`:
// the columns its glyphs may cover ([left, right], the line's first pixel
// column as the program places it and the label's right end) and the rows of
// its line. The scan range is where nothing but this label is drawn.
struct LabelBand {
    int text_left, text_right;  // where the text's line box starts and ends
    int scan_left, scan_right;  // columns holding nothing else
    int top, bottom;            // rows
};
LabelBand bpmLabelBand(std::string_view text, int w);

// The pixels inside the Spectrum tab's plot (its frame left out), in the open
// panel at its start-up height.
PixelBox spectrumPlotInside(int w, int h);

}  // namespace vt::apptest
