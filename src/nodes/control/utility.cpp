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

// The note's box follows its saved size, at least 4 x 4 cells.
void guiPorts(NodeGUI* gui, Node* node) {
    const auto& s = node->stateAs<State>();
    gui->width = static_cast<uint8_t>(std::clamp(s.note_width, 4, 255));
    gui->height = static_cast<uint8_t>(std::clamp(s.note_height, 4, 255));
}

}  // namespace TextNote

}  // namespace vt
