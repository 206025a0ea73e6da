#pragma once
#include <array>
#include <span>
#include <vector>

#include "engine/error.h"
#include "engine/node_types.h"

namespace vt {

constexpr size_t kPaletteCategoryCount = 28;

// The palette's node types per category, in palette order; built once at
// start-up.
using PaletteLists = std::array<std::vector<NodeType>, kPaletteCategoryCount>;

// Palette order: display names compared byte by byte with ASCII letters
// folded to lower case; a name that is a prefix of another comes first.
bool sortNodeTypesByName(NodeType a, NodeType b);
void sortPaletteCategory(std::span<NodeType> list);

Error buildPaletteLists(PaletteLists& lists);
PaletteLists& paletteLists();

}  // namespace vt
