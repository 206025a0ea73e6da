/* The binary interface between the host and plugin modules, version 2.
 *
 * A plugin module is a shared library in the "plugins" folder whose file name
 * ends in ".so". It exports
 *
 *     const PluginDescriptor* plugin_get_descriptor(void);
 *
 * which the host calls once when it loads the module. The descriptor and every
 * text and option table it points to must stay valid and unchanged until the
 * module is unloaded at shut-down. The host only reads these records.
 *
 * This header is plain C so that modules can be written in C; the host
 * includes it from C++. All layouts are those of a little-endian platform with
 * 64-bit pointers; the offsets are checked below. */
#ifndef VT_PLUGIN_ABI_H
#define VT_PLUGIN_ABI_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PLUGIN_ABI_VERSION 2u
#define PLUGIN_MAX_PORTS 32
#define PLUGIN_MAX_WIDGETS 64
#define PLUGIN_MAX_PARAM_BYTES 256

/* Signal kind of a port; the host's port kind is this value + 2. */
enum {
    PLUGIN_PORT_AUDIO = 0,
    PLUGIN_PORT_CONTROL = 1,
    PLUGIN_PORT_GATE = 2,
    PLUGIN_PORT_INTEGER = 3,
    PLUGIN_PORT_NOTE = 4,
    PLUGIN_PORT_AUDIO_LIST = 5,
    PLUGIN_PORT_CONTROL_LIST = 6,
    PLUGIN_PORT_GATE_LIST = 7,
    PLUGIN_PORT_INTEGER_LIST = 8,
    PLUGIN_PORT_NOTE_LIST = 9
};

/* Side of the panel a connector sits on (low two bits of PluginPortDesc.side). */
enum { PLUGIN_SIDE_TOP = 0, PLUGIN_SIDE_RIGHT = 1, PLUGIN_SIDE_BOTTOM = 2, PLUGIN_SIDE_LEFT = 3 };

enum {
    PLUGIN_WIDGET_KNOB = 0,
    PLUGIN_WIDGET_INT_KNOB = 1,
    PLUGIN_WIDGET_TOGGLE = 2,
    PLUGIN_WIDGET_DROPDOWN = 3,
    PLUGIN_WIDGET_FADER = 4,
    PLUGIN_WIDGET_LABEL = 5,
    PLUGIN_WIDGET_LED = 6
};

typedef struct PluginPortDesc {
    uint8_t is_output; /* 0 input, anything else output */
    uint8_t kind;      /* PLUGIN_PORT_* */
    uint8_t side;      /* PLUGIN_SIDE_* in the low two bits */
    uint8_t reserved0;
    float position;    /* along the side, in grid cells */
    const char* name;  /* may be null: shown as "?" */
} PluginPortDesc;

typedef struct PluginOption {
    const char* text;
    uint64_t len;
} PluginOption;

/* One widget of the panel. The value it shows and edits lives at `offset`
 * within the node's state block: f32 for knobs and faders, i32 for int knobs
 * and dropdowns, one byte for toggles and leds; labels have none. */
typedef struct PluginWidgetDesc {
    uint8_t kind; /* PLUGIN_WIDGET_* */
    uint8_t reserved0[3];
    float x, y, w, h;   /* grid cells, up from the panel's bottom-left corner */
    uint32_t reserved1;
    const char* label;  /* may be null: shown as "?" */
    uint64_t offset;
    union {
        struct { float min, max, def, skew; uint8_t show_value; } knob;
        struct { int32_t min, max, def; uint8_t show_value; } int_knob;
        struct { uint8_t def; } toggle;
        struct { const PluginOption* options; uint8_t option_count; uint8_t reserved[3]; int32_t def; } dropdown;
        struct { float min, max, def; uint8_t vertical, show_value; } fader;
        struct { float text_size; } label;
        uint8_t bytes[24];
    } u;
} PluginWidgetDesc;

typedef struct PluginHostContext PluginHostContext;
typedef void (*PluginFn)(PluginHostContext* ctx);

typedef struct PluginFunctions {
    PluginFn process;             /* once per engine block */
    PluginFn reserved;            /* never called */
    PluginFn release;             /* the node is removed or its graph released */
    PluginFn pause;               /* the transport pauses */
    PluginFn resume;              /* the transport resumes */
    PluginFn connections_changed; /* a connection to or from the node changed */
} PluginFunctions;

typedef struct PluginDescriptor {
    const char* id;   /* required, unique */
    const char* name; /* may be null */
    const void* reserved0[2];
    uint32_t abi_version; /* PLUGIN_ABI_VERSION */
    uint32_t reserved1;
    float box_width;  /* grid cells, truncated */
    float box_height;
    uint64_t state_size; /* bytes of the per-node state block */
    uint64_t reserved2;
    uint64_t param_size; /* saved bytes at the start of the state block; at most 256 are used */
    uint8_t port_count;  /* 0-32 */
    uint8_t reserved3[7];
    PluginPortDesc ports[PLUGIN_MAX_PORTS];
    uint8_t widget_count; /* 0-64 */
    uint8_t reserved4[7];
    PluginWidgetDesc widgets[PLUGIN_MAX_WIDGETS];
    PluginFunctions functions;
} PluginDescriptor;

