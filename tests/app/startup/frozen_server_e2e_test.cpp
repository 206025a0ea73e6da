// The real program with its sound server frozen (SIGSTOP), as a hung server
// is: it takes connections and never answers. The window must not wait for
// it: at start-up a frame comes within moments and edits happen, File >
// Settings opens under a playing program, and a quit ends. The server is the
// test's own and is let go (SIGCONT) on every way out.
#include "app/audio/pulse_test_server.h"
#include "app/startup/dumping_program.h"
// After the X11 headers' users: plain types only.
#include "app/startup/canvas_geometry.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>

namespace {

using namespace vt::apptest;

constexpr const char* kWithoutSound =
    "warning: Audio: the sound server does not answer; no sound until the next start, edits and saves go on";
constexpr const char* kNoAnswerNote = "The sound server does not answer; the devices come when it does";
constexpr const char* kGoneNote = "The sound server is gone; its devices come when it runs again";

bool offers(const CanvasDump& d, const char* device) {
    return std::ranges::find(d.settings_outputs, device) != d.settings_outputs.end();
}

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
    // Killed meanwhile: nothing to let go.
    void forget() { frozen_ = false; }

private:
    SoundServer& server_;
    bool frozen_;
};

class FrozenServer : public DumpingProgram {
protected:
    // The server frozen before the program starts when `at_start`; the
    // settings file holds `settings` when given.
    void start(bool at_start, const char* settings = nullptr) {
        std::string why;
        ASSERT_TRUE(server_.serve("lone", env_, &why)) << why;
        if (settings) {
            fs::create_directories(dir_.path / "data" / "program");
            std::ofstream(dir_.path / "data" / "program" / "settings.json") << settings;
        }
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
        ASSERT_NO_FATAL_FAILURE(startPlaying());
        ASSERT_NO_FATAL_FAILURE(freezeUnderPlay());
        ASSERT_TRUE(openSettings(attrs)) << log();
    }
    // The program plays on back-end `api`, as its line "Audio: API=..."
    // names it. On a busy machine start-up can give a back-end's server up
    // (2 s) and open another, or none: started again then, at most twice.
    void startPlaying(const char* settings = nullptr, const std::string& api = "PulseAudio") {
        ASSERT_NO_FATAL_FAILURE(start(false, settings));
        for (int again = 0;; ++again) {
            auto opened = [&] {
                const std::string err = program_->stderrText();
                return err.find("Audio: API=") != std::string::npos ||
                       err.find("no sound until the next start") != std::string::npos || program_->ended();
            };
            ASSERT_TRUE(pollUntil(opened) && !program_->ended()) << log();
            if (program_->stderrText().find("Audio: API=" + api + ",") != std::string::npos) break;
            ASSERT_LT(again, 2) << log();
            std::printf("started again: the stream did not open on %s\n", api.c_str());
            fs::remove(dump_path_);
            ASSERT_NO_FATAL_FAILURE(DumpingProgram::SetUp());
        }
        ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.callbacks >= 200; })) << log();
    }
    // Frozen under the playing program, and the stream's stop said.
    void freezeUnderPlay() {
        freeze();
        ASSERT_TRUE(frozen_->frozen());
        ASSERT_TRUE(awaitLine(kStreamStopped)) << log();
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

// Frozen under the playing program: File > Settings opens, its output
// field showing "Default", and says the server does not answer; the window
// keeps drawing meanwhile, and a quit with the listing given up on ends.
TEST_F(FrozenServer, UnderAPlayingProgramSettingsOpensAndTheQuitEnds) {
    XWindowAttributes attrs{};
    ASSERT_NO_FATAL_FAILURE(openSettingsFrozenUnderPlay(attrs));
    EXPECT_EQ(dump().settings_outputs, std::vector<std::string>{"Default"}) << log();
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.settings_note == kNoAnswerNote; })) << log();
    ASSERT_TRUE(awaitFrames(10)) << "the window draws\n" << log();
    const CanvasDump d = dump();
    EXPECT_TRUE(d.settings) << log();
    EXPECT_EQ(d.settings_note, kNoAnswerNote) << log();
    EXPECT_EQ(d.settings_outputs, std::vector<std::string>{"Default"}) << log();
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

