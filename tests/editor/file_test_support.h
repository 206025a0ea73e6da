#pragma once
// The canvas fixture as the whole window runs it: the editor's frame and its
// panel pass, with the graph in the process's graph arena (as the program
// builds it, so a new project or a load gives the arena back) and the working
// folder a fresh one of the test's, where "data/saves" is written.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/canvas_test_support.h"
#include "editor/file_menu.h"
#include "editor/patch_files.h"
#include "editor/top_bar.h"
#include "engine/globals.h"

namespace vt::test {

struct WindowFixture : CanvasFixture {
    std::filesystem::path dir, old_cwd;

    void SetUp() override {
        CanvasFixture::SetUp();
        freeGlobalBuffers();
        deinitGraph(wg.g());
        ASSERT_EQ(initGraph(wg.g(), &wg.commands, &wg.replies), Error::None);
        ASSERT_EQ(allocGlobalBuffers(), Error::None);
        wg.g().paused = 0;
        setGlobalBpm(120);
        globalRootPitch.store(60);
        master_gain.store(0.8f);
        clockDivisionIndex.store(4);
        transportResetRequest.store(false);
        old_cwd = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("vt_window_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
    }
    void TearDown() override {
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
        setGlobalBpm(120);
        globalRootPitch.store(60);
        master_gain.store(0.8f);
        clockDivisionIndex.store(4);
        transportResetRequest.store(false);
        CanvasFixture::TearDown();
    }

    // One frame of the window: the editor's logic, then its drawing. What
    // the last batch holds (the bars, the menu, the dialogs) stays in the
    // draw list for the test to read.
    void window(const Frame& f = Frame{}) {
        frame(f);
        panelsFrame(e);
    }
    // The pointer at a window pixel (y down from the top).
    void pointAtPixel(float x, float row) {
        input_snapshot.cursor_x = x;
        input_snapshot.cursor_y = row;
    }
    void click(float x, float row) {
        pointAtPixel(x, row);
        window();
        window({.left = true});
        window();
    }
    void key(int k) {
        window({.keys = {k}});
        window();
    }
    void type(const std::string& text) {
        for (unsigned char c : text) pushTypedChar(c);
        window();
    }
    float W() const { return static_cast<float>(window_width); }
    float H() const { return static_cast<float>(window_height); }

    void clickFile() { click(20, 17); }
    void clickMenuRow(int i) { click(60, (file_menu::rowTop(i) + file_menu::rowBottom(i)) / 2); }
    // A button of the new-project dialog (0 Yes, 1 No, 2 Cancel).
    void clickDialogButton(int i) {
        click((W() - file_menu::kDialogW) / 2 + file_menu::kDialogButtonX[i] + 35, (H() - file_menu::kDialogH) / 2 + 70);
    }
    // A button of the Save-As prompt (0 Save, 1 Cancel).
    void clickPromptButton(int i) {
        click((W() - file_menu::kPromptW) / 2 + file_menu::kPromptButtonX[i] + 35, (H() - file_menu::kPromptH) / 2 + 125);
    }

    // The text commands of the last batch.
    bool showsText(std::string_view t) const {
        for (const std::string& s : pushedTexts())
            if (s == t) return true;
        return false;
    }
    std::optional<DrawCommand> textCommand(std::string_view t) const {
        for (const DrawCommand& c : pushedOfKind(DrawKind::Text))
            if (textOf(c) == t) return c;
        return std::nullopt;
    }

    static std::string fileText(const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
};

}  // namespace vt::test
