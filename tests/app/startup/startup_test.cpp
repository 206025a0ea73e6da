// Starts the real program under the test display and audio server, as a user
// would, and ends it each way a user or the desktop can: the window's close
// button, the window destroyed from outside, a stop signal. Also the messages
// of a start-up that cannot go on.
#include "app/startup/dumping_program.h"
#include "app/audio/pulse_test_server.h"
// After the X11 headers' users: plain types only.
#include "app/startup/canvas_geometry.h"

#include <algorithm>
#include <cstdio>
#include <regex>

namespace {

using namespace vt::apptest;
namespace fs = std::filesystem;
using Env = std::vector<std::pair<std::string, const char*>>;

// pactl's output, in the untranslated wording read here; empty when it fails.
std::string pactl(const Env& env, std::vector<std::string> args) {
    StartDir dir;
    Env with_c = env;
    with_c.emplace_back("LC_ALL", "C");
    args.insert(args.begin(), "pactl");
    Program tool(dir.path, with_c, args);
    return tool.awaitEnd() && tool.exitedWith(0) ? readAll(dir.path / "stdout.txt") : "";
}

// The program's playback stream as the sound server holds it: the sink it
// plays into and how much of its sound the server keeps ahead of what is
// heard. None while the server has no stream of that process.
struct ServerStream {
    std::string sink;
    long buffer_latency_us = -1;
};
std::optional<ServerStream> serverStream(const Env& env, pid_t pid) {
    const std::string inputs = pactl(env, {"list", "sink-inputs"});
    const std::string owner = "application.process.id = \"" + std::to_string(pid) + "\"";
    for (size_t at = inputs.find("Sink Input #"); at != std::string::npos;) {
        const size_t next = inputs.find("Sink Input #", at + 1);
        const std::string block = inputs.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
        std::smatch sink, latency;
        if (block.find(owner) == std::string::npos ||
            !std::regex_search(block, sink, std::regex(R"(\n\s*Sink: (\d+)\n)")) ||
            !std::regex_search(block, latency, std::regex(R"(\n\s*Buffer Latency: (\d+) usec\n)")))
            continue;
        // The sink by name: its index comes from `pactl list short sinks`.
        std::istringstream sinks(pactl(env, {"list", "short", "sinks"}));
        for (std::string line; std::getline(sinks, line);) {
            std::istringstream fields(line);
            std::string index, name;
            if (fields >> index >> name && index == sink[1].str())
                return ServerStream{name, std::stol(latency[1].str())};
        }
    }
    return std::nullopt;
}

TEST_F(RunningProgram, OpensItsWindowAndExitsZeroWhenAskedToClose) {
    Display* d = x_.display;
    XWindowAttributes attrs{};
    XGetWindowAttributes(d, window_, &attrs);
    EXPECT_EQ(attrs.width, 1600);
    EXPECT_EQ(attrs.height, 1200);
    sendDelete(d, window_);
    ASSERT_TRUE(program_->awaitEnd()) << program_->stderrText();
    const std::string err = program_->stderrText();
    EXPECT_TRUE(program_->exitedWith(0)) << program_->howItEnded() << "\n" << err;
    // A machine without MIDI says so in one info line; neither the MIDI nor
    // the ALSA library adds lines of its own.
    const bool midi_line = err.find("MIDI Manager: ") != std::string::npos;
    EXPECT_TRUE(midi_line) << err;
    EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    EXPECT_EQ(err.find("MidiInAlsa"), std::string::npos) << err;
    EXPECT_EQ(err.find("error"), std::string::npos) << err;
    EXPECT_NE(err.find("warning: Failed to load plugin 'broken.so': plugins/broken.so: file too short\n"),
              std::string::npos)
        << err;
}

// What the user does is heard a few buffers later, not after the sound
// server's own long buffer: the server holds at most four of the program's
// 256-frame buffers. Read fifty times (a second or more): the server's figure
// moves with each buffer it plays, and its buffer grows a while after the
// stream starts.
TEST_F(RunningProgram, TheSoundServerHoldsAFewBuffersOfItsSound) {
    constexpr long kMostUs = 4 * 256 * 1000000L / 44100;
    constexpr int kReadings = 50;
    long most = -1;
    int readings = 0;
    std::optional<ServerStream> stream;
    EXPECT_TRUE(pollUntil([&] {
        stream = serverStream({}, program_->pid());
        if (stream && stream->buffer_latency_us > 0) {
            most = std::max(most, stream->buffer_latency_us);
            ++readings;
        }
        return readings >= kReadings || program_->ended();
    })) << program_->stderrText();
    ASSERT_EQ(readings, kReadings) << program_->howItEnded() << "\n" << program_->stderrText();
    EXPECT_LE(most, kMostUs) << "the server holds " << most << " us of the program's sound";
}

// The window manager is asked to keep the window at its minimum size; the
// test display has none, so the program itself asks back a size taken below it.
TEST_F(RunningProgram, TheWindowKeepsItsMinimumSize) {
    Display* d = x_.display;
    const auto [min_w, min_h] = minimumWindowSize();
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(d, window_, &hints, &supplied));
    EXPECT_TRUE(hints.flags & PMinSize);
    EXPECT_EQ(hints.min_width, min_w);
    EXPECT_EQ(hints.min_height, min_h);

