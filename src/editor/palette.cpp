/*
 * Builds one node-type list per palette category, holding the types whose category bits match,
 * each sorted by display name with ASCII case ignored. buildPaletteLists fills the static lists
 * that paletteLists returns.
 */
#include "editor/palette.h"

#include <algorithm>

namespace vt {

namespace {

// Only A–Z are lowered; every other byte, UTF-8 included, compares as it is.
unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

}  // namespace

bool sortNodeTypesByName(NodeType a, NodeType b) {
    std::string_view x = nodeDisplayName(a), y = nodeDisplayName(b);
    size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char cx = fold(static_cast<unsigned char>(x[i])), cy = fold(static_cast<unsigned char>(y[i]));
        if (cx != cy) return cx < cy;
    }
    // Names equal up to the shorter length put the shorter first, so "Add" sorts before "adder".
    return x.size() < y.size();
}

void sortPaletteCategory(std::span<NodeType> list) { std::stable_sort(list.begin(), list.end(), sortNodeTypesByName); }

Error buildPaletteLists(PaletteLists& lists) {
    std::span<const PaletteCategory> cats = paletteCategories();
    for (size_t c = 0; c < cats.size() && c < kPaletteCategoryCount; ++c) {
        const uint64_t mask = categoryBit(cats[c].bit) & kCategoryMask;
        std::vector<NodeType>& list = lists[c];
        list.clear();
        // Starts at 1, so type 0 never enters a list. Ids pushed in ascending order plus the
        // stable sort keep case-equal names in id order.
        for (uint16_t t = 1; t < kNodeTypeCount; ++t)
            if (getNodeTypeInfo(static_cast<NodeType>(t)).categories & mask) list.push_back(static_cast<NodeType>(t));
        sortPaletteCategory(list);
    }
    return Error::None;
}

PaletteLists& paletteLists() {
    static PaletteLists lists;
    return lists;
}

}  // namespace vt
