#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/plugins/plugin_abi.h"

namespace vt {

constexpr uint16_t kMaxPlugins = 256;

struct PluginRegistryEntry {
    const PluginDescriptor* descriptor = nullptr;
    void* module = nullptr;  // the loaded library
    char* id = nullptr;      // the host's own copy, zero-terminated
    size_t id_len = 0;
    char* file = nullptr;    // the module's file name in the folder, zero-terminated
    size_t file_len = 0;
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

// Loads every regular file in `dir` (or symbolic link to one) whose name ends
// in ".so", checks its descriptor and registers it. A module that fails is
// logged with the reason (the loader's own text when the system refuses the
// file), unloaded and skipped; a module whose id is already registered is
// logged with both file names and registered too. A `dir` that is missing, not
// a folder or unreadable is logged; the scan itself never fails.
void loadPlugins(const char* dir = "plugins");

// Unloads every registered module and empties the registry. Every plugin node
// must have been released before.
void unloadPlugins();

// The registry index of the plugin with this id; when two modules share an id
// the one loaded later wins.
std::optional<uint16_t> pluginIndexForId(std::string_view id);

}  // namespace vt
