/*
 * Checks the node type catalogue. Tags map back to types only by exact, case-sensitive match, and
 * every type's display name and type name round-trip through the catalogue. Category bits must
 * stay inside kCategoryMask, and the 28 palette entries group types by those bits. paletteMembers
 * gathers, in enum order, every type whose categories include the bit of the palette entry with
 * the given name.
 */
#include <gtest/gtest.h>

#include "engine/node_types.h"

namespace vt {
namespace {

TEST(Catalogue, TagsMatchIdentifiersExactly) {
    struct Case {
        const char* tag;
        std::optional<NodeType> want;
    };
    // A lowercase tag, a trailing space, a bare prefix and the empty string all miss, while Empty
    // is itself a valid tag.
    const Case cases[] = {
        {"AudioOutput", NodeType::AudioOutput}, {"PluginNode", NodeType::PluginNode},
        {"Empty", NodeType::Empty},             {"HighpassFilter", NodeType::HighpassFilter},
        {"audiooutput", std::nullopt},          {"AudioOutput ", std::nullopt},
        {"Plugin", std::nullopt},               {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(nodeTypeFromTag(c.tag), c.want) << c.tag;
    // Pins two enum values, so reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(NodeType::AudioOutput), 1);
    EXPECT_EQ(static_cast<int>(NodeType::PluginNode), 184);
}

TEST(Catalogue, NamesAndRows) {
    EXPECT_EQ(nodeDisplayName(NodeType::Panner), "Pan");
    EXPECT_EQ(nodeTypeName(NodeType::Panner), "Panner");
    EXPECT_EQ(nodeDisplayName(NodeType::PluginNode), "Plugin");
    // Runs over every type from 0, Empty included.
    for (uint16_t i = 0; i < kNodeTypeCount; ++i) {
        auto t = static_cast<NodeType>(i);
        NodeTypeInfo info = getNodeTypeInfo(t);
        ASSERT_EQ(nodeDisplayName(t), info.name);
        // Turning a type into its name and back must give the same type.
        ASSERT_EQ(nodeTypeFromTag(nodeTypeName(t)), t);
        ASSERT_EQ(info.categories & ~kCategoryMask, 0u);
    }
    NodeTypeInfo mixer = getNodeTypeInfo(NodeType::Mixer);
    EXPECT_EQ(mixer.width, 11);
    EXPECT_EQ(mixer.height, 31);
    EXPECT_FALSE(getNodeTypeInfo(NodeType::PortalIn).show_title);
    EXPECT_TRUE(getNodeTypeInfo(NodeType::Gain).show_title);
}

std::vector<NodeType> paletteMembers(const char* name) {
    std::vector<NodeType> v;
    for (const PaletteCategory& pc : paletteCategories()) {
        if (std::string_view(pc.name) != name) continue;
        // Starts at 1 so Empty is never listed as a palette member.
        for (uint16_t i = 1; i < kNodeTypeCount; ++i)
            if (getNodeTypeInfo(static_cast<NodeType>(i)).categories & categoryBit(pc.bit))
                v.push_back(static_cast<NodeType>(i));
    }
    return v;
}

TEST(Catalogue, PaletteCategories) {
    EXPECT_EQ(paletteCategories().size(), 28u);
    EXPECT_EQ(paletteMembers("Mixers"), (std::vector<NodeType>{NodeType::Mixer, NodeType::MiniMixer}));
    EXPECT_EQ(paletteMembers("Compression"), (std::vector<NodeType>{NodeType::Limiter}));
    // Types whose only categories have no palette entry appear nowhere.
    for (NodeType t : {NodeType::GateExtend, NodeType::Humanizer, NodeType::ChangeDetect, NodeType::DrumRackGatePack}) {
        // shown gathers the bits of every palette entry; each listed type must share none of them.
        uint64_t shown = 0;
        for (const PaletteCategory& pc : paletteCategories()) shown |= categoryBit(pc.bit);
        EXPECT_EQ(getNodeTypeInfo(t).categories & shown, 0u) << nodeTypeName(t);
    }
}

}  // namespace
}  // namespace vt
