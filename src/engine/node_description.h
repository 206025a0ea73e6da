#pragma once
// The description of a node type as the engine receives it: ports, knobs,
// persistent fields, the state record's size and defaults, and the hooks.
// The node families write one per type (with the builders of
// nodes/common/node_description.h) and hand the engine the whole table at start-up.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/error.h"
#include "engine/memory.h"
#include "engine/node.h"
#include "engine/node_types.h"

namespace vt {

struct WidgetConfig;

// What a persistent field of a state record holds. The patch payloads,
// applying saved data, panels and the inspector read and write fields by
// their kind.
enum class FieldKind : uint8_t {
    Float,        // float
    Bool,         // bool
    U8,           // uint8_t
    I8,           // int8_t
    U16,          // uint16_t
    I32,          // int32_t
    U64,          // uint64_t
    Enum,         // int32_t, stored in files by value name
    ModParam,     // a modulatable float knob
    IntModParam,  // a modulatable integer knob
    BoolParam,    // a modulatable switch
    FixedText,    // exactly `count` bytes
    Text,         // up to `count` bytes, with the count in use beside it
    Records,      // `count` records of `stride` bytes, each with the fields `members`
};

// One persistent field: its key as patch files write it, where it lives in
// the state record and its kind. An array of a kind has `count` elements;
// for a text, `count` is its byte capacity. An array of arrays (a wavetable's
// frames) lies flat in memory as `rows` rows of count / rows elements.
struct FieldDesc {
    const char* key = "";
    FieldKind kind = FieldKind::Float;
    uint16_t count = 1;
    uint16_t rows = 1;
    bool is_array = false;
    void* (*at)(void* state) = nullptr;
    // Text only: the uint64_t count of bytes in use.
    void* (*length_at)(void* state) = nullptr;
    // Enum only: the value names, in value order.
    std::span<const char* const> names{};
    // Modulatable kinds only: links the parameter at `field` to input `input`.
    void (*link_modulation)(void* field, uint8_t input) = nullptr;
    // Records only: the fields of one record, their `at` taking the record.
    const FieldDesc* members = nullptr;
    uint16_t member_count = 0;
    uint32_t stride = 0;
    // A payload without this key fails with MissingField.
    bool required = false;
    // Integer kinds: a value read (within its type's range) is then held to
    // low..high.
    bool held = false;
    int32_t low = 0, high = 0;
    // Enum only: the entry whose name stands for a value outside the names,
    // so that every value saved reads back.
    uint8_t outside_entry = 0;
    // Enum and I32 only: a run-time member that a load sets to the loaded
    // value too, for a type whose run acts once on each new value: a loaded
    // value is not a new choice.
    void* (*load_follower)(void* state) = nullptr;

    constexpr FieldDesc requiredKey() const {
        FieldDesc f = *this;
        f.required = true;
        return f;
    }
    constexpr FieldDesc heldOnRead(int32_t lo, int32_t hi) const {
        FieldDesc f = *this;
        f.held = true;
        f.low = lo;
        f.high = hi;
        return f;
    }
    constexpr FieldDesc outsideWrittenAs(uint8_t entry) const {
        FieldDesc f = *this;
        f.outside_entry = entry;
        return f;
    }

