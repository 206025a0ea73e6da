/*
 * Describes expected panels as data and checks what was built against them. W, P and B describe
 * one widget, port or inspector row, and PanelCase groups them with the box size for one node
 * type. The small builders fill the usual W and P shapes. checkPanel compares a built NodeGUI with
 * a case in order: size, then each widget through checkWidget, then ports, then bindings. It finds
 * value pointers by address inside the node's state through the type's field descriptors.
 * PanelCaseTest makes the node in its own WiredGraph, and its build() gives the NodeGUI that is
 * passed, with the same node, to checkPanel.
 */
#pragma once
// Panels written out widget by widget and port by port, and the check of
// what dispatchSetupGUI builds for a new node against them.
#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/node_description.h"
#include "engine/test_support.h"
#include "nodes/common/node_description.h"
#include "nodes/common/params.h"
#include "panels/node_gui.h"

namespace vt::panel_cases {

// One expected widget: its kind, rectangle and label, the state field its
// value points at (by key, with the element of an array field; none for a
// view of a record the panel keeps), its value tag and what its
// configuration must hold.
struct W {
    WidgetKind kind;
    CellRect rect;
    const char* label = "";
    // When null, the widget's value pointer is not compared with any state field.
    const char* field = nullptr;
    // An index into an array field; fieldAt scales it by the field's element size.
    uint16_t element = 0;
    ValueTag tag = ValueTag::Float;
    // Empty means the dropdown's options are not checked at all.
    std::vector<std::string> options{};
    // Checked only for Knob and IntKnob; faders carry theirs in fader_flags.
    bool show_value = true;
    // Zero means snapping is expected off; Knob, IntKnob and Fader all check snap == (snap_step !=
    // 0).
    float snap_step = 0;
    // A mask of kFader* bits; each bit is compared with one FaderConfig flag.
    uint8_t fader_flags = 0;
    uint32_t capacity = 0;             // a Text value's size
    std::optional<Rgba> led_color{};   // a Led's colour
    float step_min = 0, step_max = 1;  // a StepValues range
};

inline W knobW(const char* label, CellRect r, const char* field, uint16_t element = 0) {
    // A knob over a modulatable float: value shown, no snapping.
    return {WidgetKind::Knob, r, label, field, element, ValueTag::ModParam};
}
inline W quietKnob(const char* label, CellRect r, const char* field, uint16_t element = 0) {
    W w = knobW(label, r, field, element);
    w.show_value = false;
    return w;
}
inline W intKnobW(const char* label, CellRect r, const char* field) {
    return {WidgetKind::IntKnob, r, label, field, 0, ValueTag::IntModParam};
}
inline W dropW(const char* label, CellRect r, const char* field, std::vector<std::string> options) {
    // The Int tag means the value points straight at an integer field.
    return {WidgetKind::Dropdown, r, label, field, 0, ValueTag::Int, std::move(options)};
}
// A dropdown over an integer parameter: it picks the parameter's value.
inline W intDropW(const char* label, CellRect r, const char* field, std::vector<std::string> options) {
    W w = dropW(label, r, field, std::move(options));
    w.tag = ValueTag::IntModParam;
    return w;
}
inline W toggleW(const char* label, CellRect r, const char* field, uint16_t element) {
    // A toggle over one element of a boolean parameter field.
    return {WidgetKind::Toggle, r, label, field, element, ValueTag::BoolParam};
}
inline W faderW(const char* label, CellRect r, const char* field, uint16_t element, uint8_t flags) {
    W w{WidgetKind::Fader, r, label, field, element, ValueTag::ModParam};
    w.fader_flags = flags;
    return w;
}
// No field, so only kind, rectangle and tag are checked.
inline W viewW(WidgetKind kind, ValueTag tag, CellRect r) { return {kind, r, "", nullptr, 0, tag}; }

// One expected port; `linked` is the widget number (from 1) it modulates, 0 for none.
struct P {
    const char* name;
    bool is_output;
    uint8_t index;
    float position;
    bool visible = true;
    int linked = 0;
};
// Plain ports are visible and modulate no widget.
inline P in(const char* name, uint8_t index, float position) { return {name, false, index, position}; }
inline P out(const char* name, uint8_t index, float position) { return {name, true, index, position}; }
inline P mod(const char* name, uint8_t index, float position, int widget) {
    // A modulation port is expected hidden and tied to a widget; checkPanel also checks that a
    // ModParam widget reads this port's index.
    return {name, false, index, position, false, widget};
}

// One expected inspector row: its key and the name of the port that modulates it.
struct B {
    const char* key;
    const char* mod_port = nullptr;
};

struct PanelCase {
    NodeType type;
    uint8_t width, height;
    std::vector<W> widgets;
    std::vector<P> ports;
    std::vector<B> bindings;
};

// A made-up name that outlives the cases pointing at it.
inline const char* modName(const char* label) {
    // A deque keeps its existing elements in place as it grows, so earlier c_str() pointers stay
    // valid; being static, the names last for the whole run. Each call adds a new string, even for
    // a label seen before.
    static std::deque<std::string> names;
    return names.emplace_back(std::string(label) + " Mod").c_str();
}

// " Mod" bindings: every knob's label keys its row, modulated by its " Mod" port.
inline std::vector<B> modBindings(std::initializer_list<const char*> labels) {
    std::vector<B> b;
    // For example, the label "Cutoff" gives the row {"Cutoff", "Cutoff Mod"}.
    for (const char* l : labels) b.push_back({l, modName(l)});
    return b;
}

// Address of element `element` of field `key` in `state`: the field's start plus element times the
// kind's element size. For instance, with 4-byte elements, element 2 lies 8 bytes past the start.
// Returns null when the type has no such field.
inline void* fieldAt(const NodeTypeSpec& spec, void* state, const char* key, uint16_t element) {
    const FieldDesc* f = spec.field(key);
    if (!f) return nullptr;
    return static_cast<char*>(f->at(state)) + element * fieldElementSize(f->kind);
}

// Every failure message carries `where`, so a mismatch names the type and widget number.
inline void checkWidget(const NodeTypeSpec& spec, Node& n, const Widget& got, const W& want, const std::string& where) {
    EXPECT_EQ(got.kind, want.kind) << where;
    // The configuration's kind must agree with the widget's own kind.
    EXPECT_EQ(got.config.kind, want.kind) << where;
    EXPECT_STREQ(got.label, want.label) << where;
    EXPECT_FLOAT_EQ(got.rect.x, want.rect.x) << where;
    EXPECT_FLOAT_EQ(got.rect.y, want.rect.y) << where;
    EXPECT_FLOAT_EQ(got.rect.w, want.rect.w) << where;
    EXPECT_FLOAT_EQ(got.rect.h, want.rect.h) << where;
    EXPECT_EQ(got.value.tag, want.tag) << where;
    // A Text value is matched as a whole field: the buffer at element 0, the length pointer at the
    // field's length_at, and the capacity against W's.
    if (want.field && want.tag == ValueTag::Text) {
        EXPECT_EQ(got.value.text.buffer, fieldAt(spec, n.state, want.field, 0)) << where << " → " << want.field;
        EXPECT_EQ(static_cast<void*>(got.value.text.len), spec.field(want.field)->length_at(n.state)) << where;
        EXPECT_EQ(got.value.text.capacity, want.capacity) << where;
    } else if (want.field) {
        EXPECT_EQ(got.value.ptr, fieldAt(spec, n.state, want.field, want.element)) << where << " → " << want.field;
    }
    // Config checks for each kind; any kind not listed is checked only on the shared parts above.
    switch (want.kind) {
    case WidgetKind::Knob:
        EXPECT_EQ(got.config.knob.show_value, want.show_value) << where;
        EXPECT_EQ(got.config.knob.snap, want.snap_step != 0) << where;
        EXPECT_EQ(got.config.knob.snap_step, want.snap_step) << where;
        break;
    case WidgetKind::IntKnob:
        EXPECT_EQ(got.config.int_knob.show_value, want.show_value) << where;
        EXPECT_EQ(got.config.int_knob.snap, want.snap_step != 0) << where;
        EXPECT_EQ(got.config.int_knob.snap_step, want.snap_step) << where;
        break;
    case WidgetKind::TriggerButton:
        // Fixed expectations for a new trigger button, whatever W says: not active, and a pulse
        // length of 0.175.
        EXPECT_EQ(got.config.trigger_button.active_until, 0.0) << where;
        EXPECT_FLOAT_EQ(got.config.trigger_button.pulse_length, 0.175f) << where;
        break;
    case WidgetKind::Led:
        // A Led's colour is compared only when the case gives one.
        if (want.led_color) {
            EXPECT_EQ(got.config.led.color.r, want.led_color->r) << where;
            EXPECT_EQ(got.config.led.color.g, want.led_color->g) << where;
            EXPECT_EQ(got.config.led.color.b, want.led_color->b) << where;
            EXPECT_EQ(got.config.led.color.a, want.led_color->a) << where;
        }
        break;
    case WidgetKind::StepValues:
        EXPECT_EQ(got.config.step_values.min, want.step_min) << where;
        EXPECT_EQ(got.config.step_values.max, want.step_max) << where;
        break;
    case WidgetKind::Dropdown:
        if (!want.options.empty()) {
            // ASSERT returns from checkWidget before the loop can index past the built options.
            ASSERT_EQ(got.config.dropdown.option_count, want.options.size()) << where;
            for (size_t i = 0; i < want.options.size(); ++i)
                EXPECT_EQ(got.config.dropdown.options[i], want.options[i]) << where << " option " << i;
        }
        break;
    case WidgetKind::Fader: {
        const FaderConfig& f = got.config.fader;
        EXPECT_EQ(f.show_value, bool(want.fader_flags & kFaderShowValue)) << where;
        EXPECT_EQ(f.show_label, bool(want.fader_flags & kFaderShowLabel)) << where;
        EXPECT_EQ(f.vertical, bool(want.fader_flags & kFaderVertical)) << where;
        EXPECT_EQ(f.filled, bool(want.fader_flags & kFaderFilled)) << where;
        EXPECT_EQ(f.value_beside, bool(want.fader_flags & kFaderValueBeside)) << where;
        EXPECT_EQ(f.whole_number, bool(want.fader_flags & kFaderWholeNumber)) << where;
        EXPECT_EQ(f.snap, want.snap_step != 0) << where;
        EXPECT_EQ(f.snap_step, want.snap_step) << where;
        break;
    }
    default: break;
    }
}

inline void checkPanel(const PanelCase& c, Node& n, const NodeGUI& gui) {
    {
        const std::string type(nodeTypeName(c.type));
        // Adds the type name to every failure reported in this block.
        SCOPED_TRACE(type);
        // Requires that the type has a spec; it is dereferenced unchecked.
        const NodeTypeSpec& spec = *nodeTypeSpec(c.type);
        EXPECT_EQ(gui.width, c.width);
        EXPECT_EQ(gui.height, c.height);

        // A count mismatch returns from checkPanel at once, so ports and bindings go unchecked and
        // no index runs out of range.
        ASSERT_EQ(gui.widgets.size(), c.widgets.size());
        for (size_t i = 0; i < c.widgets.size(); ++i)
            checkWidget(spec, n, gui.widgets[i], c.widgets[i], type + " widget " + std::to_string(i + 1));

        ASSERT_EQ(gui.ports.size(), c.ports.size());
        for (size_t i = 0; i < c.ports.size(); ++i) {
            const GUIPort& got = gui.ports[i];
            const P& want = c.ports[i];
            const std::string where = type + " port " + std::to_string(i) + " " + want.name;
            EXPECT_STREQ(got.name, want.name) << where;
            EXPECT_EQ(got.is_output, want.is_output) << where;
            EXPECT_EQ(got.index, want.index) << where;
            EXPECT_FLOAT_EQ(got.position, want.position) << where;
            // The side follows the direction: outputs on the right, inputs on the left.
            EXPECT_EQ(got.side, want.is_output ? PortSide::Right : PortSide::Left) << where;
            EXPECT_EQ(got.visible, want.visible) << where;
            if (want.linked) {
                // P counts widgets from 1, while linked_widget holds the 0-based index.
                EXPECT_EQ(got.linked_widget, want.linked - 1) << where;
                // The modulated parameter reads this very input.
                const Widget& w = gui.widgets[static_cast<size_t>(want.linked - 1)];
                // Only ModParam widgets are checked for the input they read; other tags get just
                // the linked_widget check.
                if (w.value.tag == ValueTag::ModParam) {
                    EXPECT_TRUE(w.value.as<ModParam>()->has_mod_input) << where;
                    EXPECT_EQ(w.value.as<ModParam>()->mod_input, want.index) << where;
                }
            } else {
                EXPECT_FALSE(got.linked_widget) << where;
            }
        }

        ASSERT_EQ(gui.bindings.size(), c.bindings.size());
        for (size_t i = 0; i < c.bindings.size(); ++i) {
            const ParamBinding& got = gui.bindings[i];
            const B& want = c.bindings[i];
            EXPECT_STREQ(got.key, want.key) << type << " binding " << i;
            if (want.mod_port) {
                ASSERT_TRUE(got.mod_port) << type << " binding " << want.key;
                // mod_port is an index into gui.ports; the port it names must carry the expected "
                // Mod" name.
                EXPECT_STREQ(gui.ports[*got.mod_port].name, want.mod_port) << type << " binding " << want.key;
            } else {
                EXPECT_FALSE(got.mod_port) << type << " binding " << want.key;
            }
        }
    }
}

// New nodes in a graph of their own, and their panels.
struct PanelCaseTest : ::testing::Test {
    test::WiredGraph wg;
    // Adds a node of type t to the test's graph and returns it.
    Node& make(NodeType t) { return wg.node(wg.add(t)); }
    NodeGUI build(Node& n) {
        // Built at position (0, 0). On failure the test is marked failed and an empty panel is
        // returned, so checkPanel reports mismatched counts instead of crashing.
        auto gui = dispatchSetupGUI(n, 0, 0);
        EXPECT_TRUE(gui) << nodeTypeName(n.node_type);
        return gui ? *gui : NodeGUI{};
    }
};

}  // namespace vt::panel_cases
