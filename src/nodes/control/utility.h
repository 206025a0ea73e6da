#pragma once
// Feedback, which lets a cable close a loop, and the text note that annotates
// a patch.
#include <cstdint>

#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"

namespace vt {

namespace Feedback {
inline constexpr PortDesc ports[] = {audioInPort("In", 0), audioOutPort("Out", 0)};
void process(Node* node);
inline constexpr NodeTypeSpec spec = nodeType(
    NodeType::Feedback, "Breaks feedback loops with a 1-buffer-cycle delay", ports, {.process = process}, kBreaksLoop);
}  // namespace Feedback

namespace TextNote {
struct State {
    uint64_t text_len = 0;
    int32_t note_width = 8;  // grid cells
    int32_t note_height = 6;
    char text[257] = {};  // up to 256 bytes and a zero byte after them
};
inline constexpr FieldDesc fields[] = {
    textField<&State::text, &State::text_len, true>("text"),
    field<&State::note_width>("note_width"),
    field<&State::note_height>("note_height"),
};
void configureText(WidgetConfig& config, void* state);
// One text field over the box below its top row; its corner grip resizes the note.
inline constexpr PanelWidgetDesc panel[] = {
    configured(textWidget<&State::text, &State::text_len>(WidgetKind::TextField, {0, 0, 8, 5}), configureText),
};
void guiPorts(NodeGUI* gui, Node* node);
// The panel is built at the note's saved size; guiPorts then keeps it at 4 x 4 or more.
Error setupGUI(NodeGUI& gui, Node& node, Allocator& gui_arena);
inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::TextNote, "Text label for annotating patches", {},
                                                     fields, {}, {.gui_ports = guiPorts, .setup_gui = setupGUI})
                                         .withPanel(panel);
}  // namespace TextNote

}  // namespace vt
