// Editing in the real program after its sound has gone (the sound server
// killed, or its only sink unloaded): every edit, undo, grouping and save
// does what it does with sound, and a stream that was only paused gives the
// sound back. The server is the test's own, so the tests beside these keep
// theirs.
#include "app/startup/dumping_program.h"
// After the X11 headers' users: plain types only.
#include "app/startup/canvas_geometry.h"

#include <signal.h>

#include <atomic>
#include <thread>

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;

constexpr const char* kBack = "info: Audio: the stream plays again";

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

class SoundGoneInRealProgram : public OnALoneSink<DumpingProgram> {
protected:
    void TearDown() override {
        if (haveDisplayAndAudio() && window_)
            send({"keyup", "ctrl", "keyup", "z", "keyup", "g", "keyup", "Delete", "keyup", "Escape", "keyup",
                  "Return"});
        OnALoneSink::TearDown();
    }

    // Waits until the stream has made `callbacks` callbacks.
    bool awaitCallbacks(uint64_t callbacks) {
        return awaitDump([&](const CanvasDump& d) { return d.callbacks >= callbacks; });
    }
    // Waits until the program's log holds `line` `times` times.
    bool awaitLine(const char* line, size_t times = 1) {
        return pollUntil([&] { return count(program_->stderrText(), line) >= times || program_->ended(); }) &&
               !program_->ended();
    }

    // With the sound gone: an LFO from the node search, a Gain from the
    // palette, the Gain deleted and brought back by Ctrl+Z, then grouped,
    // then Save As. The canvas and the file hold them all.
    void editSaveAndCheck() {
        ASSERT_TRUE(doubleClick({1000, 400}, [&] { return dump().search; })) << log();
        ASSERT_TRUE(send({"type", "--delay", "30", "lfo"}) && awaitFrames()) << log();
        ASSERT_TRUE(keys({"Return"}, [](const CanvasDump& d) { return !d.search && d.box("LFO"); })) << log();

        ASSERT_TRUE(click(paletteRow(0))) << log();  // opens "Audio"
        ASSERT_TRUE(place("Gain", {700, 300})) << log();
        const Box gain = *dump().box("Gain");
        ASSERT_TRUE(click(boxTitlePixel("Gain", gain.x, gain.y))) << log();
        ASSERT_TRUE(keys({"Delete"}, [](const CanvasDump& d) { return !d.box("Gain"); })) << log();
        ASSERT_TRUE(keys({"ctrl", "z"}, [](const CanvasDump& d) { return d.box("Gain").has_value(); })) << log();
        ASSERT_TRUE(awaitCables({})) << log();

        ASSERT_TRUE(click(boxTitlePixel("Gain", gain.x, gain.y))) << log();
        ASSERT_TRUE(keys({"ctrl", "g"}, [](const CanvasDump& d) { return d.containers.size() == 1 && d.level != 0; }))
            << log();
        ASSERT_TRUE(keys({"Escape"}, [](const CanvasDump& d) { return d.level == 0; })) << log();

        ASSERT_TRUE(click(fileButton()) && awaitDump([](const CanvasDump& d) { return d.menu; })) << log();
        ASSERT_TRUE(click(fileMenuRow(2)) && awaitDump([](const CanvasDump& d) { return d.save_as; })) << log();
        ASSERT_TRUE(send({"type", "--delay", "30", "no sound"}) && awaitFrames()) << log();
        ASSERT_TRUE(keys({"Return"}, [](const CanvasDump& d) { return !d.save_as; })) << log();

        const CanvasDump d = dump();
        EXPECT_EQ(d.boxesOn(0), 3u) << log();
        EXPECT_TRUE(d.box("AudioOutput") && d.box("LFO") && d.box("SubpatchContainer")) << log();
        ASSERT_EQ(d.containers.size(), 1u) << log();
        const unsigned inside = d.containers.begin()->second;
        EXPECT_EQ(d.boxesOn(inside), 1u) << log();
        const fs::path file = dir_.path / "data" / "saves" / "no sound.patch";
        ASSERT_TRUE(fs::is_regular_file(file)) << log();
        const std::string text = readAll(file);
        for (const char* type : {"\"AudioOutput\"", "\"LFO\"", "\"Gain\"", "\"SubpatchContainer\""})
            EXPECT_NE(text.find(type), std::string::npos) << type << " missing from\n" << text;
        EXPECT_EQ(count(program_->stderrText(), kStreamStopped), 1u) << log();
        EXPECT_TRUE(program_->running() && !program_->ended()) << log();
    }

    void quitCleanly() {
        program_->signal(SIGTERM);
        ASSERT_TRUE(program_->awaitEnd()) << log();
        EXPECT_TRUE(program_->exitedWith(0)) << program_->howItEnded() << "\n" << log();
    }

};

TEST_F(SoundGoneInRealProgram, EveryEditAndTheSaveHoldAfterTheServerIsKilled) {
    ASSERT_TRUE(awaitCallbacks(200)) << log();
    ASSERT_TRUE(server_.kill());
    ASSERT_TRUE(awaitLine(kStreamStopped)) << log();
    ASSERT_NO_FATAL_FAILURE(editSaveAndCheck());
    quitCleanly();
}

TEST_F(SoundGoneInRealProgram, EveryEditAndTheSaveHoldAfterTheSinkIsUnloaded) {
    ASSERT_TRUE(awaitCallbacks(200)) << log();
    ASSERT_TRUE(server_.pactl({"unload-module", "module-null-sink"}));
    ASSERT_TRUE(awaitLine(kStreamStopped)) << log();
    ASSERT_NO_FATAL_FAILURE(editSaveAndCheck());
    quitCleanly();
}

