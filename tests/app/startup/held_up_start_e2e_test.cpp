// Starts of the real program that a server holds up: a sound server that is
// there and does not answer (frozen with SIGSTOP, its queue of connections
// full or not), and an X server that does not answer while the window is
// made. Each server is the test's own, let go (SIGCONT) on every way out.
#include "app/audio/pulse_test_server.h"
#include "app/startup/program_harness.h"

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace vt::apptest;
using Env = std::vector<std::pair<std::string, const char*>>;

constexpr const char* kWithoutSound =
    "warning: Audio: the sound server does not answer; no sound until the next start, edits and saves go on\n";

// A server stopped (SIGSTOP) through `signal` now, let go (SIGCONT) when this
// goes.
class Stopped {
public:
    explicit Stopped(std::function<bool(int)> signal) : signal_(std::move(signal)), stopped_(signal_(SIGSTOP)) {}
    ~Stopped() {
        if (stopped_) signal_(SIGCONT);
    }
    Stopped(const Stopped&) = delete;
    Stopped& operator=(const Stopped&) = delete;
    bool stopped() const { return stopped_; }

private:
    std::function<bool(int)> signal_;
    bool stopped_;
};

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Waits until the program catches SIGINT and SIGTERM (their handler is in,
// the first thing its own code does); false when it ended or the deadline
// passed. Looked at every millisecond, so that a signal sent next comes in
// the start's first moments.
bool awaitStopSignalsTaken(Program& program) {
    const std::string status = "/proc/" + std::to_string(program.pid()) + "/status";
    const unsigned long long both = (1ull << (SIGINT - 1)) | (1ull << (SIGTERM - 1));
    const auto until = Clock::now() + kDeadline;
    while (!program.ended() && Clock::now() < until) {
        std::istringstream lines(readAll(status));
        for (std::string line; std::getline(lines, line);)
            if (line.starts_with("SigCgt:") && (std::stoull(line.substr(7), nullptr, 16) & both) == both) return true;
        std::this_thread::sleep_for(1ms);
    }
    return false;
}

// The program started on a frozen sound server of the test's own; when it
// came up, the moments after its launch at which its window was mapped,
// first showed the canvas's background and said it goes on without sound,
// each as first seen (-1: not seen).
class FrozenSoundServer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveDisplayAndAudio()) GTEST_SKIP() << "needs the test display and audio";
        ASSERT_NE(x_.display, nullptr);
        std::string why;
        ASSERT_TRUE(server_.serve("lone", env_, &why)) << why;
        frozen_.emplace([this](int sig) { return server_.signal(sig); });
        ASSERT_TRUE(frozen_->stopped());
    }
    void TearDown() override {
        program_.reset();  // before the server goes
        frozen_.reset();
    }

    struct Seen {
        double mapped = -1, drawn = -1, warned = -1;
        // Whether the background showed before the line was written.
        bool drawn_first = false;
    };
    Seen start() {
        Seen seen;
        const auto launched = Clock::now();
        program_.emplace(dir_.path, env_);
        Display* d = x_.display;
        Window w = 0;
        pollUntil([&] {
            if (!w) w = findByPid(d, DefaultRootWindow(d), program_->pid());
            XWindowAttributes attrs{};
            if (w && seen.mapped < 0 && XGetWindowAttributes(d, w, &attrs) && attrs.map_state == IsViewable)
                seen.mapped = secondsSince(launched);
            // The pixel before the log: a line not yet there when the
            // background shows was written after it.
            const bool background = seen.mapped >= 0 && XGetWindowAttributes(d, w, &attrs) &&
                                    pixelAt(d, w, attrs.width - 5, attrs.height / 2) == kBackground;
            const bool warned = program_->stderrText().find(kWithoutSound) != std::string::npos;
            if (background && seen.drawn < 0) {
                seen.drawn = secondsSince(launched);
                seen.drawn_first = !warned;
            }
            if (warned && seen.warned < 0) seen.warned = secondsSince(launched);
            return (seen.drawn >= 0 && seen.warned >= 0) || program_->ended();
        });
        std::printf("[   NOTE   ] from launch: window %.2f s, background %.2f s, warning %.2f s\n", seen.mapped,
                    seen.drawn, seen.warned);
        return seen;
    }
    // SIGTERM with the server still frozen ends it at once, with 0.
    void quit() {
        const auto sent = Clock::now();
        program_->signal(SIGTERM);
        ASSERT_TRUE(program_->awaitEnd()) << program_->stderrText();
        std::printf("[   NOTE   ] SIGTERM to exit: %.2f s\n", secondsSince(sent));
        EXPECT_TRUE(program_->exitedWith(0)) << program_->howItEnded() << "\n" << program_->stderrText();
    }

    StartDir dir_;
    XConnection x_;
    SoundServer server_{{"sink_name=lone"}};
    Env env_;
    std::optional<Stopped> frozen_;
    std::optional<Program> program_;
};

