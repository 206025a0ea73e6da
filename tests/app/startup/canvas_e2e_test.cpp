// The canvas in the real program: X input events reach the editor's frame
// through the window and the frame loop, and the editor answers as a user
// sees it (here through its log on standard error).
#include "app/startup/dumping_program.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <regex>

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;

using CanvasInRealProgram = RunningProgram;

TEST_F(CanvasInRealProgram, CtrlZOnANewProjectReportsNothingToUndo) {
    // The keyboard follows the pointer on the bare test display.
    sendXInput(dir_.path, {"mousemove", "--window", std::to_string(window_), "800", "300"});
    // Held down until the program has logged the stroke, then let go.
    sendXInput(dir_.path, {"keydown", "ctrl", "keydown", "z"});
    const std::string line = "error: Error undoing: error.NothingToUndo\n";
    const bool logged = pollUntil([&] {
        return program_->stderrText().find(line) != std::string::npos || program_->ended();
    });
    sendXInput(dir_.path, {"keyup", "z", "keyup", "ctrl"});
    EXPECT_TRUE(logged && program_->running()) << program_->howItEnded() << "\n" << program_->stderrText();
    // Once per stroke.
    const std::string err = program_->stderrText();
    EXPECT_EQ(err.find(line), err.rfind(line)) << err;
}

// A new project's Audio Output box stands at grid cell (36, 12), 7 x 5 cells,
// at zoom 2: window pixels x 720-860, y 860-960. Pulled by its title 20 cells
// right and 15 up, it stands at x 1120-1260, y 560-660.
TEST_F(CanvasInRealProgram, ABoxPulledByItsTitleMovesOnTheCanvas) {
    Display* d = x_.display;
    auto shows = [&](int x, int y) { return !(pixelAt(d, window_, x, y) == kBackground); };
    ASSERT_TRUE(pollUntil([&] { return shows(790, 910) || program_->ended(); })) << program_->stderrText();
    EXPECT_FALSE(shows(1190, 610));
    const std::string w = std::to_string(window_);
    // The box's left edge, which turns to the accent colour once the press
    // has selected the box: only then may the pointer move on.
    const Rgb unselected = pixelAt(d, window_, 720, 945);
    sendXInput(dir_.path, {"mousemove", "--window", w, "790", "866"});
    sendXInput(dir_.path, {"mousedown", "1"});
    ASSERT_TRUE(pollUntil([&] { return program_->ended() || !(pixelAt(d, window_, 720, 945) == unselected); }))
        << program_->stderrText();
    sendXInput(dir_.path, {"mousemove", "--window", w, "990", "716"});
    sendXInput(dir_.path, {"mousemove", "--window", w, "1190", "566"});
    const bool moved = pollUntil([&] { return program_->ended() || (shows(1190, 610) && !shows(790, 910)); });
    sendXInput(dir_.path, {"mouseup", "1"});
    EXPECT_TRUE(moved && program_->running()) << program_->howItEnded() << "\n" << program_->stderrText();
}

// The real program with its canvas dump on, driven by XTest input. Every step
// waits for the program to show it has seen the input, with a deadline.
class PatchingInRealProgram : public DumpingProgram {
protected:
    void TearDown() override {
        // The test display outlives the test: leave no key or button down.
        if (haveDisplayAndAudio() && window_)
            send({"keyup", "z", "keyup", "ctrl", "keyup", "Return", "keyup", "Escape", "mouseup", "1"});
    }

};

