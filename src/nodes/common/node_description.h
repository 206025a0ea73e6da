#pragma once
// Builders for a node type's description: its ports, persistent fields and
// knobs, and the record that ties them to the state and the hooks. A type reads
//
//   namespace Gain {
//   struct State { ModParam level = ModParam::make(1, 0, 1.5f, 1); };
//   inline constexpr PortDesc ports[] = {audioInPort("In", 1), audioOutPort("Out", 1)};
//   inline constexpr FieldDesc fields[] = {field<&State::level>("level")};
//   inline constexpr ParamDesc knobs[] = {knob("level", {1, 1, 2, 2}).modulated(2)};
//   void process(Node* node);
//   inline constexpr NodeTypeSpec spec = nodeType<State>(NodeType::Gain, "...", ports, fields, knobs,
//                                                         {.process = process});
//   }
//
// and everything else (creating nodes, modulation links, payloads, panels,
// the inspector) is generic code over `spec`. nodeType checks the
// description while compiling: every knob names a field its widget can edit, a
// modulated knob's field is a parameter of the kind its input carries, no key
// is used twice.
#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <type_traits>

#include "engine/node_description.h"
#include "nodes/common/node_gui.h"
#include "nodes/common/params.h"

namespace vt {

// ---- Ports ------------------------------------------------------------------
// Inputs sit on the left edge, outputs on the right. A port of kind Generic is
// declared Generic, so it returns to Generic when its node loses its last
// connection.

constexpr PortDesc inPort(const char* name, float position, PortKind kind, PortRole role = PortRole::None) {
    return PortDesc{name, position, false, kind, role, kind == PortKind::Generic, PortSide::Left, true};
}
constexpr PortDesc outPort(const char* name, float position, PortKind kind, PortRole role = PortRole::None,
                           bool visible = true) {
    return PortDesc{name, position, true, kind, role, kind == PortKind::Generic, PortSide::Right, visible};
}
constexpr PortDesc audioInPort(const char* name, float position) {
    return inPort(name, position, PortKind::Audio, PortRole::Audio);
}
constexpr PortDesc audioOutPort(const char* name, float position) {
    return outPort(name, position, PortKind::Audio, PortRole::Audio);
}

// ---- Knobs ------------------------------------------------------------------
// A knob names the field it edits; its rectangle is in grid cells on the panel.

struct PanelRect {
    float x = 0, y = 0, w = 0, h = 0;
};

constexpr ParamDesc panelWidget(ParamWidget widget, const char* key, PanelRect r, const char* label) {
    ParamDesc p;
    p.key = key;
    p.widget = widget;
    p.label = label;
    p.x = r.x;
    p.y = r.y;
    p.w = r.w;
    p.h = r.h;
    p.on_panel = true;
    return p;
}
constexpr ParamDesc knob(const char* key, PanelRect r, const char* label = "") {
    return panelWidget(ParamWidget::Knob, key, r, label);
}
constexpr ParamDesc intKnob(const char* key, PanelRect r, const char* label = "") {
    return panelWidget(ParamWidget::IntKnob, key, r, label);
}
constexpr ParamDesc toggle(const char* key, PanelRect r, const char* label = "") {
    return panelWidget(ParamWidget::Toggle, key, r, label);
}
// A button that sends a short gate pulse on the switch it names.
constexpr ParamDesc triggerButton(const char* key, PanelRect r, const char* label = "") {
    return panelWidget(ParamWidget::TriggerButton, key, r, label);
}
// One step's switch of a step row: lit while the node plays the step of its
// element (the panel hands it the node's step counter).
constexpr ParamDesc selectButton(const char* key, PanelRect r, const char* label = "") {
    return panelWidget(ParamWidget::SelectButton, key, r, label);
}
constexpr ParamDesc dropdown(const char* key, std::span<const char* const> options, PanelRect r,
                             const char* label = "") {
    ParamDesc p = panelWidget(ParamWidget::Dropdown, key, r, label);
    p.options = options;
    return p;
}

// A parameter with no widget: an inspector row under `label` (the key when
// empty), or with .modulated(...).unbound() a modulation input alone.
constexpr ParamDesc unshownParam(const char* key, const char* label = "") {
    ParamDesc p;
    p.key = key;
    p.label = label;
    return p;
}

// A fader with the display switches `flags` (FaderFlag bits).
constexpr ParamDesc fader(const char* key, PanelRect r, const char* label, uint8_t flags) {
    ParamDesc p = panelWidget(ParamWidget::Fader, key, r, label);
    p.fader_flags = flags;
    return p;
}

// ---- Fields -----------------------------------------------------------------

namespace field_detail {

template <auto M>
struct Member;
template <class C, class T, T C::*M>
struct Member<M> {
    using Class = C;
    using Type = T;
    static void* at(void* state) { return &(static_cast<C*>(state)->*M); }
};

template <class T>
constexpr FieldKind scalarKind() {
    if constexpr (std::is_same_v<T, float>) return FieldKind::Float;
    else if constexpr (std::is_same_v<T, bool>) return FieldKind::Bool;
    else if constexpr (std::is_same_v<T, uint8_t>) return FieldKind::U8;
    else if constexpr (std::is_same_v<T, int8_t>) return FieldKind::I8;
    else if constexpr (std::is_same_v<T, uint16_t>) return FieldKind::U16;
    else if constexpr (std::is_same_v<T, int32_t>) return FieldKind::I32;
    else if constexpr (std::is_same_v<T, uint64_t>) return FieldKind::U64;
    else if constexpr (std::is_same_v<T, ModParam>) return FieldKind::ModParam;
    else if constexpr (std::is_same_v<T, IntModParam>) return FieldKind::IntModParam;
    else if constexpr (std::is_same_v<T, BoolParam>) return FieldKind::BoolParam;
    else static_assert(sizeof(T) == 0, "a persistent field has no kind for this member type");
}

template <class T>
struct Shape {
    static constexpr FieldKind kind = scalarKind<T>();
    static constexpr uint16_t count = 1;
    static constexpr uint16_t rows = 1;
    static constexpr bool is_array = false;
};
template <class T, size_t N>
struct Shape<std::array<T, N>> {
    static constexpr FieldKind kind = scalarKind<T>();
    static constexpr uint16_t count = N;
    static constexpr uint16_t rows = 1;
    static constexpr bool is_array = true;
};
// An array of M arrays of N, flat in memory: M rows of N elements.
template <class T, size_t N, size_t M>
struct Shape<std::array<std::array<T, N>, M>> {
    static_assert(sizeof(std::array<std::array<T, N>, M>) == sizeof(T) * N * M);
    static constexpr FieldKind kind = scalarKind<T>();
    static constexpr uint16_t count = N * M;
    static constexpr uint16_t rows = M;
    static constexpr bool is_array = true;
};
template <size_t N>
struct Shape<char[N]> {
    static constexpr FieldKind kind = FieldKind::FixedText;
    static constexpr uint16_t count = N;
    static constexpr uint16_t rows = 1;
    static constexpr bool is_array = false;
};

template <class P>
void linkModulation(void* field, uint8_t input) {
    P& p = *static_cast<P*>(field);
    p.mod_input = input;
    p.has_mod_input = true;
}

template <FieldKind K>
constexpr auto linkerFor() -> void (*)(void*, uint8_t) {
    if constexpr (K == FieldKind::ModParam) return linkModulation<ModParam>;
    else if constexpr (K == FieldKind::IntModParam) return linkModulation<IntModParam>;
    else if constexpr (K == FieldKind::BoolParam) return linkModulation<BoolParam>;
    else return nullptr;
}

}  // namespace field_detail

// A persistent member of the state, its kind from its type: float, bool,
// integers, the three parameter kinds, std::array of any of them (or of
// std::arrays of them), and char[N] for a text of exactly N bytes.
template <auto M>
constexpr FieldDesc field(const char* key) {
    using Mem = field_detail::Member<M>;
    using Shape = field_detail::Shape<typename Mem::Type>;
    FieldDesc f;
    f.key = key;
    f.kind = Shape::kind;
    f.count = Shape::count;
    f.rows = Shape::rows;
    f.is_array = Shape::is_array;
    f.at = Mem::at;
    if constexpr (!Shape::is_array) f.link_modulation = field_detail::linkerFor<Shape::kind>();
    return f;
}

// A persistent member of a member record, for a state that groups fields.
template <auto Outer, auto Inner>
constexpr FieldDesc field(const char* key) {
    using Out = field_detail::Member<Outer>;
    using Shape = field_detail::Shape<typename field_detail::Member<Inner>::Type>;
    FieldDesc f = field<Inner>(key);
    f.at = [](void* state) -> void* { return &((static_cast<typename Out::Class*>(state)->*Outer).*Inner); };
    static_cast<void>(Shape::kind);
    return f;
}

// An int32_t member that files store by value name.
template <auto M>
constexpr FieldDesc enumField(const char* key, std::span<const char* const> names) {
    using Mem = field_detail::Member<M>;
    static_assert(std::is_same_v<typename Mem::Type, int32_t>, "an enumeration field is an int32_t");
    FieldDesc f;
    f.key = key;
    f.kind = FieldKind::Enum;
    f.at = Mem::at;
    f.names = names;
    return f;
}

// The int32_t field `f`, with the run-time int32_t member M set to the value a
// load brings.
template <auto M>
constexpr FieldDesc followedOnLoadBy(FieldDesc f) {
    static_assert(std::is_same_v<typename field_detail::Member<M>::Type, int32_t>, "a follower is an int32_t");
    if (f.is_array || (f.kind != FieldKind::Enum && f.kind != FieldKind::I32)) throw "a follower follows an int32_t";
    f.load_follower = field_detail::Member<M>::at;
    return f;
}

// A text of up to N bytes (a char[N] member) with its count in use in a
// uint64_t member; longer texts are cut to N bytes. A buffer that keeps a
// zero byte after its text holds one byte less: `terminated`.
template <auto Buffer, auto Length, bool terminated = false>
constexpr FieldDesc textField(const char* key) {
    using Buf = field_detail::Member<Buffer>;
    using Len = field_detail::Member<Length>;
    static_assert(std::is_array_v<typename Buf::Type> && std::is_same_v<typename Len::Type, uint64_t>);
    FieldDesc f;
    f.key = key;
    f.kind = FieldKind::Text;
    f.count = static_cast<uint16_t>(std::extent_v<typename Buf::Type> - (terminated ? 1 : 0));
    f.at = Buf::at;
    f.length_at = Len::at;
    return f;
}

// An std::array of records, each record's persistent members described by
// `members` (built with field<> on the record type).
template <auto M>
constexpr FieldDesc recordsField(const char* key, std::span<const FieldDesc> members) {
    using Mem = field_detail::Member<M>;
    using Array = typename Mem::Type;
    FieldDesc f;
    f.key = key;
    f.kind = FieldKind::Records;
    f.count = static_cast<uint16_t>(std::tuple_size_v<Array>);
    f.is_array = true;
    f.at = Mem::at;
    f.members = members.data();
    f.member_count = static_cast<uint16_t>(members.size());
    f.stride = sizeof(typename Array::value_type);
    return f;
}

// ---- The description ------------------------------------------------------------

namespace spec_detail {

constexpr bool sameKey(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// The position of the field with this key, or -1. (An index rather than a
// pointer: compilers that instrument pointers for sanitizers cannot compare
// one with null while compiling.)
constexpr ptrdiff_t findField(std::span<const FieldDesc> fields, const char* key) {
    for (size_t i = 0; i < fields.size(); ++i)
        if (sameKey(fields[i].key, key)) return static_cast<ptrdiff_t>(i);
    return -1;
}

constexpr FieldKind parameterKindFor(PortKind mod_kind) {
    return mod_kind == PortKind::Integer ? FieldKind::IntModParam
           : mod_kind == PortKind::Gate  ? FieldKind::BoolParam
                                         : FieldKind::ModParam;
}

// Throwing here stops the compile at the line of the faulty description.
consteval void check(std::span<const FieldDesc> fields, std::span<const ParamDesc> knobs) {
    for (size_t i = 0; i < fields.size(); ++i)
        for (size_t j = i + 1; j < fields.size(); ++j)
            if (sameKey(fields[i].key, fields[j].key)) throw "two fields share a key";
    for (const FieldDesc& f : fields) {
        if (f.kind == FieldKind::Enum && f.outside_entry >= f.names.size()) throw "an enumeration writes no such entry";
        if (f.held && f.low > f.high) throw "a field is held to an empty range";
    }
    for (const ParamDesc& k : knobs) {
        const ptrdiff_t i = findField(fields, k.key);
        if (i < 0) throw "a knob names no field";
        const FieldDesc& f = fields[static_cast<size_t>(i)];
        if (k.element >= f.count || (k.element && !f.is_array)) throw "a knob names an element its field lacks";
        if (k.has_mod_port && (f.is_array || f.kind != parameterKindFor(k.mod_kind)))
            throw "a modulated knob's field is not a parameter of its input's kind";
        // The widget reads and writes its value as the field's type, so a
        // dropdown over a parameter record edits the record's value and
        // never its other members.
        if (k.on_panel && !(valueTagOf(f.kind) && widgetEditsTag(widgetKindOf(k.widget), *valueTagOf(f.kind))))
            throw "a knob's widget cannot edit its field's type";
    }
}

}  // namespace spec_detail

// The description of a type with state S (void for a stateless type).
template <class S = void>
consteval NodeTypeSpec nodeType(NodeType type, const char* description, std::span<const PortDesc> ports,
                                std::span<const FieldDesc> fields, std::span<const ParamDesc> knobs,
                                NodeHooks hooks, uint8_t flags = 0) {
    spec_detail::check(fields, knobs);
    NodeTypeSpec spec;
    spec.type = type;
    spec.description = description;
    spec.ports = ports;
    spec.fields = fields;
    spec.params = knobs;
    spec.hooks = hooks;
    spec.flags = flags;
    if constexpr (!std::is_void_v<S>) {
        static_assert(std::is_trivially_destructible_v<S>, "node states are never destroyed, only released");
        spec.state_size = sizeof(S);
        spec.state_align = alignof(S);
        spec.init_state = [](void* p) { ::new (p) S{}; };
    }
    return spec;
}

// A stateless type with ports only.
consteval NodeTypeSpec nodeType(NodeType type, const char* description, std::span<const PortDesc> ports,
                                NodeHooks hooks, uint8_t flags = 0) {
    return nodeType<void>(type, description, ports, {}, {}, hooks, flags);
}

// ---- Visiting fields ----------------------------------------------------------

// Calls f(field, address) for every persistent field of a state.
template <class F>
void forEachField(const NodeTypeSpec& spec, void* state, F&& f) {
    for (const FieldDesc& d : spec.fields) f(d, d.at(state));
}

// The bytes one element of a field of this kind takes in the state record.
size_t fieldElementSize(FieldKind k);

// Copies the persistent values of one state record into another of the same
// type: plain fields whole, a parameter's value only (its range, default and
// modulation link stay those of the target), a text with its length.
void copyFieldValues(const NodeTypeSpec& spec, void* from, void* to);

// Sets the run-time members that follow a field on a load to its value.
void followLoadedFields(const NodeTypeSpec& spec, void* state);

}  // namespace vt
