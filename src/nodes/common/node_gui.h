#pragma once
// A node's panel: its box on the canvas, the widgets inside it, the ports on
// its edges and the parameters the inspector lists. Shared by the panels that
// build, dispatch and draw it and by the node types whose gui_ports hook
// adjusts it every frame.
//
// A panel holds no parameter values: each widget refers by pointer into its
// node's state record. Every list lives in the GUI arena at its final length.
#include <cstdint>
#include <optional>
#include <span>

#include "engine/node.h"
#include "engine/node_description.h"
#include "nodes/common/params.h"

namespace vt {

// The 21 kinds of panel widget; the value selects its input handler and drawer.
enum class WidgetKind : uint8_t {
    Knob = 0,
    IntKnob = 1,
    SelectButton = 2,
    TriggerButton = 3,
    Dropdown = 4,
    PortalPicker = 5,
    ClipPicker = 6,
    ChainPicker = 7,
    SequencePicker = 8,
    MidiDevicePicker = 9,
    Led = 10,
    Fader = 11,
    ScopeView = 12,
    Label = 13,
    TextField = 14,
    WaveformView = 15,
    PhaseScopeView = 16,
    StepValues = 17,
    DrumPads = 18,
    Toggle = 19,
    EnvelopeEditor = 20,
};
constexpr uint8_t kWidgetKindCount = 21;

// What a widget's value points at.
enum class ValueTag : uint8_t {
    Float = 0,        // float
    Int = 1,          // int32_t (a dropdown's chosen index)
    Bool = 2,         // a byte, 0 or 1
    ModParam = 3,
    IntModParam = 4,
    BoolParam = 5,
    ScopeData = 6,    // the Scope node's capture
    Text = 7,         // a fixed text buffer with its length
    SampleData = 8,   // a sampler's waveform view record
    PhaseData = 9,    // a phase-scope trail record
    StepData = 10,    // a step-value record
    PadData = 11,     // a drum-pad record
    EnvelopeData = 12,
};

// What a value of each tag is, in the state record a widget edits: the type
// a field of this kind holds; none for a kind no widget edits.
constexpr std::optional<ValueTag> valueTagOf(FieldKind k) {
    switch (k) {
    case FieldKind::Float: return ValueTag::Float;
    case FieldKind::I32:
    case FieldKind::Enum: return ValueTag::Int;
    case FieldKind::Bool: return ValueTag::Bool;
    case FieldKind::ModParam: return ValueTag::ModParam;
    case FieldKind::IntModParam: return ValueTag::IntModParam;
    case FieldKind::BoolParam: return ValueTag::BoolParam;
    default: return std::nullopt;
    }
}

constexpr bool isParameterTag(ValueTag t) {
    return t == ValueTag::ModParam || t == ValueTag::IntModParam || t == ValueTag::BoolParam;
}

// The value tags a widget kind's handler and drawer read and write. A widget
// over any other tag would read its value as the wrong type, so node type
// descriptions are checked against this while compiling.
constexpr bool widgetEditsTag(WidgetKind kind, ValueTag tag) {
    using T = ValueTag;
    switch (kind) {
    case WidgetKind::Knob:
    case WidgetKind::Fader: return tag == T::Float || tag == T::ModParam;
    case WidgetKind::IntKnob:
    case WidgetKind::Dropdown: return tag == T::Int || tag == T::IntModParam;
    case WidgetKind::SelectButton:
    case WidgetKind::TriggerButton:
    case WidgetKind::Toggle:
    case WidgetKind::Led: return tag == T::Bool || tag == T::BoolParam;
    case WidgetKind::PortalPicker:
    case WidgetKind::ClipPicker:
    case WidgetKind::ChainPicker:
    case WidgetKind::SequencePicker:
    case WidgetKind::MidiDevicePicker:
    case WidgetKind::TextField: return tag == T::Text;
    case WidgetKind::ScopeView: return tag == T::ScopeData;
    case WidgetKind::WaveformView: return tag == T::SampleData;
    case WidgetKind::PhaseScopeView: return tag == T::PhaseData;
    case WidgetKind::StepValues: return tag == T::StepData;
    case WidgetKind::DrumPads: return tag == T::PadData;
    case WidgetKind::EnvelopeEditor: return tag == T::EnvelopeData;
    case WidgetKind::Label: return true;  // shows its label, never a value
    }
    return false;
}

// The widget a knob declaration puts on the panel.
constexpr WidgetKind widgetKindOf(ParamWidget w) {
    switch (w) {
    case ParamWidget::IntKnob: return WidgetKind::IntKnob;
    case ParamWidget::Toggle: return WidgetKind::Toggle;
    case ParamWidget::TriggerButton: return WidgetKind::TriggerButton;
    case ParamWidget::SelectButton: return WidgetKind::SelectButton;
    case ParamWidget::Dropdown: return WidgetKind::Dropdown;
    case ParamWidget::Fader: return WidgetKind::Fader;
    default: return WidgetKind::Knob;
    }
}

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// A text field of a node's state: at most capacity - 1 bytes are used, and
// the byte after the text is kept 0.
struct TextRef {
    char* buffer = nullptr;
    uint64_t* len = nullptr;
    uint32_t capacity = 0;
};

struct WidgetValue {
    ValueTag tag = ValueTag::Float;
    void* ptr = nullptr;  // every tag but Text
    TextRef text{};       // Text only

