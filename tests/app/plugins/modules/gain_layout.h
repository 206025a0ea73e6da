/* Where the test gain plugin keeps its values, shared with the tests. */
#ifndef VT_TEST_GAIN_LAYOUT_H
#define VT_TEST_GAIN_LAYOUT_H

#define GAIN_AT_GAIN 0       /* f32 knob, default 0.5 */
#define GAIN_AT_MODE 4       /* i32 dropdown without options, default 2 */
#define GAIN_AT_STEPS 8      /* i32 int knob, default -3 */
#define GAIN_AT_ENABLED 12   /* byte toggle, default 1 */
#define GAIN_AT_LIT 13       /* byte led */
#define GAIN_AT_TRIM 16      /* f32 fader, default 0.25 */
#define GAIN_PARAM_SIZE 1000
/* Call counters (u32), after the parameters. */
#define GAIN_AT_PROCESS_CALLS 1000
#define GAIN_AT_RELEASE_CALLS 1004
#define GAIN_AT_PAUSE_CALLS 1008
#define GAIN_AT_RESUME_CALLS 1012
#define GAIN_AT_CONNECTION_CALLS 1016
#define GAIN_STATE_SIZE 1024

#endif
