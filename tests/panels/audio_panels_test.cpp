// The panels of the audio node types, written out widget by widget and port
// by port, against what dispatchSetupGUI builds for a new node.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "engine/node_description.h"
#include "engine/test_support.h"
#include "engine/stream_config.h"
#include "nodes/audio/drum_rack.h"
#include "nodes/audio/io.h"
#include "nodes/audio/wavetables.h"
#include "nodes/common/node_description.h"
#include "nodes/common/params.h"
#include "nodes/common/sample_play.h"
#include "panels/node_gui.h"
#include "panels/panel_cases.h"

namespace vt {
namespace {

using namespace panel_cases;

// Waveform names shared by the FM oscillator's, the waveform oscillator's and both PolySynth
// oscillators' dropdowns, so one edit to the list changes all four expected option lists.
const std::vector<std::string> kWaves = {"Sine", "Square", "Saw", "Triangle"};

// Builds the expected Mixer and MiniMixer panels, generating the per-channel widgets and ports in
// loops; channel k always lands on row 3k, so each channel strip is three cells tall.
std::vector<PanelCase> mixerCases() {
    // The fields are filled in order: type, width, height, widgets, ports and bindings. Widgets
    // and ports start empty and are pushed below, and bindings stay empty.
    PanelCase mixer{NodeType::Mixer, 11, 31, {}, {}, {}};
    // Channel k's volume knob sits in column 1 at y = 1.5 + 3k, so channel 3's is at 10.5. The
    // last argument picks element k of the "volumes" array field.
    for (uint16_t k = 0; k < 8; ++k)
        mixer.widgets.push_back(quietKnob("Vol", {1, 1.5f + 3 * k, 2, 2}, "volumes", k));
    // Pan knobs use the volume knobs' rows but sit in column 4.
    for (uint16_t k = 0; k < 8; ++k)
        mixer.widgets.push_back(quietKnob("Pan", {4, 1.5f + 3 * k, 2, 2}, "pans", k));
    // Solo and mute toggles are one cell square at y = 2 + 3k, which centres them on their row's
    // two-cell knob: for k = 0 the knob spans 1.5 to 3.5 and the toggle 2 to 3, both centred at
    // 2.5.
    for (uint16_t k = 0; k < 8; ++k) mixer.widgets.push_back(toggleW("S", {7, 2.0f + 3 * k, 1, 1}, "solos", k));
    for (uint16_t k = 0; k < 8; ++k) mixer.widgets.push_back(toggleW("M", {9, 2.0f + 3 * k, 1, 1}, "mutes", k));
    // The master knob is 3 by 3 at row 26, the same place as the "Stereo Out" port below, and
    // clear of the eight strips, which end at 1.5 + 21 + 2 = 24.5.
    mixer.widgets.push_back(quietKnob("", {4, 26, 3, 3}, "master_volume"));
    // Input k sits at 1 + 3k, half a cell above its knob's top, so input 7 is at 22 against the
    // knob at 22.5.
    for (uint8_t k = 0; k < 8; ++k) mixer.ports.push_back(in("In ", k, 1.0f + 3 * k));
    mixer.ports.push_back(out("Stereo Out", 0, 26));

    // The MiniMixer has four volume knobs and no pan, solo or mute widgets.
    PanelCase mini{NodeType::MiniMixer, 4, 19, {}, {}, {}};
    for (uint16_t k = 0; k < 4; ++k) mini.widgets.push_back(quietKnob("", {1, 1.5f + 3 * k, 2, 2}, "volumes", k));
    // Its master knob takes the row a fifth strip would have, 1.5 + 3 × 4 = 13.5, with the output
    // at 13 beside it.
    mini.widgets.push_back(quietKnob("", {1, 13.5f, 2, 2}, "master_volume"));
    for (uint8_t k = 0; k < 4; ++k) mini.ports.push_back(in("In", k, 1.0f + 3 * k));
    mini.ports.push_back(out("Out", 0, 13));
    return {mixer, mini};
}

// Expected panels for the device I/O nodes, gain and pan, the two sample players and stereo merge,
// with the two mixers appended last.
std::vector<PanelCase> ioGainMixerSamplerCases() {
    // The Sampler's three mod ports take inputs 1 to 3 at places 2 to 4;
    // SamplerShowsNoSampleWithoutNamingTheNode relies on them being port entries 2 to 4, after the
    // trigger and the output.
    std::vector<PanelCase> c = {
        // The channel list is the node's own, rebuilt every frame by its hook.
        {NodeType::AudioOutput, 7, 5, {dropW("", {1, 1, 5, 2.5f}, nullptr, {})}, {in("Audio Out", 0, 1)}, {}},
        {NodeType::AudioInput, 7, 5, {dropW("", {1, 1, 5, 2.5f}, nullptr, {})}, {out("Audio In", 0, 1)}, {}},
        {NodeType::Gain,
         4,
         5,
         {knobW("", {1, 1, 2, 2}, "level")},
         {in("In", 0, 1), out("Out", 0, 1), mod(" Mod", 1, 2, 1)},
         {{"level", " Mod"}}},
        {NodeType::Panner,
         4,
         5,
         {knobW("", {1, 1, 2, 2}, "pan")},
         {in("In", 0, 1), out("Out", 0, 1), mod(" Mod", 1, 2, 1)},
         {{"pan", " Mod"}}},
        {NodeType::Sampler,
         15,
         12,
         {viewW(WidgetKind::WaveformView, ValueTag::SampleData, {1, 1, 13, 4}),
          knobW("Start", {1, 6.5f, 2, 2}, "start_point"), knobW("End", {4, 6.5f, 2, 2}, "end_point"),
          knobW("Pitch", {7, 6.5f, 2, 2}, "pitch"),
          dropW("Loop", {9.5f, 7, 4, 1}, "loop_mode", {"Off", "Forward", "Reverse", "PingPong"})},
         {in("Trig", 0, 5), out("Out", 0, 5), mod("Start Mod", 1, 2, 2), mod("End Mod", 2, 3, 3),
          mod("Pitch Mod", 3, 4, 4)},
         modBindings({"Start", "End", "Pitch"})},
        {NodeType::Granular,
         7,
         17,
         {viewW(WidgetKind::WaveformView, ValueTag::SampleData, {0.5f, 12, 6, 3}),
          knobW("Size", {1, 1, 2, 2}, "grain_size"), knobW("Density", {4, 1, 2, 2}, "grain_density"),
          knobW("Pos", {1, 5, 2, 2}, "position"), knobW("Jitter", {4, 5, 2, 2}, "position_jitter"),
          knobW("Pitch", {1, 9, 2, 2}, "pitch"), knobW("Spray", {4, 9, 2, 2}, "spray")},
         {in("Freeze", 0, 2), in("Pos", 1, 4), in("Size", 2, 6), in("Dens", 3, 8), in("Pitch", 4, 10),
          out("Out", 0, 6)},
         {}},
        {NodeType::StereoMerge, 5, 5, {}, {in("L", 0, 0), in("R", 1, 2), out("Out", 0, 1)}, {}},
    };
    // mixerCases() returns a temporary, and binding its elements by non-const reference works
    // because the range-for keeps that temporary alive for the whole loop; each case is copied in.
    for (PanelCase& m : mixerCases()) c.push_back(m);
    return c;
}


// Knobs 2 x 2 in columns 1, 4, 7 and rows 1, 5, 9, 13.
CellRect at(float x, float y) { return {x, y, 2, 2}; }

// Expected panels for the filters, delays, reverbs, chorus, flanger and equalizers. Each mod
// port's place is written out, so where it sits on the edge does not follow from its knob's row.
std::vector<PanelCase> effectCases() {
    // Low-pass and high-pass share one layout, so the low-pass case is built as a named value and
    // copied.
    const PanelCase lowpass{NodeType::LowpassFilter,
                            7,
                            5,
                            {knobW("Cutoff", at(1, 1), "cutoff"), knobW("Res", at(4, 1), "resonance")},
                            {in("In", 0, 1), out("Out", 0, 1), mod("Cutoff Mod", 1, 0, 1), mod("Res Mod", 2, 2, 2)},
                            modBindings({"Cutoff", "Res"})};
    // The copy differs only in its type; SharedPanelsAreTheSame checks that the two built panels
    // also match, field by field.
    PanelCase highpass = lowpass;
    highpass.type = NodeType::HighpassFilter;
    const PanelCase bandpass{
        NodeType::BandpassFilter,
        7,
        5,
        {knobW("Frequency", at(1, 1), "center_freq"), knobW("Width", at(4, 1), "bandwidth")},
        {in("In", 0, 1), out("Out", 0, 1), mod("Frequency Mod", 1, 0, 1), mod("Width Mod", 2, 2, 2)},
        modBindings({"Frequency", "Width"})};
    // Band-reject reuses the band-pass case in the same way.
    PanelCase bandreject = bandpass;
    bandreject.type = NodeType::BandrejectFilter;

    // The FDN reverb's eleven knobs, mod ports and bindings are generated from the three parallel
    // arrays below, which must keep the same length and order. In and Out both sit at 7.
    PanelCase fdn{NodeType::FDNReverb, 10, 17, {}, {in("In", 0, 7), out("Out", 0, 7)}, {}};
    const char* fdn_labels[] = {"Size", "Decay", "Hi Damp", "Lo Damp", "Diffuse", "Early",
                                "Mod Dep", "Mod Rate", "PreDly", "Width", "Mix"};
    const char* fdn_fields[] = {"size",      "decay",     "damping",   "low_damping", "diffusion", "early_mix",
                                "mod_depth", "mod_rate",  "pre_delay", "width",       "dry_wet"};
    // Entry k is the place of knob k's mod port. Places run 0 to 12 but skip 7, where the audio
    // input sits, and 11.
    const float fdn_mod_at[] = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12};
    for (int k = 0; k < 11; ++k) {
        // modName turns a label into its port name; the FDN reverb test below expects "Mod Rate"
        // to become "Mod Rate Mod".
        const char* name = modName(fdn_labels[k]);
        // Knob k goes to column k % 3 and row k / 3 of a three-wide grid: k = 10 ("Mix") lands at
        // x = 1 + 3 × 1 = 4, y = 1 + 4 × 3 = 13.
        fdn.widgets.push_back(knobW(fdn_labels[k], at(1.0f + 3 * (k % 3), 1.0f + 4 * (k / 3)), fdn_fields[k]));
        // The input index is k + 1 because input 0 is the audio input; for k = 7 this gives input
        // 8 at place 8.
        fdn.ports.push_back(mod(name, static_cast<uint8_t>(k + 1), fdn_mod_at[k], k + 1));
        // Each binding pairs the knob label with the port name computed above, so row and port
        // agree by construction.
        fdn.bindings.push_back({fdn_labels[k], name});
    }

