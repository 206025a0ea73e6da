#pragma once
// The patch document: the whole editor state as one minified JSON object
// (graph, layout, subpatch tree, tempo, root pitch and the three sequencing
// stores), its writer and its reader.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/node.h"
#include "nodes/common/sequence_stores.h"
#include "patch/node_data.h"

namespace vt {

constexpr uint32_t kPatchFormatVersion = 1;

struct NodeSnapshot {
    NodeId id = 0;
    NodeType node_type = NodeType::Empty;
    NodeData data;
};

struct PatchConnection {
    NodeId source_node = 0;
    uint8_t source_port = 0;
    NodeId target_node = 0;
    uint8_t target_port = 0;
    uint8_t source_signal_type = 0;  // PortKind numbers when saved
    uint8_t target_signal_type = 0;
    bool operator==(const PatchConnection&) const = default;
};

struct GridPosition {
    int32_t x = 0, y = 0;
    bool operator==(const GridPosition&) const = default;
};

struct LayoutEntry {
    NodeId node_id = 0;
    GridPosition position;
    uint16_t subpatch_id = 0;
    std::string visible_mod_ports;  // input-port indices, one byte each
    bool operator==(const LayoutEntry&) const = default;
};

// The largest subpatch id a document holds: the next id, one past the
// largest, must not wrap to 0, the top level.
inline constexpr uint16_t kMaxSubpatchId = UINT16_MAX - 1;

struct PatchSubpatchEntry {
    uint16_t id = 0;
    uint16_t parent_id = 0;
    std::string name;
    int8_t override_width = -1;
    int8_t override_height = -1;
    bool operator==(const PatchSubpatchEntry&) const = default;
};

struct PatchClip {
    std::string name;
    std::vector<ClipNote> notes;
    int32_t length_bars = 0;
    int32_t transpose = 0;
};

struct PatchChainState {
    float x = 0, y = 0;
    std::vector<int16_t> pitches;
    uint8_t pitch_count = 0;
    uint8_t vel_min = 80;
    uint8_t vel_max = 120;
};

struct PatchChainEdge {
    uint8_t from = 0;  // positions in the chain's written states
    uint8_t to = 0;
    float weight = 0;
};

struct PatchChain {
    std::string name;
    bool temporal = true;
    bool beat_snap = true;
    std::vector<PatchChainState> states;
    std::vector<PatchChainEdge> edges;
};

struct PatchStepChannel {
    std::vector<uint8_t> steps;  // velocities of the first `length` steps
    uint8_t length = 0;
    uint8_t note = 0;
    bool mute = false;
    bool solo = false;
    uint8_t velocity_rand = 0;
    uint8_t timing_rand = 0;
};

struct PatchStepSequence {
    std::string name;
    std::vector<PatchStepChannel> channels;
    uint8_t num_channels = 8;
    uint8_t group_size = 4;
};

// What is written (the save record) and what reading gives back (the graph
// state): after reading, `nodes` holds only the nodes that can be made and
// `connections` only those between them.
struct PatchDocument {
    uint32_t version = kPatchFormatVersion;
    std::vector<NodeSnapshot> nodes;
    std::vector<PatchConnection> connections;
    std::vector<LayoutEntry> layout;
    std::vector<PatchSubpatchEntry> subpatches;
    float bpm = 120;
    uint8_t root_pitch = 60;
    std::vector<PatchClip> clips;
    std::vector<PatchChain> chains;
    std::vector<PatchStepSequence> step_sequences;
    // Reading only: nodes dropped (unknown or unregistered type, unreadable
    // item, duplicate id).
    uint32_t skipped_nodes = 0;
};

// The minified document text.
std::string stringifyPatch(const PatchDocument& doc);

// Whether the reader takes these subpatch entries: Overflow when an id is
// above kMaxSubpatchId. Writers check it too, so that no file is written that
// cannot be opened again.
Error checkSubpatchIds(const std::vector<PatchSubpatchEntry>& subpatches);

// Reads a document text: the version probe, the migration of version-0
// documents, the typed reading, then each node on its own (a node that cannot
// be read is dropped, logged and counted, and so are its connections). Logs
// every step; a document that cannot be read fails as a whole.
Result<PatchDocument> deserializeGraphState(std::string_view text);

// The store lists of a document from the stores, and back. Loading replaces
// every store; entries beyond the slots, notes, states, pitches, edges,
// channels and steps beyond their caps are dropped; counts read from the
// document are held to their tables.
void storesToDocument(const SequenceStores& s, PatchDocument& doc);
void documentToStores(const PatchDocument& doc, SequenceStores& s);

}  // namespace vt
