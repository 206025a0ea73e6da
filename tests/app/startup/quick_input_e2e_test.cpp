// Clicks and key taps sent with no hold at all, as quick clicks and touchpad
// taps arrive: the press and the release of each may fall within one frame,
// and every one still acts, once, in order, where the pointer was when it came.
#include "app/startup/dumping_program.h"
#include "app/startup/piano_roll_geometry.h"

#include <functional>
#include <string>

namespace {

using namespace vt::apptest;

constexpr int kRounds = 20;
// Rounds of a burst that ends a field's editing.
constexpr int kEndingRounds = 5;
// Rounds of each quick drag; even, so the last puts things back.
constexpr int kDragRounds = 10;

class QuickInputInRealProgram : public DumpingProgram {
protected:
    void TearDown() override {
        // The test display outlives the test: leave no key or button down.
        if (haveDisplayAndAudio() && window_)
            send({"keyup", "BackSpace", "keyup", "Escape", "keyup", "Return", "keyup", "Left", "keyup", "space",
                  "keyup", "ctrl", "mouseup", "1"});
    }

    // Whether `want` shows within `frames` frames from now. Input the program
    // has been sent acts within a few frames or not at all, so a lost edge
    // costs a round its pass, not the test its deadline.
    bool showsWithin(const std::function<bool(const CanvasDump&)>& want, uint64_t frames = 60) {
        const uint64_t from = dump().frame;
        bool seen = false;
        pollUntil([&] {
            const CanvasDump d = dump();
            return program_->ended() || (seen = want(d)) || d.frame >= from + frames;
        });
        return seen;
    }
    // Closes the search with an Escape held until frames have seen it, so the
    // next round starts on a bare canvas even after a lost tap.
    bool closeSearchHeld() {
        return send({"keydown", "Escape"}) && awaitDump([](const CanvasDump& d) { return !d.search; }) &&
               send({"keyup", "Escape"});
    }
};

// A double-click on empty canvas opens the node search and an Escape tap
// closes it; here all four edges of the double-click go in one burst, and the
// Escape's press and release too.
TEST_F(QuickInputInRealProgram, DoubleClicksAndEscapeTapsWithNoHoldActEveryTime) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    ASSERT_TRUE(pointTo({1000, 400}) && awaitFrames(2)) << log();
    int opened = 0, closed = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(send({"mousedown", "1", "mouseup", "1", "mousedown", "1", "mouseup", "1"}));
        if (!showsWithin([](const CanvasDump& d) { return d.search; })) continue;
        ++opened;
        ASSERT_TRUE(send({"key", "--delay", "0", "Escape"}));
        if (showsWithin([](const CanvasDump& d) { return !d.search; }))
            ++closed;
        else
            ASSERT_TRUE(closeSearchHeld()) << log();
    }
    EXPECT_EQ(opened, kRounds) << log();
    EXPECT_EQ(closed, kRounds) << log();
    ASSERT_TRUE(program_->running()) << log();
}

// Three BackSpace taps in the search field remove exactly the three letters
// typed before them: taps each pressed and released at once, or the three
// 12 ms apart. (Presses of one key within the same millisecond of the X
// server's clock are beyond any hand, and the window library takes the later
// ones for duplicates; the taps here are apart by an xdotool start or more.)
TEST_F(QuickInputInRealProgram, BackSpaceTapsWithNoHoldRemoveOneCharacterEach) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    ASSERT_TRUE(doubleClick({1000, 400}, [&] { return dump().search; })) << log();
    ASSERT_TRUE(send({"type", "--delay", "30", "ga"}));
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.query == "ga"; })) << log();
    auto tapThreeTimes = [&](int round) {
        if (round % 2) return send({"key", "--delay", "12", "BackSpace", "BackSpace", "BackSpace"});
        for (int tap = 0; tap < 3; ++tap)
            if (!send({"key", "--delay", "0", "BackSpace"})) return false;
        return true;
    };
    int exact = 0;
    for (int round = 0; round < kRounds; ++round) {
        const std::string before = dump().query;
        ASSERT_TRUE(send({"type", "--delay", "30", "xyz"}));
        ASSERT_TRUE(awaitDump([&](const CanvasDump& d) { return d.query == before + "xyz"; })) << log();
        ASSERT_TRUE(tapThreeTimes(round));
        if (showsWithin([&](const CanvasDump& d) { return d.query == before; })) ++exact;
        // Nothing more comes of the taps: the letters typed before them stay.
        ASSERT_TRUE(awaitFrames(6));
        EXPECT_TRUE(dump().query.starts_with(before)) << "round " << round << "\n" << log();
    }
    EXPECT_EQ(exact, kRounds) << log();
    ASSERT_TRUE(program_->running()) << log();
}