// Boxes go where nothing else stands and away from the window's edges, which
// pan the view while a cable is pulled: Gain with the pointer at (700, 300),
// Audio Input at (500, 500); the new project's Audio Output stands at cell
// (36, 12), x 720-860, y 860-960.
TEST_F(PatchingInRealProgram, PaletteClicksAndTwoDragsPatchInputThroughGainToOutputAndTwoUndosUnpatch) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    ASSERT_TRUE(click(paletteRow(0))) << log();  // opens "Audio"
    ASSERT_TRUE(place("Gain", {700, 300})) << log();
    ASSERT_TRUE(place("AudioInput", {500, 500})) << log();

    const CanvasDump placed = dump();
    const Box in = *placed.box("AudioInput"), gain = *placed.box("Gain"), out = *placed.box("AudioOutput");
    EXPECT_EQ(out.x, 36);
    EXPECT_EQ(out.y, 12);
    EXPECT_TRUE(placed.editor.empty() && placed.engine.empty() && placed.incoming.empty()) << log();

    const Cable in_gain{in.id, 0, gain.id, 0}, gain_out{gain.id, 0, out.id, 0};
    ASSERT_TRUE(drag(portPixel(in.type, in.x, in.y, 0, true), portPixel(gain.type, gain.x, gain.y, 0, false)))
        << log();
    ASSERT_TRUE(awaitCables({in_gain})) << log();
    ASSERT_TRUE(drag(portPixel(gain.type, gain.x, gain.y, 0, true), portPixel(out.type, out.x, out.y, 0, false)))
        << log();
    ASSERT_TRUE(awaitCables(gain_out < in_gain ? std::vector{gain_out, in_gain} : std::vector{in_gain, gain_out}))
        << log();

    // Ctrl+Z twice, the newest cable first. The key goes up and is seen up
    // before it strikes again.
    ASSERT_TRUE(send({"keydown", "ctrl", "keydown", "z"}));
    ASSERT_TRUE(awaitCables({in_gain})) << log();
    ASSERT_TRUE(send({"keyup", "z"}) && awaitFrames() && send({"keydown", "z"}));
    ASSERT_TRUE(awaitCables({})) << log();
    ASSERT_TRUE(send({"keyup", "z", "keyup", "ctrl"}));
    EXPECT_EQ(program_->stderrText().find("error"), std::string::npos) << log();
}

// The top bar as drawn on the screen: the tempo slider's label "BPM: 120"
// stands where the program places it, right-aligned to its track, as wide as
// the program's font makes that text. Pixels brighter than the bar's fill are
// the label's glyphs.
TEST_F(PatchingInRealProgram, TheTopBarShowsTheTempoLabel) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.frame > 2; })) << log();
    Display* d = x_.display;
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(d, window_, &attrs));
    const LabelBand band = bpmLabelBand("BPM: 120", attrs.width);
    const int w = band.scan_right - band.scan_left + 1, h = band.bottom - band.top + 1;
    XImage* img = XGetImage(d, window_, band.scan_left, band.top, w, h, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    int first = -1, last = -1;
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h; ++y) {
            const unsigned long px = XGetPixel(img, x, y);
            if (((px >> 16) & 0xff) > 140 && ((px >> 8) & 0xff) > 130) {
                if (first < 0) first = x;
                last = x;
            }
        }
    XDestroyImage(img);
    ASSERT_GE(first, 0) << "no text in the tempo label's place";
    first += band.scan_left;
    last += band.scan_left;
    // A glyph's ink starts a pixel or two into its box and ends before its advance.
    EXPECT_GE(first, band.text_left - 1);
    EXPECT_LE(first, band.text_left + 3);
    EXPECT_LE(last, band.text_right);
    EXPECT_GE(last, band.text_right - 4);
}

