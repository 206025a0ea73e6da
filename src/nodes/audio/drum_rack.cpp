/*
 * Plays one-shot samples on sixteen voices, started by note-ons, and keeps the pad grid and
 * waveform panel in step. On the GUI thread, loadPad stores a pad's path and name, computes its
 * overview and publishes the sample through the pad's HandOver. The audio thread's process takes
 * pending samples at the start of each block, starts voices for the block's notes and mixes every
 * active voice. guiPorts points the four pad knobs and the waveform at the selected pad. restore
 * reloads each sample from its saved path and rebuilds the views.
 */
#include "nodes/audio/drum_rack.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/knob_values.h"

namespace vt {

namespace DrumRack {

namespace {

// The freeing function handed to every HandOver call here.
void freeOne(Sample* s) { freeSample(s); }

// Points the panel views at arrays inside State. Setup and restore call it, and the waveform
// starts on pad 0.
void pointViews(State& s) {
    s.grid = PadGridView{s.names, s.name_lens, &s.selected_pad, s.flash, &s.base_note.value};
    s.wave.start = &s.pads[0].start_point;
    s.wave.end = &s.pads[0].end_point;
    s.wave.name = s.selected_name;
    s.wave.name_len = &s.selected_name_len;
}

// The panel's copy of a pad's name.
void copyName(State& s, size_t p) {
    const DrumPad& pad = s.pads[p];
    // Names longer than kPadNameBytes are cut, and memset clears the bytes after a shorter one.
    const uint64_t len = std::min<uint64_t>(pad.display_name_len, kPadNameBytes);
    std::memset(s.names[p], 0, kPadNameBytes);
    std::memcpy(s.names[p], pad.display_name, len);
    s.name_lens[p] = len;
}

// A pad's region and rate as the block loop may use them: the knobs' ranges,
// and their defaults for values that are not numbers.
float padFraction(float v, float fallback) { return std::isnan(v) ? fallback : std::clamp(v, 0.0f, 1.0f); }
// Pitch and volume are kept within the Pitch (0.25..4) and Vol (0..2) knobs' ranges.
float padPitch(float v) { return std::isnan(v) ? 1.0f : std::clamp(v, 0.25f, 4.0f); }
float padVolume(float v) { return std::isnan(v) ? 1.0f : std::clamp(v, 0.0f, 2.0f); }

// The voice a hit on pad p takes: a free one, else the first playing the same
// pad, else voice 0.
DrumVoice& voiceFor(State& s, uint8_t p) {
    for (DrumVoice& v : s.voices)
        if (!v.active) return v;
    // No voice is free, so one already playing this pad is cut off before any other pad's voice.
    for (DrumVoice& v : s.voices)
        if (v.pad == p) return v;
    // All sixteen voices play other pads, so voice 0 is taken.
    return s.voices[0];
}

void hit(State& s, uint8_t p, uint8_t velocity) {
    const Sample* smp = s.samples[p].current;
    if (!smp) return;
    const uint64_t frames = sampleFrames(*smp);
    const DrumPad& pad = s.pads[p];
    const float start = padFraction(pad.start_point, 0), end = padFraction(pad.end_point, 1);
    DrumVoice& v = voiceFor(s, p);
    v.active = 1;
    v.pad = p;
    const float f = static_cast<float>(frames);
    // Short samples skip zero-crossing snapping. For 1000 frames and start 0.25, the start is
    // frame 250 before snapping. A start past the end makes the voice stop in its first block.
    if (frames < 2) {
        v.position = start * f;
        v.end = end * f;
    } else {
        v.position = snapToZeroCrossing(*smp, frames, start * f);
        v.end = snapToZeroCrossing(*smp, frames, end * f);
    }
    // Velocity 127 gives gain 1, and 64 gives about 0.5.
    v.gain = static_cast<float>(velocity) / 127.0f;
    s.flash[p] = 1;
}

}  // namespace

Error setup(Node& node, CreateContext&) {
    pointViews(node.stateAs<State>());
    return Error::None;
}

Error loadPad(Node& node, size_t p, std::string_view path) {
    State& s = node.stateAs<State>();
    // Both checks come before any change, so a rejected call leaves the pad as it was.
    if (p >= kPads || path.size() > kSamplePathBytes) return Error::Overflow;
    DrumPad& pad = s.pads[p];
    collectRetired(s.samples[p], freeOne);
    storePath(pad.sample_path, pad.sample_path_len, path);
    pad.display_name_len = storeDisplayName(path, pad.display_name, kPadNameBytes, kPadNameBytes);
    copyName(s, p);
    // Path, name and region change before loading, so a ReadFailed pad keeps the new path and
    // name, no new sample, and a full region.
    pad.start_point = 0;
    pad.end_point = 1;
    Sample* smp = loadSampleQuiet(path);
    if (!smp) return Error::ReadFailed;
    // The overview is ready before the sample is published.
    s.overview_lens[p] = computeOverview(*smp, s.overviews[p]);
    publish(s.samples[p], smp, freeOne);
    // The waveform view picks up the new overview at its next frame.
    s.last_selected_pad = -1;
    return Error::None;
}

void process(Node* node) {
    State& s = node->stateAs<State>();
    AudioBuffer& out = audioOut(*node, 0);
    // Cleared first because every voice adds into the output.
    clearAudio(out);
    for (HandOver<Sample>& h : s.samples) takePending(h);
    // Each flash drops to 0.9, then 0.81, and falls below 0.1 after 22 blocks.
    for (float& f : s.flash) f *= 0.9f;

    if (inputConnected(*node, 0)) {
        const int32_t base = std::clamp(s.base_note.value, 0, kHighestBase);
        const NoteBuffer& notes = node->pool->notes(node->inputs[0].buffer);
        const size_t count = std::min<size_t>(notes.count, kMaxNoteEvents);
        // Every hit of the block starts at its first frame; note-offs do nothing.
        for (size_t e = 0; e < count; ++e) {
            const NoteEvent& ev = notes.events[e];
            if (ev.flags & kNoteOff) continue;
            // With base 60, note 60 is pad 0 and note 76 would be pad 16, so it is skipped.
            const int32_t p = int32_t{ev.note} - base;
            if (p < 0 || p >= static_cast<int32_t>(kPads)) continue;
            hit(s, static_cast<uint8_t>(p), ev.velocity);
        }
    }

    float* left = out.left.data();
    float* right = out.right.data();
    for (DrumVoice& v : s.voices) {
        if (!v.active) continue;
        const size_t p = v.pad < kPads ? v.pad : 0;
        const Sample* smp = s.samples[p].current;
        if (!smp) {
            v.active = 0;
            continue;
        }
        const uint64_t frames = sampleFrames(*smp);
        const float frames_f = static_cast<float>(frames);
        // Volume and pitch are read every block, so knob moves also reach voices already playing.
        const float g = v.gain * padVolume(s.pads[p].volume);
        const float rate = padPitch(s.pads[p].pitch);
        float pos = v.position;
        const float end = v.end;
        for (size_t j = 0; j < block_size; ++j) {
            // These negated comparisons also stop a voice whose position is NaN.
            if (!(pos < end) || !(pos < frames_f)) {
                v.active = 0;
                break;
            }
            float l, r;
            readStereo(*smp, frames, pos, l, r);
            left[j] += l * g;
            right[j] += r * g;
            // A pitch of 2 reads every second frame, twice as fast.
            pos += rate;
        }
        v.position = pos;
    }
}

void pause(Node* node) {
    State& s = node->stateAs<State>();
    for (DrumVoice& v : s.voices) v.active = 0;
    std::fill(std::begin(s.flash), std::end(s.flash), 0.0f);
}

void release(Node* node) {
    for (HandOver<Sample>& h : node->stateAs<State>().samples) releaseAll(h, freeOne);
}

void guiPorts(NodeGUI* gui, Node* node) {
    State& s = node->stateAs<State>();
    // The four knobs edit the selected pad, also on a panel built since it was chosen.
    if (gui && gui->widgets.size() >= kFirstPadKnob + 4 && s.selected_pad >= 0 &&
        s.selected_pad < static_cast<int32_t>(kPads)) {
        DrumPad& pad = s.pads[static_cast<size_t>(s.selected_pad)];
        Widget* knob = &gui->widgets[kFirstPadKnob];
        knob[0].value.ptr = &pad.start_point;
        knob[1].value.ptr = &pad.end_point;
        knob[2].value.ptr = &pad.pitch;
        knob[3].value.ptr = &pad.volume;
    }
    // The waveform and name update only when the selection changes. loadPad and restore force a
    // refresh by setting last_selected_pad to -1.
    if (s.selected_pad == s.last_selected_pad) return;
    s.last_selected_pad = s.selected_pad;
    // Out-of-range selections show pad 0 or pad 15.
    const auto b = static_cast<size_t>(std::clamp<int32_t>(s.selected_pad, 0, kPads - 1));
    s.wave.start = &s.pads[b].start_point;
    s.wave.end = &s.pads[b].end_point;
    std::copy(std::begin(s.overviews[b]), std::end(s.overviews[b]), s.wave.overview);
    s.wave.overview_len = s.overview_lens[b];
    std::memset(s.selected_name, 0, kSelectedNameBytes);
    std::memcpy(s.selected_name, s.names[b], s.name_lens[b]);
    s.selected_name_len = s.name_lens[b];
}

void restore(Node* node) {
    State& s = node->stateAs<State>();
    pointViews(s);
    std::fill(std::begin(s.wave.overview), std::end(s.wave.overview), 0.0f);
    s.wave.overview_len = 0;
    s.last_selected_pad = -1;
    for (size_t p = 0; p < kPads; ++p) {
        DrumPad& pad = s.pads[p];
        if (pad.sample_path_len != 0) {
            Sample* smp = loadSampleQuiet(storedPath(pad.sample_path, pad.sample_path_len));
            // Zeroed first, so a pad whose file no longer loads shows an empty waveform.
            s.overview_lens[p] = 0;
            if (smp) {
                installDirectly(s.samples[p], smp, freeOne);
                s.overview_lens[p] = computeOverview(*smp, s.overviews[p]);
            }
        }
        // Runs for every pad, including those without a path.
        copyName(s, p);
    }
}

}  // namespace DrumRack

}  // namespace vt