    // EQ8 has eight vertical faders and no modulation ports or bindings.
    PanelCase eq8{NodeType::EQ8, 10, 7, {}, {in("In", 0, 2), out("Out", 0, 2)}, {}};
    // One label per element of "band_gains", from 80 up to "10k+".
    const char* bands[] = {"80", "160", "320", "640", "1.3k", "2.6k", "5.1k", "10k+"};
    // Fader k is 0.8 cells wide at x = 1 + k, leaving a 0.2-cell gap between neighbours, so the
    // last fader ends at 8.8 inside the 10-cell box.
    for (uint16_t k = 0; k < 8; ++k)
        eq8.widgets.push_back(faderW(bands[k], {1.0f + k, 1, 0.8f, 4}, "band_gains", k, kFaderVertical));

    // The inline cases give each mod port's place by hand, and several are out of knob order, such
    // as the Flanger's "Offset Mod" at 6 and "Width Mod" at 3, so a layout change must update
    // these numbers one by one.
    return {
        {NodeType::Delay,
         10,
         5,
         {knobW("Time", at(1, 1), "delay_time"), knobW("Fdbk", at(4, 1), "feedback"), knobW("Mix", at(7, 1), "mix")},
         {in("In", 0, 1), out("Out", 0, 1), mod("Time Mod", 1, 0, 1), mod("Fdbk Mod", 2, 2, 2),
          mod("Mix Mod", 3, 3, 3)},
         modBindings({"Time", "Fdbk", "Mix"})},
        lowpass,
        highpass,
        {NodeType::CombFilter,
         7,
         5,
         {knobW("Delay", at(1, 1), "delay_ms"), knobW("Feedback", at(4, 1), "feedback")},
         {in("In", 0, 1), out("Out", 0, 1), mod("Delay Mod", 1, 0, 1), mod("Feedback Mod", 2, 2, 2)},
         modBindings({"Delay", "Feedback"})},
        {NodeType::AllpassFilter,
         7,
         5,
         {knobW("Delay", at(1, 1), "delay_ms"), knobW("Gain", at(4, 1), "gain")},
         {in("In", 0, 1), out("Out", 0, 1), mod("Delay Mod", 1, 0, 1), mod("Gain Mod", 2, 2, 2)},
         modBindings({"Delay", "Gain"})},
        {NodeType::Chorus,
         10,
         9,
         {knobW("Rate", at(1, 1), "rate"), knobW("Depth", at(4, 1), "depth"), knobW("Delay", at(7, 1), "delay"),
          knobW("Fdbk", at(1, 5), "feedback"), knobW("Mix", at(4, 5), "mix"), knobW("Width", at(7, 5), "stereo_width")},
         {in("In", 0, 3), out("Out", 0, 3), mod("Rate Mod", 1, 0, 1), mod("Depth Mod", 2, 1, 2),
          mod("Delay Mod", 3, 2, 3), mod("Fdbk Mod", 4, 4, 4), mod("Mix Mod", 5, 5, 5), mod("Width Mod", 6, 6, 6)},
         modBindings({"Rate", "Depth", "Delay", "Fdbk", "Mix", "Width"})},
        fdn,
        {NodeType::Flanger,
         10,
         11,
         {knobW("Rate", at(1, 1), "rate"), knobW("Depth", at(4, 1), "depth"), knobW("Fdbk", at(7, 1), "feedback"),
          knobW("Offset", at(1, 5), "delay_offset"), knobW("Width", at(4, 5), "stereo_width"),
          knobW("Mix", at(7, 5), "mix"),
          dropW("", {2, 8, 6, 1.5f}, "flanger_type", {"Classic", "Negative", "Through-Zero"})},
         {in("In", 0, 4), out("Out", 0, 4), mod("Rate Mod", 1, 0, 1), mod("Depth Mod", 2, 1, 2),
          mod("Fdbk Mod", 3, 2, 3), mod("Offset Mod", 4, 6, 4), mod("Width Mod", 5, 3, 5), mod("Mix Mod", 6, 7, 6)},
         modBindings({"Rate", "Depth", "Fdbk", "Offset", "Width", "Mix"})},
        {NodeType::DelaySynced,
         7,
         7,
         {dropW("", {1, 4, 5, 1.5f}, "division",
                {"1/1", "1/2", "1/2.", "1/2T", "1/4", "1/4.", "1/4T", "1/8", "1/8.", "1/8T", "1/16", "1/16.",
                 "1/16T"}),
          knobW("Fdbk", at(1, 1), "feedback"), knobW("Mix", at(4, 1), "mix")},
         {in("In", 0, 2), out("Out", 0, 2), mod("Fdbk Mod", 1, 0, 2), mod("Mix Mod", 2, 1, 3)},
         modBindings({"Fdbk", "Mix"})},
        bandpass,
        bandreject,
        {NodeType::EQ3,
         8,
         8,
         {faderW("Low", {1, 2, 1.5f, 4}, "low_gain", 0, kFaderShowLabel | kFaderVertical),
          faderW("Mid", {3.25f, 2, 1.5f, 4}, "mid_gain", 0, kFaderShowLabel | kFaderVertical),
          faderW("High", {5.5f, 2, 1.5f, 4}, "high_gain", 0, kFaderShowLabel | kFaderVertical),
          faderW("Lo/Mid", {1, 1, 2.75f, 0.5f}, "low_mid_crossover", 0, 0),
          faderW("Mid/Hi", {4.25f, 1, 2.75f, 0.5f}, "mid_high_crossover", 0, 0)},
         {in("In", 0, 3), out("Out", 0, 3), mod("Low Mod", 1, 0, 1), mod("Mid Mod", 2, 2, 2), mod("High Mod", 3, 4, 3),
          mod("Lo/Mid Mod", 4, 5, 4), mod("Mid/Hi Mod", 5, 6, 5)},
         modBindings({"Low", "Mid", "High", "Lo/Mid", "Mid/Hi"})},
        {NodeType::Limiter,
         7,
         9,
         {knobW("Thresh", at(1, 5), "threshold"), knobW("Atk", at(1, 1), "attack"), knobW("Rel", at(4, 1), "release"),
          knobW("Gain", at(4, 5), "makeup_gain")},
         {in("In", 0, 3), out("Out", 0, 3), mod("Thresh Mod", 1, 0, 1), mod("Atk Mod", 2, 1, 2),
          mod("Rel Mod", 3, 4, 3), mod("Gain Mod", 4, 2, 4)},
         modBindings({"Thresh", "Atk", "Rel", "Gain"})},
        eq8,
        {NodeType::DelayLine,
         5,
         5,
         {knobW("Time", {1.5f, 1, 2, 2}, "delay_time")},
         {in("In", 0, 1), out("Out", 0, 1), mod("Time Mod", 1, 0, 1)},
         modBindings({"Time"})},
    };
}

// Expected panels for the oscillators, noise sources, sequencers and the chaotic-motion
// generators.
std::vector<PanelCase> sourceCases() {
    // chaos builds the layout the simulation nodes share: a fixed height of 18, a phase scope
    // across the top and one mod port per knob.
    auto chaos = [](NodeType t, uint8_t w, std::vector<W> knobs, std::vector<P> outs) {
        // The outputs passed in come first in the port list, before the generated mod ports.
        PanelCase c{t, w, 18, {}, std::move(outs), {}};
        // The scope leaves a one-cell margin on each side: for ThreeBody, w = 17 gives a view 15
        // wide.
        c.widgets.push_back(viewW(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 1, float(w) - 2, 9}));
        for (size_t k = 0; k < knobs.size(); ++k) {
            c.widgets.push_back(knobs[k]);
            // Mod port k takes input index k at place k, so these nodes have no inputs besides
            // their mod ports. Each port carries its knob's label unchanged.
            c.ports.push_back(mod(knobs[k].label, static_cast<uint8_t>(k), float(k), static_cast<int>(k + 2)));
            // The binding's two names are the same string because the port is named with the
            // knob's own label.
            c.bindings.push_back({knobs[k].label, knobs[k].label});
        }
        return c;
    };
    // Four 3 × 3 knob slots on row 11.5, four cells apart from x = 1; the three-knob nodes use the
    // first three.
    CellRect big[] = {{1, 11.5f, 3, 3}, {5, 11.5f, 3, 3}, {9, 11.5f, 3, 3}, {13, 11.5f, 3, 3}};
    // LorenzLFO adds an attractor dropdown above a shorter scope, so it is written out rather than
    // built by chaos.
    PanelCase lorenz{NodeType::LorenzLFO,
                     16,
                     18,
                     {dropW("", {1, 1, 14, 1.5f}, "attractor",
                            {"Lorenz", "Rossler", "Aizawa", "Thomas", "Halvorsen", "Sprott", "Chua", "Duffing"}),
                      viewW(WidgetKind::PhaseScopeView, ValueTag::PhaseData, {1, 3, 14, 7})},
                     {out("X", 0, 5), out("Y", 1, 7)},
                     {}};
    // Parallel arrays: label k names knob k and its port, and field k is the state field that knob
    // edits.
    const char* lorenz_labels[] = {"Speed", "Amp", "A", "B"};
    const char* lorenz_fields[] = {"speed", "amplitude", "param_a", "param_b"};
    for (int k = 0; k < 4; ++k) {
        // These knobs start at 0.5 and step 4 cells (0.5, 4.5, 8.5, 12.5), so the last ends at
        // 15.5 inside the 16-wide box.
        lorenz.widgets.push_back(knobW(lorenz_labels[k], {0.5f + 4 * k, 11.5f, 3, 3}, lorenz_fields[k]));
        lorenz.ports.push_back(mod(lorenz_labels[k], static_cast<uint8_t>(k), float(k), k + 3));
        lorenz.bindings.push_back({lorenz_labels[k], lorenz_labels[k]});
    }
    // The ratio knob is built on its own so its snap step can be set before it goes into the list;
    // FmRatioKnobSnapsToQuarters checks the built widget's step.
    W ratio = knobW("Ratio", at(3, 1), "ratio");
    ratio.snap_step = 0.25f;
    return {
        {NodeType::FMoscillator,
         10,
         6,
         {dropW("Wave", {5.5f, 1, 3.5f, 2}, "waveform", kWaves), knobW("Index", at(0.5f, 1), "fm_index"), ratio},
         {in("Freq", 0, 1), in("FM In", 1, 0), out("Out", 0, 1), mod("Idx", 2, 2, 2), mod("Rat", 3, 3, 3)},
         {{"Index", "Idx"}, {"Ratio", "Rat"}}},
        {NodeType::Noise,
         5,
         5,
         {dropW("", {1, 1, 3, 2}, "noise_type", {"White", "Pink", "Brown"})},
         {out("Audio", 0, 0), out("Ctrl", 1, 2)},
         {}},
        {NodeType::WaveformOsc,
         5,
         5,
         {dropW("", {1, 1, 3, 2}, "waveform", kWaves)},
         {in("Freq", 0, 1), out("Out", 0, 1)},
         {}},
        {NodeType::AdditiveOsc,
         13,
         7,
         {viewW(WidgetKind::StepValues, ValueTag::StepData, {0.5f, 1, 9, 4}), knobW("Spread", at(10, 2), "spread")},
         {in("Freq", 0, 2), out("Out", 0, 2), mod("Sprd", 1, 1, 2)},
         {{"Spread", "Sprd"}}},
        {NodeType::WavetableOsc,
         13,
         7,
         {viewW(WidgetKind::StepValues, ValueTag::StepData, {0.5f, 1, 9, 4}), knobW("Smooth", at(10, 2), "smoothing")},
         {in("Freq", 0, 2), out("Out", 0, 2), mod("Smth", 1, 1, 2)},
         {{"Smooth", "Smth"}}},
        {NodeType::PerlinNoise,
         10,
         9,
         {knobW("Speed", at(1, 1), "speed"), knobW("Scale", at(4, 1), "scale"), knobW("Amount", at(7, 1), "amplitude"),
          intKnobW("Octaves", at(1, 5), "octaves"), knobW("Detail", at(4, 5), "persistence")},
         {out("Out", 0, 3), mod("Speed Mod", 0, 0, 1), mod("Scale Mod", 1, 2, 2), mod("Amount Mod", 2, 4, 3)},
         {{"Speed", "Speed Mod"}, {"Scale", "Scale Mod"}, {"Amount", "Amount Mod"}, {"Octaves"}, {"Detail"}}},
        {NodeType::GravitySequencer,
         13,
         12,
         {knobW("Gravity", {1, 1, 3, 3}, "gravity"), knobW("Bounce", {5, 1, 3, 3}, "bounce_factor"),
          knobW("Rate", {9, 1, 3, 3}, "spawn_rate"), knobW("Chaos", {1, 6, 3, 3}, "chaos")},
         {in("Pitches", 0, 2), in("Clock", 1, 4), out("Pitch", 0, 2), out("Gate", 1, 4), mod("Gravity Mod", 2, 5, 1),
          mod("Bounce Mod", 3, 6, 2), mod("Rate Mod", 4, 7, 3), mod("Chaos Mod", 5, 8, 4)},
         modBindings({"Gravity", "Bounce", "Rate", "Chaos"})},
        {NodeType::DiscreteRandom, 5, 5, {}, {in("Clock", 0, 1), out("Out", 0, 1)}, {}},
        lorenz,
        chaos(NodeType::DoublePendulum, 13,
              {knobW("Speed", big[0], "speed"), knobW("Length", big[1], "length"), knobW("Mass", big[2], "mass")},
              {out("X1", 0, 3), out("Y1", 1, 5), out("X2", 2, 7), out("Y2", 3, 9)}),
        chaos(NodeType::ThreeBody, 17,
              {knobW("Speed", big[0], "speed"), knobW("Mass", big[1], "mass"), knobW("Zoom", big[2], "zoom"),
               knobW("Bound", big[3], "boundary")},
              {out("X1", 0, 2), out("Y1", 1, 4), out("X2", 2, 6), out("Y2", 3, 8), out("X3", 4, 10),
               out("Y3", 5, 12)}),
        chaos(NodeType::MagneticParticle, 13,
              {knobW("Speed", big[0], "speed"), knobW("Field", big[1], "field"), knobW("Warp", big[2], "warp")},
              {out("X", 0, 5), out("Y", 1, 7)}),
        chaos(NodeType::BouncingBall, 13,
              {knobW("Speed", big[0], "speed"), knobW("Shape", big[1], "shape"), knobW("Gravity", big[2], "gravity")},
              {out("X", 0, 5), out("Y", 1, 7)}),
    };
}

