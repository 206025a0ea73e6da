// Audio on a busy machine: the real program plays a steady sine at 256
// frames while its window redraws knobs that an LFO turns and the Scopes
// their traces, with one spinning process per core beside it. 60 s of the
// sound server's null-sink monitor are recorded and the buffers lost counted,
// with the program free to make its audio thread real-time and without that
// right, side by side. Each case has its own display (Xvfb) and sound server
// (PulseAudio with a null sink, real-time where this process may make it
// so, as a desktop's is); every process it starts is stopped on every way
// out. Skipped where a tool it runs is missing.
//
// A lost buffer is heard as silence: the server plays exact zeros where the
// program's buffer did not come in time. The sine (440 Hz at 44.1 kHz) is
// exactly zero at most once in a row, so a run of kLostRun or more exact
// zeros is one loss. Counters: `losses` (runs), `lost_buffers` (zero samples
// over the 256 frames of a buffer), `seconds` recorded, `realtime` (1 when
// the program said its audio thread was granted real-time scheduling).
#ifdef VANTOREL_BIN
#include "app/startup/program_harness.h"
// After the X11 headers' users: plain types only.
#include <benchmark/benchmark.h>

#include "app/audio/realtime_probe.h"
#include "app/startup/canvas_geometry.h"
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <sstream>

namespace vt::bench {
namespace {

using namespace vt::apptest;

constexpr int kRate = 44100;
constexpr double kRecordSeconds = 60;
constexpr size_t kLostRun = 32;
constexpr size_t kBufferFrames = 256;

// The steady sine into the output, and an LFO turning two knobs on each of
// thirteen FM oscillators, each drawn by a Scope: 29 nodes, none of the
// moving ones heard. The FM oscillator's modulation inputs come after its
// two declared inputs.
std::string busyPatch() {
    std::ostringstream nodes, cables, layout;
    nodes << R"({"id":1,"node_type":"WaveformOsc","data":{"WaveformOsc":{"waveform":"Sine"}}},)"
          << R"({"id":2,"node_type":"AudioOutput","data":{"AudioOutput":{"channel":0}}},)"
          << R"({"id":3,"node_type":"LFO","data":{"LFO":{}}})";
    cables << R"({"source_node":1,"source_port":0,"target_node":2,"target_port":0})";
    layout << R"({"node_id":1,"position":{"x":4,"y":2}},{"node_id":2,"position":{"x":4,"y":10}},)"
           << R"({"node_id":3,"position":{"x":4,"y":20}})";
    int connections = 1;
    for (int k = 0; k < 13; ++k) {
        const int fm = 4 + 2 * k, scope = fm + 1;
        const int x = 16 + 34 * (k % 3), y = 2 + 12 * (k / 3);
        nodes << R"(,{"id":)" << fm << R"(,"node_type":"FMoscillator","data":{"FMoscillator":{}}})"
              << R"(,{"id":)" << scope << R"(,"node_type":"Scope","data":{"Scope":{}}})";
        for (int port : {2, 3})
            cables << R"(,{"source_node":3,"source_port":0,"target_node":)" << fm << R"(,"target_port":)" << port
                   << "}";
        cables << R"(,{"source_node":)" << fm << R"(,"source_port":0,"target_node":)" << scope
               << R"(,"target_port":0})";
        connections += 3;
        layout << R"(,{"node_id":)" << fm << R"(,"position":{"x":)" << x << R"(,"y":)" << y << "}}"
               << R"(,{"node_id":)" << scope << R"(,"position":{"x":)" << x + 10 << R"(,"y":)" << y << "}}";
    }
    return R"({"version":1,"graph_data":{"nodes":[)" + nodes.str() + R"(],"connections":[)" + cables.str() +
           R"(],"node_count":29,"connection_count":)" + std::to_string(connections) + R"(},"layout_data":[)" +
           layout.str() + "]}";
}

constexpr int kServerPriority = 5;

bool onPath(const char* tool) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string d; std::getline(dirs, d, ':');)
        if (::access((d + "/" + tool).c_str(), X_OK) == 0) return true;
    return false;
}

// The environment variables a case points at its own services, put back
// when it ends.
class ScopedEnv {
public:
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        kept_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        for (auto it = kept_.rbegin(); it != kept_.rend(); ++it)
            it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};