    auto size = [&] {
        XWindowAttributes a{};
        XGetWindowAttributes(d, window_, &a);
        return std::pair{a.width, a.height};
    };
    const struct {
        int w, h, want_w, want_h;
    } resizes[] = {
        {400, 300, min_w, min_h},
        {min_w + 100, 300, min_w + 100, min_h},
        {min_w + 100, min_h + 50, min_w + 100, min_h + 50},  // above the minimum: kept as asked
    };
    for (const auto& r : resizes) {
        XResizeWindow(d, window_, static_cast<unsigned>(r.w), static_cast<unsigned>(r.h));
        XFlush(d);
        std::pair<int, int> seen;
        EXPECT_TRUE(pollUntil([&] {
            seen = size();
            return seen == std::pair{r.want_w, r.want_h} || program_->ended();
        }))
            << r.w << " x " << r.h << " became " << seen.first << " x " << seen.second;
    }
    // It goes on drawing at the new size.
    EXPECT_TRUE(pollUntil([&] { return pixelAt(d, window_, min_w + 95, (min_h + 50) / 2) == kBackground; }));
    EXPECT_TRUE(program_->running() && !program_->ended()) << program_->stderrText();
}

// A crashing window manager or `xdotool windowclose` destroys the window
// under the program: it reports the X error and shuts down with code 1, not
// by a signal.
TEST_F(RunningProgram, ItsWindowDestroyedFromOutsideEndsItWithCodeOne) {
    XDestroyWindow(x_.display, window_);
    XFlush(x_.display);
    ASSERT_TRUE(program_->awaitEnd()) << program_->stderrText();
    const std::string err = program_->stderrText();
    EXPECT_TRUE(program_->exitedWith(1)) << program_->howItEnded() << "\n" << err;
    EXPECT_NE(err.find("error: X error: "), std::string::npos) << err;
}

// SIGINT (Ctrl+C in a terminal) and SIGTERM run the normal shut-down, which
// stops the audio stream before anything it reads is freed, and exit with 0.
TEST_F(RunningProgram, SigtermStopsItCleanlyWithCodeZero) {
    program_->signal(SIGTERM);
    ASSERT_TRUE(program_->awaitEnd()) << program_->stderrText();
    EXPECT_TRUE(program_->exitedWith(0)) << program_->howItEnded() << "\n" << program_->stderrText();
}

TEST_F(RunningProgram, SigintStopsItCleanlyWithCodeZero) {
    program_->signal(SIGINT);
    ASSERT_TRUE(program_->awaitEnd()) << program_->stderrText();
    EXPECT_TRUE(program_->exitedWith(0)) << program_->howItEnded() << "\n" << program_->stderrText();
}