// Save As writes the patch into "data/saves", and New brings back the start:
// one Audio Output, the saved file untouched.
TEST_F(PatchingInRealProgram, SaveAsWritesTheGainAndNewStartsAgainLeavingTheFile) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    ASSERT_TRUE(click(paletteRow(0))) << log();  // opens "Audio"
    ASSERT_TRUE(place("Gain", {700, 300})) << log();

    ASSERT_TRUE(click(fileButton()) && awaitDump([](const CanvasDump& d) { return d.menu; })) << log();
    ASSERT_TRUE(click(fileMenuRow(2)) && awaitDump([](const CanvasDump& d) { return !d.menu && d.save_as; }))
        << log();
    ASSERT_TRUE(send({"type", "--delay", "30", "e2e song"}) && awaitFrames());
    ASSERT_TRUE(send({"keydown", "Return"}));
    const bool saved = awaitDump([](const CanvasDump& d) { return !d.save_as; });
    ASSERT_TRUE(send({"keyup", "Return"}));
    ASSERT_TRUE(saved) << log();
    const fs::path file = dir_.path / "data" / "saves" / "e2e song.patch";
    ASSERT_TRUE(fs::is_regular_file(file)) << log();
    const std::string text = readAll(file);
    EXPECT_NE(text.find("\"Gain\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"AudioOutput\""), std::string::npos) << text;

    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));
    ASSERT_TRUE(click(fileButton()) && awaitDump([](const CanvasDump& d) { return d.menu; })) << log();
    ASSERT_TRUE(click(fileMenuRow(0)) && awaitDump([](const CanvasDump& d) { return d.new_dialog; })) << log();
    ASSERT_TRUE(click(newProjectButton(1, attrs.width, attrs.height))) << log();
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) {
        return !d.new_dialog && d.boxes.size() == 1 && d.boxes[0].type == "AudioOutput" && d.boxes[0].x == 36 &&
               d.boxes[0].y == 12;
    })) << log();
    EXPECT_EQ(readAll(file), text);
    const std::string err = program_->stderrText();
    EXPECT_NE(err.find("info: New project created successfully"), std::string::npos) << log();
    EXPECT_EQ(err.find("error"), std::string::npos) << log();
}

// File -> Settings shows the dialog over the canvas; "Apply" writes the
// settings file the next start reads, and Escape closes the dialog.
TEST_F(PatchingInRealProgram, SettingsApplyWritesTheSettingsFileAndEscapeClosesTheDialog) {
    XWindowAttributes attrs{};
    ASSERT_TRUE(openSettings(attrs)) << log();

    const fs::path file = dir_.path / "data" / "program" / "settings.json";
    ASSERT_FALSE(fs::exists(file));
    ASSERT_TRUE(click(settingsButton(0, attrs.width, attrs.height))) << log();
    ASSERT_TRUE(pollUntil([&] { return fs::is_regular_file(file); })) << log();
    const std::string text = readAll(file);
    // The running configuration, as the dialog preselects it.
    EXPECT_TRUE(std::regex_match(
        text, std::regex(R"(\{"sample_rate":\d+,"buffer_size":\d+,"channels":\d+,"input_channels":\d+\})")))
        << text;
    EXPECT_TRUE(dump().settings) << log();

    ASSERT_TRUE(send({"keydown", "Escape"}));
    const bool closed = awaitDump([](const CanvasDump& d) { return !d.settings; });
    ASSERT_TRUE(send({"keyup", "Escape"}));
    ASSERT_TRUE(closed) << log();
    EXPECT_EQ(program_->stderrText().find("error"), std::string::npos) << log();
}

// Escape with one of the Settings dialog's lists open closes that list
// alone: the dialog stays, and the next Escape closes it.
TEST_F(PatchingInRealProgram, EscapeOverAnOpenSettingsListClosesTheListAlone) {
    XWindowAttributes attrs{};
    ASSERT_TRUE(openSettings(attrs)) << log();
    ASSERT_TRUE(click(settingsField(5, attrs.width, attrs.height)) &&
                awaitDump([](const CanvasDump& d) { return d.settings && d.selector; }))
        << log();  // "Sample Rate"

    ASSERT_TRUE(send({"keydown", "Escape"}));
    const bool list_closed = awaitDump([](const CanvasDump& d) { return !d.selector; });
    ASSERT_TRUE(send({"keyup", "Escape"}));
    ASSERT_TRUE(list_closed) << log();
    // Frames after the key went up: the dialog is still open.
    ASSERT_TRUE(awaitFrames()) << log();
    EXPECT_TRUE(dump().settings) << log();

    ASSERT_TRUE(send({"keydown", "Escape"}));
    const bool closed = awaitDump([](const CanvasDump& d) { return !d.settings; });
    ASSERT_TRUE(send({"keyup", "Escape"}));
    EXPECT_TRUE(closed) << log();
}

