// The real program with its sound server frozen (SIGSTOP), as a hung server
// is: it takes connections and never answers. The window must not wait for
// it: at start-up a frame comes within moments and edits happen, File >
// Settings opens under a playing program, and a quit ends. The server is the
// test's own and is let go (SIGCONT) on every way out.
#include "app/startup/dumping_program.h"
// After the X11 headers' users: plain types only.
#include "app/startup/canvas_geometry.h"

#include <signal.h>

#include <chrono>
#include <cstdio>

namespace {

using namespace vt::apptest;

constexpr const char* kWithoutSound =
    "warning: Audio: the sound server does not answer; no sound until the next start, edits and saves go on";
constexpr const char* kNoAnswerNote = "The sound server does not answer; the devices come when it does";

// SIGSTOP now, SIGCONT at the latest when it goes.
class Frozen {
public:
    explicit Frozen(SoundServer& server) : server_(server), frozen_(server.signal(SIGSTOP)) {}
    ~Frozen() { thaw(); }
    Frozen(const Frozen&) = delete;
    Frozen& operator=(const Frozen&) = delete;
    bool frozen() const { return frozen_; }
    void thaw() {
        if (frozen_) server_.signal(SIGCONT);
        frozen_ = false;
    }

private:
    SoundServer& server_;
    bool frozen_;
};

class FrozenServer : public DumpingProgram {
protected:
    // The server frozen before the program starts when `at_start`.
    void start(bool at_start) {
        std::string why;
        ASSERT_TRUE(server_.serve("lone", env_, &why)) << why;
        if (at_start) {
            freeze();
            ASSERT_TRUE(frozen_->frozen());
        }
        DumpingProgram::SetUp();
    }
    void SetUp() override {
        if (!haveDisplayAndAudio()) GTEST_SKIP() << "needs the test display and audio";
    }
    void TearDown() override {
        if (haveDisplayAndAudio() && window_) send({"keyup", "Return"});
        DumpingProgram::TearDown();
        frozen_.reset();
        program_.reset();  // before the server goes
    }

    void freeze() { frozen_.emplace(server_); }
    // The program plays, the server is frozen under it (the stream's stop is
    // said), then File > Settings opens.
    void openSettingsFrozenUnderPlay(XWindowAttributes& attrs) {
        ASSERT_NO_FATAL_FAILURE(start(false));
        ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.callbacks >= 200; })) << log();
        freeze();
        ASSERT_TRUE(frozen_->frozen());
        ASSERT_TRUE(awaitLine(kStreamStopped)) << log();
        ASSERT_TRUE(openSettings(attrs)) << log();
    }
    // Escape held until the dialog has closed, then let go.
    bool closeSettings() {
        const bool sent = send({"keydown", "Escape"});
        const bool closed = sent && awaitDump([](const CanvasDump& d) { return !d.settings; });
        return send({"keyup", "Escape"}) && closed;
    }
    bool awaitLine(const char* line) {
        return pollUntil([&] { return program_->stderrText().find(line) != std::string::npos || program_->ended(); }) &&
               !program_->ended();
    }
    // SIGTERM with the server still frozen: the program ends, with 0.
    void quitWhileFrozen() {
        ASSERT_TRUE(frozen_ && frozen_->frozen());
        program_->signal(SIGTERM);
        ASSERT_TRUE(program_->awaitEnd()) << "the quit waits for the frozen server\n" << log();
        EXPECT_TRUE(program_->exitedWith(0)) << program_->howItEnded() << "\n" << log();
    }

    SoundServer server_{{"sink_name=lone"}};
    std::optional<Frozen> frozen_;
};

// Frozen before the start: the window draws (SetUp waits for the first
// frame), start-up says it goes on without sound, and an LFO added from the
// node search appears, so the graph's commands are carried out.
TEST_F(FrozenServer, AtStartUpTheWindowComesAndEditsHappen) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    EXPECT_TRUE(awaitLine(kWithoutSound)) << log();
    ASSERT_TRUE(doubleClick({1000, 400}, [&] { return dump().search; })) << log();
    ASSERT_TRUE(send({"type", "--delay", "30", "lfo"}) && awaitFrames()) << log();
    ASSERT_TRUE(keys({"Return"}, [](const CanvasDump& d) { return !d.search && d.box("LFO"); })) << log();
    EXPECT_TRUE(dump().box("AudioOutput").has_value()) << log();
    quitWhileFrozen();
}

