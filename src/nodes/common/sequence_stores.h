#pragma once
// The three named stores that travel with a patch: piano-roll clips, Markov
// chains and step sequences. Sequencer nodes find an entry by name; the
// sequence editors edit them.
//
// Who owns what. The GUI thread owns the edit copy, sequenceStores(): the
// sequence editors change it, a new project or a patch load fills it (under
// the edit lock), the patch writer reads it. The audio thread never touches
// the edit copy. After a change the GUI thread calls publishSequenceStores(),
// which copies the edit copy into a spare buffer and hands it over with one
// atomic exchange (release). The players take the newest published copy with
// audioSequenceStores() (acquire) at the start of their block and read it with
// plain loads: of three published buffers, the one the audio thread holds is
// never written, so an edit of many fields (a cleared channel, a new chain)
// reaches the players whole, never half applied. Neither side waits or loops.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vt {

constexpr size_t kStoreNameBytes = 32;
constexpr size_t kClipSlots = 32;
constexpr size_t kClipNotes = 256;
constexpr size_t kChainSlots = 16;
constexpr size_t kChainStates = 64;
constexpr size_t kChainEdges = 256;
constexpr size_t kStatePitches = 8;
constexpr size_t kStepSequenceSlots = 32;
constexpr size_t kStepChannels = 16;
constexpr size_t kChannelSteps = 64;

struct ClipNote {
    float start = 0;     // beats from the clip's start
    float duration = 0;  // beats
    uint8_t pitch = 0;
    uint8_t velocity = 0;
};

// The ranges the Piano Roll keeps a clip's loop length and transpose in; a
// clip read from a file is held to them too.
constexpr int32_t kMinClipBars = 1, kMaxClipBars = 32;
constexpr int32_t kMaxClipTranspose = 48;  // semitones either way

struct Clip {
    char name[kStoreNameBytes + 1] = {};
    uint8_t name_len = 0;
    ClipNote notes[kClipNotes] = {};
    uint16_t note_count = 0;
    int32_t length_bars = 4;
    int32_t transpose = 0;
    bool in_use = false;
};

struct ChainState {
    float x = 0, y = 0;
    int16_t pitches[kStatePitches] = {60, 60, 60, 60, 60, 60, 60, 60};
    bool active = false;
    uint8_t pitch_count = 1;  // at most kStatePitches
    uint8_t vel_min = 80;
    uint8_t vel_max = 120;
};

struct ChainEdge {
    float weight = 1;
    bool active = false;
    uint8_t from = 0;  // state slots
    uint8_t to = 0;
};

struct Chain {
    char name[kStoreNameBytes + 1] = {};
    uint8_t name_len = 0;
    ChainState states[kChainStates];
    ChainEdge edges[kChainEdges];
    bool in_use = false;
    bool temporal = true;
    bool beat_snap = true;
};

struct StepChannel {
    uint8_t velocities[kChannelSteps] = {};  // 0 = step off
    uint8_t length = 16;                     // 1..kChannelSteps
    uint8_t note = 60;
    bool mute = false;
    bool solo = false;
    uint8_t velocity_rand = 0;
    uint8_t timing_rand = 0;
};

struct StepSequence {
    char name[kStoreNameBytes + 1] = {};
    uint8_t name_len = 0;
    StepChannel channels[kStepChannels];
    uint8_t num_channels = 8;  // at most kStepChannels
    uint8_t group_size = 4;
    bool in_use = false;
};

struct SequenceStores {
    Clip clips[kClipSlots];
    Chain chains[kChainSlots];
    StepSequence step_sequences[kStepSequenceSlots];
};

// GUI thread: the edit copy.
SequenceStores& sequenceStores();

// GUI thread: hands the edit copy as it is now to the audio thread. Call it
// after every change of the edit copy.
void publishSequenceStores();

// Audio thread (the one reader): the newest published stores, which stay
// unchanged until the next call.
const SequenceStores& audioSequenceStores();

// Every slot empty: channel k of an empty step sequence plays note 60 + k.
void resetStores(SequenceStores& s);
// What an empty step-sequence slot holds (also the start of a new sequence).
StepSequence initialStepSequence();

// The slot in use with this name, or null.
const Clip* findClip(const SequenceStores& s, std::string_view name);
const Chain* findChain(const SequenceStores& s, std::string_view name);
const StepSequence* findStepSequence(const SequenceStores& s, std::string_view name);

// Copies at most kStoreNameBytes of a name into a slot's buffer.
void setStoreName(char (&buf)[kStoreNameBytes + 1], uint8_t& len, std::string_view name);

// Names a newly made slot "<prefix> <slot + 1>" ("Clip 3", "Seq 1").
void nameNewSlot(char (&buf)[kStoreNameBytes + 1], uint8_t& len, std::string_view prefix, size_t slot);

// Makes the first free slot of a store: reset to `fresh`, in use and named
// after its place. None when every slot is in use (nothing changes then).
template <class T, size_t N>
std::optional<size_t> claimFreeSlot(T (&slots)[N], const T& fresh, std::string_view prefix) {
    for (size_t i = 0; i < N; ++i) {
        if (slots[i].in_use) continue;
        slots[i] = fresh;
        slots[i].in_use = true;
        nameNewSlot(slots[i].name, slots[i].name_len, prefix, i);
        return i;
    }
    return std::nullopt;
}

}  // namespace vt