// Two cabled boxes framed by a rubber band become a subpatch with Ctrl+G;
// Escape leaves it; the container copied and pasted brings a second
// subpatch with its own copies inside.
TEST_F(PatchingInRealProgram, RubberBandCtrlGEscapeCopyPasteMakesTwoSubpatches) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    ASSERT_TRUE(click(paletteRow(0))) << log();  // opens "Audio"
    ASSERT_TRUE(place("Gain", {700, 300})) << log();
    ASSERT_TRUE(place("AudioInput", {500, 500})) << log();
    const CanvasDump placed = dump();
    const Box in = *placed.box("AudioInput"), gain = *placed.box("Gain");
    ASSERT_TRUE(drag(portPixel(in.type, in.x, in.y, 0, true), portPixel(gain.type, gain.x, gain.y, 0, false)))
        << log();
    ASSERT_TRUE(awaitCables({{in.id, 0, gain.id, 0}})) << log();

    // The rubber band over both boxes, from empty canvas; the Audio Output
    // (y 860-960) stays outside it.
    ASSERT_TRUE(press({400, 200}) && pointTo({600, 400}) && awaitFrames() && pointTo({820, 620}) &&
                awaitFrames() && release())
        << log();
    ASSERT_TRUE(send({"keydown", "ctrl", "keydown", "g"}));
    const bool grouped = awaitDump([](const CanvasDump& d) { return d.containers.size() == 1 && d.level != 0; });
    ASSERT_TRUE(send({"keyup", "g", "keyup", "ctrl"}));
    ASSERT_TRUE(grouped) << log();
    const CanvasDump inside = dump();
    const auto [container_id, sub] = *inside.containers.begin();
    EXPECT_EQ(inside.level, sub);
    for (const Box& b : inside.boxes) {
        if (b.id == container_id || b.type == "AudioOutput") {
            EXPECT_EQ(b.subpatch, 0u) << b.type;
        }
        if (b.id == in.id || b.id == gain.id) {
            EXPECT_EQ(b.subpatch, sub) << b.type;
        }
    }
    EXPECT_EQ(inside.boxesOn(sub), 2u) << log();
    EXPECT_EQ(inside.editor, (std::vector<Cable>{{in.id, 0, gain.id, 0}})) << log();

    ASSERT_TRUE(send({"keydown", "Escape"}));
    const bool left = awaitDump([](const CanvasDump& d) { return d.level == 0; });
    ASSERT_TRUE(send({"keyup", "Escape"}));
    ASSERT_TRUE(left) << log();

    // Select the container by a click on its middle, copy, and paste with
    // the pointer over empty canvas.
    Box container;
    for (const Box& b : dump().boxes)
        if (b.id == container_id) container = b;
    ASSERT_TRUE(click(worldPixel((container.x + 3.5f) * 10, (container.y + 3.5f) * 10))) << log();
    ASSERT_TRUE(send({"keydown", "ctrl", "keydown", "c"}) && awaitFrames() && send({"keyup", "c"}));
    ASSERT_TRUE(pointTo({1200, 400}) && awaitFrames());
    ASSERT_TRUE(send({"keydown", "v"}));
    const bool pasted = awaitDump([](const CanvasDump& d) { return d.containers.size() == 2; });
    ASSERT_TRUE(send({"keyup", "v", "keyup", "ctrl"}));
    ASSERT_TRUE(pasted) << log();
    const CanvasDump after = dump();
    unsigned second_sub = 0;
    for (const auto& [id, s] : after.containers)
        if (id != container_id) second_sub = s;
    EXPECT_NE(second_sub, 0u);
    EXPECT_NE(second_sub, sub);
    EXPECT_EQ(after.boxesOn(sub), 2u) << log();
    EXPECT_EQ(after.boxesOn(second_sub), 2u) << log();
    EXPECT_EQ(after.level, 0u);
    EXPECT_EQ(after.editor.size(), 2u) << log();
    EXPECT_EQ(program_->stderrText().find("error"), std::string::npos) << log();
}