// Characters and BackSpaces sent at once, faster than frames come, are
// applied in the order typed: "sine", four BackSpaces, "osc" leave "osc". The
// BackSpaces share the X server's millisecond with each other, which the
// window library alone would take for an input method's copies.
TEST_F(QuickInputInRealProgram, CharactersAndBackSpacesSentAtOnceLandInOrder) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    int exact = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(doubleClick({1000, 400}, [&] { return dump().search; })) << log();
        ASSERT_TRUE(send({"key", "--delay", round % 2 ? "12" : "0", "s", "i", "n", "e", "BackSpace", "BackSpace",
                          "BackSpace", "BackSpace", "o", "s", "c"}));
        std::string got;
        if (showsWithin([&](const CanvasDump& d) { return (got = d.query) == "osc"; }))
            ++exact;
        else
            ADD_FAILURE() << "round " << round << " read " << got;
        // Nothing more comes of the keys.
        ASSERT_TRUE(awaitFrames(6));
        EXPECT_EQ(dump().query, "osc") << "round " << round;
        ASSERT_TRUE(closeSearchHeld()) << log();
    }
    EXPECT_EQ(exact, kRounds) << log();
    ASSERT_TRUE(program_->running()) << log();
}

// A shortcut's chord sent in one go acts once each time: on an empty history
// each Ctrl+Z says there is nothing to undo. xdotool sends Ctrl down, Z down,
// Ctrl up, Z up a few milliseconds apart, so on a busy machine Ctrl's release
// often comes in the same poll as Z's press.
TEST_F(QuickInputInRealProgram, CtrlZChordsSentAtOnceActOnceEach) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    ASSERT_TRUE(pointTo({1300, 300}) && awaitFrames(2)) << log();
    auto said = [&] {
        const std::string err = program_->stderrText();
        int n = 0;
        for (size_t at = 0; (at = err.find("NothingToUndo", at)) != std::string::npos; ++at) ++n;
        return n;
    };
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(send({"key", "ctrl+z"}));
        const uint64_t from = dump().frame;
        pollUntil([&] { return program_->ended() || said() > round || dump().frame >= from + 60; });
        EXPECT_EQ(said(), round + 1) << "round " << round;
    }
    ASSERT_TRUE(awaitFrames(6));
    EXPECT_EQ(said(), kRounds) << log();
    ASSERT_TRUE(program_->running()) << log();
}

