/*
 * Checks the palette's category lists built by buildPaletteLists: the order within a category
 * ignores case, several categories have fixed contents or sizes, and GateExtend is listed in none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/palette.h"

namespace vt {
namespace {

std::vector<std::string> names(const std::vector<NodeType>& list) {
    std::vector<std::string> v;
    for (NodeType t : list) v.emplace_back(nodeDisplayName(t));
    return v;
}

// Gives v.size() for a missing name, since std::find returns end.
size_t indexOf(const std::vector<std::string>& v, const char* name) {
    return static_cast<size_t>(std::find(v.begin(), v.end(), name) - v.begin());
}

// Folding case puts "Mute" before "MVerb", because "mute" sorts before "mverb", and "SIMP Osc"
// before "SoundFont Player"; each list is picked by its fixed category index.
TEST(Palette, CategoriesAreSortedByFoldedName) {
    PaletteLists lists;
    ASSERT_EQ(buildPaletteLists(lists), Error::None);
    auto subpatch = names(lists[25]);
    EXPECT_EQ(subpatch,
              (std::vector<std::string>{"Subpatch", "Subpatch Button", "Subpatch Input", "Subpatch Int Knob",
                                        "Subpatch Knob", "Subpatch Output", "Subpatch Slider", "Subpatch Switch"}));
    auto audio = names(lists[0]);
    EXPECT_LT(indexOf(audio, "Mute"), indexOf(audio, "MVerb"));
    EXPECT_LT(indexOf(audio, "SIMP Osc"), indexOf(audio, "SoundFont Player"));
    EXPECT_LT(indexOf(audio, "Audio Output"), indexOf(audio, "Audio → Control"));
    EXPECT_LT(indexOf(audio, "Env Follower"), indexOf(audio, "EQ-3"));
    EXPECT_LT(indexOf(audio, "Flanger"), indexOf(audio, "FM Oscillator"));
    EXPECT_EQ(audio.size(), 49u);
    auto utility = names(lists[27]);
    EXPECT_EQ(utility.front(), "1→2 Gate");
    EXPECT_LT(indexOf(utility, "2→1 Gate"), indexOf(utility, "Attenuator"));
    EXPECT_NE(indexOf(utility, "Plugin"), utility.size());
    EXPECT_EQ(names(lists[3]), (std::vector<std::string>{"Limiter"}));
    EXPECT_EQ(names(lists[17]), (std::vector<std::string>{"Mini Mixer", "Mixer"}));
    for (const auto& list : lists)
        for (NodeType t : list) EXPECT_NE(t, NodeType::GateExtend);
}

}  // namespace
}  // namespace vt