// Boxes and cables by type and place, which survive the new ids of a load.
std::vector<std::string> picture(const CanvasDump& d) {
    std::vector<std::string> out;
    auto typeOf = [&](unsigned id) {
        for (const Box& b : d.boxes)
            if (b.id == id) return b.type + "@" + std::to_string(b.x) + "," + std::to_string(b.y);
        return std::string("?");
    };
    for (const Box& b : d.boxes) out.push_back("box " + typeOf(b.id));
    for (const auto* list : {&d.editor, &d.engine})
        for (const Cable& c : *list)
            out.push_back((list == &d.editor ? "editor " : "engine ") + typeOf(c.source) + ":" +
                          std::to_string(c.source_port) + " -> " + typeOf(c.target) + ":" +
                          std::to_string(c.target_port));
    std::sort(out.begin(), out.end());
    return out;
}

// A name of 300 characters in Save As (the field keeps 255) is too long for
// a file: Enter leaves the prompt open with the name and the reason under
// it, logs the error, and writes nothing.
TEST_F(PatchingInRealProgram, SaveAsWithANameTooLongForAFileSaysWhyInThePromptAndWritesNothing) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    ASSERT_TRUE(click(fileButton()) && awaitDump([](const CanvasDump& d) { return d.menu; })) << log();
    ASSERT_TRUE(click(fileMenuRow(2)) && awaitDump([](const CanvasDump& d) { return !d.menu && d.save_as; }))
        << log();
    ASSERT_TRUE(send({"type", "--delay", "30", std::string(300, 'n')}) && awaitFrames());
    // Characters that came faster than frames took them may have been
    // dropped; still more than the 249 a save name may have.
    ASSERT_GT(dump().prompt_name_bytes, 249u) << log();
    ASSERT_TRUE(send({"keydown", "Return"}));
    const bool refused = awaitDump([](const CanvasDump& d) {
        return d.save_as && d.prompt_message == "A name cannot be longer than 249 characters";
    });
    ASSERT_TRUE(send({"keyup", "Return"}));
    ASSERT_TRUE(refused) << log();
    ASSERT_TRUE(awaitFrames());
    const CanvasDump d = dump();
    EXPECT_TRUE(d.save_as);
    EXPECT_GT(d.prompt_name_bytes, 249u);
    EXPECT_NE(program_->stderrText().find("error: Save error: error.NameTooLong\n"), std::string::npos) << log();
    EXPECT_FALSE(fs::exists(dir_.path / "data" / "saves")) << log();
}

// A Save As that cannot be written ("data/saves" a plain file) says why in
// the prompt, which stays open with the name; with the way cleared, Enter
// saves the same name.
TEST_F(PatchingInRealProgram, SaveAsThatCannotBeWrittenSaysWhyInThePrompt) {
    const fs::path saves = dir_.path / "data" / "saves";
    fs::create_directories(saves.parent_path());
    fs::remove_all(saves);
    std::ofstream(saves) << "in the way";
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    ASSERT_TRUE(click(fileButton()) && awaitDump([](const CanvasDump& d) { return d.menu; })) << log();
    ASSERT_TRUE(click(fileMenuRow(2)) && awaitDump([](const CanvasDump& d) { return !d.menu && d.save_as; }))
        << log();
    ASSERT_TRUE(send({"type", "--delay", "30", "song"}) &&
                awaitDump([](const CanvasDump& d) { return d.prompt_name_bytes == 4; }))
        << log();
    ASSERT_TRUE(keys({"Return"}, [](const CanvasDump& d) {
        return d.save_as && d.prompt_message == "Could not save: error.NotDir";
    })) << log();
    ASSERT_TRUE(awaitFrames());
    EXPECT_TRUE(dump().save_as) << log();
    EXPECT_EQ(dump().prompt_name_bytes, 4u) << log();
    EXPECT_NE(program_->stderrText().find("error: Save error: error.NotDir\n"), std::string::npos) << log();

    fs::remove(saves);
    ASSERT_TRUE(keys({"Return"}, [](const CanvasDump& d) { return !d.save_as; })) << log();
    EXPECT_TRUE(fs::is_regular_file(saves / "song.patch")) << log();
    EXPECT_TRUE(program_->running()) << log();
}