// The stream on ALSA, whose "default" device plays through the same server:
// the program watches the server for it too. Each visit to File > Settings
// during the freeze says at once that the server does not answer, also when
// the server's queue of connections is full and ALSA's listing comes back
// at once with nothing (as it does after half a minute of a freeze anyway):
// that is not kept. Once the server answers, the dialog lists ALSA's
// "default".
TEST_F(FrozenServer, SettingsOnAnAlsaStreamVisitedDuringAFreezeListsOnceTheServerAnswers) {
    ASSERT_NO_FATAL_FAILURE(startPlaying(R"({"audio_api":"alsa"})", "ALSA"));
    ASSERT_NO_FATAL_FAILURE(freezeUnderPlay());
    {
        const vt::test::FullQueue queue(server_.env()[0].second);
        ASSERT_TRUE(queue.full);
        XWindowAttributes attrs{};
        // Few and short visits: a server frozen for long may not survive
        // going on (its null sink renders the frozen time at once, past its
        // real-time limit), and on a busy machine each visit takes seconds.
        for (int visit = 1; visit <= 3; ++visit) {
            ASSERT_TRUE(openSettings(attrs)) << visit << "\n" << log();
            EXPECT_EQ(dump().settings_outputs, std::vector<std::string>{"Default"}) << visit << "\n" << log();
            ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.settings_note == kNoAnswerNote; }))
                << visit << "\n" << log();
            ASSERT_TRUE(closeSettings()) << log();
        }
    }
    frozen_->thaw();
    XWindowAttributes attrs{};
    ASSERT_TRUE(openSettings(attrs)) << log();
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return offers(d, "default") && d.settings_note.empty(); }))
        << log();
    ASSERT_TRUE(closeSettings()) << log();
    ASSERT_TRUE(openSettings(attrs)) << log();
    EXPECT_TRUE(offers(dump(), "default")) << "kept once listed\n" << log();
}

// File > Settings listed the server's sink before the freeze. Each visit
// during the freeze says at once that the server does not answer, the
// fields showing "Default"; killed with the dialog open, the server is said
// to be gone and its sink is no longer offered.
TEST_F(FrozenServer, SettingsListedBeforeAFreezeSaysTheServerDoesNotAnswerAndIsGone) {
    ASSERT_NO_FATAL_FAILURE(startPlaying());
    XWindowAttributes attrs{};
    ASSERT_TRUE(openSettings(attrs)) << log();
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return offers(d, "Null Output"); })) << log();
    ASSERT_TRUE(closeSettings()) << log();

    ASSERT_NO_FATAL_FAILURE(freezeUnderPlay());
    auto silent = [](const CanvasDump& d) {
        return d.settings_note == kNoAnswerNote && d.settings_outputs == std::vector<std::string>{"Default"};
    };
    for (int visit = 1; visit <= 3; ++visit) {
        ASSERT_TRUE(openSettings(attrs)) << visit << "\n" << log();
        ASSERT_TRUE(awaitDump(silent)) << visit << "\n" << log();
        if (visit < 3) {
            ASSERT_TRUE(closeSettings()) << log();
        }
    }
    ASSERT_TRUE(server_.kill());
    frozen_->forget();
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.settings_note == kGoneNote; })) << log();
    EXPECT_FALSE(offers(dump(), "Null Output")) << log();
    ASSERT_TRUE(closeSettings()) << log();
    ASSERT_TRUE(openSettings(attrs)) << log();
    EXPECT_EQ(dump().settings_note, kGoneNote) << "said again at once\n" << log();
    EXPECT_FALSE(offers(dump(), "Null Output")) << log();
}

}  // namespace
