#pragma once
// Portal In and Portal Out: a signal sent by channel name instead of a cable.
// The engine keeps the channel map (engine/portals.h); these nodes hold only
// their channel name and compute nothing.
#include "engine/portals.h"
#include "nodes/common/node_description.h"
#include "nodes/common/panel_widgets.h"

namespace vt {

inline constexpr FieldDesc kPortalFields[] = {
    textField<&PortalState::channel_name, &PortalState::channel_name_len>("channel_name"),
};

namespace PortalIn {
inline constexpr PortDesc ports[] = {inPort("In", 0, PortKind::Generic)};
// The channel is typed into an outlined field on a dark ground.
inline void darkField(WidgetConfig& c, void*) {
    c.text_field.outlined = true;
    c.text_field.background = {40, 40, 40, 255};
    c.text_field.has_background = true;
}
inline constexpr PanelWidgetDesc panel[] = {configured(
    textWidget<&PortalState::channel_name, &PortalState::channel_name_len>(WidgetKind::TextField, {0.5f, 0.4f, 6, 2.2f}),
    darkField)};
inline constexpr NodeTypeSpec spec =
    nodeType<PortalState>(NodeType::PortalIn, "Sends signals wirelessly to Portal Out nodes on the same channel",
                          ports, kPortalFields, {}, {})
        .withPanel(panel);
}  // namespace PortalIn

namespace PortalOut {
inline constexpr PortDesc ports[] = {outPort("Out", 0, PortKind::Generic)};
inline constexpr PanelWidgetDesc panel[] = {textWidget<&PortalState::channel_name, &PortalState::channel_name_len>(
    WidgetKind::PortalPicker, {0.5f, 0.4f, 6, 2.2f})};
inline constexpr NodeTypeSpec spec =
    nodeType<PortalState>(NodeType::PortalOut, "Receives signals wirelessly from a Portal In node on the same channel",
                          ports, kPortalFields, {}, {})
        .withPanel(panel);
}  // namespace PortalOut

}  // namespace vt