// The output device going away under the running program (an interface
// unplugged, the sound server restarted): the program says so in one line
// and keeps drawing, and a quit afterwards, by a signal or the window's
// close, is the normal shut-down with code 0.
class SinkGoneInRealProgram : public OnALoneSink<RunningProgram> {
protected:

    // How the sound goes: the sink the program plays to is unloaded.
    virtual void cutTheSound() { ASSERT_TRUE(server_.pactl({"unload-module", "module-null-sink"})); }

    // Takes the sound away once the program's stream plays; with `noticed`,
    // waits until the program has said the stream stopped and checks it
    // goes on drawing.
    void takeTheSoundAway(bool noticed) {
        ASSERT_TRUE(pollUntil([&] {
            const auto inputs = server_.pactl({"list", "short", "sink-inputs"});
            return (inputs && !inputs->empty()) || program_->ended();
        })) << "the program's stream never reached the server";
        ASSERT_NO_FATAL_FAILURE(cutTheSound());
        if (!noticed) return;
        std::string err;
        ASSERT_TRUE(pollUntil([&] {
            err = program_->stderrText();
            return err.find(kStopped) != std::string::npos || program_->ended();
        }) && !program_->ended())
            << program_->howItEnded() << "\n" << err;
        // Still drawing: the background shows where the window was resized to.
        const auto [min_w, min_h] = minimumWindowSize();
        XResizeWindow(x_.display, window_, static_cast<unsigned>(min_w + 60), static_cast<unsigned>(min_h + 40));
        XFlush(x_.display);
        EXPECT_TRUE(
            pollUntil([&] { return pixelAt(x_.display, window_, min_w + 55, (min_h + 40) / 2) == kBackground; }));
    }

    // The ways to quit: after the program has said the stream stopped, or
    // at once, before it can have seen it.
    enum class Quit { Sigterm, WindowClose, SigintAtOnce };
    void takeTheSoundAwayThenQuit(Quit how) {
        ASSERT_NO_FATAL_FAILURE(takeTheSoundAway(how != Quit::SigintAtOnce));
        if (how == Quit::WindowClose)
            sendDelete(x_.display, window_);
        else
            program_->signal(how == Quit::Sigterm ? SIGTERM : SIGINT);
        expectCleanEnd();
    }

    void expectCleanEnd() {
        ASSERT_TRUE(program_->awaitEnd()) << program_->stderrText();
        const std::string err = program_->stderrText();
        EXPECT_TRUE(program_->exitedWith(0)) << program_->howItEnded() << "\n" << err;
        EXPECT_EQ(err.find("terminate"), std::string::npos) << err;
        const size_t line = err.find(kStopped);
        EXPECT_EQ(err.find(kStopped, line == std::string::npos ? line : line + 1), std::string::npos)
            << "said more than once:\n" << err;
    }

    static constexpr const char* kStopped = kStreamStopped;
};

TEST_F(SinkGoneInRealProgram, SigtermAfterwardsEndsItWithCodeZero) { takeTheSoundAwayThenQuit(Quit::Sigterm); }

TEST_F(SinkGoneInRealProgram, ClosingTheWindowAfterwardsEndsItWithCodeZero) {
    takeTheSoundAwayThenQuit(Quit::WindowClose);
}

// Ctrl+C at once, before the program has seen the device go.
TEST_F(SinkGoneInRealProgram, SigintRightAwayEndsItWithCodeZero) { takeTheSoundAwayThenQuit(Quit::SigintAtOnce); }

