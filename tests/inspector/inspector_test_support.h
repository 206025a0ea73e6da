#pragma once
// The editor frame with the inspector hooked in, driven by scripted input.
#include "editor/canvas_test_support.h"
#include "inspector/inspector_panel.h"

namespace vt::test {

struct InspectorFixture : CanvasFixture {
    void SetUp() override {
        CanvasFixture::SetUp();
        installInspector();
    }
    void TearDown() override {
        inspector_input_pass = nullptr;
        inspector_draw_pass = nullptr;
        CanvasFixture::TearDown();
    }
    InspectorState& in() { return e.inspector; }
    // A left click at a UI point: moved there, pressed, released.
    void clickAt(float ux, float uy) {
        pointAtUi(ux, uy);
        frame({});
        frame({.left = true});
        frame({});
    }
    void open(InspectorTab tab) {
        in().open = true;
        in().selected_tab = tab;
    }
};

}  // namespace vt::test
