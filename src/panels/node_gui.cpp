/*
 * Builds a node's panel from its type's description. dispatchSetupGUI puts knob widgets and
 * described panel widgets into one widget list. It lays out the declared ports, then hidden
 * modulation inputs, records one binding per bound parameter, and finally runs the type's own
 * setup hook. Every list comes from the given allocator at its counted length through allocList,
 * which value-initialises each element. bindingsFromWidgets instead derives bindings from widgets
 * already placed. copyPortKinds runs last so panel ports carry the node's live port kinds.
 */
#include "panels/node_gui.h"

#include <cstring>
#include <map>
#include <new>
#include <string>
#include <string_view>

#include "engine/node_description.h"
#include "engine/node_types.h"
#include "nodes/common/node_description.h"
#include "nodes/common/params.h"

namespace vt {

// Only the union member matching kind is set; the viewer kinds in the last group keep the
// default-constructed config apart from their kind.
WidgetConfig defaultConfig(WidgetKind kind) {
    WidgetConfig c;
    c.kind = kind;
    switch (kind) {
    case WidgetKind::Knob: c.knob = {0, 1, 0, 0, false, 1, true}; break;
    case WidgetKind::IntKnob: c.int_knob = {0, 1, 0, 0, false, 1, true}; break;
    case WidgetKind::SelectButton: c.select_button = {0, nullptr, false}; break;
    case WidgetKind::TriggerButton: c.trigger_button = {0, 0.175f}; break;
    case WidgetKind::Dropdown: c.dropdown = {nullptr, 0, false}; break;
    case WidgetKind::PortalPicker:
    case WidgetKind::ClipPicker:
    case WidgetKind::ChainPicker:
    case WidgetKind::SequencePicker:
    case WidgetKind::MidiDevicePicker: c.picker = {nullptr, 0, false}; break;
    case WidgetKind::Led: c.led = {}; break;
    case WidgetKind::Fader: c.fader = {0, 1, 0, 0, false, false, false, false, false, false, false}; break;
    case WidgetKind::ScopeView: c.scope = {1, 0}; break;
    case WidgetKind::Label: c.label = {6, {235, 219, 178, 255}}; break;
    case WidgetKind::TextField: c.text_field = {}; break;
    case WidgetKind::StepValues: c.step_values = {0, 1}; break;
    case WidgetKind::Toggle: c.toggle = {}; break;
    case WidgetKind::WaveformView:
    case WidgetKind::PhaseScopeView:
    case WidgetKind::DrumPads:
    case WidgetKind::EnvelopeEditor: break;
    }
    return c;
}

void copyPortKinds(NodeGUI& gui, const Node& node) {
    for (GUIPort& p : gui.ports) {
        // Inputs and outputs are numbered separately, so p.index counts within its own direction.
        const std::span<Port> ports = p.is_output ? node.outputs : node.inputs;
        // An index past the node's ports, such as index 3 on a node with 2 inputs, leaves the
        // panel port's kind unchanged.
        if (p.index < ports.size()) p.kind = ports[p.index].kind;
    }
}

namespace {

template <class T>
std::span<T> allocList(Allocator& a, size_t n) {
    // Zero length gives an empty span without touching the allocator, so callers tell failure from
    // zero by checking the requested count.
    if (n == 0) return {};
    T* p = a.make<T>(n);
    if (!p) return {};
    // Each element is value-initialised, so fields left unset by the builders start from their
    // defaults.
    for (size_t i = 0; i < n; ++i) ::new (p + i) T{};
    return {p, n};
}

// The widget a knob declaration gives, its configuration from the declaration.
Widget knobWidget(const ParamDesc& k, const FieldDesc& f, void* state) {
    Widget w;
    w.kind = widgetKindOf(k.widget);
    w.config = defaultConfig(w.kind);
    // Dereferences without a check; callers pass only knobs that passed onPanel, which requires
    // the field kind to have a value tag.
    w.value.tag = *valueTagOf(f.kind);
    // Points at element k.element of the field: with 4-byte elements and element 2, the pointer is
    // 8 bytes past the field's start.
    w.value.ptr = static_cast<char*>(f.at(state)) + k.element * fieldElementSize(f.kind);
    w.label = k.label;
    w.rect = {k.x, k.y, k.w, k.h};
    switch (w.kind) {
    case WidgetKind::Knob:
        w.config.knob.snap = k.snap;
        w.config.knob.snap_step = k.snap_step;
        w.config.knob.show_value = k.show_value;
        break;
    case WidgetKind::IntKnob:
        w.config.int_knob.snap = k.snap;
        // The float step is truncated for integer knobs: 2.7 becomes 2.
        w.config.int_knob.snap_step = static_cast<int32_t>(k.snap_step);
        w.config.int_knob.show_value = k.show_value;
        break;
    case WidgetKind::SelectButton: w.config.select_button.number = k.element; break;
    case WidgetKind::Dropdown:
        w.config.dropdown.options = k.options.data();
        w.config.dropdown.option_count = static_cast<uint32_t>(k.options.size());
        break;
    case WidgetKind::Fader: {
        FaderConfig& c = w.config.fader;
        c.snap = k.snap;
        c.snap_step = k.snap_step;
        // Each fader option is one bit of fader_flags, masked into its own bool.
        c.show_value = k.fader_flags & kFaderShowValue;
        c.show_label = k.fader_flags & kFaderShowLabel;
        c.vertical = k.fader_flags & kFaderVertical;
        c.filled = k.fader_flags & kFaderFilled;
        c.value_beside = k.fader_flags & kFaderValueBeside;
        c.whole_number = k.fader_flags & kFaderWholeNumber;
        break;
    }
    default: break;
    }
    return w;
}

Widget describedWidget(const PanelWidgetDesc& d, void* state) {
    Widget w;
    // Kind and tag are cast directly from the description's numbers, with no range check here.
    w.kind = static_cast<WidgetKind>(d.kind);
    w.config = defaultConfig(w.kind);
    w.value.tag = static_cast<ValueTag>(d.tag);
    // Without an accessor or a state the value keeps its default and the widget has no storage
    // behind it.
    if (d.at && state) {
        if (w.value.tag == ValueTag::Text) {
            // Text values carry buffer, optional length pointer and capacity instead of a byte
            // offset.
            w.value.text = {static_cast<char*>(d.at(state)),
                            d.length_at ? static_cast<uint64_t*>(d.length_at(state)) : nullptr, d.capacity};
        } else {
            w.value.ptr = static_cast<char*>(d.at(state)) + d.offset;
        }
    }
    w.label = d.label;
    w.rect = {d.x, d.y, d.w, d.h};
    // The description's hook runs after the defaults, so it can override any of them.
    if (d.configure) d.configure(w.config, state);
    return w;
}

// The knob's own port name, else " Mod" after its label, or " Mod" alone.
// The names made from labels are kept for the process, one per label: a
// panel is built again on every change of a container's ports, and a copy in
// the GUI arena per build would only be given back when the patch goes.
// Null when the name cannot be stored.
const char* modPortName(const ParamDesc& k) {
    if (k.mod_name) return k.mod_name;
    if (!*k.label) return " Mod";
    // Function-local static shared by all panels; std::less<> lets find take a string_view without
    // building a std::string.
    static std::map<std::string, std::string, std::less<>> names;
    try {
        auto it = names.find(std::string_view(k.label));
        if (it == names.end()) it = names.emplace(k.label, std::string(k.label) + " Mod").first;
        return it->second.c_str();
    } catch (const std::bad_alloc&) {
        // An allocation failure in the map or the string gives null, which the caller turns into
        // OutOfMemory.
        return nullptr;
    }
}

}  // namespace

Error bindingsFromWidgets(Allocator& a, NodeGUI& gui) {
    size_t n = 0;
    // Adds 1 per widget whose tag is a parameter tag.
    for (const Widget& w : gui.widgets) n += isParameterTag(w.value.tag);
    if (n == 0) return Error::None;
    std::span<ParamBinding> b = allocList<ParamBinding>(a, n);
    if (b.empty()) return Error::OutOfMemory;
    size_t k = 0;
    for (size_t i = 0; i < gui.widgets.size(); ++i) {
        const Widget& w = gui.widgets[i];
        if (!isParameterTag(w.value.tag)) continue;
        // k advances only for parameter widgets, so bindings keep widget order.
        ParamBinding& r = b[k++];
        r.key = w.label;
        r.param = w.value.ptr;
        // Maps tag number t to ParamType t - 3, which relies on the parameter tags and ParamType
        // listing the same kinds in order from tag 3.
        r.type = static_cast<ParamType>(static_cast<uint8_t>(w.value.tag) - 3);
        // The first port linked to this widget wins; with none, mod_port keeps its default.
        for (size_t p = 0; p < gui.ports.size(); ++p)
            if (gui.ports[p].linked_widget == i) {
                r.mod_port = static_cast<uint8_t>(p);
                break;
            }
    }
    // Existing bindings are replaced only once the new list is complete.
    gui.bindings = b;
    return Error::None;
}

Result<NodeGUI> dispatchSetupGUI(Allocator& a, Node& node, int32_t x, int32_t y) {
    NodeGUI gui;
    gui.x = x;
    gui.y = y;
    gui.node_id = node.id;
    const NodeTypeInfo info = getNodeTypeInfo(node.node_type);
    gui.width = info.width;
    gui.height = info.height;

    // A type without a spec skips all widget, port and binding building; the panel keeps only
    // position, id and size.
    const NodeTypeSpec* spec = nodeTypeSpec(node.node_type);
    if (spec) {
        void* state = node.state;
        size_t declared_inputs = 0;
        // Modulation inputs are numbered after these declared inputs.
        for (const PortDesc& p : spec->ports) declared_inputs += !p.is_output;

        // Widgets: the panel widgets that name their place go there; the
        // knobs fill the other places in their order, then the remaining
        // panel widgets follow. A knob's widget index is kept for its
        // modulation port.
        auto onPanel = [&](const ParamDesc& k) {
            const FieldDesc* f = spec->field(k.key);
            // A knob is placed only when flagged, its key names a field, and that field's kind has
            // a value tag.
            return k.on_panel && f && valueTagOf(f->kind);
        };
        size_t widget_count = spec->panel.size();
        for (const ParamDesc& k : spec->params) widget_count += onPanel(k);
        // The cap keeps every slot index within taken[256] and within a uint8_t knob_slot entry.
        if (widget_count > 255) return std::unexpected(Error::OutOfMemory);
        gui.widgets = allocList<Widget>(a, widget_count);
        if (widget_count && gui.widgets.empty()) return std::unexpected(Error::OutOfMemory);

        bool taken[256] = {};
        for (const PanelWidgetDesc& d : spec->panel)
            if (d.slot < widget_count) taken[d.slot] = true;
        size_t next_free = 0;
        // Returns the lowest untaken slot; next_free never moves back. Example: 4 widgets with
        // panel widgets naming slots 1 and 3 gives knobs slots 0 and 2.
        auto freeSlot = [&] {
            while (taken[next_free]) ++next_free;
            taken[next_free] = true;
            return next_free;
        };
        uint8_t knob_slot[256] = {};  // by knob widget, counting knobs on the panel
        size_t wi = 0, mod_count = 0, binding_count = 0;
        for (const ParamDesc& k : spec->params) {
            const FieldDesc* f = spec->field(k.key);
            mod_count += k.has_mod_port;
            // Must match the test in the binding loop below exactly, or that loop writes past the
            // counted list; a kind without a tag counts as Float.
            if (f && k.bound && isParameterTag(valueTagOf(f->kind).value_or(ValueTag::Float))) ++binding_count;
            if (!onPanel(k)) continue;
            const size_t at = freeSlot();
            knob_slot[wi++] = static_cast<uint8_t>(at);
            gui.widgets[at] = knobWidget(k, *f, state);
        }
        for (const PanelWidgetDesc& d : spec->panel)
            gui.widgets[d.slot < widget_count ? d.slot : freeSlot()] = describedWidget(d, state);

        // Ports: the declared ones, then one hidden modulation input per
        // modulated knob, numbered after the declared inputs in knob order.
        const size_t port_count = spec->ports.size() + mod_count;
        // Keeps port indices within the uint8_t used for mod_port.
        if (port_count > 255) return std::unexpected(Error::OutOfMemory);
        gui.ports = allocList<GUIPort>(a, port_count);
        if (port_count && gui.ports.empty()) return std::unexpected(Error::OutOfMemory);
        size_t pi = 0;
        uint8_t n_in = 0, n_out = 0;
        for (const PortDesc& d : spec->ports) {
            GUIPort& p = gui.ports[pi++];
            p.name = d.name;
            p.position = d.position;
            p.side = d.side;
            p.is_output = d.is_output;
            // Each direction is numbered in declaration order, independently of the other.
            p.index = d.is_output ? n_out++ : n_in++;
            p.visible = d.visible;
            p.kind = d.kind;
        }
        std::span<ParamBinding> bindings = allocList<ParamBinding>(a, binding_count);
        if (binding_count && bindings.empty()) return std::unexpected(Error::OutOfMemory);
        size_t bi = 0, knob_widget = 0;
        // With 2 declared inputs, the first modulation port gets input index 2.
        uint8_t mod_input = static_cast<uint8_t>(declared_inputs);
        for (const ParamDesc& k : spec->params) {
            const FieldDesc* f = spec->field(k.key);
            const bool has_widget = onPanel(k);
            std::optional<uint8_t> mod_port;
            if (k.has_mod_port) {
                // Creating the node linked the parameter to this same input,
                // so the panel writes nothing into a state the audio thread reads.
                GUIPort& p = gui.ports[pi];
                p.name = modPortName(k);
                // A name that cannot be stored fails the whole build.
                if (!p.name) return std::unexpected(Error::OutOfMemory);
                p.position = k.mod_position;
                p.side = k.mod_side;
                p.index = mod_input++;
                p.kind = k.mod_kind;
                p.visible = false;
                // knob_widget counts the on-panel knobs before this one, matching the order
                // knob_slot was filled in.
                if (has_widget) p.linked_widget = knob_slot[knob_widget];
                mod_port = static_cast<uint8_t>(pi++);
            }
            if (f && k.bound && isParameterTag(valueTagOf(f->kind).value_or(ValueTag::Float))) {
                // Keyed as the panel labels it; an unlabelled knob by its field.
                ParamBinding& b = bindings[bi++];
                b.key = *k.label ? k.label : k.key;
                b.param = static_cast<char*>(f->at(state)) + k.element * fieldElementSize(f->kind);
                // Same tag-to-ParamType mapping as bindingsFromWidgets.
                b.type = static_cast<ParamType>(static_cast<uint8_t>(*valueTagOf(f->kind)) - 3);
                b.mod_port = mod_port;
            }
            // Advances for every on-panel knob, whether or not it has a modulation port.
            knob_widget += has_widget;
        }
        // Keeps each view at the number of entries written.
        gui.ports = gui.ports.first(pi);
        gui.bindings = bindings.first(bi);

        if (spec->hooks.setup_gui) {
            // The hook may change the panel; any error discards it.
            const Error e = spec->hooks.setup_gui(gui, node, a);
            if (e != Error::None) return std::unexpected(e);
        }
    }
    // Runs after the hook, so ports the hook adds also take the node's kinds.
    copyPortKinds(gui, node);
    return gui;
}

Result<NodeGUI> dispatchSetupGUI(Node& node, int32_t x, int32_t y) {
    // Uses the process's GUI arena, so the panel's lists live in it.
    Allocator a = guiArena().allocator();
    return dispatchSetupGUI(a, node, x, y);
}

}  // namespace vt