// The sound server dying under the program (a crash, SIGKILL). The stream's
// thread can then wait for good inside the server's client library, and the
// library's own stop would wait for it: the program notices the callbacks
// have stopped, says so once, and every quit still ends with code 0.
// The stream has to be well under way: in its first second the client
// library has not yet been seen to hang.
class ServerKilledInRealProgram : public SinkGoneInRealProgram {
protected:
    ServerKilledInRealProgram() { env_.emplace_back("VANTOREL_TEST_DUMP_CANVAS", dump_path_.c_str()); }
    void cutTheSound() override {
        // About 3.5 s of audio at the default 256 frames and 44100 Hz.
        constexpr uint64_t kCallbacks = 600;
        ASSERT_TRUE(pollUntil([&] { return readDump(dump_path_).callbacks >= kCallbacks || program_->ended(); }) &&
                    !program_->ended())
            << program_->howItEnded() << "\n" << program_->stderrText();
        ASSERT_TRUE(server_.kill());
    }
    const std::string dump_path_ = (dir_.path / "canvas.txt").string();
};

TEST_F(ServerKilledInRealProgram, SigtermAfterwardsEndsItWithCodeZero) { takeTheSoundAwayThenQuit(Quit::Sigterm); }

TEST_F(ServerKilledInRealProgram, ClosingTheWindowAfterwardsEndsItWithCodeZero) {
    takeTheSoundAwayThenQuit(Quit::WindowClose);
}

TEST_F(ServerKilledInRealProgram, SigintRightAwayEndsItWithCodeZero) { takeTheSoundAwayThenQuit(Quit::SigintAtOnce); }

// Once reaped, a child's number is free for another process: the harness
// signals only a child it has not reaped.
TEST(Startup, AReapedChildIsSignalledNoMore) {
    StartDir dir;
    Program child(dir.path, {}, {"sleep", "60"});
    ASSERT_TRUE(child.signal(SIGTERM));
    ASSERT_TRUE(child.awaitEnd());
    EXPECT_FALSE(child.signal(SIGTERM));
}

// The X server going away under the program (it crashed, the session ended):
// A test's own X server keeps to the range the test command was given: it
// is searched for from VT_TEST_DISPLAY up, as the command's display is, and
// passes over that display, which the command took first.
TEST(Startup, AnOwnXServerIsPickedFromTheTestDisplayNumberUp) {
    const char* shared = std::getenv("DISPLAY");
    if (!shared || shared[0] != ':') GTEST_SKIP() << "needs a local test display";
    const int taken = std::atoi(shared + 1);
    const char* before = std::getenv("VT_TEST_DISPLAY");
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;
    ::setenv("VT_TEST_DISPLAY", (":" + std::to_string(taken)).c_str(), 1);
    StartDir dir;
    std::string display;
    {
        OwnXServer server(dir.path);
        display = server.display;
    }
    if (kept) ::setenv("VT_TEST_DISPLAY", kept->c_str(), 1);
    else ::unsetenv("VT_TEST_DISPLAY");
    ASSERT_FALSE(display.empty()) << readAll(dir.path / "stderr.txt");
    const int n = std::atoi(display.c_str() + 1);
    EXPECT_GT(n, taken) << display;
    EXPECT_LT(n, taken + 100) << display;
}

// Xlib cannot go on, so the program stops the audio stream and ends with
// code 1 from inside Xlib's handler, not by a signal. The server here is the
// test's own, so that the shared test display stays up.
TEST(Startup, LosingTheXServerEndsItWithCodeOne) {
    if (!haveDisplayAndAudio()) GTEST_SKIP() << "needs the test display and audio";
    StartDir server_dir;
    OwnXServer server(server_dir.path);
    ASSERT_FALSE(server.display.empty()) << readAll(server_dir.path / "stderr.txt");
    const std::string& display = server.display;

    StartDir dir;
    Program program(dir.path, {{"DISPLAY", display.c_str()}});
    {
        // The test's connection is closed before the server goes, or the
        // test process would lose it too.
        Display* d = XOpenDisplay(display.c_str());
        ASSERT_NE(d, nullptr);
        Window w = 0;
        pollUntil([&] {
            w = findByPid(d, DefaultRootWindow(d), program.pid());
            return w != 0 || program.ended();
        });
        XCloseDisplay(d);
        ASSERT_NE(w, 0u) << program.howItEnded() << "\n" << program.stderrText();
    }
    server.program().signal(SIGTERM);
    ASSERT_TRUE(server.program().awaitEnd());
    ASSERT_TRUE(program.awaitEnd()) << program.stderrText();
    const std::string err = program.stderrText();
    EXPECT_TRUE(program.exitedWith(1)) << program.howItEnded() << "\n" << err;
    EXPECT_NE(err.find("error: lost the connection to the X server\n"), std::string::npos) << err;
}

