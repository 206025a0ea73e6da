// Sixteen held notes of the polyphonic synthesizer into the FDN reverb, beside
// a Pure Data patch of the same shape, CPU seconds per second of audio at
// 48 kHz in blocks of 64.
//
// Ours: two PolySynth nodes (eight voices each, both oscillators on saw, the
// lowpass with its filter envelope, the amplitude envelope, knobs otherwise at
// their defaults) summed by a Mixer into an FDNReverb at its defaults, into
// an Audio Output. The notes are struck in the first block and held.
//
// Pure Data (when `pd` is on the PATH): per note two phasor~ (the same pitch,
// as our oscillator 2 sits at no detune) summed and centred, vcf~ (its lowpass
// outlet) whose centre follows a vline~ filter envelope, and *~ a vline~
// amplitude envelope with the same attack, decay and sustain; the sixteen
// voices summed into one *~ 0.5 (our master volume), into both inlets of
// rev3~ 100 90 3000 20 from Pd's extra/, its first two outlets plus the dry
// sum into dac~. The shapes differ in detail: phasor~ is a plain saw where
// ours rounds the edge, vcf~ is a one-pole complex resonator where ours is a
// stereo biquad per voice, rev3~ is Pd's own 16-line network where ours has
// early reflections, a pre-delay, diffusion stages and modulated lines.
//
// Run alone with --benchmark_filter=SynthReverb.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "bench/bench_graph.h"
#include "bench/pd_reference.h"
#include "engine/node_create.h"
#include "nodes/audio/io.h"
#include "nodes/audio/synths.h"
#include "nodes/common/frequency.h"
#include "nodes/common/waveforms.h"

