#pragma once
// Builders for the panel widgets a node type lists besides its knobs:
//
//   inline constexpr PanelWidgetDesc panel[] = {
//       view<&State::capture>(WidgetKind::ScopeView, ValueTag::ScopeData, {1, 1, 14, 6}),
//       textWidget<&State::name, &State::name_len>(WidgetKind::TextField, {1, 1, 6, 1}),
//   };
//   inline constexpr NodeTypeSpec spec = nodeType<State>(...).withPanel(panel);
#include "nodes/common/node_description.h"
#include "nodes/common/node_gui.h"

namespace vt {

// A widget whose value refers to member M of the state (null M: no value).
template <auto M>
constexpr PanelWidgetDesc view(WidgetKind kind, ValueTag tag, PanelRect r, const char* label = "") {
    PanelWidgetDesc d;
    d.kind = static_cast<uint8_t>(kind);
    d.tag = static_cast<uint8_t>(tag);
    d.label = label;
    d.x = r.x;
    d.y = r.y;
    d.w = r.w;
    d.h = r.h;
    d.at = field_detail::Member<M>::at;
    return d;
}

// A widget whose value is element k of the array member M.
template <auto M>
constexpr PanelWidgetDesc viewOfElement(WidgetKind kind, ValueTag tag, PanelRect r, size_t k, const char* label = "") {
    PanelWidgetDesc d = view<M>(kind, tag, r, label);
    d.offset = static_cast<uint32_t>(k * sizeof(typename field_detail::Member<M>::Type::value_type));
    return d;
}

// A widget without a value (a label).
constexpr PanelWidgetDesc plainWidget(WidgetKind kind, PanelRect r, const char* label = "") {
    PanelWidgetDesc d;
    d.kind = static_cast<uint8_t>(kind);
    d.label = label;
    d.x = r.x;
    d.y = r.y;
    d.w = r.w;
    d.h = r.h;
    return d;
}

// A widget whose value refers to the whole state record, for a view that
// reads it through its node family's reader.
constexpr PanelWidgetDesc stateView(WidgetKind kind, ValueTag tag, PanelRect r, const char* label = "") {
    PanelWidgetDesc d = plainWidget(kind, r, label);
    d.tag = static_cast<uint8_t>(tag);
    d.at = [](void* state) { return state; };
    return d;
}

// A widget editing a text of the state: a char[N] buffer and its uint64_t length.
template <auto Buffer, auto Length>
constexpr PanelWidgetDesc textWidget(WidgetKind kind, PanelRect r, const char* label = "") {
    using Buf = field_detail::Member<Buffer>;
    PanelWidgetDesc d = plainWidget(kind, r, label);
    d.tag = static_cast<uint8_t>(ValueTag::Text);
    d.at = Buf::at;
    d.length_at = field_detail::Member<Length>::at;
    d.capacity = static_cast<uint32_t>(std::extent_v<typename Buf::Type>);
    return d;
}

// The same widget with its configuration adjusted from the kind's defaults.
constexpr PanelWidgetDesc configured(PanelWidgetDesc d, void (*configure)(WidgetConfig&, void* state)) {
    d.configure = configure;
    return d;
}

// A Led's colour.
template <uint8_t R, uint8_t G, uint8_t B>
void ledColor(WidgetConfig& c, void*) {
    c.led.color = {R, G, B, 255};
}

// The same widget at index `slot` of the panel's widget list, the knobs
// filling the places around it in their order.
constexpr PanelWidgetDesc placedAt(PanelWidgetDesc d, uint8_t slot) {
    d.slot = slot;
    return d;
}

}  // namespace vt
