#include "nodes/control/utility.h"

#include <algorithm>

#include "engine/globals.h"
#include "nodes/common/frame.h"
#include "nodes/common/node_gui.h"

namespace vt {

namespace Feedback {

// Runs before whatever feeds it inside a loop, so it passes on last block's
// signal.
void process(Node* node) {
    AudioBuffer& out = audioOut(*node, 0);
    if (!inputConnected(*node, 0)) {
        clearAudio(out);
        return;
    }
    const AudioBuffer& src = audioIn(*node, 0);
    std::copy_n(src.left.data(), block_size, out.left.data());
    std::copy_n(src.right.data(), block_size, out.right.data());
}

}  // namespace Feedback

namespace TextNote {

void configureText(WidgetConfig& config, void* state) {
    auto& s = *static_cast<State*>(state);
    config.text_field.multiline = true;
    config.text_field.resize_width = &s.note_width;
    config.text_field.resize_height = &s.note_height;
}

namespace {

// A box of w x h cells with the text field below its top row. A size past
// what a box holds (one byte) is shown at the most.
void showSize(NodeGUI& gui, int32_t w, int32_t h) {
    gui.width = static_cast<uint8_t>(std::clamp(w, 1, 255));
    gui.height = static_cast<uint8_t>(std::clamp(h, 1, 255));
    if (gui.widgets.empty()) return;
    gui.widgets[0].rect.w = gui.width;
    gui.widgets[0].rect.h = static_cast<float>(gui.height - 1);
}

}  // namespace

// Every frame the note's box follows its size, at least 4 x 4 cells.
void guiPorts(NodeGUI* gui, Node* node) {
    const auto& s = node->stateAs<State>();
    showSize(*gui, std::max(s.note_width, 4), std::max(s.note_height, 4));
}

// The panel is built at the size as saved.
Error setupGUI(NodeGUI& gui, Node& node, Allocator&) {
    const auto& s = node.stateAs<State>();
    showSize(gui, s.note_width, s.note_height);
    return Error::None;
}

}  // namespace TextNote

}  // namespace vt
