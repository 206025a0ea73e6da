// 1000 stereo chains of Gain (level 0.5) into Audio Output at block 64, run
// through processBlock and the audio callback's output mix, beside the same
// arithmetic in Pure Data (adc~ into 1000 pairs of *~ 0.5 into dac~) when
// `pd` is on the PATH. Both figures are CPU seconds per second of audio.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "app/audio/callbacks.h"
#include "bench/bench_graph.h"
#include "nodes/audio/io.h"
#include "nodes/audio/mixers.h"

extern char** environ;

namespace vt::bench {
namespace {

constexpr int kChains = 1000;
constexpr size_t kBlock = 64;
constexpr float kRate = 44100;
constexpr int64_t kBlocks = 6891;  // 10 seconds of audio at 44.1 kHz
constexpr double kPdRuns = 10;     // Pd's audio, in multiples of ours

double cpuSeconds(const rusage& r) {
    return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) + double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
}

double selfCpuSeconds() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return cpuSeconds(r);
}

std::optional<std::string> findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string all = path;
    for (size_t start = 0; start <= all.size();) {
        size_t end = all.find(':', start);
        if (end == std::string::npos) end = all.size();
        std::string candidate = all.substr(start, end - start) + "/" + name;
        if (!candidate.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

// The Pd patch: the chains, and a loadbang that turns DSP on and quits after
// `ms` milliseconds of logical time (batch mode runs it as fast as it can).
std::string pdPatch(int64_t ms) {
    std::string p = "#N canvas 0 50 450 300 12;\n#X obj 10 10 adc~ 1 2;\n#X obj 10 200 dac~ 1 2;\n";
    for (int k = 0; k < 2 * kChains; ++k) p += "#X obj 10 100 *~ 0.5;\n";
    const int control = 2 + 2 * kChains;
    p += "#X obj 300 10 loadbang;\n#X msg 300 40 \\; pd dsp 1;\n";
    p += "#X obj 300 70 delay " + std::to_string(ms) + ";\n#X msg 300 100 \\; pd quit;\n";
    for (int k = 0; k < kChains; ++k) {
        const int l = 2 + 2 * k, r = l + 1;
        p += "#X connect 0 0 " + std::to_string(l) + " 0;\n#X connect 0 1 " + std::to_string(r) + " 0;\n";
        p += "#X connect " + std::to_string(l) + " 0 1 0;\n#X connect " + std::to_string(r) + " 0 1 1;\n";
    }
    p += "#X connect " + std::to_string(control) + " 0 " + std::to_string(control + 1) + " 0;\n";
    p += "#X connect " + std::to_string(control) + " 0 " + std::to_string(control + 2) + " 0;\n";
    p += "#X connect " + std::to_string(control + 2) + " 0 " + std::to_string(control + 3) + " 0;\n";
    return p;
}

// A temporary folder, removed with everything in it.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantorel_bench_XXXXXX").string();
        if (mkdtemp(pattern.data())) path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// A child process owned by its holder: killed and reaped on every way out.
struct Child {
    pid_t pid = -1;
    int pidfd = -1;
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (pidfd >= 0) close(pidfd);
    }
    // Waits for the child to end within the deadline and answers its CPU
    // seconds (user + system), or nothing when it failed or ran over.
    std::optional<double> wait(int timeout_ms) {
        pollfd p{pidfd, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1) return std::nullopt;
        int status = 0;
        rusage ru{};
        if (wait4(pid, &status, 0, &ru) != pid) return std::nullopt;
        pid = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return cpuSeconds(ru);
    }
};

// Runs the patch for `ms` milliseconds of audio; answers Pd's CPU seconds.
std::optional<double> runPd(const std::string& pd, const std::filesystem::path& dir, int64_t ms) {
    const std::filesystem::path file = dir / ("chains_" + std::to_string(ms) + ".pd");
    {
        std::ofstream f(file);
        f << pdPatch(ms);
        if (!f) return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string rate = std::to_string(int(kRate));
    const std::string file_arg = file.string();
    std::vector<char*> argv;
    for (const char* a : {pd.c_str(), "-batch", "-nogui", "-noaudio", "-nomidi", "-noprefs", "-r", rate.c_str(),
                          "-open", file_arg.c_str()})
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    Child child;
    const int spawned = posix_spawn(&child.pid, pd.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        child.pid = -1;
        return std::nullopt;
    }
    child.pidfd = static_cast<int>(syscall(SYS_pidfd_open, child.pid, 0));
    if (child.pidfd < 0) return std::nullopt;
    return child.wait(120'000);
}

void GainChainVsPd(benchmark::State& state) {
    BenchGraph b(kBlock);
    sample_rate = kRate;
    const NodeId in = b.add(NodeType::AudioInput);
    std::vector<NodeId> gains, outs;
    for (int k = 0; k < kChains; ++k) {
        gains.push_back(b.add(NodeType::Gain));
        outs.push_back(b.add(NodeType::AudioOutput));
        b.connect(in, 0, gains.back(), 0);
        b.connect(gains.back(), 0, outs.back(), 0);
    }
    if (!b.ready(state, 1 + 2 * kChains)) return;
    // The settings the panels would make: the device's first stereo pair
    // and the level knob at 0.5.
    storeChannel(b.node(in).stateAs<AudioInput::State>().choices, 0);
    for (NodeId id : outs) storeChannel(b.node(id).stateAs<AudioOutput::State>().choices, 0);
    for (NodeId id : gains) b.node(id).stateAs<Gain::State>().level.value = 0.5f;

    auto st = std::make_unique<AudioCallbackState>();
    SamplePreview preview;
    std::vector<float> host_in(kBlock * 2), host_out(kBlock * 2);
    for (size_t i = 0; i < host_in.size(); ++i) host_in[i] = 1e-3f * float(i % 97) - 0.05f;
    const double cpu0 = selfCpuSeconds();
    for (auto _ : state) {
        renderAudio(*b.g, *st, preview, host_out.data(), host_out.size(), host_in.data(), host_in.size(), kBlock);
        benchmark::DoNotOptimize(host_out.data());
    }
    const double cpu = selfCpuSeconds() - cpu0;
    if (host_out[2] == 0.0f) {
        state.SkipWithError("the chains are silent");
        return;
    }
    const double audio_seconds = double(state.iterations()) * double(kBlock) / double(kRate);
    const double ours = cpu / audio_seconds;
    state.counters["cpu_per_audio_s"] = ours;

    const auto pd = findOnPath("pd");
    if (!pd) {
        state.SetLabel("pd not on the PATH: the Pure Data half is skipped");
        return;
    }
    TempDir dir;
    if (dir.path.empty()) {
        state.SetLabel("no temporary folder: the Pure Data half is skipped");
        return;
    }
    // Pd's start-up and patch loading are taken out: a run of 0 ms of audio
    // costs them alone. Pd renders ten times as much audio, so the start-up's
    // jitter (tens of ms) stays small beside what is measured.
    const double pd_seconds = audio_seconds * kPdRuns;
    const auto ms = static_cast<int64_t>(pd_seconds * 1000.0 + 0.5);
    const auto full = runPd(*pd, dir.path, ms);
    const auto setup = runPd(*pd, dir.path, 0);
    if (!full || !setup) {
        state.SetLabel("pd did not finish: the Pure Data half is skipped");
        return;
    }
    const double theirs = (*full - *setup) / pd_seconds;
    state.counters["pd_cpu_per_audio_s"] = theirs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0.0;
    std::fprintf(stderr,
                 "gain chains, %.2f s of audio: Vantorel %.4f CPU s per audio s, Pure Data %.4f "
                 "(%.3f s total for %.0f s, %.3f s of it start-up), ratio %.3f\n",
                 audio_seconds, ours, theirs, *full, pd_seconds, *setup, theirs > 0 ? ours / theirs : 0.0);
}

BENCHMARK(GainChainVsPd)->Iterations(kBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vt::bench
