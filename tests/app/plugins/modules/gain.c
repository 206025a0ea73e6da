/* A stereo gain: out = in x gain, and x the "Gain" control input while it is
 * connected. Ports are declared input, output, input. It counts the calls of
 * each of its functions in its state block. */
#include <stdint.h>
#include <string.h>

#include "nodes/common/plugin_abi.h"
#include "gain_layout.h"

/* Increments the u32 counter stored at byte offset at in the state block. memcpy is used because
   the offset is a plain byte offset, so no alignment is assumed. The counter wraps to 0 after
   4294967295. */
static void count(PluginHostContext* ctx, unsigned at) {
    uint32_t n;
    memcpy(&n, (uint8_t*)ctx->state + at, 4);
    n += 1;
    memcpy((uint8_t*)ctx->state + at, &n, 4);
}

/* Applies the gain to each frame of the stereo input and then bumps the process-call counter, so
   the tests can check how many blocks ran. */
static void process(PluginHostContext* ctx) {
    float gain;
    /* The gain is the f32 the "Gain" knob writes at GAIN_AT_GAIN, which defaults to 0.5. */
    memcpy(&gain, (uint8_t*)ctx->state + GAIN_AT_GAIN, 4);
    const float* in_l = ctx->hostGetAudioLeft(ctx, 0, false);
    const float* in_r = ctx->hostGetAudioRight(ctx, 0, false);
    const float* mod = ctx->hostGetControl(ctx, 1, false);
    /* Modulation is applied only while the control input has at least one connection. Otherwise
       mod is never read and the knob value is used alone. */
    int modulated = ctx->hostGetConnectionCount(ctx, 1, false) > 0;
    float* out_l = ctx->hostGetAudioLeft(ctx, 0, true);
    float* out_r = ctx->hostGetAudioRight(ctx, 0, true);
    for (uint32_t i = 0; i < ctx->frames; ++i) {
        /* For example, with gain 0.5, mod[i] 0.8 and input 1.0, g is 0.4 and each output sample is
           0.4. With the control unconnected, the output is 0.5. */
        float g = modulated ? gain * mod[i] : gain;
        out_l[i] = in_l[i] * g;
        out_r[i] = in_r[i] * g;
    }
    /* The counter lives at offset 1000, after the 1000-byte parameter area and inside the
       1024-byte state. */
    count(ctx, GAIN_AT_PROCESS_CALLS);
}

/* Each of these hooks only counts its calls, each at its own offset, so tests can see when the
   host invoked it. */
static void release(PluginHostContext* ctx) { count(ctx, GAIN_AT_RELEASE_CALLS); }
static void pause(PluginHostContext* ctx) { count(ctx, GAIN_AT_PAUSE_CALLS); }
static void resume(PluginHostContext* ctx) { count(ctx, GAIN_AT_RESUME_CALLS); }
static void connections(PluginHostContext* ctx) { count(ctx, GAIN_AT_CONNECTION_CALLS); }

/* Widget offsets point into the state block that process reads. The function table routes every
   host hook to the counters. */
static const PluginDescriptor descriptor = {
    .id = "test.gain",
    .name = "Test Gain",
    .abi_version = PLUGIN_ABI_VERSION,
    .box_width = 6.9f,
    .box_height = 9.0f,
    .state_size = GAIN_STATE_SIZE,
    .param_size = GAIN_PARAM_SIZE,
    .port_count = 3,
    .ports =
        {
            {.is_output = 0, .kind = PLUGIN_PORT_AUDIO, .side = PLUGIN_SIDE_LEFT, .position = 1.0f, .name = "In"},
            {.is_output = 1, .kind = PLUGIN_PORT_AUDIO, .side = PLUGIN_SIDE_RIGHT, .position = 1.0f, .name = "Out"},
            {.is_output = 0, .kind = PLUGIN_PORT_CONTROL, .side = PLUGIN_SIDE_LEFT, .position = 2.0f, .name = 0},
        },
    /* Places in grid cells up from the box's bottom-left corner; the title
     * takes the top row of the 6 x 9 box. */
    .widget_count = 7,
    .widgets =
        {
            {.kind = PLUGIN_WIDGET_KNOB, .x = 0.5f, .y = 4.0f, .w = 2.0f, .h = 2.0f, .label = "Gain",
             .offset = GAIN_AT_GAIN, .u.knob = {.min = 0.0f, .max = 2.0f, .def = 0.5f, .skew = 1.0f, .show_value = 1}},
            {.kind = PLUGIN_WIDGET_DROPDOWN, .x = 0.5f, .y = 1.6f, .w = 2.5f, .h = 0.9f, .label = "Mode",
             .offset = GAIN_AT_MODE, .u.dropdown = {.options = 0, .option_count = 3, .def = 2}},
            {.kind = PLUGIN_WIDGET_INT_KNOB, .x = 3.5f, .y = 4.0f, .w = 2.0f, .h = 2.0f, .label = "Steps",
             .offset = GAIN_AT_STEPS, .u.int_knob = {.min = -12, .max = 12, .def = -3}},
            {.kind = PLUGIN_WIDGET_TOGGLE, .x = 0.5f, .y = 0.4f, .w = 2.5f, .h = 0.9f, .label = "On",
             .offset = GAIN_AT_ENABLED, .u.toggle = {.def = 1}},
            {.kind = PLUGIN_WIDGET_LED, .x = 5.0f, .y = 1.0f, .w = 0.6f, .h = 0.6f, .offset = GAIN_AT_LIT},
            {.kind = PLUGIN_WIDGET_FADER, .x = 3.6f, .y = 0.4f, .w = 0.7f, .h = 1.6f, .label = "Trim",
             .offset = GAIN_AT_TRIM, .u.fader = {.min = 0.0f, .max = 1.0f, .def = 0.25f, .vertical = 1}},
            {.kind = PLUGIN_WIDGET_LABEL, .x = 0.0f, .y = 6.6f, .w = 6.0f, .h = 1.2f, .label = "Gain", .offset = 5000,
             .u.label = {.text_size = 12.0f}},
        },
    .functions = {.process = process, .release = release, .pause = pause, .resume = resume,
                  .connections_changed = connections},
};

/* Returns the same static descriptor on every call. */
const PluginDescriptor* plugin_get_descriptor(void) { return &descriptor; }