// Expected panels for the stereo tools, the distortion units, the envelope follower and MVerb,
// plus the splitter and mid/side nodes, which have no widgets.
std::vector<PanelCase> stereoEffectCases() {
    // In and Out both sit at 5, so MVerb's mod places skip 5.
    PanelCase mverb{NodeType::MVerb, 10, 13, {}, {in("In", 0, 5), out("Out", 0, 5)}, {}};
    const char* labels[] = {"Damp", "BW", "Decay", "Density", "Size", "PreDly", "Early", "Gain", "Mix"};
    const char* fields[] = {"damping", "bandwidth", "decay", "density", "size", "predelay", "early_mix", "gain", "mix"};
    // Mod places by knob: "Gain" (k = 7) goes to 9 and "Mix" (k = 8) to 8, so the last two swap;
    // the MVerb test below checks this.
    const float mod_at[] = {0, 1, 2, 3, 4, 6, 7, 9, 8};
    for (int k = 0; k < 9; ++k) {
        const char* name = modName(labels[k]);
        // The same three-column grid as the FDN reverb: k = 8 lands at x = 7, y = 9.
        mverb.widgets.push_back(knobW(labels[k], at(1.0f + 3 * (k % 3), 1.0f + 4 * (k / 3)), fields[k]));
        // The input index follows knob order even where the place does not: "Mix Mod" is input 9
        // at place 8.
        mverb.ports.push_back(mod(name, static_cast<uint8_t>(k + 1), mod_at[k], k + 1));
        mverb.bindings.push_back({labels[k], name});
    }
    return {
        {NodeType::StereoWidener,
         7,
         5,
         {knobW("Delay", at(1, 1), "delay"), knobW("Width", at(4, 1), "width")},
         {in("In", 0, 1), out("Out", 0, 1), mod("Delay Mod", 1, 2, 1), mod("Width Mod", 2, 3, 2)},
         modBindings({"Delay", "Width"})},
        {NodeType::Waveshaper,
         11,
         5,
         {knobW("Drive", at(1, 1), "drive"), dropW("Mode", {4, 1, 3, 2}, "mode", {"Soft", "Hard", "Fold", "Crush"}),
          knobW("Mix", at(8, 1), "mix")},
         {in("In", 0, 1), out("Out", 0, 1), mod("Drive Mod", 1, 2, 1), mod("Mix Mod", 2, 3, 3)},
         modBindings({"Drive", "Mix"})},
        {NodeType::EnvFollower,
         7,
         5,
         {knobW("Atk", at(1, 1), "attack"), knobW("Rel", at(4, 1), "release")},
         {in("In", 0, 1), out("Env", 0, 1), mod("Atk Mod", 1, 2, 1), mod("Rel Mod", 2, 3, 2)},
         modBindings({"Atk", "Rel"})},
        mverb,
        // "Mix Mod" takes 4.0: the Part leaves its place open, and 0-3 are taken.
        {NodeType::Wavefolder,
         7,
         9,
         {knobW("Drive", at(1, 1), "drive"), knobW("Bias", at(4, 1), "bias"), knobW("Sym", at(1, 5), "symmetry"),
          knobW("Mix", at(4, 5), "mix")},
         {in("In", 0, 3), out("Out", 0, 3), mod("Drive Mod", 1, 0, 1), mod("Bias Mod", 2, 1, 2), mod("Sym Mod", 3, 2, 3),
          mod("Mix Mod", 4, 4, 4)},
         modBindings({"Drive", "Bias", "Sym", "Mix"})},
        {NodeType::Clipper,
         7,
         9,
         {knobW("Drive", at(1, 1), "drive"), knobW("Thresh", at(4, 1), "threshold"),
          dropW("Mode", at(1, 5), "mode", {"Soft", "Hard"}), knobW("Mix", at(4, 5), "mix")},
         {in("In", 0, 3), out("Out", 0, 3), mod("Drive Mod", 1, 0, 1), mod("Thresh Mod", 2, 1, 2),
          mod("Mix Mod", 3, 2, 4)},
         modBindings({"Drive", "Thresh", "Mix"})},
        {NodeType::StereoSplit, 5, 5, {}, {in("In", 0, 1), out("L", 0, 0), out("R", 1, 2)}, {}},
        {NodeType::MSEncode, 5, 5, {}, {in("In", 0, 1), out("Mid", 0, 0), out("Side", 1, 2)}, {}},
        {NodeType::MSDecode, 5, 5, {}, {in("Mid", 0, 0), in("Side", 1, 2), out("Out", 0, 1)}, {}},
    };
}