// A drag sent in one burst (the press, two moves and the release before a
// frame can show them, as a quick hand gives them on a machine whose frames
// come 50-100 ms apart) ends where the pointer was let go: the start-up box
// dragged by its title 60 px right and 40 px down goes 3 cells right and 2
// down, the view dragged by the middle button goes as far; each round drags
// back the way the last went.
TEST_F(QuickInputInRealProgram, DragsSentInOneBurstEndWhereThePointerWasLetGo) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    const Box out = *dump().box("AudioOutput");
    const float zoom = dump().zoom;
    struct Case {
        const char* what;
        const char* button;
        Pixel from;                                           // where the first round presses
        std::pair<float, float> (*place)(const CanvasDump&);  // what the drag moves
        std::pair<float, float> step;                         // how far a drag 60 px right and 40 px down takes it
    };
    const Case cases[] = {
        {"the box by its title", "1", boxTitlePixel("AudioOutput", out.x, out.y),
         [](const CanvasDump& d) {
             const auto b = d.box("AudioOutput");
             return b ? std::pair{float(b->x), float(b->y)} : std::pair{-1e9f, -1e9f};
         },
         {3, -2}},
        {"the view by the middle button", "2", {1300, 300},
         [](const CanvasDump& d) { return std::pair{d.pan_x, d.pan_y}; }, {60 / zoom, -40 / zoom}},
    };
    const std::string w = std::to_string(window_);
    for (const Case& c : cases) {
        const std::pair<float, float> start = c.place(dump());
        int ended = 0;
        for (int round = 0; round < kDragRounds; ++round) {
            const std::string where = std::string(c.what) + ", round " + std::to_string(round) + "\n";
            const int sign = round % 2 ? -1 : 1;
            const Pixel from = round % 2 ? Pixel{c.from.x + 60, c.from.y + 40} : c.from;
            const Pixel to{from.x + sign * 60, from.y + sign * 40};
            const std::pair<float, float> want =
                round % 2 ? start : std::pair{start.first + c.step.first, start.second + c.step.second};
            ASSERT_TRUE(pointTo(from) && awaitFrames(2)) << where << log();
            auto moveTo = [&](int x, int y) {
                return std::vector<std::string>{"mousemove", "--window", w, std::to_string(x), std::to_string(y)};
            };
            std::vector<std::string> burst = moveTo(from.x, from.y);
            burst.insert(burst.end(), {"mousedown", c.button});
            for (const auto& m : {moveTo((from.x + to.x) / 2, (from.y + to.y) / 2), moveTo(to.x, to.y)})
                burst.insert(burst.end(), m.begin(), m.end());
            burst.insert(burst.end(), {"mouseup", c.button});
            ASSERT_TRUE(send(burst)) << where;
            if (showsWithin([&](const CanvasDump& d) { return d.mode == kIdle && c.place(d) == want; })) ++ended;
            // Nothing more comes of the drag.
            ASSERT_TRUE(awaitFrames(3));
            const CanvasDump d = dump();
            EXPECT_EQ(c.place(d), want) << where;
            // The next round starts from where this one should have left it.
            if (c.place(d) != want) break;
        }
        EXPECT_EQ(ended, kDragRounds) << c.what << "\n" << log();
    }
    ASSERT_TRUE(program_->running()) << log();
}

