#include <gtest/gtest.h>

#include "editor/editor_state.h"
#include "engine/memory.h"
#include "engine/test_support.h"

namespace vt {
namespace {

size_t chunkCount(const Arena& a) {
    size_t n = 0;
    for (const Arena::Chunk* c = a.chunks; c; c = c->next) ++n;
    return n;
}

// Panels live in the GUI arena; dropping them all (a load, a new project)
// gives the arena back, so rebuilding panels over and over keeps reusing the
// same memory instead of growing until it runs out.
TEST(PanelArena, ClearingThePanelsGivesTheirMemoryBack) {
    test::WiredGraph wg;
    std::vector<NodeId> ids;
    for (int i = 0; i < 50; ++i) ids.push_back(wg.add(NodeType::Mixer));
    EditorState editor;
    editor.graph = &wg.g();
    clearPanels(editor);
    size_t after_first = 0;
    for (int cycle = 0; cycle < 20; ++cycle) {
        for (int rebuild = 0; rebuild < 20; ++rebuild)
            for (NodeId id : ids) editor.gui_nodes[id] = *dispatchSetupGUI(wg.node(id), 0, 0);
        if (cycle == 0) after_first = chunkCount(guiArena());
        clearPanels(editor);
        EXPECT_TRUE(editor.gui_nodes.empty());
    }
    EXPECT_EQ(chunkCount(guiArena()), after_first);
}

}  // namespace
}  // namespace vt