// Save As, New, then a press on the saved file in the saves tab: the same
// boxes and cables again, in the editor and in the running graph.
TEST_F(PatchingInRealProgram, OpeningTheSavedFileFromTheSavesTabBringsBackItsBoxesAndCables) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    ASSERT_TRUE(click(paletteRow(0))) << log();  // opens "Audio"
    ASSERT_TRUE(place("Gain", {700, 300})) << log();
    const CanvasDump placed = dump();
    const Box gain = *placed.box("Gain"), out = *placed.box("AudioOutput");
    ASSERT_TRUE(drag(portPixel(gain.type, gain.x, gain.y, 0, true), portPixel(out.type, out.x, out.y, 0, false)))
        << log();
    ASSERT_TRUE(awaitCables({{gain.id, 0, out.id, 0}})) << log();
    const std::vector<std::string> before = picture(dump());

    ASSERT_TRUE(click(fileButton()) && awaitDump([](const CanvasDump& d) { return d.menu; })) << log();
    ASSERT_TRUE(click(fileMenuRow(2)) && awaitDump([](const CanvasDump& d) { return d.save_as; })) << log();
    ASSERT_TRUE(send({"type", "--delay", "30", "opened"}) && awaitFrames());
    ASSERT_TRUE(send({"keydown", "Return"}));
    const bool saved = awaitDump([](const CanvasDump& d) { return !d.save_as; });
    ASSERT_TRUE(send({"keyup", "Return"}));
    ASSERT_TRUE(saved) << log();

    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));
    ASSERT_TRUE(click(fileButton()) && awaitDump([](const CanvasDump& d) { return d.menu; })) << log();
    ASSERT_TRUE(click(fileMenuRow(0)) && awaitDump([](const CanvasDump& d) { return d.new_dialog; })) << log();
    ASSERT_TRUE(click(newProjectButton(1, attrs.width, attrs.height))) << log();
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return !d.new_dialog && d.boxes.size() == 1; })) << log();

    ASSERT_TRUE(click(sidebarTab(3))) << log();
    ASSERT_TRUE(click(paletteRow(0))) << log();  // the only file: "opened.patch"
    EXPECT_TRUE(awaitDump([&](const CanvasDump& d) { return picture(d) == before; })) << log();
    const std::string err = program_->stderrText();
    EXPECT_NE(err.find("info: Starting to load graph state from data/saves/opened.patch"), std::string::npos)
        << log();
    EXPECT_EQ(err.find("error"), std::string::npos) << log();
}

// A double-click on empty canvas opens the search; "gain" and Enter put a
// Gain box where the mouse was.
TEST_F(PatchingInRealProgram, SearchingGainAfterADoubleClickAddsAGainBoxAtTheMouse) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    const Pixel at{1000, 400};
    ASSERT_TRUE(doubleClick(at, [&] { return dump().search; })) << log();
    ASSERT_TRUE(send({"type", "--delay", "30", "gain"}) && awaitFrames());
    ASSERT_TRUE(send({"keydown", "Return"}));
    const bool added = awaitDump([](const CanvasDump& d) { return d.box("Gain").has_value(); });
    ASSERT_TRUE(send({"keyup", "Return"}));
    ASSERT_TRUE(added) << log();
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));
    // Zoom 2, no pan: a world unit is two pixels, a cell ten units.
    const Box gain = *dump().box("Gain");
    EXPECT_EQ(gain.x, static_cast<int>(std::lround(at.x / 2.0 / 10)));
    EXPECT_EQ(gain.y, static_cast<int>(std::lround((attrs.height - at.y) / 2.0 / 10)));
}

