#pragma once
// The canvas fixture driving the Settings dialog: whole frames (the canvas's
// logic, then the panel pass that draws and runs the dialog), clicks at
// window points, picks in its drop-downs and its buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

#include "editor/canvas_test_support.h"
#include "editor/settings_dialog.h"
#include "render/widgets.h"

namespace vt::test {

struct SettingsDialogFixture : CanvasFixture {
    AudioStreamConfig kept_config = activeStreamConfig;

    void SetUp() override {
        CanvasFixture::SetUp();
        activeStreamConfig = AudioStreamConfig{};
        open_selector = nullptr;
    }
    void TearDown() override {
        setAudioDeviceProbe(nullptr);
        activeStreamConfig = kept_config;
        open_selector = nullptr;
        CanvasFixture::TearDown();
    }

    SettingsDialog& dialog() { return e.settings_dialog; }

    // Opens the dialog as the File menu does and waits (with a deadline) for
    // its device lists, which are made off the GUI thread.
    void openDialog() {
        listAudioDevices(e);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!takeDeviceLists(e) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(dialog().lists_built) << "the device lists came";
    }
    DialogBox box() { return settingsDialogBox(); }

    void step(const Frame& f = Frame{}) {
        frame(f);
        panelsFrame(e);
    }
    // A left click at a window point (x, row from the top).
    void clickAt(float x, float row) {
        pointAtUi(x, static_cast<float>(window_height) - row);
        step({.left = true});
        step();
    }
    // Opens the field whose box top is `top` rows below the dialog's top and
    // picks option i of its list.
    void choose(float top, int i) {
        const float x = box().left + 170 + 125;
        clickAt(x, box().top + top + 14);
        clickAt(x, box().top + top + 42 + 28.0f * static_cast<float>(i));
    }
    void clickButton(const std::string& label) {
        const float x = label == "Apply" ? box().right - 210 : box().right - 110;
        clickAt(x + 45, box().top + 395);
    }
    bool drawn(const std::string& text) {
        const auto t = pushedTexts();
        return std::find(t.begin(), t.end(), text) != t.end();
    }
};

}  // namespace vt::test
