#pragma once
// The polyphonic instruments played from a "Notes" input: the modal
// synthesizer (struck resonators), the subtractive polyphonic synthesizer and
// the electric piano (struck resonators with tremolo and drive). Each has
// eight voices that share the note-to-voice rules of nodes/common/voices.h.
#include <array>
#include <cstdint>

#include "nodes/common/biquad.h"
#include "nodes/common/envelope.h"
#include "nodes/common/node_description.h"
#include "nodes/common/params.h"
#include "nodes/common/voices.h"
#include "nodes/common/waveforms.h"

namespace vt {

constexpr PortDesc notesInPort(float position) { return inPort("Notes", position, PortKind::Note); }

// ---- The resonator voice of the modal synthesizer and the electric piano ----

inline constexpr size_t kModes = 8;

// One two-pole resonator. A gain of 0 marks a silent mode, which is skipped
// and keeps its memory.
struct ResonatorMode {
    float y1 = 0, y2 = 0;  // the previous two outputs
    float r2 = 0;          // the squared pole radius
    float c = 0;           // 2 * radius * cos(angular frequency)
    float gain = 0;
};

struct ModalVoice {
    float velocity = 0;  // the note's amplitude
    uint32_t age = 0;
    std::array<ResonatorMode, kModes> modes{};
    uint32_t exc_pos = 0;     // strike samples made so far
    uint32_t exc_length = 0;  // strike length in samples
    float exc_amp = 0;
    uint32_t elapsed = 0;  // frames since the note-on
    float release_gain = 1;
    uint8_t active = 0;
    uint8_t released = 0;
    uint8_t note = 0;
};

namespace ModalSynth {
inline constexpr const char* kMaterialNames[] = {"Marimba",      "Vibraphone",  "Xylophone",
                                                 "Glockenspiel", "Tubular Bell", "Steel Drum"};
struct State {
    ModParam decay = ModParam::make(2, 0.05f, 10, 2);  // seconds
    ModParam brightness = ModParam::make(0.5f, 0, 1, 0.5f);
    ModParam hardness = ModParam::make(0.5f, 0, 1, 0.5f);
    ModParam inharm = ModParam::make(0, 0, 1, 0);
    int32_t material = 0;  // stored as a plain number; held to the table where used
    std::array<ModalVoice, kSynthVoices> voices{};
    uint32_t note_counter = 0;
};
inline constexpr PortDesc ports[] = {notesInPort(3), audioOutPort("Out", 3)};
inline constexpr FieldDesc fields[] = {
    field<&State::material>("material"), field<&State::decay>("decay"),     field<&State::brightness>("brightness"),
    field<&State::hardness>("hardness"), field<&State::inharm>("inharm"),
};
inline constexpr ParamDesc knobs[] = {
    dropdown("material", kMaterialNames, {1, 5, 8, 2}),
    knob("decay", {1, 1, 2, 2}, "Decay").modulated(4),
    knob("brightness", {3, 1, 2, 2}, "Bright").modulated(5),
    knob("hardness", {5, 1, 2, 2}, "Hard").modulated(6),
    knob("inharm", {7, 1, 2, 2}, "Inharm").modulated(7),
};
void process(Node* node);
void pause(Node* node);
// A Notes source lost: the notes it held are let go, as by their note-offs.
void endNotes(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::ModalSynth, "Polyphonic modal synthesis for mallet and bell sounds", ports, fields,
                    knobs, {.process = process, .pause = pause, .end_notes = endNotes});
}  // namespace ModalSynth

// ---- The subtractive polyphonic synthesizer ----------------------------------

namespace PolySynth {
inline constexpr size_t kCopies = 4;  // unison copies per voice at most
inline constexpr const char* kFilterNames[] = {"Lowpass", "Highpass", "Bandpass"};
inline constexpr const char* kUnisonNames[] = {"1", "2", "3", "4"};

// One unison copy of a voice.
struct UnisonVoice {
    float phase1 = 0, phase2 = 0;  // oscillator phases in cycles
    float cents = 0;               // detune, fixed at note-on
    float ratio = 1;               // 2^(cents / 1200), the detune as a frequency factor
    float pan = 0;                 // -1 left .. +1 right
};

struct Voice {
    float velocity = 0;  // velocity / 127
    uint32_t age = 0;
    std::array<UnisonVoice, kCopies> copies{};
    EnvelopeRun amp_envelope{};
    EnvelopeRun filter_envelope{};
    BiquadHistory left{}, right{};
    uint8_t active = 0;
    uint8_t note = 0;
    float hz = 0;  // the note's frequency, set at note-on
    // The filter design last used, kept while cutoff and resonance stay.
    float designed_cutoff = -1, designed_res = -1, designed_rate = -1;
    BiquadKind designed_kind = BiquadKind::Lowpass;
    BiquadCoefficients design{};
};

struct State {
    ModParam osc_mix = ModParam::make(0.5f, 0, 1, 0.5f);  // share of oscillator 2
    ModParam osc2_detune = ModParam::make(0.5f, 0, 1, 0.5f);
    ModParam osc2_fine = ModParam::make(0.5f, 0, 1, 0.5f);
    ModParam fm_amount = ModParam::make(0, 0, 1, 0);
    ModParam waveshape = ModParam::make(0, 0, 1, 0);
    ModParam filter_cutoff = ModParam::make(8000, 20, 20000, 8000, 4);  // Hz
    ModParam filter_res = ModParam::make(0.707f, 0.1f, 10, 0.707f);     // Q
    ModParam filter_env = ModParam::make(0.5f, 0, 1, 0.5f);
    ModParam amp_attack = ModParam::make(0.01f, 0.001f, 10, 0.01f, 4);  // seconds
    ModParam amp_decay = ModParam::make(0.3f, 0.001f, 10, 0.3f, 4);
    ModParam amp_sustain = ModParam::make(0.7f, 0, 1, 0.7f);
    ModParam amp_release = ModParam::make(0.3f, 0.001f, 10, 0.3f, 4);
    ModParam filt_attack = ModParam::make(0.01f, 0.001f, 10, 0.01f, 4);
    ModParam filt_decay = ModParam::make(0.5f, 0.001f, 10, 0.5f, 4);
    ModParam filt_sustain = ModParam::make(0.3f, 0, 1, 0.3f);
    ModParam filt_release = ModParam::make(0.5f, 0.001f, 10, 0.5f, 4);
    ModParam unison_spread = ModParam::make(0.3f, 0, 1, 0.3f);
    ModParam master_vol = ModParam::make(0.5f, 0, 1, 0.5f);
    // Option numbers, stored as plain numbers and held to their lists where used.
    int32_t osc1_waveform = kSine;
    int32_t osc2_waveform = kSine;
    int32_t filter_type = 0;
    int32_t unison_voices = 0;  // copies per voice minus one
    std::array<Voice, kSynthVoices> voices{};
    uint32_t note_counter = 0;
};
inline constexpr PortDesc ports[] = {notesInPort(11), audioOutPort("Out", 11)};
inline constexpr FieldDesc fields[] = {
    field<&State::osc1_waveform>("osc1_waveform"), field<&State::osc2_waveform>("osc2_waveform"),
    field<&State::osc_mix>("osc_mix"),             field<&State::osc2_detune>("osc2_detune"),
    field<&State::osc2_fine>("osc2_fine"),         field<&State::fm_amount>("fm_amount"),
    field<&State::waveshape>("waveshape"),         field<&State::filter_type>("filter_type"),
    field<&State::filter_cutoff>("filter_cutoff"), field<&State::filter_res>("filter_res"),
    field<&State::filter_env>("filter_env"),       field<&State::amp_attack>("amp_attack"),
    field<&State::amp_decay>("amp_decay"),         field<&State::amp_sustain>("amp_sustain"),
    field<&State::amp_release>("amp_release"),     field<&State::filt_attack>("filt_attack"),
    field<&State::filt_decay>("filt_decay"),       field<&State::filt_sustain>("filt_sustain"),
    field<&State::filt_release>("filt_release"),   field<&State::unison_voices>("unison_voices"),
    field<&State::unison_spread>("unison_spread"), field<&State::master_vol>("master_vol"),
};
inline constexpr ParamDesc knobs[] = {
    dropdown("osc1_waveform", kOscWaveformNames, {1, 23, 5, 2}, "Osc 1"),
    dropdown("osc2_waveform", kOscWaveformNames, {7, 23, 5, 2}, "Osc 2"),
    knob("osc_mix", {1, 19, 2, 2}, "Mix"),
    knob("osc2_detune", {4, 19, 2, 2}, "Detune"),
    knob("osc2_fine", {7, 19, 2, 2}, "Fine"),
    knob("fm_amount", {10, 19, 2, 2}, "FM"),
    knob("waveshape", {1, 15, 2, 2}, "Shape"),
    dropdown("filter_type", kFilterNames, {4, 15, 4, 2}),
    knob("filter_env", {8, 15, 2, 2}, "FltEnv"),
    knob("master_vol", {10, 15, 2, 2}, "Vol"),
    knob("filter_cutoff", {1, 11, 2, 2}, "Cutoff").modulated(9),
    knob("filter_res", {4, 11, 2, 2}, "Res").modulated(10),
    dropdown("unison_voices", kUnisonNames, {7, 11, 2, 2}, "Uni"),
    knob("unison_spread", {10, 11, 2, 2}, "Spread"),
    knob("amp_attack", {1, 7, 2, 2}, "A"),
    knob("amp_decay", {4, 7, 2, 2}, "D"),
    knob("amp_sustain", {7, 7, 2, 2}, "S"),
    knob("amp_release", {10, 7, 2, 2}, "R"),
    knob("filt_attack", {1, 3, 2, 2}, "FA"),
    knob("filt_decay", {4, 3, 2, 2}, "FD"),
    knob("filt_sustain", {7, 3, 2, 2}, "FS"),
    knob("filt_release", {10, 3, 2, 2}, "FR"),
};
void process(Node* node);
void pause(Node* node);
// A Notes source lost: the notes it held are let go, as by their note-offs.
void endNotes(Node* node);
inline constexpr NodeTypeSpec spec = nodeType<State>(
    NodeType::PolySynth, "Polyphonic subtractive synth with dual oscillators, FM, filter, and unison", ports, fields,
    knobs, {.process = process, .pause = pause, .end_notes = endNotes});
}  // namespace PolySynth

// ---- The electric piano --------------------------------------------------------

namespace ElectricPiano {
inline constexpr const char* kModelNames[] = {"Tine I", "Tine II", "Reed", "FM"};
struct State {
    ModParam decay = ModParam::make(2.5f, 0.1f, 10, 2.5f);  // seconds
    ModParam tone = ModParam::make(0.5f, 0, 1, 0.5f);
    ModParam tremolo = ModParam::make(0, 0, 1, 0);
    ModParam vel_curve = ModParam::make(0.5f, 0, 1, 0.5f);
    ModParam drive = ModParam::make(0, 0, 1, 0);
    int32_t model = 0;  // stored as a plain number; held to the table where used
    std::array<ModalVoice, kSynthVoices> voices{};  // velocity holds the curved amplitude
    uint32_t note_counter = 0;
    float tremolo_phase = 0;  // cycles
};
inline constexpr PortDesc ports[] = {notesInPort(3), audioOutPort("Out", 3)};
inline constexpr FieldDesc fields[] = {
    field<&State::model>("model"),         field<&State::decay>("decay"), field<&State::tone>("tone"),
    field<&State::tremolo>("tremolo"),     field<&State::vel_curve>("vel_curve"),
    field<&State::drive>("drive"),
};
inline constexpr ParamDesc knobs[] = {
    dropdown("model", kModelNames, {1, 5, 10, 2}),
    knob("decay", {1, 1, 2, 2}, "Decay").modulated(4),
    knob("tone", {3, 1, 2, 2}, "Tone").modulated(5),
    knob("tremolo", {5, 1, 2, 2}, "Trem").modulated(6),
    knob("vel_curve", {7, 1, 2, 2}, "Vel").modulated(7),
    knob("drive", {9, 1, 2, 2}, "Drive").modulated(8),
};
void process(Node* node);
void pause(Node* node);
// A Notes source lost: the notes it held are let go, as by their note-offs.
void endNotes(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::ElectricPiano, "Polyphonic tine/reed electric piano with tremolo and drive", ports,
                    fields, knobs, {.process = process, .pause = pause, .end_notes = endNotes});
}  // namespace ElectricPiano

}  // namespace vt