// Expected panels for the instruments: the SoundFont player, drum rack, modal synth, wavetable
// morph oscillator, PolySynth and electric piano.
std::vector<PanelCase> instrumentCases() {
    // A bare label widget with no field pointer, carrying the placeholder text a player without a
    // file shows.
    W label{WidgetKind::Label, {1, 0.5f, 13, 1.5f}, "No SoundFont", nullptr, 0, ValueTag::Float};
    // The drum rack's four pad knobs are written with no field pointer;
    // DrumRackKnobsFollowTheSelectedPad checks which pad's fields the built knobs point at.
    W start{WidgetKind::Knob, {0.5f, 15, 2.5f, 2.5f}, "Start", nullptr, 0, ValueTag::Float};
    start.show_value = false;
    // The other three are copies of Start that differ only in label and x, three cells apart: 0.5,
    // 3.5, 6.5 and 9.5.
    W end = start, pitch = start, vol = start;
    end.label = "End";
    end.rect.x = 3.5f;
    pitch.label = "Pitch";
    pitch.rect.x = 6.5f;
    vol.label = "Vol";
    vol.rect.x = 9.5f;
    // PolySynth is 28 cells high, with its notes input and output at 11; its rows of knobs run
    // from y = 19 up to y = 3.
    PanelCase poly{NodeType::PolySynth, 13, 28, {}, {in("Notes", 0, 11), out("Out", 0, 11)}, {}};
    // Widgets are listed from the oscillator dropdowns at the bottom up to the filter envelope at
    // the top, the order the built panel must match.
    poly.widgets = {dropW("Osc 1", {1, 23, 5, 2}, "osc1_waveform", kWaves),
                    dropW("Osc 2", {7, 23, 5, 2}, "osc2_waveform", kWaves),
                    knobW("Mix", at(1, 19), "osc_mix"),
                    knobW("Detune", at(4, 19), "osc2_detune"),
                    knobW("Fine", at(7, 19), "osc2_fine"),
                    knobW("FM", at(10, 19), "fm_amount"),
                    knobW("Shape", at(1, 15), "waveshape"),
                    dropW("", {4, 15, 4, 2}, "filter_type", {"Lowpass", "Highpass", "Bandpass"}),
                    knobW("FltEnv", at(8, 15), "filter_env"),
                    knobW("Vol", at(10, 15), "master_vol"),
                    knobW("Cutoff", at(1, 11), "filter_cutoff"),
                    knobW("Res", at(4, 11), "filter_res"),
                    dropW("Uni", at(7, 11), "unison_voices", {"1", "2", "3", "4"}),
                    knobW("Spread", at(10, 11), "unison_spread"),
                    knobW("A", at(1, 7), "amp_attack"),
                    knobW("D", at(4, 7), "amp_decay"),
                    knobW("S", at(7, 7), "amp_sustain"),
                    knobW("R", at(10, 7), "amp_release"),
                    knobW("FA", at(1, 3), "filt_attack"),
                    knobW("FD", at(4, 3), "filt_decay"),
                    knobW("FS", at(7, 3), "filt_sustain"),
                    knobW("FR", at(10, 3), "filt_release")};
    // Only cutoff and resonance get mod ports: inputs 1 and 2 at places 9 and 10.
    poly.ports.push_back(mod("Cutoff Mod", 1, 9, 11));
    poly.ports.push_back(mod("Res Mod", 2, 10, 12));
    // One binding per knob in widget order, 18 in all. The four dropdowns get none, and only
    // Cutoff and Res name a mod port.
    for (const char* k : {"Mix", "Detune", "Fine", "FM", "Shape", "FltEnv", "Vol"}) poly.bindings.push_back({k});
    poly.bindings.push_back({"Cutoff", "Cutoff Mod"});
    poly.bindings.push_back({"Res", "Res Mod"});
    for (const char* k : {"Spread", "A", "D", "S", "R", "FA", "FD", "FS", "FR"}) poly.bindings.push_back({k});
    return {
        {NodeType::SoundFontPlayer,
         15,
         6,
         {label, dropW("Preset", {1, 2.5f, 13, 1.5f}, "preset_index", {"(none)"})},
         {in("Notes", 0, 1), out("Out", 0, 1)},
         {}},
        {NodeType::DrumRack,
         13,
         20,
         {viewW(WidgetKind::DrumPads, ValueTag::PadData, {0.5f, 0.5f, 12, 10}),
          viewW(WidgetKind::WaveformView, ValueTag::SampleData, {0.5f, 11, 12, 3.5f}), start, end, pitch, vol},
         {in("Notes", 0, 11), out("Out", 0, 11)},
         {{"Base Note"}}},
        {NodeType::ModalSynth,
         10,
         9,
         {dropW("", {1, 5, 8, 2}, "material",
                {"Marimba", "Vibraphone", "Xylophone", "Glockenspiel", "Tubular Bell", "Steel Drum"}),
          knobW("Decay", at(1, 1), "decay"), knobW("Bright", at(3, 1), "brightness"), knobW("Hard", at(5, 1), "hardness"),
          knobW("Inharm", at(7, 1), "inharm")},
         {in("Notes", 0, 3), out("Out", 0, 3), mod("Decay Mod", 1, 4, 2), mod("Bright Mod", 2, 5, 3),
          mod("Hard Mod", 3, 6, 4), mod("Inharm Mod", 4, 7, 5)},
         modBindings({"Decay", "Bright", "Hard", "Inharm"})},
        {NodeType::WavetableMorphOsc,
         16,
         10,
         {viewW(WidgetKind::StepValues, ValueTag::StepData, {0.5f, 2.5f, 9, 5}),
          dropW("", {0.5f, 1, 4.5f, 1.5f}, "edit_frame", {"Frame 1", "Frame 2", "Frame 3", "Frame 4"}),
          dropW("", {5.5f, 1, 4, 1.5f}, "preset", {"Custom", "Basic Shapes", "PWM", "Formant", "Harmonics"}),
          knobW("WT Pos", at(10, 5.5f), "wt_position"), intKnobW("Unison", at(13, 5.5f), "unison"),
          knobW("Detune", at(10, 2), "detune"), intKnobW("Semi", at(13, 2), "semi")},
         {in("Freq", 0, 4), out("Out", 0, 4), mod("WTPos", 1, 6, 4), mod("Det", 2, 2, 6), mod("Smth", 3, 5, 0)},
         {{"WT Pos", "WTPos"}, {"Unison"}, {"Detune", "Det"}, {"Semi"}}},
        poly,
        {NodeType::ElectricPiano,
         12,
         9,
         {dropW("", {1, 5, 10, 2}, "model", {}), knobW("Decay", at(1, 1), "decay"), knobW("Tone", at(3, 1), "tone"),
          knobW("Trem", at(5, 1), "tremolo"), knobW("Vel", at(7, 1), "vel_curve"), knobW("Drive", at(9, 1), "drive")},
         {in("Notes", 0, 3), out("Out", 0, 3), mod("Decay Mod", 1, 4, 2), mod("Tone Mod", 2, 5, 3),
          mod("Trem Mod", 3, 6, 4), mod("Vel Mod", 4, 7, 5), mod("Drive Mod", 5, 8, 6)},
         modBindings({"Decay", "Tone", "Trem", "Vel", "Drive"})},
    };
}