// Its queue of connections full too (connections given up on by another
// program, File > Settings opened during the freeze, fill it): the server
// refuses the next connection at once, as no server would, but it is there.
// The start goes on without sound, as on a frozen server with room.
TEST_F(FrozenSoundServer, WithAFullQueueTheStartGoesOnWithoutSound) {
    vt::test::FullQueue queue(env_.back().second);
    ASSERT_TRUE(queue.full);
    const Seen seen = start();
    ASSERT_TRUE(program_->running() && !program_->ended()) << program_->howItEnded() << "\n" << program_->stderrText();
    EXPECT_GE(seen.drawn, 0) << program_->stderrText();
    EXPECT_GE(seen.warned, 0) << program_->stderrText();
    EXPECT_NE(program_->stderrText().find("Audio: PulseAudio failed, trying next... (the sound server takes no new "
                                          "connection (its queue is full))\n"),
              std::string::npos)
        << program_->stderrText();
    quit();
}

// While the start-up waits for the frozen server the window shows its empty
// canvas, not a black hole that looks hung.
TEST_F(FrozenSoundServer, TheWindowIsDrawnWhileTheStartUpWaits) {
    const Seen seen = start();
    ASSERT_TRUE(program_->running() && !program_->ended()) << program_->howItEnded() << "\n" << program_->stderrText();
    ASSERT_GE(seen.drawn, 0) << program_->stderrText();
    EXPECT_TRUE(seen.drawn_first) << program_->stderrText();
    quit();
}

// SIGTERM before the audio start-up begins, while the window is being made
// on an X server that does not answer (frozen): nothing has been made that
// the quit must undo, and it ends at once, with 0 and no warning.
TEST(HeldUpStart, AQuitBeforeTheAudioStartUpEndsAtOnce) {
    if (!haveDisplayAndAudio()) GTEST_SKIP() << "needs the test display and audio";
    StartDir server_dir;
    OwnXServer x(server_dir.path);
    ASSERT_FALSE(x.display.empty()) << readAll(server_dir.path / "stderr.txt");
    // Ended with SIGTERM once let go, as a session ends it: it then removes
    // its lock file and socket.
    struct EndX {
        OwnXServer& x;
        ~EndX() {
            if (x.program().signal(SIGTERM)) x.program().awaitEnd();
        }
    } end_x{x};
    Stopped frozen([&](int sig) { return x.program().signal(sig); });
    ASSERT_TRUE(frozen.stopped());
    StartDir dir;
    Program program(dir.path, {{"DISPLAY", x.display.c_str()}});
    ASSERT_TRUE(awaitStopSignalsTaken(program)) << program.howItEnded() << "\n" << program.stderrText();
    const auto sent = Clock::now();
    program.signal(SIGTERM);
    const bool ended = pollUntil([&] { return program.ended(); }, 5s);
    std::printf("[   NOTE   ] SIGTERM to exit: %.2f s\n", secondsSince(sent));
    EXPECT_TRUE(ended) << "the quit waits for the window";
    EXPECT_TRUE(program.exitedWith(0)) << program.howItEnded() << "\n" << program.stderrText();
    EXPECT_EQ(program.stderrText().find("warning"), std::string::npos) << program.stderrText();
}

// SIGTERM while the libraries set themselves up, before the program's main
// (sent by one put ahead of them): the stop signals are taken before that,
// and it ends with 0.
TEST(HeldUpStart, AQuitWhileTheLibrariesSetUpEndsItWithZero) {
    StartDir dir;
    Program program(dir.path, {{"LD_PRELOAD", VT_QUIT_WHILE_LOADING}});
    ASSERT_TRUE(program.awaitEnd()) << program.stderrText();
    EXPECT_TRUE(program.exitedWith(0)) << program.howItEnded() << "\n" << program.stderrText();
}

// SIGTERM or SIGINT at moments spread over the first second of a start, none
// before the program's own code runs (while the system still loads its
// libraries a signal ends any program): the libraries' and the window's
// set-up, the plugins, the audio start-up or the first frames. Each ends it
// with 0, not by the signal.
TEST(HeldUpStart, AStopSignalInTheFirstSecondEndsItWithZero) {
    if (!haveDisplayAndAudio()) GTEST_SKIP() << "needs the test display and audio";
    for (int i = 0; i < 8; ++i) {
        const int sig = i % 2 ? SIGINT : SIGTERM;
        StartDir dir;
        const auto launched = Clock::now();
        const auto at = launched + i * 125ms;
        Program program(dir.path);
        ASSERT_TRUE(awaitStopSignalsTaken(program)) << program.howItEnded() << "\n" << program.stderrText();
        // The moment chosen for the signal, or at once when the start got
        // this far only later.
        while (Clock::now() < at && !program.ended()) std::this_thread::sleep_for(1ms);
        SCOPED_TRACE(std::string(sig == SIGINT ? "SIGINT " : "SIGTERM ") + std::to_string(secondsSince(launched)) +
                     " s from launch");
        ASSERT_TRUE(program.signal(sig)) << program.howItEnded() << "\n" << program.stderrText();
        ASSERT_TRUE(program.awaitEnd()) << program.stderrText();
        EXPECT_TRUE(program.exitedWith(0)) << program.howItEnded() << "\n" << program.stderrText();
    }
}

}  // namespace