// A sound server with two sinks of one description, as two identical
// interfaces give: the device list has one entry for both (the settings
// save devices by that name). The saved back-end opens all the same, with a
// device of that name or none named, and the sound goes to whichever of the
// two the server has as its default. The server is the test's own, so the
// shared one keeps its single sink.
TEST(Startup, TwoSinksOfOneNameStillOpenPulseAudio) {
    if (!haveDisplayAndAudio()) GTEST_SKIP() << "needs the test display and audio";
    const char* kSink = "sink_name=%s sink_properties='device.description=\"Twin Output\"'";
    auto sink = [&](const char* name) {
        char arg[160];
        std::snprintf(arg, sizeof arg, kSink, name);
        return std::string(arg);
    };
    SoundServer server({sink("first"), sink("second")});
    std::string why;
    ASSERT_TRUE(server.awaitSink("second", &why)) << why;
    const auto env = server.env();
    for (const std::string default_sink : {"first", "second"}) {
        for (const char* settings : {R"({"audio_api":"pulse","buffer_size":512})",
                                     R"({"audio_api":"pulse","buffer_size":512,"output_device":"Twin Output"})"}) {
            SCOPED_TRACE(default_sink + " " + settings);
            pactl(env, {"set-default-sink", default_sink});
            ASSERT_NE(pactl(env, {"info"}).find("Default Sink: " + default_sink + "\n"), std::string::npos);
            StartDir dir;
            fs::create_directories(dir.path / "data" / "program");
            std::ofstream(dir.path / "data" / "program" / "settings.json") << settings;
            Program program(dir.path, env);
            std::string err;
            const bool opened = pollUntil([&] {
                err = program.stderrText();
                return err.find("Audio: API=") != std::string::npos || program.ended();
            });
            ASSERT_TRUE(opened) << program.howItEnded() << "\n" << err;
            EXPECT_NE(err.find("Audio: API=PulseAudio, sample_rate=44100, buffer=512 frames (11.6ms), latency=1536 "
                               "frames (34.8ms), duplex=true\n"),
                      std::string::npos)
                << err;
            EXPECT_EQ(err.find("failed"), std::string::npos) << err;
            std::optional<ServerStream> stream;
            EXPECT_TRUE(pollUntil([&] {
                stream = serverStream(env, program.pid());
                return stream || program.ended();
            }));
            ASSERT_TRUE(stream) << program.howItEnded() << "\n" << program.stderrText();
            EXPECT_EQ(stream->sink, default_sink);
        }
    }
}