// A float dragged on the inspector's Parameters tab ends where the pointer
// was let go, at the value a plain click there sets: a Gain's "level" dragged
// between a fifth and four fifths of its slider in one burst (the press, two
// moves and the release before a frame can show them), and slowly (each step
// and the release a couple of frames after the one before). Each round drags
// back the way the last went.
TEST_F(QuickInputInRealProgram, AParametersTabDragEndsWhereThePointerWasLetGo) {
    XWindowAttributes attrs{};
    ASSERT_TRUE(gainOnParametersTab({700, 300}, attrs)) << log();
    const Pixel ends[] = {parameterSlider(0, 0.2f, attrs.width, attrs.height),
                          parameterSlider(0, 0.8f, attrs.width, attrs.height)};
    float clicked[2];
    for (int i : {0, 1}) {
        ASSERT_TRUE(click(ends[i]) && awaitFrames()) << log();
        clicked[i] = dump().params.at("level");
    }
    ASSERT_GT(clicked[1] - clicked[0], 0.5f) << log();
    auto level = [](const CanvasDump& d) { return d.params.contains("level") ? d.params.at("level") : -1.0f; };
    const std::string w = std::to_string(window_);
    auto moveTo = [&](Pixel p) {
        return std::vector<std::string>{"mousemove", "--window", w, std::to_string(p.x), std::to_string(p.y)};
    };
    const struct Case {
        const char* what;
        bool burst;
    } cases[] = {{"in one burst", true}, {"slowly", false}};
    for (const Case& c : cases) {
        int ended = 0;
        for (int round = 0; round < kDragRounds; ++round) {
            const std::string where = std::string(c.what) + ", round " + std::to_string(round) + "\n";
            const int to = round % 2 ? 0 : 1;
            const Pixel from = ends[1 - to], mid{(ends[0].x + ends[1].x) / 2, ends[0].y};
            if (c.burst) {
                std::vector<std::string> burst = moveTo(from);
                burst.insert(burst.end(), {"mousedown", "1"});
                for (const auto& m : {moveTo(mid), moveTo(ends[to])}) burst.insert(burst.end(), m.begin(), m.end());
                burst.insert(burst.end(), {"mouseup", "1"});
                ASSERT_TRUE(send(burst)) << where;
            } else {
                ASSERT_TRUE(pointTo(from) && send({"mousedown", "1"}) && awaitFrames(2) && pointTo(mid) &&
                            awaitFrames(2) && pointTo(ends[to]) && awaitFrames(2) && send({"mouseup", "1"}))
                    << where;
            }
            const float want = clicked[to];
            if (showsWithin([&](const CanvasDump& d) { return std::abs(level(d) - want) < 1e-4f; })) ++ended;
            // Nothing more comes of the drag.
            ASSERT_TRUE(awaitFrames(3));
            const float now = level(dump());
            EXPECT_NEAR(now, want, 1e-4f) << where << "from " << clicked[1 - to];
        }
        EXPECT_EQ(ended, kDragRounds) << c.what << "\n" << log();
    }
    ASSERT_TRUE(program_->running()) << log();
}

// Text typed faster than frames come (an auto-typing tool, an input method)
// reaches the search field whole: 72 characters with no delay between them.
TEST_F(QuickInputInRealProgram, ABurstOfTypedCharactersArrivesWhole) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij";
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    int whole = 0;
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(doubleClick({1000, 400}, [&] { return dump().search; })) << log();
        ASSERT_TRUE(send({"type", "--delay", "0", text}));
        std::string got;
        if (showsWithin([&](const CanvasDump& d) { return (got = d.query) == text; }))
            ++whole;
        else
            ADD_FAILURE() << "round " << round << " read " << got;
        ASSERT_TRUE(closeSearchHeld()) << log();
    }
    EXPECT_EQ(whole, kRounds) << log();
    ASSERT_TRUE(program_->running()) << log();
}

// A burst that ends a field's editing (its Return) with other keys before it:
// the field applies them all and lets go, and the presses it took reach
// nothing behind it when the frames after show their edges. Here a node is
// selected: BackSpace does not delete it, Space does not pause, Left does
// not pan the canvas.
TEST_F(QuickInputInRealProgram, KeysSentAtOnceThatEndTheFiltersEditingReachNothingElse) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    const Box out = *dump().box("AudioOutput");
    ASSERT_TRUE(click(boxTitlePixel("AudioOutput", out.x, out.y)) &&
                awaitDump([&](const CanvasDump& d) { return d.selected == std::vector<unsigned>{out.id}; }))
        << log();
    const CanvasDump before = dump();
    for (int round = 0; round < kEndingRounds; ++round) {
        const std::string where = "round " + std::to_string(round) + "\n";
        ASSERT_TRUE(click(sidebarFilter()) && awaitDump([](const CanvasDump& d) { return d.keyboard; }))
            << where << log();
        ASSERT_TRUE(send({"key", "--delay", "0", "a", "b", "BackSpace", "space", "Left", "Return"}));
        EXPECT_TRUE(showsWithin([](const CanvasDump& d) { return !d.keyboard && d.filter == "a "; }))
            << where << log();
        // The frames after show the edges of the presses the filter took.
        ASSERT_TRUE(awaitFrames(8));
        const CanvasDump d = dump();
        EXPECT_EQ(d.filter, "a ") << where;
        EXPECT_EQ(d.pan_x, before.pan_x) << where;
        EXPECT_EQ(d.pan_y, before.pan_y) << where;
        EXPECT_EQ(d.paused, before.paused) << where;
        EXPECT_EQ(d.selected, before.selected) << where;
        EXPECT_TRUE(d.box("AudioOutput")) << where;
        // Emptied with Escape for the next round.
        ASSERT_TRUE(click(sidebarFilter()) && awaitDump([](const CanvasDump& d) { return d.keyboard; }) &&
                    keys({"Escape"}, [](const CanvasDump& d) { return !d.keyboard && d.filter.empty(); }))
            << where << log();
    }
    // With no field holding the keyboard, a Left held down pans the view.
    EXPECT_TRUE(keys({"Left"}, [&](const CanvasDump& d) { return d.pan_x < before.pan_x; })) << log();
    ASSERT_TRUE(program_->running()) << log();
}

