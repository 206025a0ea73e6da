#pragma once
// Portal In and Portal Out: a signal sent by channel name instead of a cable.
// The engine keeps the channel map (engine/portals.h); these nodes hold only
// their channel name and compute nothing.
#include "engine/portals.h"
#include "nodes/common/node_description.h"

namespace vt {

inline constexpr FieldDesc kPortalFields[] = {
    textField<&PortalState::channel_name, &PortalState::channel_name_len>("channel_name"),
};

namespace PortalIn {
inline constexpr PortDesc ports[] = {inPort("In", 1, PortKind::Generic)};
inline constexpr NodeTypeSpec spec =
    nodeType<PortalState>(NodeType::PortalIn, "Sends signals wirelessly to Portal Out nodes on the same channel",
                          ports, kPortalFields, {}, {});
}  // namespace PortalIn

namespace PortalOut {
inline constexpr PortDesc ports[] = {outPort("Out", 1, PortKind::Generic)};
inline constexpr NodeTypeSpec spec =
    nodeType<PortalState>(NodeType::PortalOut, "Receives signals wirelessly from a Portal In node on the same channel",
                          ports, kPortalFields, {}, {});
}  // namespace PortalOut

}  // namespace vt