// Gathers every audio case into one list. Both tests that walk all cases call it afresh, so each
// gets its own copies.
std::vector<PanelCase> allCases() {
    std::vector<PanelCase> c = ioGainMixerSamplerCases();
    // The four builders are plain functions, so the braced list holds function pointers and more()
    // calls each in turn.
    for (auto* more : {effectCases, sourceCases, stereoEffectCases, instrumentCases})
        for (PanelCase& p : more()) c.push_back(std::move(p));
    return c;
}

using AudioPanels = PanelCaseTest;


// For each case, make adds a node of that type, and checkPanel compares what build gives against
// the written-down case.
TEST_F(AudioPanels, EveryAudioPanelIsAsWrittenDown) {
    for (const PanelCase& c : allCases()) {
        Node& n = make(c.type);
        checkPanel(c, n, build(n));
    }
}

// ---- The details each panel must get right ------------------------------------

// The device's channel counts for one test, and fresh claim tables.
struct FakeDevice {
    // The default member initializer runs before the constructor body, so saved holds the device
    // config from before the counts are overwritten; the destructor puts it back.
    AudioStreamConfig saved = activeStreamConfig;
    FakeDevice(uint32_t outputs, uint32_t inputs) {
        activeStreamConfig.output_channels = outputs;
        activeStreamConfig.input_channels = inputs;
        // The claim tables are emptied so that no claim from an earlier case or test carries into
        // this one. They are not restored on exit.
        outputChannelClaims() = ChannelClaimTable{};
        inputChannelClaims() = ChannelClaimTable{};
    }
    ~FakeDevice() { activeStreamConfig = saved; }
};