    template <class T>
    T* as() const { return static_cast<T*>(ptr); }
};

// ---- Per-kind configuration -------------------------------------------------
// Plain records so that the configuration can be a union; defaultConfig gives
// each kind's starting values.

struct KnobConfig {
    float min, max, default_value, snap_step;
    bool snap;
    float skew;
    bool show_value;
};
struct IntKnobConfig {
    int32_t min, max, default_value, snap_step;
    bool snap;
    float skew;
    bool show_value;
};
struct SelectButtonConfig {
    uint64_t number;
    const uint64_t* current;  // highlighted while *current == number
    bool reset_value;
};
struct TriggerButtonConfig {
    double active_until;  // frame-clock seconds until which the button shows lit
    float pulse_length;
};
struct DropdownConfig {
    const char* const* options;
    uint32_t option_count;
    bool open;
    uint32_t first_shown;  // the option in the open list's top row, when it scrolls
};
// The five name pickers. `names` is gathered every frame into the frame
// arena and emptied when that frame ends.
struct PickerConfig {
    const char* const* names;
    uint32_t name_count;
    bool open;
    uint32_t first_shown;  // the name in the open list's top row, when it scrolls
};
struct LedConfig {
    Rgba color;
};
struct FaderConfig {
    float min, max, default_value, snap_step;
    bool snap, show_value, show_label, vertical, filled, value_beside, whole_number;
};
struct ScopeViewConfig {
    float time_scale;     // the Scope node's time scale when the panel was built
    uint8_t signal_mode;  // 0 audio, 1 control or integer, 2 gate
};
struct LabelConfig {
    int32_t size;  // text size in canvas units
    Rgba color;
};
struct TextFieldConfig {
    uint64_t caret;
    int32_t* resize_width;   // the corner grip writes the new size here; null without a grip
    int32_t* resize_height;
    float blink_timer;
    bool focused, multiline, outlined;
    Rgba background;
    bool has_background, resizing;
};
struct StepValuesConfig {
    float min, max;
};
struct ToggleConfig {
    bool default_value;
    Rgba off_color;
    bool has_off_color;
    Rgba on_color;
    bool has_on_color;
};

struct WidgetConfig {
    WidgetKind kind = WidgetKind::Label;
    union {
        KnobConfig knob;
        IntKnobConfig int_knob;
        SelectButtonConfig select_button;
        TriggerButtonConfig trigger_button;
        DropdownConfig dropdown;
        PickerConfig picker;
        LedConfig led;
        FaderConfig fader;
        ScopeViewConfig scope;
        LabelConfig label;
        TextFieldConfig text_field;
        StepValuesConfig step_values;
        ToggleConfig toggle;
    };
    WidgetConfig() : label{} {}
};

// A widget's configuration as a fresh widget of the kind has it.
WidgetConfig defaultConfig(WidgetKind kind);

// A rectangle in grid cells, y up.
struct CellRect {
    float x = 0, y = 0, w = 0, h = 0;
};

struct Widget {
    WidgetConfig config;
    WidgetValue value;
    const char* label = "";
    CellRect rect;  // relative to the box's bottom-left corner
    WidgetKind kind = WidgetKind::Label;
};

// A port as the node's panel shows it.
struct GUIPort {
    const char* name = "";
    float position = 0;  // along its side, in grid cells; higher on the left and right edges
    PortSide side = PortSide::Left;
    uint8_t index = 0;   // among the node's inputs or outputs
    bool is_output = false;
    PortKind kind = PortKind::Empty;
    bool visible = true;
    std::optional<uint8_t> linked_widget;  // the widget whose parameter this port modulates
};

enum class ParamType : uint8_t { Float = 0, Int = 1, Bool = 2 };

// One row of the inspector's parameter list.
struct ParamBinding {
    const char* key = "";
    void* param = nullptr;  // a ModParam, IntModParam or BoolParam by `type`
    ParamType type = ParamType::Float;
    std::optional<uint8_t> mod_port;  // the panel port that modulates it
};

// A drag's glide over a ModParam. While the button is held the value moves
// part of the way to where the pointer aims each frame, so the sound follows
// the hand without steps; the release takes the last aim in full, so a drag
// ends where the pointer was let go however few frames it lasted.
struct ParamGlide {
    std::optional<float> aim;
};

// Aims the glide at `target` and moves the value `ease` of the way there.
inline void glideToward(ParamGlide& g, ModParam& p, float target, float ease) {
    g.aim = target;
    const float v = relaxedLoad(p.value);
    relaxedStore(p.value, v + (target - v) * ease);
}

// The button went up: the value takes the aim in full (no value: the drag's
// parameter is gone), and the glide ends.
inline void landGlide(ParamGlide& g, ModParam* p) {
    if (p && g.aim) relaxedStore(p->value, *g.aim);
    g.aim.reset();
}

// A title broken into lines for a given box width, kept with the panel so a
// frame does not measure it again.
struct TitleLines {
    uint32_t text_hash = 0;  // of the bytes the lines were made from
    uint32_t text_len = 0;
    uint8_t for_width = 0;
    uint8_t count = 0;
    uint16_t start[16] = {};
    uint16_t len[16] = {};
    float width[16] = {};
};

// A node's panel: its box (grid cells; one cell is 10 canvas units, y up,
// (x, y) the bottom-left corner) and what it shows.
struct NodeGUI {
    std::span<Widget> widgets;
    std::span<GUIPort> ports;
    std::span<ParamBinding> bindings;
    int32_t x = 0;
    int32_t y = 0;
    NodeId node_id = 0;
    uint16_t subpatch_id = 0;  // 0 is the top level
    uint8_t width = 5;
    uint8_t height = 5;
    TitleLines title;
};

}  // namespace vt