// Start-ups that cannot go on: each ends with code 1 and exactly these lines
// (after the lines of the steps that did work, where there are any).
TEST(Startup, ABadSetupEndsWithItsMessage) {
    if (!haveDisplayAndAudio()) GTEST_SKIP() << "needs the test display and audio";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        std::vector<std::pair<std::string, const char*>> env;
        std::string ending;  // the last lines of the output
    };
    const std::string no_server = "unix:/nonexistent/vantorel-no-server";
    // Each failure line ends with its reason, shown here as "(...)": which
    // back-ends this build has decides the text.
    const std::string attempts =
        "Audio: PulseAudio failed, trying next... (...)\n"
        "Audio: ALSA failed, trying next... (...)\n"
        "Audio: JACK failed, trying next... (...)\n";
    const std::regex reason(R"((failed, trying next\.\.\. )\([^\n]+\)\n)");
    const Case cases[] = {
        {"no display", nullptr, {{"DISPLAY", nullptr}},
         "error: cannot open the display: X11: The DISPLAY environment variable is missing\n"
         "Failed to initialize GLFW\n"},
        // Mesa offering no more than OpenGL 3.2 stands for an old driver.
        {"no OpenGL 3.3", nullptr, {{"MESA_GL_VERSION_OVERRIDE", "3.2"}},
         "Failed to create GLFW window\n"
         "Vantorel needs OpenGL 3.3 (core profile) with 4-sample multisampling; this display does not offer it\n"},
        {"no audio server", nullptr,
         {{"PULSE_SERVER", no_server.c_str()},
          {"ALSA_CONFIG_PATH", "/nonexistent/vantorel-no-alsa.conf"},
          {"JACK_NO_START_SERVER", "1"}},
         "info: Plugin directory 'plugins' not found, skipping\n" + attempts +
             "Audio init with saved settings failed, trying defaults...\n" + attempts +
             "Duplex audio failed, trying output-only...\n" + attempts +
             "error: AudioInitFailed\n"
             "Vantorel needs a running audio server (PulseAudio, ALSA or JACK) with an output device\n"},
        {"bad settings file",
         [](const fs::path& dir) {
             fs::create_directories(dir / "data" / "program");
             std::ofstream(dir / "data" / "program" / "settings.json") << "{\n  \"channels\": 2,\n  \"channels\": 4\n}\n";
         },
         {},
         "error: data/program/settings.json: line 3, column 3: DuplicateField (\"channels\")\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartDir dir;
        if (c.prepare) c.prepare(dir.path);
        Program program(dir.path, c.env);
        ASSERT_TRUE(program.awaitEnd()) << program.stderrText();
        const std::string err = std::regex_replace(program.stderrText(), reason, "$1(...)\n");
        EXPECT_TRUE(program.exitedWith(1)) << program.howItEnded() << "\n" << err;
        ASSERT_GE(err.size(), c.ending.size()) << err;
        EXPECT_EQ(err.substr(err.size() - c.ending.size()), c.ending) << err;
        EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
    }
}

// Unloads the only sink ("lone") of a server of the test's own and sets
// `env` to send the program there, with ALSA and JACK kept out; false, with
// why, when the sink never came or did not go.
bool withoutItsSink(SoundServer& server, Env& env, std::string* why) {
    if (!server.awaitSink("lone", why)) return false;
    if (!server.pactl({"unload-module", "module-null-sink"})) {
        *why = "the sink was not unloaded";
        return false;
    }
    env = server.env();
    env.insert(env.end(), {{"ALSA_CONFIG_PATH", "/nonexistent/vantorel-no-alsa.conf"}, {"JACK_NO_START_SERVER", "1"}});
    return true;
}

// A PulseAudio server with no sink (its only one unloaded; a server without
// sound hardware is the same): it names no default sink. The back-end is
// passed over with the reason, the others are tried (here none is there),
// and the start-up ends as with no server at all.
TEST(Startup, ASoundServerWithoutASinkIsPassedOver) {
    if (!haveDisplayAndAudio()) GTEST_SKIP() << "needs the test display and audio";
    SoundServer server({"sink_name=lone"});
    Env env;
    std::string why;
    ASSERT_TRUE(withoutItsSink(server, env, &why)) << why;
    StartDir dir;
    Program program(dir.path, env);
    ASSERT_TRUE(program.awaitEnd()) << program.stderrText();
    const std::string err =
        std::regex_replace(program.stderrText(), std::regex(R"((ALSA|JACK)( failed, trying next\.\.\. )\([^\n]+\)\n)"),
                           "$1$2(...)\n");
    const std::string attempts =
        "Audio: PulseAudio failed, trying next... (the sound server has no sink)\n"
        "Audio: ALSA failed, trying next... (...)\n"
        "Audio: JACK failed, trying next... (...)\n";
    EXPECT_EQ(err, "info: Plugin directory 'plugins' not found, skipping\n" + attempts +
                       "Audio init with saved settings failed, trying defaults...\n" + attempts +
                       "Duplex audio failed, trying output-only...\n" + attempts +
                       "error: AudioInitFailed\n"
                       "Vantorel needs a running audio server (PulseAudio, ALSA or JACK) with an output device\n");
    EXPECT_TRUE(program.exitedWith(1)) << program.howItEnded() << "\n" << err;
}