// Returns the option texts of the panel's first widget, its channel dropdown, as strings, so whole
// lists compare with EXPECT_EQ.
std::vector<std::string> offered(const NodeGUI& gui) {
    const DropdownConfig& d = gui.widgets[0].config.dropdown;
    return {d.options, d.options + d.option_count};
}

// Two Audio Outputs and an Audio Input on devices of several sizes, their
// panel hooks run frame by frame as the canvas runs them: each dropdown
// offers the device's own choices, less those the other output holds, and
// the position picked in it becomes the node's channel.
TEST_F(AudioPanels, ChannelDropdownsOfferTheDevicesFreeChoices) {
    using Texts = std::vector<std::string>;
    // Expected offers for one device size: the first output's list, the second output's and the
    // input's.
    struct Case {
        uint32_t channels;
        Texts first, second, input;
    };
    // With 4 channels the second output's list begins with "3-4 Stereo" and lacks "1-2 Stereo",
    // which the first output is offered. In every row the input's list has every choice, stereo
    // pairs before mono channels.
    const Case cases[] = {
        {0, {}, {}, {}},
        {2, {"1-2 Stereo", "2 Mono"}, {"1 Mono", "2 Mono"}, {"1-2 Stereo", "1 Mono", "2 Mono"}},
        {3,
         {"1-2 Stereo", "2 Mono", "3 Mono"},
         {"1 Mono", "2 Mono", "3 Mono"},
         {"1-2 Stereo", "1 Mono", "2 Mono", "3 Mono"}},
        {4,
         {"1-2 Stereo", "1 Mono", "2 Mono", "3 Mono", "4 Mono"},
         {"3-4 Stereo", "1 Mono", "2 Mono", "3 Mono", "4 Mono"},
         {"1-2 Stereo", "3-4 Stereo", "1 Mono", "2 Mono", "3 Mono", "4 Mono"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channels) + " channels");
        // Output and input counts are set equal, and the tables emptied, for each case; leaving
        // the loop body restores the config.
        FakeDevice device(c.channels, c.channels);
        // Three new nodes per case, added by the fixture's make.
        Node* nodes[] = {&make(NodeType::AudioOutput), &make(NodeType::AudioOutput), &make(NodeType::AudioInput)};
        NodeGUI guis[3];
        for (size_t k = 0; k < 3; ++k) guis[k] = build(*nodes[k]);
        // One frame as the canvas runs it: first advance the claim tables, then run each node's
        // panel hook, always in the same order.
        auto frame = [&] {
            advanceChannelClaimFrames();
            for (size_t k = 0; k < 3; ++k) nodes[k]->gui_ports(&guis[k], nodes[k]);
        };
        // Two frames run before the check, so in the second each hook runs after all three nodes
        // have run once.
        frame();
        frame();
        EXPECT_EQ(offered(guis[0]), c.first);
        EXPECT_EQ(offered(guis[1]), c.second);
        EXPECT_EQ(offered(guis[2]), c.input);
        // With no channels every list is empty, and c.first.back() below would be undefined on it.
        if (c.channels == 0) continue;

        // The first output picks its last offered choice: it takes that
        // channel, and the second output is offered what it gave up instead.
        const std::string picked = c.first.back();
        *guis[0].widgets[0].value.as<int32_t>() = static_cast<int32_t>(c.first.size() - 1);
        // Writing the dropdown index changes only the widget's value; two more frames let the
        // hooks act on it before the checks.
        frame();
        frame();
        // The node's stored channel is an index into kChannelChoiceTexts, and its text must be the
        // one picked: with 2 channels the pick is index 1, "2 Mono".
        const ChannelChoiceList& first = nodes[0]->stateAs<AudioOutput::State>().choices;
        EXPECT_STREQ(kChannelChoiceTexts[first.channel], picked.c_str());
        const Texts now = offered(guis[1]);
        EXPECT_EQ(std::ranges::count(now, picked), 0);
        EXPECT_EQ(std::ranges::count(now, "1-2 Stereo"), 1);
    }
}

