#pragma once
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/plugin_abi.h"

namespace vt {

constexpr size_t kPluginIdBytes = 128;

// "error: Plugin index <index> not found in registry"
void logPluginIndexNotFound(uint16_t index);

namespace PluginNode {

// The node's state. The first seven fields are what a patch file saves.
struct State {
    uint8_t* params = nullptr;      // the state block, whose first param_size bytes are saved
    uint16_t plugin_index = 0;
    uint16_t loaded_param_len = 0;  // valid bytes in param_data after a patch load
    uint16_t param_size = 0;        // min(descriptor param_size, 256)
    uint8_t plugin_id[kPluginIdBytes] = {};  // not zero-terminated
    uint8_t plugin_id_len = 0;
    uint8_t param_data[PLUGIN_MAX_PARAM_BYTES] = {};
    const PluginDescriptor* descriptor = nullptr;
    uint8_t* state_block = nullptr;  // what the plugin's functions receive
    uint16_t index = 0;
};

// Hosts registry entry ctx.plugin_index: its ports, its state block with the
// widgets' defaults. Every hook forwards to the plugin's own function.
Error setup(Node& node, CreateContext& ctx);

void process(Node* node);
void pause(Node* node);
void resume(Node* node);
void connectionsChanged(Node* node);
void release(Node* node);
// After a patch load has filled the saved parameter bytes into the state:
// copies them into the plugin's state block.
void restore(Node* node);

// The saved payload: "plugin_id", "plugin_index" and the parameter bytes as
// "param_data" in lowercase hexadecimal (left out when the plugin keeps none).
// A snapshot copies the parameter bytes out of the plugin's block, so writing
// never reads the live plugin.
void snapshotPayload(const void* live, void* record);
void applyPayload(const void* record, void* live);
void writePayload(const void* record, PayloadWriter& w);
Error readPayload(PayloadReader& r, void* record);

// The node's panel from its plugin's widget and port tables and box size.
// Plugin widgets hold plain values, never modulatable parameters, so the
// panel lists no parameters for the inspector.
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);

// The context that every call into the plugin receives.
PluginHostContext hostContext(Node* node);

// The ports and the saved payload come from the plugin, not from this
// description.
inline constexpr NodeTypeSpec spec =
    nodeType<State>(NodeType::PluginNode, "External plugin node", {}, {}, {},
                    {.process = process, .pause = pause, .resume = resume, .connections_changed = connectionsChanged,
                     .release = release, .restore = restore, .setup = setup, .setup_gui = setupGUI,
                     .payload = {snapshotPayload, applyPayload, writePayload, readPayload}});

}  // namespace PluginNode

}  // namespace vt
