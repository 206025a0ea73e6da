// The per-type tables: each node type's create function and its catalogue
// rows (description, ports, knobs). Node families declare theirs in their
// own headers; this file puts them in NodeType order.
#include "app/plugins/plugin_node.h"
#include "engine/node_create.h"
#include "engine/node_types.h"
#include "nodes/audio/io.h"
#include "nodes/audio/mixers.h"
#include "nodes/audio/stereo.h"
#include "nodes/control/arithmetic.h"
#include "nodes/control/converters.h"
#include "nodes/control/global_context.h"
#include "nodes/control/portals.h"

namespace vt {

namespace {

Result<Node> createEmpty(NodeId id, Allocator& alloc, BufferPool* pool) {
    return buildNodeFromRow(NodeType::Empty, id, alloc, pool);
}

struct TypeEntry {
    CreateFn create = nullptr;
    NodeTypeRows rows{};
};

struct TypeTable {
    TypeEntry entries[kNodeTypeCount];

    TypeTable() {
        set(NodeType::Empty, createEmpty, {"empty, hopefully the user never sees this one lol", {}, {}});
#define VT_SET(Name) set(NodeType::Name, Name::create, Name::rows)
        // Audio input and output, gain, pan and mixers, stereo utilities
        VT_SET(AudioOutput);
        VT_SET(AudioInput);
        VT_SET(Gain);
        VT_SET(Panner);
        VT_SET(Mixer);
        VT_SET(MiniMixer);
        VT_SET(StereoMerge);
        VT_SET(StereoWidener);
        VT_SET(StereoSplit);
        VT_SET(MSEncode);
        VT_SET(MSDecode);
        // Converters
        VT_SET(AudioToControl);
        VT_SET(ControlToAudio);
        VT_SET(ControlToInteger);
        VT_SET(ControlToGate);
        VT_SET(GateToControl);
        VT_SET(Pitch2Frequency);
        VT_SET(Pitch);
        // Arithmetic
        VT_SET(Add);
        // Global context
        VT_SET(GlobalClock);
        VT_SET(GlobalClockReset);
        VT_SET(GlobalPitch);
        VT_SET(GlobalContext);
        // Portals, subpatch boundary and controls
        VT_SET(PortalIn);
        VT_SET(PortalOut);
        VT_SET(SubpatchInput);
        VT_SET(SubpatchOutput);
        VT_SET(SubpatchContainer);
        VT_SET(SubpatchKnob);
        VT_SET(SubpatchSlider);
        VT_SET(SubpatchButton);
        VT_SET(SubpatchSwitch);
        VT_SET(SubpatchIntKnob);
        VT_SET(Feedback);
        VT_SET(TextNote);
        // Plugins
        VT_SET(PluginNode);
#undef VT_SET
    }
    void set(NodeType t, CreateFn fn, NodeTypeRows rows) {
        entries[static_cast<uint16_t>(t)] = TypeEntry{fn, rows};
    }
};

const TypeTable& table() {
    static const TypeTable t;
    return t;
}

}  // namespace

CreateFn nodeCreateFn(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    return i < kNodeTypeCount ? table().entries[i].create : nullptr;
}

const NodeTypeRows& nodeTypeRows(NodeType t) {
    uint16_t i = static_cast<uint16_t>(t);
    return table().entries[i < kNodeTypeCount ? i : 0].rows;
}

}  // namespace vt
