// Clicks and key taps sent with no hold at all, as quick clicks and touchpad
// taps arrive: the press and the release of each may fall within one frame,
// and every one still acts, once, in order.
#include "app/startup/dumping_program.h"

#include <functional>

namespace {

using namespace vt::apptest;

constexpr int kRounds = 20;

class QuickInputInRealProgram : public DumpingProgram {
protected:
    void TearDown() override {
        // The test display outlives the test: leave no key or button down.
        if (haveDisplayAndAudio() && window_)
            send({"keyup", "BackSpace", "keyup", "Escape", "keyup", "ctrl", "mouseup", "1"});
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

// A shortcut's chord sent in one go (Ctrl down, Z down, Z up, Ctrl up within
// a millisecond) acts once each time: on an empty history each Ctrl+Z says
// there is nothing to undo.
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

}  // namespace