    template <class T>
    T* in(void* state) const { return static_cast<T*>(at(state)); }
};

// What a type's setup hook is given besides its node.
struct CreateContext {
    Allocator& alloc;
    BufferPool* pool;
    uint16_t plugin_index = 0;  // the plugin registry entry a plugin node hosts
};
using SetupHook = Error (*)(Node& node, CreateContext& ctx);

// A panel widget that is not one of the knobs: a display, a button, a picker,
// a text field. `kind` and `tag` are a WidgetKind and a ValueTag; `at` finds
// what the value refers to in the state (a Text's buffer, with `length_at`
// its byte count and `capacity` its size); `configure` sets what differs
// from the kind's default configuration.
struct PanelWidgetDesc {
    uint8_t kind = 0;
    uint8_t tag = 0;
    const char* label = "";
    float x = 0, y = 0, w = 0, h = 0;
    void* (*at)(void* state) = nullptr;
    uint32_t offset = 0;  // bytes past `at`: an element of an array
    void* (*length_at)(void* state) = nullptr;
    uint32_t capacity = 0;
    void (*configure)(WidgetConfig& config, void* state) = nullptr;
    // Its place in the panel's widget list; past the end: after the knobs.
    uint8_t slot = 0xFF;
};

// Finishes a panel built from the description where the panel depends on the
// node (ports shown by its state, a box sized by its contents). It may take
// storage from the GUI arena; a failure is OutOfMemory.
using PanelSetupHook = Error (*)(NodeGUI& gui, Node& node, Allocator& gui_arena);

// A saved payload as a hand-written payload hook sees it: members by key,
// each an unsigned integer or a byte text. The patch writer and reader fill
// in the functions; a hook never sees the file format itself.
struct PayloadWriter {
    void* out = nullptr;
    void (*text)(void* out, const char* key, const uint8_t* bytes, size_t n) = nullptr;
    void (*integer)(void* out, const char* key, uint64_t value) = nullptr;
};
struct PayloadReader {
    void* in = nullptr;
    // Each sets `found` and fills the value when the payload holds the key; an
    // error is a malformed value (the node is then dropped).
    Error (*text)(void* in, const char* key, std::string& bytes, bool& found) = nullptr;
    Error (*integer)(void* in, const char* key, uint64_t max, uint64_t& value, bool& found) = nullptr;
};

// A type whose saved payload the field list cannot describe hands its own
// payload functions; all four work on a payload record that is a state record
// of the type. `snapshot_payload` copies the saved part of a live state into
// a record, `apply_payload` copies a loaded record into a freshly made node.
struct PayloadHooks {
    void (*snapshot_payload)(const void* live, void* record) = nullptr;
    void (*apply_payload)(const void* record, void* live) = nullptr;
    void (*write_payload)(const void* record, PayloadWriter& w) = nullptr;
    Error (*read_payload)(PayloadReader& r, void* record) = nullptr;
};

// The hooks a node of the type gets. `setup` runs once when a node is made,
// after its ports, state and modulation links; a type with resources of its
// own (a private buffer, ports known only at run time) takes them there. A
// setup that fails gives back what it took; what it stored in the node
// (ports, state) is given back by the caller.
struct NodeHooks {
    NodeHook process = nullptr;
    NodeHook pause = nullptr;
    NodeHook resume = nullptr;
    NodeHook connections_changed = nullptr;
    NodeHook release = nullptr;
    GuiPortsHook gui_ports = nullptr;
    NodeHook restore = nullptr;
    // Ends every note the node holds from its Note inputs, as their note-offs
    // would. The engine calls it when a Note input loses its source (the
    // cable removed, its source node deleted, a portal channel gone or
    // renamed), where the graph may be changed: between blocks.
    NodeHook end_notes = nullptr;
    SetupHook setup = nullptr;
    PanelSetupHook setup_gui = nullptr;
    PayloadHooks payload{};  // only for an irregular payload
};

struct NodeTypeSpec {
    NodeType type = NodeType::Empty;
    const char* description = "";
    std::span<const PortDesc> ports{};
    std::span<const FieldDesc> fields{};
    std::span<const ParamDesc> params{};
    // Panel widgets after the knobs, in list order.
    std::span<const PanelWidgetDesc> panel{};
    NodeHooks hooks{};
    // The state record: its size and alignment, and the function that builds
    // its defaults in place (none for a stateless type).
    uint32_t state_size = 0;
    uint32_t state_align = 1;
    void (*init_state)(void* state) = nullptr;
    uint8_t flags = 0;  // NodeFlags every node of the type starts with

    const FieldDesc* field(const char* key) const;

    constexpr NodeTypeSpec withPanel(std::span<const PanelWidgetDesc> widgets) const {
        NodeTypeSpec s = *this;
        s.panel = widgets;
        return s;
    }
};

// The table of every type that can be made, indexed by NodeType; null where a
// type cannot be made in this build. The node families fill it and the
// program installs it once before the first graph is built.
using NodeTypeTable = std::span<const NodeTypeSpec* const, kNodeTypeCount>;
void setNodeTypeTable(NodeTypeTable table);

// The installed description of a type, or null.
const NodeTypeSpec* nodeTypeSpec(NodeType t);

}  // namespace vt