// A server frozen a while (SIGSTOP, then SIGCONT): the program says the
// stream stopped and runs the graph meanwhile (an LFO added then appears);
// when the stream calls back again it says once that it plays again, and the
// graph is the stream's again (a Gain placed then appears). The quit ends
// with 0.
TEST_F(SoundGoneInRealProgram, AFrozenServerThatComesBackGivesTheSoundBack) {
    ASSERT_TRUE(awaitCallbacks(200)) << log();
    ASSERT_TRUE(server_.signal(SIGSTOP));
    const bool edited = awaitLine(kStreamStopped) && doubleClick({1000, 400}, [&] { return dump().search; }) &&
                        send({"type", "--delay", "30", "lfo"}) && awaitFrames() &&
                        keys({"Return"}, [](const CanvasDump& d) { return !d.search && d.box("LFO"); });
    ASSERT_TRUE(server_.signal(SIGCONT));
    ASSERT_TRUE(edited) << log();
    ASSERT_TRUE(awaitLine(kBack)) << log();
    const uint64_t back_at = dump().callbacks;
    ASSERT_TRUE(awaitCallbacks(back_at + 50)) << "the stream calls back\n" << log();
    ASSERT_TRUE(click(paletteRow(0))) << log();  // opens "Audio"
    ASSERT_TRUE(place("Gain", {700, 300})) << log();
    const std::string err = program_->stderrText();
    EXPECT_EQ(count(err, kStreamStopped), 1u) << log();
    EXPECT_EQ(count(err, kBack), 1u) << log();
    quitCleanly();
}

// The server frozen (SIGSTOP) as the stream starts: at the program's line
// that says the stream opened, so its first input never comes and its
// callbacks stop before they are under way, as they pause while a live
// server takes its time. Thawed on every way out.
class SoundFrozenAsItStarts : public SoundGoneInRealProgram {
protected:
    void SetUp() override {
        if (!haveDisplayAndAudio()) GTEST_SKIP() << "needs the test display and audio";
        std::atomic<bool> up{false};
        std::thread freezer([&] {
            const fs::path err = dir_.path / "stderr.txt";
            const auto until = Clock::now() + kDeadline;
            while (!up.load() && Clock::now() < until) {
                if (readAll(err).find("Audio: API=") != std::string::npos) {
                    frozen_ = server_.signal(SIGSTOP);
                    return;
                }
                std::this_thread::sleep_for(1ms);
            }
        });
        SoundGoneInRealProgram::SetUp();
        // The window draws before the audio start-up ends, so a program that
        // came up may still be opening its stream: the freezer waits on.
        if (HasFatalFailure()) up.store(true);
        freezer.join();
    }
    void TearDown() override {
        server_.signal(SIGCONT);
        SoundGoneInRealProgram::TearDown();
    }

    bool frozen_ = false;
};

// Said within moments, and the stream stood in for: an LFO from the node
// search, a Gain from the palette, its Delete and Ctrl+Z, Ctrl+G and Save
// As all land on the canvas and in the file while the server stays frozen.
// Once it goes on, the stream plays again, and the quit ends with 0.
TEST_F(SoundFrozenAsItStarts, EveryEditAndTheSaveHoldAndTheStreamPlaysAgain) {
    ASSERT_TRUE(frozen_) << log();
    ASSERT_TRUE(awaitLine(kStreamStopped)) << log();
    EXPECT_LT(dump().callbacks, 3u) << "frozen before the stream was under way\n" << log();
    ASSERT_NO_FATAL_FAILURE(editSaveAndCheck());
    ASSERT_TRUE(server_.signal(SIGCONT));
    ASSERT_TRUE(awaitLine(kBack)) << log();
    ASSERT_TRUE(awaitCallbacks(dump().callbacks + 50)) << "the stream calls back\n" << log();
    const std::string err = program_->stderrText();
    EXPECT_EQ(count(err, kStreamStopped), 1u) << log();
    EXPECT_EQ(count(err, kBack), 1u) << log();
    quitCleanly();
}

// The server killed in the stream's first moments, before it has called back
// a second's worth: right when the window shows, and after 10 and 60
// callbacks. The program says so once, and the quit ends with 0.
TEST_F(SoundGoneInRealProgram, AServerKilledAsTheStreamStartsIsSaid) {
    ASSERT_TRUE(server_.kill());
    ASSERT_TRUE(awaitLine(kStreamStopped)) << log();
    quitCleanly();
    EXPECT_EQ(count(program_->stderrText(), kStreamStopped), 1u) << log();
}

class SoundGoneEarly : public SoundGoneInRealProgram, public ::testing::WithParamInterface<uint64_t> {};

TEST_P(SoundGoneEarly, AServerKilledAfterAFewCallbacksIsSaid) {
    ASSERT_TRUE(awaitCallbacks(GetParam())) << log();
    ASSERT_TRUE(server_.kill());
    ASSERT_TRUE(awaitLine(kStreamStopped)) << log();
    quitCleanly();
    EXPECT_EQ(count(program_->stderrText(), kStreamStopped), 1u) << log();
}

INSTANTIATE_TEST_SUITE_P(Callbacks, SoundGoneEarly, ::testing::Values(10u, 60u));

}  // namespace