// Frozen before the start, and SIGTERM while start-up waits for it (its
// PulseAudio attempt said, ALSA's under way): start-up ends there, before
// the warning, with 0, in much less than the wait it was in.
TEST_F(FrozenServer, AQuitDuringStartUpEndsItAtOnce) {
    std::string why;
    ASSERT_TRUE(server_.serve("lone", env_, &why)) << why;
    freeze();
    ASSERT_TRUE(frozen_->frozen());
    program_.emplace(dir_.path, env_);
    ASSERT_TRUE(awaitLine("Audio: PulseAudio failed")) << program_->stderrText();
    const auto sent = std::chrono::steady_clock::now();
    program_->signal(SIGTERM);
    ASSERT_TRUE(program_->awaitEnd()) << program_->stderrText();
    const auto took = std::chrono::steady_clock::now() - sent;
    EXPECT_TRUE(program_->exitedWith(0)) << program_->howItEnded() << "\n" << program_->stderrText();
    EXPECT_EQ(program_->stderrText().find("no sound until"), std::string::npos) << program_->stderrText();
    // ALSA's attempt alone may wait 2 s for the server (kServerAnswerNs).
    EXPECT_LT(took, std::chrono::seconds(2)) << program_->stderrText();
    std::printf("SIGTERM to exit: %.2f s\n", std::chrono::duration<double>(took).count());
}

// Frozen under the playing program: File > Settings opens with "Default"
// while the devices are still being listed, the window keeps drawing
// meanwhile, and a quit with the listing still waiting ends.
TEST_F(FrozenServer, UnderAPlayingProgramSettingsOpensAndTheQuitEnds) {
    XWindowAttributes attrs{};
    ASSERT_NO_FATAL_FAILURE(openSettingsFrozenUnderPlay(attrs));
    ASSERT_TRUE(dump().settings_listing) << "open before the devices are listed\n" << log();
    EXPECT_EQ(dump().settings_outputs, std::vector<std::string>{"Default"}) << log();
    ASSERT_TRUE(awaitFrames(10)) << "the window draws\n" << log();
    const CanvasDump d = dump();
    EXPECT_TRUE(d.settings && d.settings_listing) << log();
    quitWhileFrozen();
}

// Frozen under the playing program with File > Settings open: PulseAudio
// does not answer the listing, while ALSA's "default" (which leads to the
// same server) lists once the server answers. The dialog says the server
// does not answer, also when closed and opened again during the freeze; once
// the server answers (SIGCONT) the open dialog lists the server's sink, as
// one opened then would.
TEST_F(FrozenServer, SettingsOpenedDuringAFreezeListsTheSinkOnceTheServerAnswers) {
    XWindowAttributes attrs{};
    ASSERT_NO_FATAL_FAILURE(openSettingsFrozenUnderPlay(attrs));
    auto silent = [](const CanvasDump& d) { return d.settings_note == kNoAnswerNote; };
    ASSERT_TRUE(awaitDump(silent)) << log();

    ASSERT_TRUE(closeSettings()) << log();
    ASSERT_TRUE(openSettings(attrs)) << log();
    EXPECT_TRUE(silent(dump())) << "said again at once\n" << log();

    // ALSA's listing, which waits on the same server, comes back now with
    // its "default" alone: that is not kept.
    frozen_->thaw();
    auto sink = [](const CanvasDump& d) {
        return std::ranges::find(d.settings_outputs, "Null Output") != d.settings_outputs.end();
    };
    ASSERT_TRUE(awaitDump(sink)) << log();
    EXPECT_TRUE(awaitDump([](const CanvasDump& d) { return d.settings_note.empty(); })) << log();
    ASSERT_TRUE(closeSettings()) << log();
    ASSERT_TRUE(openSettings(attrs)) << log();
    EXPECT_TRUE(sink(dump())) << "kept once listed\n" << log();
}

// Frozen under the playing program, File > Settings opened and closed six
// times, each visit a few frames long: each says the server does not answer,
// and once the server answers the dialog opened again lists its sink (the
// visits had filled the frozen server's queue of connections with given-up
// listings, and the next listing, refused, took the server for none).
TEST_F(FrozenServer, SettingsOpenedAgainAndAgainDuringAFreezeListsTheSinkOnceTheServerAnswers) {
    XWindowAttributes attrs{};
    ASSERT_NO_FATAL_FAILURE(openSettingsFrozenUnderPlay(attrs));
    for (int visit = 1; visit <= 6; ++visit) {
        if (visit > 1) {
            ASSERT_TRUE(openSettings(attrs)) << visit << "\n" << log();
        }
        ASSERT_TRUE(awaitFrames(20)) << log();
        EXPECT_EQ(dump().settings_note, kNoAnswerNote) << visit << "\n" << log();
        ASSERT_TRUE(closeSettings()) << log();
    }
    frozen_->thaw();
    ASSERT_TRUE(awaitLine("Audio: the stream plays again")) << log();
    ASSERT_TRUE(openSettings(attrs)) << log();
    const auto opened = std::chrono::steady_clock::now();
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) {
        return std::ranges::find(d.settings_outputs, "Null Output") != d.settings_outputs.end();
    })) << log();
    std::printf("Null Output listed %.2f s after the dialog opened\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - opened).count());
    EXPECT_TRUE(awaitDump([](const CanvasDump& d) { return d.settings_note.empty(); })) << log();
}

}  // namespace
