// A first whole-patch benchmark against a reference: N voices of
// sine oscillator (110 + i Hz) -> lowpass (1000 Hz) -> gain (0.001), summed into
// one Audio Output, built through the command ring and run through
// processBlock for 10 s of audio at 48 kHz in blocks of 64. When `pd` is on
// PATH the same patch runs in Pure Data (batch mode, no audio device) and its
// CPU time is printed beside ours with the ratio.
//
// Run alone with --benchmark_filter=FilterChain.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/block.h"
#include "engine/global_buffers.h"
#include "engine/globals.h"
#include "engine/graph.h"
#include "engine/node_description.h"
#include "nodes/control/subpatch.h"
#include "nodes/node_table.h"

extern char** environ;

namespace vt {
namespace {

constexpr int kVoices = 1000;
constexpr float kRate = 48000;
constexpr size_t kBlock = 64;
constexpr double kSeconds = 10;
constexpr int kMixerInputs = 8;

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// ---- The patch in the engine ---------------------------------------------------

// A graph fed through the command ring the way the editor feeds it: commands
// queue up and the next block carries them out.
struct ChainGraph {
    Arena arena{};
    std::unique_ptr<GraphCommandRing> commands = std::make_unique<GraphCommandRing>();
    std::unique_ptr<GraphReplyRing> replies = std::make_unique<GraphReplyRing>();
    std::unique_ptr<Graph> g = std::make_unique<Graph>();
    std::string refusal;  // the first command the engine refused

    explicit ChainGraph(size_t frames = kBlock, float rate = kRate) {
        block_size = frames;
        sample_rate = rate;
        initArena(arena, processAllocator(), 16 << 20);
        initGraph(*g, commands.get(), replies.get(), arena.allocator());
        allocGlobalBuffers(arena.allocator());
        g->paused = 0;
    }
    ~ChainGraph() {
        deinitGraph(*g);
        freeGlobalBuffers();
        arena.destroy();
    }

