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

// The note's box follows its size as saved and its text field the box below
// the top row. The grip keeps a size at 4 cells or more, but a file may hold
// less; a size past what a box can show (one byte) is shown at the most.
void guiPorts(NodeGUI* gui, Node* node) {
    const auto& s = node->stateAs<State>();
    gui->width = static_cast<uint8_t>(std::clamp(s.note_width, 1, 255));
    gui->height = static_cast<uint8_t>(std::clamp(s.note_height, 1, 255));
    if (gui->widgets.empty()) return;
    gui->widgets[0].rect.w = gui->width;
    gui->widgets[0].rect.h = static_cast<float>(gui->height - 1);
}

Error setupGUI(NodeGUI& gui, Node& node, Allocator&) {
    guiPorts(&gui, &node);
    return Error::None;
}

}  // namespace TextNote

}  // namespace vt