// Letters and Escape sent at once into the Save As prompt: the field takes
// the letters, and the Escape closes the prompt, as typed slowly.
TEST_F(QuickInputInRealProgram, LettersAndEscapeSentAtOnceCloseTheSaveAsPrompt) {
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.box("AudioOutput").has_value(); })) << log();
    for (int round = 0; round < kEndingRounds; ++round) {
        const std::string where = "round " + std::to_string(round) + "\n";
        ASSERT_TRUE(click(fileButton()) && awaitDump([](const CanvasDump& d) { return d.menu; }) &&
                    click(fileMenuRow(2)) && awaitDump([](const CanvasDump& d) { return d.save_as && d.keyboard; }))
            << where << log();
        ASSERT_TRUE(send({"key", "--delay", "0", "a", "b", "Escape"}));
        EXPECT_TRUE(showsWithin([](const CanvasDump& d) { return !d.save_as && !d.keyboard; })) << where << log();
        // Left open, closed for the next round.
        if (dump().save_as) {
            ASSERT_TRUE(keys({"Escape"}, [](const CanvasDump& d) { return !d.save_as; })) << where << log();
        }
    }
    ASSERT_TRUE(program_->running()) << log();
}

// In the saves tab: a container at grid cell (20, 20) whose subpatch,
// "Drums", holds one Subpatch Knob; and a text note at (20, 20) one byte
// short of full.
constexpr int32_t kBoxX = 20, kBoxY = 20;
constexpr const char* kContainerPatch = R"({"version":1,"graph_data":{"nodes":[
{"id":1,"node_type":"SubpatchContainer","data":{"SubpatchContainer":{"subpatch_id":1}}},
{"id":2,"node_type":"SubpatchKnob","data":{"SubpatchKnob":{"subpatch_id":1}}}],
"connections":[],"node_count":2,"connection_count":0},
"layout_data":[{"node_id":1,"position":{"x":20,"y":20},"subpatch_id":0},
{"node_id":2,"position":{"x":2,"y":4},"subpatch_id":1}],
"subpatch_entries":[{"id":1,"parent_id":0,"name":"Drums","override_width":-1,"override_height":-1}]})";
constexpr uint64_t kNoteFull = 256;
std::string notePatch() {
    return R"({"version":1,"graph_data":{"nodes":[
{"id":1,"node_type":"TextNote","data":{"TextNote":{"text":")" +
           std::string(kNoteFull - 1, 'n') + R"(","note_width":8,"note_height":6}}}],
"connections":[],"node_count":1,"connection_count":0},
"layout_data":[{"node_id":1,"position":{"x":20,"y":20}}]})";
}

// In the saves tab too: a Pitch node at (20, 30) and a "Pitch -> Frequency"
// converter to its right, at (40, 31), with no cable.
constexpr int32_t kPitchX = 20, kPitchY = 30, kConverterX = 40, kConverterY = 31;
constexpr const char* kPitchPatch = R"({"version":1,"graph_data":{"nodes":[
{"id":1,"node_type":"Pitch","data":{"Pitch":{}}},
{"id":2,"node_type":"Pitch2Frequency","data":{"Pitch2Frequency":{}}}],
"connections":[],"node_count":2,"connection_count":0},
"layout_data":[{"node_id":1,"position":{"x":20,"y":30}},{"node_id":2,"position":{"x":40,"y":31}}]})";

