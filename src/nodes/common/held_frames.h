#pragma once
// A knob read frame by frame and held to its range (a value that is not a
// number falls back to the default), for types whose maths relies on the
// range: feedback gains below 1, delays inside their memory.
#include <cstddef>

#include "nodes/common/knob_values.h"
#include "nodes/common/param_frames.h"

namespace vt {

inline void bindHeld(ParamFrames& frames, ModParam& p, size_t n) {
    frames.bind(p, n, [&p](float x) { return heldToRange(p, x); });
}

}  // namespace vt