// Starts while the server's only sink is unloaded and loaded again every few
// milliseconds (ALSA and JACK kept out): the sink may go between any two
// questions of the start-up to the server, which once crashed the program
// inside the audio library's device listing, or left its open waiting for
// good. Each start plays or ends with AudioInitFailed.
TEST(Startup, AStartWhileTheOnlySinkComesAndGoesPlaysOrSaysSo) {
    if (!haveDisplayAndAudio()) GTEST_SKIP() << "needs the test display and audio";
    SoundServer server({"sink_name=lone"});
    Env env;
    std::string why;
    ASSERT_TRUE(withoutItsSink(server, env, &why)) << why;
    vt::test::SinkToggler toggler(env.front().second);
    ASSERT_TRUE(pollUntil([&] { return toggler.toggles() > 0; }, 10s));
    int played = 0;
    for (int start = 0; start < 8; ++start) {
        SCOPED_TRACE(start);
        StartDir dir;
        Program program(dir.path, env);
        std::string err;
        ASSERT_TRUE(pollUntil([&] {
            err = program.stderrText();
            return err.find("Audio: API=PulseAudio") != std::string::npos || program.ended();
        })) << err;
        if (program.ended()) {
            EXPECT_TRUE(program.exitedWith(1)) << program.howItEnded() << "\n" << err;
            EXPECT_NE(err.find("error: AudioInitFailed\n"), std::string::npos) << err;
            continue;
        }
        ++played;
        program.signal(SIGTERM);
        ASSERT_TRUE(program.awaitEnd()) << program.stderrText();
        EXPECT_TRUE(program.exitedWith(0)) << program.howItEnded() << "\n" << program.stderrText();
    }
    std::printf("[   NOTE   ] %d of 8 starts played, %d toggles\n", played, toggler.toggles());
}

// The only sink unloaded under the playing program, then File > Settings,
// whose first opening lists the devices: the audio library's listing would
// read a default sink name the server no longer gives. The dialog opens and
// lists what is there (not the sink that went), and the program goes on to
// a clean end.
using SinkGoneThenSettings = OnALoneSink<DumpingProgram>;

TEST_F(SinkGoneThenSettings, TheDialogOpensAndListsWhatIsThere) {
    // A stream under way: its stopping is said only then.
    ASSERT_TRUE(awaitDump([](const CanvasDump& d) { return d.callbacks >= 200; })) << log();
    ASSERT_TRUE(server_.pactl({"unload-module", "module-null-sink"}));
    ASSERT_TRUE(pollUntil([&] {
        return program_->stderrText().find(kStreamStopped) != std::string::npos || program_->ended();
    }) && !program_->ended())
        << log();

    XWindowAttributes attrs{};
    ASSERT_TRUE(openSettings(attrs)) << log();
    const std::vector<std::string> outputs = dump().settings_outputs;
    EXPECT_FALSE(outputs.empty()) << log();
    EXPECT_EQ(std::find(outputs.begin(), outputs.end(), "Null Output"), outputs.end()) << log();

    ASSERT_TRUE(send({"keydown", "Escape"}));
    const bool closed = awaitDump([](const CanvasDump& d) { return !d.settings; });
    ASSERT_TRUE(send({"keyup", "Escape"}));
    EXPECT_TRUE(closed) << log();
    program_->signal(SIGTERM);
    ASSERT_TRUE(program_->awaitEnd()) << log();
    EXPECT_TRUE(program_->exitedWith(0)) << program_->howItEnded() << "\n" << log();
}

}  // namespace