    // Queues a command; a nearly full ring is applied first.
    void send(GraphCommand c) {
        if (commands->size() >= GraphCommandRing::kSlots - 2) apply();
        commands->push(c);
    }
    // Runs one block, which carries out the queued commands, and reads the
    // answers.
    void apply() {
        processBlock(*g);
        while (auto r = replies->pop()) {
            if (r->ok || !refusal.empty()) continue;
            if (r->kind() == GraphReplyKind::nodeAdded) {
                refusal = std::string("adding node ") + std::to_string(r->id()) + " was refused";
            } else if (r->kind() == GraphReplyKind::connected) {
                refusal = std::string("connecting node ") + std::to_string(r->source) + " to node " +
                          std::to_string(r->target) + " was refused";
            }
        }
    }
    NodeId add(NodeType t) {
        auto id = takeNodeId(*g);
        if (!id) {
            if (refusal.empty()) refusal = "no node id left";
            return 0;
        }
        send(GraphCommand::addNode(t, *id));
        return *id;
    }
    void connect(NodeId s, uint8_t sp, NodeId t, uint8_t tp) { send(GraphCommand::connect(s, sp, t, tp)); }
    Node& node(NodeId id) { return g->node_slots[id]; }
    // Sets a knob the way the panel does: into the live state, by its key.
    bool setKnob(NodeId id, const char* key, float v) {
        Node& n = node(id);
        const NodeTypeSpec* spec = nodeTypeSpec(n.node_type);
        const FieldDesc* f = spec && n.state ? spec->field(key) : nullptr;
        if (!f || f->kind != FieldKind::ModParam) return false;
        f->in<ModParam>(n.state)->value = v;
        return true;
    }
};

// Why the chain cannot be built in this build, or nothing.
std::optional<std::string> missingType() {
    for (NodeType t : {NodeType::SubpatchKnob, NodeType::WaveformOsc, NodeType::LowpassFilter, NodeType::Gain,
                       NodeType::Mixer, NodeType::AudioOutput}) {
        if (!nodeTypeSpec(t))
            return std::string(nodeTypeName(t)) + " (node type " + std::to_string(static_cast<int>(t)) +
                   ") is not in this build";
    }
    return std::nullopt;
}

// Builds the voices and the summing tree. The oscillator takes its pitch from
// a Control input (20 * 1000^c Hz), so each voice has a constant knob for it;
// an input takes one cable, so the voices are summed by a tree of 8-input
// mixers.
std::string buildChain(ChainGraph& b) {
    std::vector<NodeId> voices;
    std::vector<NodeId> knobs, filters;
    for (int i = 0; i < kVoices; ++i) {
        const NodeId knob = b.add(NodeType::SubpatchKnob);
        const NodeId osc = b.add(NodeType::WaveformOsc);
        const NodeId lp = b.add(NodeType::LowpassFilter);
        const NodeId gain = b.add(NodeType::Gain);
        b.connect(knob, 0, osc, 0);
        b.connect(osc, 0, lp, 0);
        b.connect(lp, 0, gain, 0);
        knobs.push_back(knob);
        filters.push_back(lp);
        voices.push_back(gain);
        if (i % 16 == 15) b.apply();
    }
    b.apply();
    if (!b.refusal.empty()) return b.refusal;
    for (int i = 0; i < kVoices; ++i) {
        const float hz = 110.0f + float(i);
        b.node(knobs[size_t(i)]).stateAs<SubpatchKnob::State>().knob.value = std::log(hz / 20.0f) / std::log(1000.0f);
        if (!b.setKnob(voices[size_t(i)], "level", 0.001f)) return "Gain has no knob \"level\"";
        if (!b.setKnob(filters[size_t(i)], "cutoff", 1000.0f)) return "LowpassFilter has no knob \"cutoff\"";
    }
    std::vector<NodeId> level = voices;
    while (level.size() > 1) {
        std::vector<NodeId> next;
        for (size_t k = 0; k < level.size(); k += kMixerInputs) {
            const NodeId mix = b.add(NodeType::Mixer);
            for (size_t j = k; j < level.size() && j < k + kMixerInputs; ++j)
                b.connect(level[j], 0, mix, static_cast<uint8_t>(j - k));
            next.push_back(mix);
        }
        b.apply();
        level = next;
    }
    const NodeId out = b.add(NodeType::AudioOutput);
    b.connect(level[0], 0, out, 0);
    b.apply();
    return b.refusal;
}

// ---- The patch in Pure Data ----------------------------------------------------

// The reference patch: loadbang turns DSP on and quits after `ms` of logical
// time; each voice is osc~ -> lop~ -> *~ into both inlets of one dac~.
std::string pdPatch(int voices, int ms) {
    std::string p = "#N canvas 0 0 450 300 12;\n";
    p += "#X obj 10 10 loadbang;\n#X msg 10 40 \\; pd dsp 1;\n";
    p += "#X obj 10 70 delay " + std::to_string(ms) + ";\n#X msg 10 100 \\; pd quit;\n#X obj 10 130 dac~;\n";
    std::string wires = "#X connect 0 0 1 0;\n#X connect 0 0 2 0;\n#X connect 2 0 3 0;\n";
    const int dac = 4;
    for (int i = 0; i < voices; ++i) {
        const int o = 5 + 3 * i;
        p += "#X obj 10 10 osc~ " + std::to_string(110 + i) + ";\n#X obj 10 40 lop~ 1000;\n#X obj 10 70 *~ 0.001;\n";
        for (auto [from, to, inlet] : {std::tuple{o, o + 1, 0}, {o + 1, o + 2, 0}, {o + 2, dac, 0}, {o + 2, dac, 1}})
            wires += "#X connect " + std::to_string(from) + " 0 " + std::to_string(to) + " " + std::to_string(inlet) +
                     ";\n";
    }
    return p + wires;
}

bool pdOnPath() {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        if (!dir.empty() && access((dir + "/pd").c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// A child process that is killed and reaped whatever way its owner leaves.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid), pidfd_(static_cast<int>(syscall(SYS_pidfd_open, pid, 0))) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (pidfd_ >= 0) close(pidfd_);
    }
    // Waits for the exit until the deadline; the child's CPU seconds, or
    // nothing when it failed or overran (it is then killed).
    std::optional<double> waitCpu(int timeout_ms) {
        if (pidfd_ < 0) return std::nullopt;
        pollfd p{pidfd_, POLLIN, 0};
        if (poll(&p, 1, timeout_ms) != 1) return std::nullopt;
        int status = 0;
        rusage ru{};
        if (wait4(pid_, &status, 0, &ru) != pid_) return std::nullopt;
        pid_ = -1;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return double(ru.ru_utime.tv_sec) + double(ru.ru_utime.tv_usec) * 1e-6 + double(ru.ru_stime.tv_sec) +
               double(ru.ru_stime.tv_usec) * 1e-6;
    }

private:
    pid_t pid_;
    int pidfd_;
};

// Runs one patch in pd and answers its CPU seconds.
std::optional<double> runPd(const std::filesystem::path& patch) {
    const std::string file = patch.string();
    const char* argv[] = {"pd", "-batch", "-nogui", "-noaudio", "-nrt", "-r", "48000", file.c_str(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int err = posix_spawnp(&pid, "pd", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return std::nullopt;
    Child child(pid);
    return child.waitCpu(300'000);
}

// A private directory for the patches, removed on the way out.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "vt_filter_chain_XXXXXX").string();
        if (mkdtemp(t.data())) path = t;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// Pure Data's CPU seconds for the DSP of the patch: a run of 10 s of audio
// less a run that loads the same patch and quits at once.
std::optional<double> pdCpuSeconds(std::string& why) {
    TempDir dir;
    if (dir.path.empty()) {
        why = "no temporary directory";
        return std::nullopt;
    }
    const auto write = [&](const char* name, int ms) {
        std::ofstream(dir.path / name) << pdPatch(kVoices, ms);
        return dir.path / name;
    };
    const auto full = runPd(write("chain.pd", int(kSeconds * 1000)));
    const auto load = runPd(write("load.pd", 0));
    if (!full || !load) {
        why = "pd did not finish cleanly";
        return std::nullopt;
    }
    return *full - *load;
}

// ---- The benchmark ---------------------------------------------------------------

void FilterChainVersusPd(benchmark::State& state) {
    registerNodeTypes();
    if (auto missing = missingType()) {
        std::printf("filter chain: %s; the chain cannot be built\n", missing->c_str());
        state.SkipWithError(missing->c_str());
        return;
    }
    ChainGraph b;
    if (std::string why = buildChain(b); !why.empty()) {
        std::printf("filter chain: the engine refused the patch: %s\n", why.c_str());
        state.SkipWithError(why.c_str());
        return;
    }
    const size_t blocks = size_t(kSeconds * kRate) / kBlock;
    double ours = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        for (size_t i = 0; i < blocks; ++i) processBlock(*b.g);
        ours = (processCpuSeconds() - start) / kSeconds;
    }
    state.counters["cpu_s_per_audio_s"] = ours;
    std::printf("filter chain, %d voices, %g s at %g Hz, block %zu: Vantorel %.4f CPU s per s of audio\n", kVoices,
                kSeconds, double(kRate), kBlock, ours);
    if (!pdOnPath()) {
        std::printf("filter chain: pd is not on PATH; the reference half is skipped\n");
        return;
    }
    std::string why;
    const auto pd = pdCpuSeconds(why);
    if (!pd) {
        std::printf("filter chain: the Pure Data run failed (%s)\n", why.c_str());
        return;
    }
    const double theirs = *pd / kSeconds;
    state.counters["pd_cpu_s_per_audio_s"] = theirs;
    state.counters["ratio"] = ours / theirs;
    std::printf("filter chain: Pure Data %.4f CPU s per s of audio; Vantorel / Pure Data = %.3f (goal <= 0.5)\n",
                theirs, ours / theirs);
}

BENCHMARK(FilterChainVersusPd)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vt

namespace vt {
namespace {

// What one node of each filter, dynamics and shaper type costs per 256-frame
// block with its default state and its audio input connected (to a constant
// 0.5), as 100 nodes of the type in one graph.
void FilterFamilyBlockCost(benchmark::State& state) {
    registerNodeTypes();
    const auto type = static_cast<NodeType>(state.range(0));
    state.SetLabel(std::string(nodeTypeName(type)));
    ChainGraph b(256, 44100);
    const NodeId knob = b.add(NodeType::SubpatchKnob);
    const NodeId source = b.add(NodeType::ControlToAudio);
    b.connect(knob, 0, source, 0);
    constexpr int kNodes = 100;
    for (int i = 0; i < kNodes; ++i) b.connect(source, 0, b.add(type), 0);
    b.apply();
    if (!b.refusal.empty()) {
        state.SkipWithError(b.refusal.c_str());
        return;
    }
    b.node(knob).stateAs<SubpatchKnob::State>().knob.value = 0.5f;
    for (auto _ : state) processBlock(*b.g);
    state.counters["per_node"] =
        benchmark::Counter(kNodes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(FilterFamilyBlockCost)
    ->ArgName("type")
    ->Arg(int(NodeType::LowpassFilter))
    ->Arg(int(NodeType::CombFilter))
    ->Arg(int(NodeType::AllpassFilter))
    ->Arg(int(NodeType::HighpassFilter))
    ->Arg(int(NodeType::BandpassFilter))
    ->Arg(int(NodeType::BandrejectFilter))
    ->Arg(int(NodeType::EQ3))
    ->Arg(int(NodeType::Limiter))
    ->Arg(int(NodeType::EQ8))
    ->Arg(int(NodeType::Waveshaper))
    ->Arg(int(NodeType::EnvFollower))
    ->Arg(int(NodeType::Wavefolder))
    ->Arg(int(NodeType::Clipper));

}  // namespace
}  // namespace vt