TEST_F(AudioPanels, SamplerShowsNoSampleWithoutNamingTheNode) {
    Node& n = make(NodeType::Sampler);
    const NodeGUI gui = build(n);
    ASSERT_EQ(gui.widgets.size(), 5u);
    // Widget 0 is the waveform view, matching the first widget of the Sampler's written-down case.
    const auto* view = gui.widgets[0].value.as<WaveformView>();
    // The name is asked for with a limit of 64, and the 9-character placeholder fits well within
    // it.
    const std::string_view shown = shownName(*view, 64);
    EXPECT_EQ(shown, "No Sample");
    EXPECT_EQ(shown.size(), 9u);
    // The node's own name stays empty, so a save writes no placeholder.
    const NodeTypeSpec& spec = *nodeTypeSpec(NodeType::Sampler);
    EXPECT_EQ(*spec.field("display_name_len")->in<uint64_t>(n.state), 0u);
    EXPECT_EQ(spec.field("display_name")->in<char>(n.state)[0], '\0');

    // The modulation ports are entries 3-5, and the rows point at them.
    for (size_t b = 0; b < 3; ++b) EXPECT_EQ(gui.bindings[b].mod_port, 2 + b);
    // Port entries 2 to 4 take inputs 1 to 3, input 0 being the trigger; entry 2 has index 1.
    for (size_t p = 2; p < 5; ++p) EXPECT_EQ(gui.ports[p].index, p - 1);

    // The loop dropdown edits loop_mode.
    EXPECT_EQ(gui.widgets[4].value.ptr, spec.field("loop_mode")->at(n.state));
}

// A type that shares another's panel function gets exactly its panel.
TEST_F(AudioPanels, SharedPanelsAreTheSame) {
    // Each pair is built from two new nodes. Value pointers are never compared, as each panel
    // points into its own node's state.
    const std::pair<NodeType, NodeType> pairs[] = {{NodeType::LowpassFilter, NodeType::HighpassFilter},
                                                   {NodeType::BandpassFilter, NodeType::BandrejectFilter}};
    for (auto [first, second] : pairs) {
        const NodeGUI a = build(make(first));
        const NodeGUI b = build(make(second));
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        ASSERT_EQ(a.widgets.size(), b.widgets.size());
        for (size_t i = 0; i < a.widgets.size(); ++i) {
            // Labels compare as text, and only each rect's x and y are compared, not its width or
            // height.
            EXPECT_STREQ(a.widgets[i].label, b.widgets[i].label);
            EXPECT_EQ(a.widgets[i].rect.x, b.widgets[i].rect.x);
            EXPECT_EQ(a.widgets[i].rect.y, b.widgets[i].rect.y);
        }
        ASSERT_EQ(a.ports.size(), b.ports.size());
        for (size_t i = 0; i < a.ports.size(); ++i) {
            EXPECT_STREQ(a.ports[i].name, b.ports[i].name);
            // Ports compare by name, place and visibility; bindings compare by key alone.
            EXPECT_EQ(a.ports[i].position, b.ports[i].position);
            EXPECT_EQ(a.ports[i].visible, b.ports[i].visible);
        }
        ASSERT_EQ(a.bindings.size(), b.bindings.size());
        for (size_t i = 0; i < a.bindings.size(); ++i) EXPECT_STREQ(a.bindings[i].key, b.bindings[i].key);
    }
}

// The FDN reverb's ports step over the audio input at 7: "Mod Rate Mod" at 8
// and "Mix Mod" last, at 12.
TEST_F(AudioPanels, FdnReverbModulationPortsLeaveRoomForTheInput) {
    // Two plain ports plus eleven mod ports make 13. Entry 9 belongs to knob k = 7 and entry 12 to
    // k = 10.
    const NodeGUI gui = build(make(NodeType::FDNReverb));
    ASSERT_EQ(gui.ports.size(), 13u);
    EXPECT_STREQ(gui.ports[9].name, "Mod Rate Mod");
    EXPECT_EQ(gui.ports[9].position, 8.0f);
    EXPECT_STREQ(gui.ports[12].name, "Mix Mod");
    EXPECT_EQ(gui.ports[12].position, 12.0f);
}

// The comb filter's knobs read the inputs its panel names as their modulation ports.
TEST_F(AudioPanels, CombFilterKnobsReadThePanelsModulationInputs) {
    // Delay and feedback are ModParam records in the node's state, found through the type spec by
    // field name.
    Node& n = make(NodeType::CombFilter);
    const NodeGUI gui = build(n);
    const NodeTypeSpec& spec = *nodeTypeSpec(NodeType::CombFilter);
    const auto* delay = spec.field("delay_ms")->in<ModParam>(n.state);
    const auto* feedback = spec.field("feedback")->in<ModParam>(n.state);
    EXPECT_TRUE(delay->has_mod_input);
    EXPECT_TRUE(feedback->has_mod_input);
    EXPECT_EQ(delay->mod_input, 1);
    EXPECT_EQ(feedback->mod_input, 2);
    ASSERT_EQ(gui.ports.size(), 4u);
    // The panel's mod port entries 2 and 3 must carry the input indices the params read, and the
    // higher one must exist among the node's inputs.
    EXPECT_EQ(gui.ports[2].index, delay->mod_input);
    EXPECT_EQ(gui.ports[3].index, feedback->mod_input);
    EXPECT_LT(feedback->mod_input, n.inputs.size());
}

// With every modulation port shown, no two ports of one edge share a place.
TEST_F(AudioPanels, NoTwoPortsOfAnEdgeShareAPlace) {
    // Each panel is built again and every pair of ports compared. Ports on different sides may
    // share a place, as In and Out do in most cases above.
    for (const PanelCase& c : allCases()) {
        const NodeGUI gui = build(make(c.type));
        for (size_t i = 0; i < gui.ports.size(); ++i)
            for (size_t j = i + 1; j < gui.ports.size(); ++j)
                if (gui.ports[i].side == gui.ports[j].side) {
                    EXPECT_NE(gui.ports[i].position, gui.ports[j].position)
                        << nodeTypeName(c.type) << ": " << gui.ports[i].name << " and " << gui.ports[j].name;
                }
    }
}

TEST_F(AudioPanels, FmRatioKnobSnapsToQuarters) {
    // The Ratio knob is widget 2, after the wave dropdown and the Index knob.
    const NodeGUI gui = build(make(NodeType::FMoscillator));
    ASSERT_EQ(gui.widgets.size(), 3u);
    const Widget& ratio = gui.widgets[2];
    EXPECT_STREQ(ratio.label, "Ratio");
    EXPECT_TRUE(ratio.config.knob.snap);
    EXPECT_EQ(ratio.config.knob.snap_step, 0.25f);
    EXPECT_FALSE(gui.widgets[1].config.knob.snap) << "Index moves freely";
}