#pragma pack(push, 1)
typedef struct PluginNoteEvent {
    uint16_t frame;   /* offset within the block */
    uint8_t flags;    /* bit 0: note-off */
    uint8_t note;
    uint8_t velocity; /* 0-127 */
    uint8_t channel;
} PluginNoteEvent;

typedef struct PluginNoteBuffer {
    PluginNoteEvent events[32];
    uint8_t count; /* valid events, 0-32 */
    uint8_t reserved; /* never written or read */
} PluginNoteBuffer;
#pragma pack(pop)

/* Built by the host for every call into the plugin; valid during that call
 * only. The accessors find a port among the node's outputs when is_output is
 * set, else among its inputs. An unconnected input reads silence; a port index
 * out of range, or a port of another kind than the accessor's, gives a shared
 * silent buffer of the largest block size. */
struct PluginHostContext {
    void* state;         /* this node's state block */
    uint32_t frames;     /* frames in this block */
    uint32_t int_frames; /* values in an integer buffer: frames / 4 */
    float sample_rate;
    uint32_t reserved0;
    float* (*hostGetAudioLeft)(PluginHostContext* ctx, uint8_t port, bool is_output);
    float* (*hostGetAudioRight)(PluginHostContext* ctx, uint8_t port, bool is_output);
    float* (*hostGetControl)(PluginHostContext* ctx, uint8_t port, bool is_output);
    uint8_t* (*hostGetGate)(PluginHostContext* ctx, uint8_t port, bool is_output);
    int16_t* (*hostGetInteger)(PluginHostContext* ctx, uint8_t port, bool is_output);
    PluginNoteBuffer* (*hostGetNotes)(PluginHostContext* ctx, uint8_t port, bool is_output);
    uint16_t (*hostGetConnectionCount)(PluginHostContext* ctx, uint8_t port, bool is_output);
    void* node; /* the host's node; opaque */
};

typedef const PluginDescriptor* (*PluginGetDescriptorFn)(void);

#ifdef __cplusplus
}
#define VT_ABI_ASSERT(c, m) static_assert(c, m)
#else
#define VT_ABI_ASSERT(c, m) _Static_assert(c, m)
#endif

VT_ABI_ASSERT(sizeof(PluginPortDesc) == 16, "port record");
VT_ABI_ASSERT(sizeof(PluginOption) == 16, "option record");
VT_ABI_ASSERT(sizeof(PluginWidgetDesc) == 64, "widget record");
VT_ABI_ASSERT(offsetof(PluginWidgetDesc, label) == 24, "widget label");
VT_ABI_ASSERT(offsetof(PluginWidgetDesc, offset) == 32, "widget offset");
VT_ABI_ASSERT(offsetof(PluginWidgetDesc, u) == 40, "widget settings");
VT_ABI_ASSERT(offsetof(PluginWidgetDesc, u.knob.show_value) == 56, "knob show_value");
VT_ABI_ASSERT(offsetof(PluginWidgetDesc, u.int_knob.show_value) == 52, "int knob show_value");
VT_ABI_ASSERT(offsetof(PluginWidgetDesc, u.dropdown.option_count) == 48, "dropdown count");
VT_ABI_ASSERT(offsetof(PluginWidgetDesc, u.dropdown.def) == 52, "dropdown default");
VT_ABI_ASSERT(offsetof(PluginWidgetDesc, u.fader.vertical) == 52, "fader vertical");
VT_ABI_ASSERT(offsetof(PluginWidgetDesc, u.fader.show_value) == 53, "fader show_value");
VT_ABI_ASSERT(offsetof(PluginDescriptor, abi_version) == 32, "abi_version");
VT_ABI_ASSERT(offsetof(PluginDescriptor, box_width) == 40, "box_width");
VT_ABI_ASSERT(offsetof(PluginDescriptor, state_size) == 48, "state_size");
VT_ABI_ASSERT(offsetof(PluginDescriptor, param_size) == 64, "param_size");
VT_ABI_ASSERT(offsetof(PluginDescriptor, port_count) == 72, "port_count");
VT_ABI_ASSERT(offsetof(PluginDescriptor, ports) == 80, "ports");
VT_ABI_ASSERT(offsetof(PluginDescriptor, widget_count) == 592, "widget_count");
VT_ABI_ASSERT(offsetof(PluginDescriptor, widgets) == 600, "widgets");
VT_ABI_ASSERT(offsetof(PluginDescriptor, functions) == 4696, "functions");
VT_ABI_ASSERT(sizeof(PluginDescriptor) == 4744, "descriptor");
VT_ABI_ASSERT(sizeof(PluginNoteEvent) == 6, "note event");
VT_ABI_ASSERT(offsetof(PluginNoteBuffer, count) == 192, "note count");
VT_ABI_ASSERT(sizeof(PluginNoteBuffer) == 194, "note buffer");
VT_ABI_ASSERT(sizeof(PluginHostContext) == 88, "host context");
VT_ABI_ASSERT(offsetof(PluginHostContext, hostGetAudioLeft) == 24, "accessors");
VT_ABI_ASSERT(offsetof(PluginHostContext, node) == 80, "node");

#undef VT_ABI_ASSERT

#endif /* VT_PLUGIN_ABI_H */