namespace vt::bench {
namespace {

constexpr int kNotes = 16;
constexpr size_t kBlock = 64;
constexpr float kRate = 48000;
constexpr double kSeconds = 10;
constexpr int kRounds = 3;

uint8_t noteOf(int k) { return uint8_t(48 + 2 * k); }

// The Pure Data patch, quitting after `ms` of logical time.
std::string pdPatch(int ms) {
    const PolySynth::State defaults{};
    const float attack = 1000.0f * defaults.amp_attack.value, decay = 1000.0f * defaults.amp_decay.value;
    const float f_attack = 1000.0f * defaults.filt_attack.value, f_decay = 1000.0f * defaults.filt_decay.value;
    const float cutoff = defaults.filter_cutoff.value;
    // Our cutoff rises by 2 x amount x envelope x cutoff.
    const float sweep = 2.0f * defaults.filter_env.value * cutoff;
    const float volume = defaults.master_vol.value;
    std::string p = "#N canvas 0 0 450 300 12;\n";
    std::string wires;
    int next = 0;
    const auto obj = [&](const std::string& text) {
        p += "#X obj 10 10 " + text + ";\n";
        return next++;
    };
    const auto msg = [&](const std::string& text) {
        p += "#X msg 10 10 " + text + ";\n";
        return next++;
    };
    const auto wire = [&](int from, int outlet, int to, int inlet) {
        wires += "#X connect " + std::to_string(from) + " " + std::to_string(outlet) + " " + std::to_string(to) + " " +
                 std::to_string(inlet) + ";\n";
    };
    char text[160];
    const int bang = obj("loadbang");
    wire(bang, 0, msg("\\; pd dsp 1"), 0);
    const int quit = obj("delay " + std::to_string(ms));
    wire(bang, 0, quit, 0);
    wire(quit, 0, msg("\\; pd quit"), 0);
    std::snprintf(text, sizeof text, "1 %g \\, %g %g %g", double(attack), double(defaults.amp_sustain.value),
                  double(decay), double(attack));
    const int amp_env = msg(text);
    std::snprintf(text, sizeof text, "1 %g \\, %g %g %g", double(f_attack), double(defaults.filt_sustain.value),
                  double(f_decay), double(f_attack));
    const int filt_env = msg(text);
    wire(bang, 0, amp_env, 0);
    wire(bang, 0, filt_env, 0);
    const int sum = obj("*~ " + std::to_string(volume));
    std::snprintf(text, sizeof text, "rev3~ 100 90 3000 20");
    const int reverb = obj(text);
    const int dac = obj("dac~");
    wire(sum, 0, reverb, 0);
    wire(sum, 0, reverb, 1);
    wire(reverb, 0, dac, 0);
    wire(reverb, 1, dac, 1);
    wire(sum, 0, dac, 0);
    wire(sum, 0, dac, 1);
    for (int k = 0; k < kNotes; ++k) {
        const float hz = noteFrequency(float(noteOf(k)));
        std::snprintf(text, sizeof text, "phasor~ %.6g", double(hz));
        const int saw1 = obj(text), saw2 = obj(text);
        const int add = obj("+~"), centre = obj("-~ 1");
        wire(saw1, 0, add, 0);
        wire(saw2, 0, add, 1);
        wire(add, 0, centre, 0);
        const int fenv = obj("vline~"), depth = obj("*~ " + std::to_string(sweep)),
                  base = obj("+~ " + std::to_string(cutoff));
        wire(filt_env, 0, fenv, 0);
        wire(fenv, 0, depth, 0);
        wire(depth, 0, base, 0);
        const int filter = obj("vcf~ " + std::to_string(defaults.filter_res.value));
        wire(centre, 0, filter, 0);
        wire(base, 0, filter, 1);
        const int aenv = obj("vline~"), vca = obj("*~");
        wire(amp_env, 0, aenv, 0);
        wire(filter, 1, vca, 0);
        wire(aenv, 0, vca, 1);
        wire(vca, 0, sum, 0);
    }
    return p + wires;
}

void SynthReverbVersusPd(benchmark::State& state) {
    sample_rate = kRate;
    BenchGraph b(kBlock);
    NodeId synths[2] = {b.add(NodeType::PolySynth), b.add(NodeType::PolySynth)};
    const NodeId mixer = b.add(NodeType::Mixer);
    const NodeId reverb = b.add(NodeType::FDNReverb);
    const NodeId out = b.add(NodeType::AudioOutput);
    b.connect(synths[0], 0, mixer, 0);
    b.connect(synths[1], 0, mixer, 1);
    b.connect(mixer, 0, reverb, 0);
    b.connect(reverb, 0, out, 0);
    if (!b.ready(state, 5)) return;
    storeChannel(b.node(out).stateAs<AudioOutput::State>().choices, 0);
    // No node type plays fixed held notes, so each synthesizer reads a note
    // buffer of the bench's own: eight note-ons in the first block, then
    // nothing while they are held.
    NoteBuffer* notes[2] = {};
    const Port unwired[2] = {b.node(synths[0]).inputs[0], b.node(synths[1]).inputs[0]};
    for (int j = 0; j < 2; ++j) {
        const auto index = allocPortBuffer(b.g->pool, PortKind::Note);
        if (!index) {
            state.SkipWithError("no note buffer");
            return;
        }
        Node& synth = b.node(synths[j]);
        synth.inputs[0].buffer = *index;
        synth.inputs[0].connection_count = 1;
        auto& s = synth.stateAs<PolySynth::State>();
        s.osc1_waveform = kSaw;
        s.osc2_waveform = kSaw;
        notes[j] = &b.g->pool.notes(*index);
        notes[j]->count = 8;
        for (int k = 0; k < 8; ++k) notes[j]->events[k] = NoteEvent{0, 0, noteOf(8 * j + k), 100, 0};
    }
    processBlock(*b.g);
    for (NoteBuffer* n : notes) n->count = 0;
    int sounding = 0;
    for (NodeId id : synths)
        for (const PolySynth::Voice& v : b.node(id).stateAs<PolySynth::State>().voices) sounding += v.active;
    // The bench's buffers are not the engine's to free.
    const auto unwire = [&] {
        for (int j = 0; j < 2; ++j) b.node(synths[j]).inputs[0] = unwired[j];
    };
    if (sounding != kNotes) {
        unwire();
        state.SkipWithError("the notes did not all sound");
        return;
    }
    const bool pd = pdOnPath();
    if (!pd) std::printf("synth reverb: pd is not on PATH; the reference half is skipped\n");
    const size_t blocks = size_t(kSeconds * kRate) / kBlock;
    Range ours, ratio;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const double start = processCpuSeconds();
            for (size_t i = 0; i < blocks; ++i) processBlock(*b.g);
            const double us = (processCpuSeconds() - start) / kSeconds;
            ours.add(us);
            std::printf("synth reverb, %d held notes: Vantorel %.4f CPU s per s of audio\n", kNotes, us);
            if (!pd) continue;
            std::string why;
            const auto cpu = pdDspCpuSeconds(pdPatch, int(kSeconds * 1000), why);
            if (!cpu) {
                std::printf("synth reverb: the Pure Data run failed (%s)\n", why.c_str());
                continue;
            }
            const double theirs = *cpu / kSeconds;
            ratio.add(us / theirs);
            std::printf("synth reverb: Pure Data %.4f CPU s per s of audio; Vantorel / Pure Data = %.3f\n", theirs,
                        us / theirs);
        }
    }
    unwire();
    state.counters["cpu_s_per_audio_s"] = ours.lo;
    reportRatios(state, "ratio", ratio, "synth reverb");
}

BENCHMARK(SynthReverbVersusPd)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vt::bench
