#pragma once
// Piano Roll, Step Sequencer and Markov Chain: players of the named clips,
// step sequences and Markov chains of the sequence stores. Each names its
// sequence by text, looks it up in the published stores at every block and
// writes a note stream; the sequences belong to the stores, the nodes keep
// only the run-time state of playback.
//
// Fields the sequence editors read while the node plays (the playhead, the
// shown step and channel steps, the shown walkers) are written once per block
// with relaxed atomic stores; the Markov editor's requested walker count is
// read the same way.
#include <array>
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"
#include "nodes/common/sequence_stores.h"

namespace vt {

namespace PianoRoll {
struct State {
    char clip_name[kStoreNameBytes] = {};
    uint64_t clip_name_len = 0;
    double clock_count = 0;                      // beats counted from clock pulses since the last reset
    std::array<double, kClipNotes> note_ends{};  // where each sounding clip note ends, in beats
    double position = 0;                         // play position in beats within the loop
    float playhead = 0;                          // position as published for the clip editor; 0 without a clip
    uint8_t prev_clock = 0;
    uint8_t prev_reset = 0;
    std::array<uint8_t, kClipNotes> sounding{};
    std::array<uint8_t, kClipNotes> sounding_pitch{};  // the note number each sounding clip note started with
};
inline constexpr PortDesc ports[] = {
    inPort("Clock", 1, PortKind::Gate, PortRole::GateClock),
    inPort("Reset", 0, PortKind::Gate, PortRole::Reset),
    outPort("Notes", 1, PortKind::Note),
};
inline constexpr FieldDesc fields[] = {textField<&State::clip_name, &State::clip_name_len>("clip_name")};
inline constexpr PanelWidgetDesc panel[] = {
    textWidget<&State::clip_name, &State::clip_name_len>(WidgetKind::ClipPicker, {0.5f, 0.5f, 6, 2}),
};
void process(Node* node);
void pause(Node* node);
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::PianoRoll, "Plays back a piano roll clip as a note stream", ports, fields, {},
                    {.process = process, .pause = pause})
        .withPanel(panel);
}  // namespace PianoRoll

namespace StepSequencer {
struct PendingNote {
    uint32_t delay = 0;  // frames left before the note-on
    uint8_t pending = 0;
    uint8_t note = 0;
    uint8_t velocity = 0;
};
struct State {
    char sequence_name[kStoreNameBytes] = {};
    uint64_t sequence_name_len = 0;
    uint32_t step_counter = 0;  // clock pulses since the last reset; channel c plays step counter mod its length
    std::array<PendingNote, kStepChannels> pending{};
    uint32_t random = 0x12345678;  // the node's own xorshift32 state
    uint32_t shown_step = 0;       // the step counter as published for the editor
    // Per channel: 1 + the step it played at the latest clock edge, 0 for none.
    std::array<uint32_t, kStepChannels> channel_steps{};
    uint8_t prev_clock = 0;
    uint8_t prev_reset = 0;
    std::array<uint8_t, kStepChannels> sounding{};
    std::array<uint8_t, kStepChannels> sounding_notes{};
};
inline constexpr PortDesc ports[] = {
    inPort("Clock", 1, PortKind::Gate, PortRole::GateClock),
    inPort("Reset", 0, PortKind::Gate, PortRole::Reset),
    outPort("Notes", 1, PortKind::Note),
};
inline constexpr FieldDesc fields[] = {
    textField<&State::sequence_name, &State::sequence_name_len>("sequence_name")};
void process(Node* node);
void pause(Node* node);
inline constexpr PanelWidgetDesc panel[] = {
    textWidget<&State::sequence_name, &State::sequence_name_len>(WidgetKind::SequencePicker, {0.5f, 0.5f, 6, 2}),
};
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::StepSequencer, "Plays back a step sequence pattern as notes", ports, fields, {},
                    {.process = process, .pause = pause})
        .withPanel(panel);
}  // namespace StepSequencer

namespace MarkovChain {
constexpr size_t kWalkers = 8;
struct Walker {
    float countdown = 0;  // clock pulses left before it arrives at `next`
    float travel = 1;     // pulses of the edge it is on
    uint8_t active = 0;
    uint8_t state = 0;  // the chain state it stands on
    uint8_t next = 0;   // the state it travels to
    uint8_t moving = 0;
    uint8_t placed = 0;
    std::array<uint8_t, kStatePitches> sounding{};  // the pitches it sounds, the first sounding_count of them
    uint8_t sounding_count = 0;
};
// A walker as published for the Markov editor.
struct ShownWalker {
    float countdown = 0;
    float travel = 1;
    uint8_t active = 0;
    uint8_t state = 0;
    uint8_t next = 0;
    uint8_t moving = 0;
};
constexpr std::array<Walker, kWalkers> firstWalkerActive() {
    std::array<Walker, kWalkers> w{};
    w[0].active = 1;
    return w;
}
struct State {
    char chain_name[kStoreNameBytes] = {};
    uint64_t chain_name_len = 0;
    uint8_t walker_count = 1;                // saved: the walkers a loaded node starts with, 1-8
    uint64_t random = 0x123456789ABCDEF0ull;  // the node's own xorshift64 state
    std::array<Walker, kWalkers> walkers = firstWalkerActive();
    std::array<ShownWalker, kWalkers> shown{};
    uint8_t active_count = 1;
    uint8_t prev_clock = 0;
    uint8_t prev_reset = 0;
    uint8_t requested_count = 1;  // written by the Markov editor while the node plays
    uint8_t shown_count = 1;
};
inline constexpr PortDesc ports[] = {
    inPort("Clock", 1, PortKind::Gate, PortRole::GateClock),
    inPort("Reset", 0, PortKind::Gate, PortRole::Reset),
    outPort("Out", 1, PortKind::Note),
};
inline constexpr FieldDesc fields[] = {
    textField<&State::chain_name, &State::chain_name_len>("chain_name"),
    field<&State::walker_count>("walker_count").heldOnRead(1, kWalkers),
};
void process(Node* node);
void pause(Node* node);
inline constexpr PanelWidgetDesc panel[] = {
    textWidget<&State::chain_name, &State::chain_name_len>(WidgetKind::ChainPicker, {1, 1, 5, 2}),
};
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::MarkovChain, "Probabilistic state machine for generative harmony", ports, fields, {},
                    {.process = process, .pause = pause})
        .withPanel(panel);
}  // namespace MarkovChain

}  // namespace vt