// PerlinNoise has no input but its three modulation inputs.
TEST_F(AudioPanels, PerlinNoiseModulationPortsAreItsOnlyInputs) {
    // Ports are walked in panel order; each input's index must equal the count so far, so inputs
    // run 0, 1, 2 with none skipped.
    Node& n = make(NodeType::PerlinNoise);
    const NodeGUI gui = build(n);
    EXPECT_EQ(n.inputs.size(), 3u);
    size_t inputs = 0;
    for (const GUIPort& p : gui.ports) {
        if (p.is_output) continue;
        EXPECT_EQ(p.index, inputs++);
        // Each input is hidden and has a widget linked to it.
        EXPECT_FALSE(p.visible);
        EXPECT_TRUE(p.linked_widget);
    }
    EXPECT_EQ(inputs, 3u);
}

// MVerb's last two modulation ports change places: "Gain Mod" sits above "Mix Mod".
TEST_F(AudioPanels, MVerbGainAndMixModulationPortsSwapPlaces) {
    // Eleven ports: In, Out and nine mod ports; entries 9 and 10 belong to knobs k = 7 and k = 8.
    const NodeGUI gui = build(make(NodeType::MVerb));
    ASSERT_EQ(gui.ports.size(), 11u);
    EXPECT_STREQ(gui.ports[9].name, "Gain Mod");
    EXPECT_EQ(gui.ports[9].position, 9.0f);
    EXPECT_EQ(gui.ports[9].index, 8);
    EXPECT_STREQ(gui.ports[10].name, "Mix Mod");
    EXPECT_EQ(gui.ports[10].position, 8.0f);
    EXPECT_EQ(gui.ports[10].index, 9);
}

// Without a file the player shows "No SoundFont" and one preset, "(none)",
// and its own name stays empty.
TEST_F(AudioPanels, SoundFontPlayerWithoutAFileShowsPlaceholders) {
    Node& n = make(NodeType::SoundFontPlayer);
    const NodeGUI gui = build(n);
    ASSERT_EQ(gui.widgets.size(), 2u);
    EXPECT_STREQ(gui.widgets[0].label, "No SoundFont");
    EXPECT_EQ(std::strlen(gui.widgets[0].label), 12u);
    // Besides its text, the placeholder label's config size is checked: it is 8.
    EXPECT_EQ(gui.widgets[0].config.label.size, 8);
    const DropdownConfig& presets = gui.widgets[1].config.dropdown;
    ASSERT_EQ(presets.option_count, 1u);
    EXPECT_STREQ(presets.options[0], "(none)");
    const NodeTypeSpec& spec = *nodeTypeSpec(NodeType::SoundFontPlayer);
    EXPECT_EQ(*spec.field("display_name_len")->in<uint64_t>(n.state), 0u);
}

// A name that fills the whole buffer (only a patch file can bring one) is
// shown within the buffer.
TEST_F(AudioPanels, SoundFontPlayerNameIsReadWithinItsBuffer) {
    // The name buffer is filled with 64 'a's and no terminator, and the stored length is also set
    // to 64.
    Node& n = make(NodeType::SoundFontPlayer);
    const NodeTypeSpec& spec = *nodeTypeSpec(NodeType::SoundFontPlayer);
    char* name = spec.field("display_name")->in<char>(n.state);
    std::memset(name, 'a', 64);
    *spec.field("display_name_len")->in<uint64_t>(n.state) = 64;
    const NodeGUI gui = build(n);
    ASSERT_EQ(gui.widgets.size(), 2u);
    // 63 characters come back, one fewer than the stored length, so the shown text and its
    // terminator fit in 64 bytes.
    EXPECT_EQ(std::strlen(gui.widgets[0].label), 63u);
}

// An edit frame past the last shows the last frame; the number itself is kept.
TEST_F(AudioPanels, WavetableMorphOscShowsTheLastFrameForANumberPastIt) {
    Node& n = make(NodeType::WavetableMorphOsc);
    auto& s = n.stateAs<WavetableMorphOsc::State>();
    // Edit frame 7 is past the four frames the dropdown offers.
    s.edit_frame = 7;
    const NodeGUI gui = build(n);
    ASSERT_EQ(gui.widgets.size(), 7u);
    const auto* view = gui.widgets[0].value.as<StepView>();
    // The view shows frames[3], 16 values long, while edit_frame and shown_edit_frame both keep 7.
    EXPECT_EQ(view->data(), s.frames[3].data());
    EXPECT_EQ(view->size(), 16u);
    EXPECT_EQ(s.shown_edit_frame, 7);
    EXPECT_EQ(s.edit_frame, 7);
    // "Smth" modulates smoothing through input 3, with no knob to show it.
    EXPECT_TRUE(s.smoothing.has_mod_input);
    EXPECT_EQ(s.smoothing.mod_input, 3);
}

// The four knobs start on pad 0 and move to the selected pad once the
// node's hook has run, with the pad ranges of their configuration.
TEST_F(AudioPanels, DrumRackKnobsFollowTheSelectedPad) {
    Node& n = make(NodeType::DrumRack);
    auto& s = n.stateAs<DrumRack::State>();
    s.selected_pad = 5;
    // Before any hook has run, the Start knob points at pad 0 even though pad 5 is selected.
    NodeGUI gui = build(n);
    ASSERT_EQ(gui.widgets.size(), 6u);
    EXPECT_EQ(gui.widgets[2].value.ptr, &s.pads[0].start_point);
    // The hook is called through the type spec here, not through n.gui_ports.
    nodeTypeSpec(NodeType::DrumRack)->hooks.gui_ports(&gui, &n);
    EXPECT_EQ(gui.widgets[2].value.ptr, &s.pads[5].start_point);
    EXPECT_EQ(gui.widgets[3].value.ptr, &s.pads[5].end_point);
    EXPECT_EQ(gui.widgets[4].value.ptr, &s.pads[5].pitch);
    EXPECT_EQ(gui.widgets[5].value.ptr, &s.pads[5].volume);
    // The waveform view's start marker moves to pad 5 along with the knobs.
    EXPECT_EQ(s.wave.start, &s.pads[5].start_point);

    struct Range {
        float min, max, reset;
    };
    // Expected min, max and reset for Start, End, Pitch and Vol, in widget order: Pitch runs 0.25
    // to 4 and resets to 1, Vol runs 0 to 2.
    const Range ranges[] = {{0, 1, 0}, {0, 1, 1}, {0.25f, 4, 1}, {0, 2, 1}};
    for (size_t k = 0; k < 4; ++k) {
        const KnobConfig& c = gui.widgets[2 + k].config.knob;
        EXPECT_EQ(c.min, ranges[k].min) << k;
        EXPECT_EQ(c.max, ranges[k].max) << k;
        EXPECT_EQ(c.default_value, ranges[k].reset) << k;
        EXPECT_FALSE(c.show_value) << k;
    }
    // The base note is an inspector row only.
    ASSERT_EQ(gui.bindings.size(), 1u);
    EXPECT_STREQ(gui.bindings[0].key, "Base Note");
    // The row points straight at the state's base_note and edits it as an int.
    EXPECT_EQ(gui.bindings[0].param, &s.base_note);
    EXPECT_EQ(gui.bindings[0].type, ParamType::Int);
}

}  // namespace
}  // namespace vt