// One spinning child per core, killed and reaped when this goes.
class BusyCores {
public:
    BusyCores() {
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        const pid_t parent = getpid();
        for (long i = 0; i < cores; ++i) {
            const pid_t pid = fork();
            if (pid == 0) {
                prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (getppid() != parent) _exit(0);
                for (unsigned long n = 0;; ++n) benchmark::DoNotOptimize(n);
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~BusyCores() {
        for (pid_t p : pids_) kill(p, SIGKILL);
        for (pid_t p : pids_) waitpid(p, nullptr, 0);
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;
    size_t count() const { return pids_.size(); }

private:
    std::vector<pid_t> pids_;
};

// Losses in a recording: runs of kLostRun or more exact zeros after the
// first sound.
struct Losses {
    int runs = 0;
    size_t zero_samples = 0;
};
Losses countLosses(const std::vector<float>& s) {
    Losses l;
    size_t run = 0;
    auto close = [&] {
        if (run >= kLostRun) {
            ++l.runs;
            l.zero_samples += run;
        }
        run = 0;
    };
    for (float v : s) {
        if (v == 0.0f) {
            ++run;
        } else {
            close();
        }
    }
    close();
    return l;
}

// One case: services, the program, the load and the recording.
class BusyMachineRun {
public:
    explicit BusyMachineRun(benchmark::State& state) : state_(state) {}

    bool run(bool may_realtime) {
        return startServices() && startProgram(may_realtime) && record();
    }
    Losses losses;
    double seconds = 0;
    bool granted = false;
    std::string log() const { return program_ ? program_->stderrText() : ""; }

private:
    bool fail(const std::string& why) {
        state_.SkipWithError((why + "\n" + log()).c_str());
        return false;
    }

    bool startServices() {
        xvfb_.emplace(dir_.path);
        const std::string display = xvfb_->display;
        if (display.empty()) return fail("Xvfb did not start");
        env_.set("DISPLAY", display);
        const fs::path pulse_dir = dir_.path / "pulse";
        fs::create_directories(pulse_dir / "run");
        chmod(pulse_dir.c_str(), 0700);  // the sound server wants its runtime folder private
        env_.set("XDG_RUNTIME_DIR", pulse_dir.string());
        env_.set("PULSE_RUNTIME_PATH", (pulse_dir / "run").string());
        env_.set("PULSE_SERVER", "unix:" + (pulse_dir / "run" / "native").string());
        std::vector<std::string> server = {"pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                           "--system=false", "-L", "module-null-sink", "-L",
                                           "module-native-protocol-unix auth-anonymous=1"};
        // A desktop's server is real-time (granted through RealtimeKit,
        // which is not here): where this process may, it starts so.
        if (vt::test::mayCreateRealtimeThread(kServerPriority)) server.insert(server.begin(), {"chrt", "-r", std::to_string(kServerPriority)});
        pulse_.emplace(pulse_dir, std::vector<std::pair<std::string, const char*>>{}, server);
        const bool up = pollUntil([&] {
            if (pulse_->ended()) return true;
            const fs::path own = dir_.path / "pactl";
            fs::create_directories(own);
            Program info(own, {}, {"pactl", "info"});
            return info.awaitEnd() && info.exitedWith(0);
        });
        if (!up || pulse_->ended()) return fail("PulseAudio did not start: " + readAll(pulse_dir / "stderr.txt"));
        return true;
    }

    // Without the right, the program starts with an rtprio limit of 0 and
    // without CAP_SYS_NICE (bounding and inheritable sets), as a user outside
    // the audio group would.
    bool startProgram(bool may_realtime) {
        fs::create_directories(dir_.path / "app" / "data" / "saves");
        std::ofstream(dir_.path / "app" / "data" / "saves" / "busy.patch") << busyPatch();
        std::vector<std::string> argv = {VANTOREL_BIN};
        if (!may_realtime)
            argv = {"setpriv", "--inh-caps=-sys_nice", "--bounding-set=-sys_nice", "prlimit", "--rtprio=0:0", "--",
                    VANTOREL_BIN};
        // No canvas dump: it takes the edit lock every frame, and the audio
        // thread plays silence while the window's thread holds it.
        program_.emplace(dir_.path / "app", std::vector<std::pair<std::string, const char*>>{}, argv);
        Display* d = x_.emplace().display;
        if (!d) return fail("no connection to the case's display");
        pollUntil([&] {
            window_ = findByPid(d, DefaultRootWindow(d), program_->pid());
            return window_ != 0 || program_->ended();
        });
        if (!window_) return fail("the program's window did not show");
        return true;
    }

    // Where the recorder writes, and the samples it has written so far.
    fs::path recording() const { return dir_.path / "parec" / "stdout.txt"; }
    size_t recorded() const {
        std::error_code ec;  // the file may not be there yet
        const auto bytes = fs::file_size(recording(), ec);
        return ec ? 0 : static_cast<size_t>(bytes) / sizeof(float);
    }

    // Opens the patch from the saves tab as a user does, once the first
    // frame shows, and answers the index of the first sound in the
    // recording. The clicks are sent again until the sine is heard: a frame
    // that stalls may miss one.
    std::optional<size_t> openPatch() {
        Display* d = x_->display;
        XWindowAttributes attrs{};
        const bool drawn = pollUntil([&] {
            if (!XGetWindowAttributes(d, window_, &attrs) || attrs.map_state != IsViewable) return program_->ended();
            return pixelAt(d, window_, attrs.width - 5, attrs.height / 2) == kBackground || program_->ended();
        });
        if (!drawn || program_->ended()) {
            fail("the program drew no frame");
            return std::nullopt;
        }
        auto at = [&](Pixel p) {
            return std::vector<std::string>{"mousemove", "--window", std::to_string(window_), std::to_string(p.x),
                                            std::to_string(p.y), "mousedown", "1", "sleep", "0.3", "mouseup", "1",
                                            "sleep", "0.3"};
        };
        std::vector<std::string> clicks = at(sidebarTab(3));
        for (std::string& a : at(paletteRow(0))) clicks.push_back(std::move(a));
        std::optional<size_t> first;
        size_t looked = 0;
        auto heard = [&] {
            const size_t have = recorded();
            const std::vector<float> s = readSamples(recording(), have);
            for (size_t i = looked; i < s.size() && !first; ++i)
                if (s[i] != 0.0f) first = i;
            looked = s.size();
            return first.has_value() || program_->ended();
        };
        pollUntil([&] {
            if (program_->ended() || !sendXInput(dir_.path / "input", clicks)) return true;
            return pollUntil(heard, std::chrono::seconds(5));
        });
        if (!first) fail("the patch did not play");
        return first;
    }

    // Records from the first sound on for kRecordSeconds, every core busy
    // from then on; the program's own line tells whether it got real-time
    // scheduling.
    bool record() {
        const fs::path own = dir_.path / "parec";
        fs::create_directories(own);
        Program rec(own, {},
                    {"parec", "--device=null.monitor", "--raw", "--format=float32le", "--channels=1",
                     "--rate=44100", "--latency-msec=20"});
        const std::optional<size_t> first = openPatch();
        if (!first) return false;
        BusyCores busy;
        const auto want = static_cast<size_t>(kRecordSeconds * kRate);
        const bool done = pollUntil([&] { return rec.ended() || program_->ended() || recorded() >= *first + want; },
                                    std::chrono::seconds(static_cast<int>(kRecordSeconds) + 60));
        if (!done || rec.ended() || program_->ended()) return fail("the recording did not finish");
        std::vector<float> samples = readSamples(recording(), *first + want);
        samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(*first));
        losses = countLosses(samples);
        seconds = static_cast<double>(samples.size()) / kRate;
        granted = log().find("info: Audio: real-time scheduling granted") != std::string::npos;
        return true;
    }

    static std::vector<float> readSamples(const fs::path& raw, size_t count) {
        std::vector<float> s(count);
        std::ifstream f(raw, std::ios::binary);
        f.read(reinterpret_cast<char*>(s.data()), static_cast<std::streamsize>(count * sizeof(float)));
        s.resize(static_cast<size_t>(f.gcount()) / sizeof(float));
        return s;
    }

    benchmark::State& state_;
    StartDir dir_;
    ScopedEnv env_;
    // Destroyed in reverse: the program, then the sound server and display.
    std::optional<OwnXServer> xvfb_;
    std::optional<Program> pulse_;
    std::optional<XConnection> x_;
    std::optional<Program> program_;
    Window window_ = 0;
};

void BusyMachineAudio(benchmark::State& state) {
    for (const char* tool : {"Xvfb", "pulseaudio", "pactl", "parec", "xdotool", "setpriv", "prlimit", "chrt"})
        if (!onPath(tool)) {
            state.SkipWithError((std::string(tool) + " is not installed").c_str());
            return;
        }
    BusyMachineRun run(state);
    for (auto _ : state)
        if (!run.run(state.range(0) == 1)) return;
    state.counters["losses"] = run.losses.runs;
    state.counters["lost_buffers"] = static_cast<double>(run.losses.zero_samples) / kBufferFrames;
    state.counters["seconds"] = run.seconds;
    state.counters["realtime"] = run.granted ? 1 : 0;
}
BENCHMARK(BusyMachineAudio)
    ->Arg(1)
    ->Arg(0)
    ->ArgNames({"may_realtime"})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vt::bench
#endif
