/* A one-port, one-knob plugin whose descriptor each test build bends in one
 * way: a wrong ABI version, no name, no id, counts, kinds or offsets that do
 * not fit, or no export at all. */
#include "nodes/common/plugin_abi.h"

#ifndef ABI_VERSION
#define ABI_VERSION 2
#endif
#ifndef PORT_COUNT
#define PORT_COUNT 1
#endif
#ifndef PORT_KIND
#define PORT_KIND PLUGIN_PORT_AUDIO
#endif
#ifndef WIDGET_COUNT
#define WIDGET_COUNT 1
#endif
#ifndef WIDGET_KIND
#define WIDGET_KIND PLUGIN_WIDGET_KNOB
#endif
#ifndef WIDGET_OFFSET
#define WIDGET_OFFSET 0
#endif
#ifndef PARAM_SIZE
#define PARAM_SIZE 8
#endif

#ifdef NULL_ID
#define ID 0
#else
#define ID "test.simple"
#endif
#ifdef NO_NAME
#define NAME 0
#else
#define NAME "Simple"
#endif

static const PluginDescriptor descriptor = {
    .id = ID,
    .name = NAME,
    .abi_version = ABI_VERSION,
    .box_width = 4.0f,
    .box_height = 3.0f,
    .state_size = 16,
    .param_size = PARAM_SIZE,
    .port_count = PORT_COUNT,
    .ports = {{.is_output = 1, .kind = PORT_KIND, .side = PLUGIN_SIDE_RIGHT, .position = 1.0f, .name = "Out"}},
    .widget_count = WIDGET_COUNT,
    .widgets = {{.kind = WIDGET_KIND,
                 .w = 2.0f,
                 .h = 2.0f,
                 .label = "Level",
                 .offset = WIDGET_OFFSET,
                 .u.knob = {.min = 0.0f, .max = 1.0f, .def = 0.5f, .skew = 1.0f}}},
};

#ifdef NO_EXPORT
const PluginDescriptor* plugin_descriptor_misspelt(void) { return &descriptor; }
#else
const PluginDescriptor* plugin_get_descriptor(void) {
#ifdef NULL_DESCRIPTOR
    (void)descriptor;
    return 0;
#else
    return &descriptor;
#endif
}
#endif