class QuickInputInSavedPatches : public QuickInputInRealProgram {
protected:
    QuickInputInSavedPatches() {
        const fs::path saves = dir_.path / "data" / "saves";
        fs::create_directories(saves);
        std::ofstream(saves / "a_container.patch") << kContainerPatch;
        std::ofstream(saves / "b_note.patch") << notePatch();
        std::ofstream(saves / "c_pitch.patch") << kPitchPatch;
    }
    void TearDown() override {
        startUpView();  // opening a patch moved it
        QuickInputInRealProgram::TearDown();
    }
    // Row `row` of the saves tab, opened.
    bool open(size_t row, const std::function<bool(const CanvasDump&)>& until) {
        return awaitDump([](const CanvasDump& d) { return d.frame > 2; }) && click(sidebarTab(3)) &&
               click(paletteRow(row)) && awaitDump(until);
    }
};

// Letters and Escape sent at once into the Subpatching tab's name field: the
// subpatch takes the name the field shows, as when they are typed slowly.
TEST_F(QuickInputInSavedPatches, LettersAndEscapeSentAtOnceRenameTheSubpatchAsShown) {
    ASSERT_TRUE(open(0, [](const CanvasDump& d) { return d.containers.size() == 1; })) << log();
    const unsigned subpatch = dump().containers.begin()->second;
    const OpenedContainer box = openedContainer(kBoxX, kBoxY, {"SubpatchKnob"}, {});
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(x_.display, window_, &attrs));
    ASSERT_TRUE(click(box.title) && awaitDump([](const CanvasDump& d) {
                    return d.inspector_open && d.inspector_tab == 0 && d.name_field == "Drums";
                }))
        << log();
    std::string name = "Drums";
    for (int round = 0; round < kEndingRounds; ++round) {
        const std::string where = "round " + std::to_string(round) + "\n";
        ASSERT_TRUE(click(subpatchNameField(attrs.width, attrs.height)) &&
                    awaitDump([](const CanvasDump& d) { return d.keyboard; }))
            << where << log();
        ASSERT_TRUE(send({"key", "--delay", "0", "a", "b", "Escape"}));
        name += "ab";
        EXPECT_TRUE(showsWithin([&](const CanvasDump& d) { return !d.keyboard && d.name_field == name; }))
            << where << log();
        ASSERT_TRUE(awaitFrames(3));
        CanvasDump d = dump();
        EXPECT_EQ(d.name_field, name) << where;
        EXPECT_EQ(d.subpatch_names[subpatch], name) << where;
        name = d.name_field.value_or(name);
    }
    ASSERT_TRUE(program_->running()) << log();
}

// A letter that fills a text note and Return sent at once: the note takes
// the letter and, full, lets go of the keyboard.
TEST_F(QuickInputInSavedPatches, ALetterAndReturnSentAtOnceFillANoteAndLeaveIt) {
    ASSERT_TRUE(open(1, [](const CanvasDump& d) { return d.box("TextNote").has_value(); })) << log();
    viewAfterOpening({{"TextNote", kBoxX, kBoxY}});
    const unsigned note = dump().box("TextNote")->id;
    for (int round = 0; round < kEndingRounds; ++round) {
        const std::string where = "round " + std::to_string(round) + "\n";
        ASSERT_TRUE(click(textFieldPixel("TextNote", kBoxX, kBoxY)) &&
                    awaitDump([](const CanvasDump& d) { return d.keyboard; }))
            << where << log();
        // The first round fills the note; each later one makes room first.
        std::vector<std::string> burst = {"key", "--delay", "0", "x", "Return"};
        if (round > 0) burst.insert(burst.begin() + 3, "BackSpace");
        ASSERT_TRUE(send(burst));
        EXPECT_TRUE(showsWithin([](const CanvasDump& d) { return !d.keyboard; })) << where << log();
        ASSERT_TRUE(awaitFrames(3));
        EXPECT_EQ(dump().notes[note], kNoteFull) << where;
        // Left as it is, the next round's click gives it the keyboard again.
        if (dump().keyboard) {
            ASSERT_TRUE(keys({"Escape"}, [](const CanvasDump& d) { return !d.keyboard; })) << where << log();
        }
    }
    ASSERT_TRUE(program_->running()) << log();
}

