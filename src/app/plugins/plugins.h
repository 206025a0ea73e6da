#pragma once
#include <cstddef>
#include <cstdint>

#include "nodes/common/plugin_registry.h"

namespace vt {

// Loads every regular file in `dir` whose name ends in ".so", checks its
// descriptor and registers it. A module that fails is logged, unloaded and
// skipped; the scan itself never fails.
void loadPlugins(const char* dir = "plugins");

// Unloads every registered module and empties the registry. Every plugin node
// must have been released before.
void unloadPlugins();

}  // namespace vt
