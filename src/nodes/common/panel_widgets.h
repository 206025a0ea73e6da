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

namespace panel_detail {

// The tag of a plain value of type T (a text buffer included); none for a
// record a view reads whole.
template <class T>
constexpr std::optional<ValueTag> plainTag() {
    if constexpr (std::is_same_v<T, float>) return ValueTag::Float;
    else if constexpr (std::is_same_v<T, int32_t>) return ValueTag::Int;
    else if constexpr (std::is_same_v<T, bool>) return ValueTag::Bool;
    else if constexpr (std::is_same_v<T, ModParam>) return ValueTag::ModParam;
    else if constexpr (std::is_same_v<T, IntModParam>) return ValueTag::IntModParam;
    else if constexpr (std::is_same_v<T, BoolParam>) return ValueTag::BoolParam;
    else if constexpr (std::is_array_v<T> && std::is_same_v<std::remove_extent_t<T>, char>) return ValueTag::Text;
    else return std::nullopt;
}

// A widget over a value of type T: its kind must handle the tag, and the tag
// must be what T is, so the widget never writes one type over another.
// Throwing here stops the compile at the faulty panel row.
template <class T>
constexpr void checkValue(WidgetKind kind, ValueTag tag) {
    if (!widgetEditsTag(kind, tag)) throw "a panel widget cannot edit a value of this tag";
    constexpr std::optional<ValueTag> plain = plainTag<T>();
    const bool plain_tag = tag <= ValueTag::BoolParam || tag == ValueTag::Text;
    if (plain ? *plain != tag : plain_tag) throw "a panel widget's value tag is not its member's type";
}

// The widget over member M, unchecked.
template <auto M>
constexpr PanelWidgetDesc valueWidget(WidgetKind kind, ValueTag tag, PanelRect r, const char* label) {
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

}  // namespace panel_detail

// A widget whose value refers to member M of the state (null M: no value).
template <auto M>
constexpr PanelWidgetDesc view(WidgetKind kind, ValueTag tag, PanelRect r, const char* label = "") {
    panel_detail::checkValue<typename field_detail::Member<M>::Type>(kind, tag);
    return panel_detail::valueWidget<M>(kind, tag, r, label);
}

// A widget whose value is member Inner of the record member Outer.
template <auto Outer, auto Inner>
constexpr PanelWidgetDesc view(WidgetKind kind, ValueTag tag, PanelRect r, const char* label = "") {
    using Out = field_detail::Member<Outer>;
    panel_detail::checkValue<typename field_detail::Member<Inner>::Type>(kind, tag);
    PanelWidgetDesc d = panel_detail::valueWidget<Outer>(kind, tag, r, label);
    d.at = [](void* state) -> void* { return &((static_cast<typename Out::Class*>(state)->*Outer).*Inner); };
    return d;
}

// A widget whose value is element k of the array member M.
template <auto M>
constexpr PanelWidgetDesc viewOfElement(WidgetKind kind, ValueTag tag, PanelRect r, size_t k, const char* label = "") {
    using Element = typename field_detail::Member<M>::Type::value_type;
    panel_detail::checkValue<Element>(kind, tag);
    PanelWidgetDesc d = panel_detail::valueWidget<M>(kind, tag, r, label);
    d.offset = static_cast<uint32_t>(k * sizeof(Element));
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
    panel_detail::checkValue<void>(kind, tag);
    PanelWidgetDesc d = plainWidget(kind, r, label);
    d.tag = static_cast<uint8_t>(tag);
    d.at = [](void* state) { return state; };
    return d;
}

// A widget editing a text of the state: a char[N] buffer and its uint64_t length.
template <auto Buffer, auto Length>
constexpr PanelWidgetDesc textWidget(WidgetKind kind, PanelRect r, const char* label = "") {
    using Buf = field_detail::Member<Buffer>;
    panel_detail::checkValue<typename Buf::Type>(kind, ValueTag::Text);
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