// A cable pulled from the Pitch node's output with the press sent in the same
// burst as the move onto the port, before any frame could show the pointer
// there, and the pointer moved on to the converter's input at once: the
// press starts the cable where it came, however soon after the move, and the
// release lets it go over the input. Nothing else moves: no box, no view.
TEST_F(QuickInputInSavedPatches, APressSentWithTheMoveOntoAPortPullsACable) {
    ASSERT_TRUE(open(2, [](const CanvasDump& d) { return d.boxes.size() == 2; })) << log();
    viewAfterOpening({{"Pitch", kPitchX, kPitchY}, {"Pitch2Frequency", kConverterX, kConverterY}});
    const CanvasDump opened = dump();
    const Box pitch = *opened.box("Pitch"), converter = *opened.box("Pitch2Frequency");
    const Cable cable{pitch.id, 0, converter.id, 0};
    const std::string w = std::to_string(window_);
    const Pixel from = portPixel("Pitch", kPitchX, kPitchY, 0, true);
    const Pixel to = portPixel("Pitch2Frequency", kConverterX, kConverterY, 0, false);
    const std::vector<std::string> move_and_press = {"mousemove", "--window", w, std::to_string(from.x),
                                                     std::to_string(from.y), "mousedown", "1",
                                                     "mousemove", "--window", w, std::to_string(to.x),
                                                     std::to_string(to.y)};
    struct Case {
        const char* what;
        bool release_in_burst;  // else let go once frames have seen the drag
    };
    const Case cases[] = {{"the release in the same burst", true}, {"the release frames later", false}};
    for (const Case& c : cases) {
        for (int round = 0; round < kEndingRounds; ++round) {
            const std::string where = std::string(c.what) + ", round " + std::to_string(round) + "\n";
            // The pointer starts inside the Pitch box, as after a turn of its knob.
            ASSERT_TRUE(pointTo(boxTitlePixel("Pitch", kPitchX, kPitchY)) && awaitFrames(2)) << where << log();
            std::vector<std::string> burst = move_and_press;
            if (c.release_in_burst) burst.insert(burst.end(), {"mouseup", "1"});
            ASSERT_TRUE(send(burst)) << where;
            if (!c.release_in_burst) {
                ASSERT_TRUE(awaitFrames(3) && release()) << where << log();
            }
            EXPECT_TRUE(showsWithin([&](const CanvasDump& d) {
                return d.mode == kIdle && d.editor == std::vector{cable} && d.engine == std::vector{cable};
            })) << where << log();
            ASSERT_TRUE(awaitFrames(2));
            const CanvasDump d = dump();
            EXPECT_EQ(d.pan_x, opened.pan_x) << where;
            EXPECT_EQ(d.pan_y, opened.pan_y) << where;
            for (const Box& b : opened.boxes) {
                const auto now = d.box(b.type);
                ASSERT_TRUE(now) << where;
                EXPECT_EQ(now->x, b.x) << where << b.type;
                EXPECT_EQ(now->y, b.y) << where << b.type;
            }
            // Taken out again for the next round.
            if (!d.editor.empty()) {
                ASSERT_TRUE(keys({"ctrl", "z"}, [](const CanvasDump& after) { return after.editor.empty(); }))
                    << where << log();
            }
        }
    }
    ASSERT_TRUE(program_->running()) << log();
}

}  // namespace