// A knob turned on a new Gain, then the window's close button: the program
// asks "Save before closing?"; Cancel keeps it running. Closed again, "Yes"
// opens the Save-As prompt, and the name with Enter saves the turned knob and
// ends the program with exit code 0.
TEST_F(PatchingInRealProgram, ClosingOverUnsavedChangesAsksAndYesSavesThroughThePromptThenExits) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    ASSERT_TRUE(click(paletteRow(0))) << log();  // opens "Audio"
    ASSERT_TRUE(place("Gain", {700, 300})) << log();
    const Box gain = *dump().box("Gain");
    // A vertical drag turns the knob, two cells' travel at a time. The drop's
    // press was at the knob's middle: a press within half a second and 10
    // pixels of it is a double-click, which resets the knob and starts no
    // drag, so on a fast machine the drag would never take. The knob is held
    // 14 pixels above its middle (it reaches 20 each way at zoom 2).
    const Pixel middle = knobPixel("Gain", gain.x, gain.y);
    const Pixel knob{middle.x, middle.y - 14};
    ASSERT_TRUE(press(knob)) << log();
    ASSERT_TRUE(pointTo({knob.x, knob.y + 20}) && awaitFrames() && pointTo({knob.x, knob.y + 40}) && awaitFrames())
        << log();
    ASSERT_TRUE(release()) << log();
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));

    sendDelete(x_.display, window_);
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.save_question == 1; })) << log();
    ASSERT_TRUE(click(newProjectButton(2, attrs.width, attrs.height))) << log();  // Cancel
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.save_question == 0; }) && awaitFrames(10)) << log();
    EXPECT_FALSE(program_->ended()) << log();
    EXPECT_TRUE(dump().box("Gain").has_value());

    sendDelete(x_.display, window_);
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.save_question == 1; })) << log();
    ASSERT_TRUE(click(newProjectButton(0, attrs.width, attrs.height))) << log();  // Yes
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.save_question == 0 && d.save_as; })) << log();
    ASSERT_TRUE(send({"type", "--delay", "30", "closing"}) && awaitFrames());
    ASSERT_TRUE(send({"keydown", "Return"}));
    const bool ended = program_->awaitEnd();
    ASSERT_TRUE(send({"keyup", "Return"}));
    ASSERT_TRUE(ended) << log();
    EXPECT_TRUE(program_->exitedWith(0)) << program_->howItEnded() << "\n" << log();
    const std::string text = readAll(dir_.path / "data" / "saves" / "closing.patch");
    std::smatch level;
    ASSERT_TRUE(std::regex_search(text, level, std::regex("\"Gain\":\\{\"level\":([-0-9.e]+)"))) << text;
    EXPECT_NE(std::stof(level[1].str()), 1.0f) << "the knob's turn is not in the file: " << text;
}

// A stop signal ends the program at once, unsaved changes or not (SIGINT
// takes the same handler).
TEST_F(PatchingInRealProgram, SigtermOverUnsavedChangesEndsTheProgramWithoutAsking) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    ASSERT_TRUE(click(paletteRow(0))) << log();  // opens "Audio"
    ASSERT_TRUE(place("Gain", {700, 300})) << log();
    ASSERT_TRUE(program_->signal(SIGTERM));
    ASSERT_TRUE(program_->awaitEnd()) << log();
    EXPECT_TRUE(program_->exitedWith(0)) << program_->howItEnded() << "\n" << log();
    EXPECT_FALSE(fs::exists(dir_.path / "data" / "saves"));
}

}  // namespace

// A Gain box clicked, the inspector opened on its Parameters tab and the
// "level" row dragged: the node's level follows. The change is no edit of the
// history: Ctrl+Z then takes back the box's placement instead.
TEST_F(PatchingInRealProgram, TheParametersTabDragsAGainsLevel) {
    XWindowAttributes attrs{};
    ASSERT_TRUE(gainOnParametersTab({700, 300}, attrs)) << log();
    const float before = dump().params.at("level");

    ASSERT_TRUE(press(parameterSlider(0, 0.1f, attrs.width, attrs.height))) << log();
    ASSERT_TRUE(pointTo(parameterSlider(0, 0.9f, attrs.width, attrs.height)) && awaitFrames(20)) << log();
    ASSERT_TRUE(release()) << log();
    const CanvasDump dragged = dump();
    ASSERT_TRUE(dragged.params.contains("level")) << log();
    const float level = dragged.params.at("level");
    EXPECT_GT(level, before * 1.2f) << log();  // 1 -> about 1.35 of 0..1.5
    EXPECT_EQ(dragged.mode, kIdle);  // the press never reached the canvas

    ASSERT_TRUE(send({"keydown", "ctrl", "keydown", "z"}) && awaitFrames() && send({"keyup", "z", "keyup", "ctrl"}));
    EXPECT_TRUE(awaitDump([](const CanvasDump& d) { return !d.box("Gain"); })) << log();
}
