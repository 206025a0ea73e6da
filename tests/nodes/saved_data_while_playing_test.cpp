// Unsaved changes are found by comparing what a save would write: that only
// works while running the graph changes nothing a save writes of any node.
#include <gtest/gtest.h>

#include "nodes/type_feeds.h"
#include "patch/json.h"
#include "patch/node_data.h"

namespace vt {
namespace {

std::string savedText(const Node& n) {
    JsonWriter w;
    writeNodeData(w, snapshotNodeData(n));
    return w.out;
}

TEST(SavedDataWhilePlaying, EveryTypeFedAndRunningKeepsWhatASaveWrites) {
    test::RingGraph b(256);
    test::TypeFeeds feeds(b);
    const auto nodes = test::addEveryTypeFed(b, feeds);
    std::vector<std::string> before;
    for (auto [type, id] : nodes) before.push_back(b.node(id).id == id ? savedText(b.node(id)) : "");
    // About two seconds: clocks tick, sequencers step, envelopes run.
    for (int i = 0; i < 400; ++i) processBlock(*b.g);
    for (size_t i = 0; i < nodes.size(); ++i) {
        const auto [type, id] = nodes[i];
        if (b.node(id).id == id) {
            EXPECT_EQ(before[i], savedText(b.node(id))) << nodeTypeName(type);
        }
    }
}

}  // namespace
}  // namespace vt
