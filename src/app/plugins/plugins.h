#pragma once
#include <cstddef>
#include <cstdint>

#include "nodes/common/plugin_registry.h"

namespace vt {

// Loads every regular file in `dir` (or symbolic link to one) whose name ends
// in ".so", checks its descriptor and registers it. A module that fails is
// logged with the reason (the loader's own text when the system refuses the
// file), unloaded and skipped; a module whose id is already registered is
// logged with both file names and registered too. A `dir` that is missing, not
// a folder or unreadable is logged; the scan itself never fails.
void loadPlugins(const char* dir = "plugins");

// The file name (in its folder) of the module registered at `index`.
const char* pluginFileName(uint16_t index);

// Unloads every registered module and empties the registry. Every plugin node
// must have been released before.
void unloadPlugins();

}  // namespace vt
