#pragma once
// The plugin modules loaded at start-up, as the plugin node type and the
// editor see them. The loader (app/plugins) fills the registry.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "nodes/common/plugin_abi.h"

namespace vt {

constexpr uint16_t kMaxPlugins = 256;

struct PluginRegistryEntry {
    const PluginDescriptor* descriptor = nullptr;
    void* module = nullptr;  // the loaded library
    char* id = nullptr;      // the host's own copy, zero-terminated
    size_t id_len = 0;
    bool in_use = false;
};

// The modules loaded at start-up, in load order. Written only by loadPlugins
// and unloadPlugins, before the audio stream starts and after it has closed,
// so the editor and the audio thread read it without locks.
struct PluginRegistry {
    bool initialised = false;
    uint16_t count = 0;
    PluginRegistryEntry entries[kMaxPlugins];
};

PluginRegistry& pluginRegistry();

// The registry index of the plugin with this id; when two modules share an id
// the one loaded later wins.
std::optional<uint16_t> pluginIndexForId(std::string_view id);

// The name a plugin goes by in the palette and on its node's box: its own,
// or "Plugin" when it gives none.
std::string_view pluginDisplayName(const PluginDescriptor& d);

// The bytes of the value a widget of this kind shows and edits in the state
// block; 0 for a label, which shows none. The loader refuses a module whose
// values do not lie inside the block, so only a kind with a value may form an
// address from its offset.
size_t pluginWidgetValueSize(uint8_t kind);

}  // namespace vt
