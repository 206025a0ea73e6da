#pragma once
// Records that a node keeps for a panel view that edits several of its
// fields at once: the step values row and the envelope editor. The node
// points them at its own fields when its panel is built; the view reads and
// writes through them on the GUI thread.
#include <cstdint>
#include <span>

#include "nodes/common/params.h"

namespace vt {

// The float values a step-values row shows and paints: a span over the
// node's own array, so its count always is that array's length.
using StepView = std::span<float>;

// The envelope editor's view of an envelope node: its seven parameters (the
// shapes without decay, sustain or release keep stand-ins), the playing
// position the node publishes (negative when idle, else the stage number plus
// the progress through it), and the drag in progress.
struct EnvelopeView {
    enum Shape : uint8_t { ADSR = 0, AD = 1, AR = 2 };
    enum Target : uint8_t { None = 0, Peak, SustainPoint, End, AttackCurve, DecayCurve, ReleaseCurve };
    ModParam* attack = nullptr;
    ModParam* decay = nullptr;
    ModParam* sustain = nullptr;
    ModParam* release = nullptr;
    ModParam* attack_curve = nullptr;
    ModParam* decay_curve = nullptr;
    ModParam* release_curve = nullptr;
    const float* playhead = nullptr;
    float grab_x = 0, grab_y = 0;           // pointer in cells when the drag began
    float grab_value = 0, grab_value2 = 0;  // the dragged values then
    uint8_t shape = ADSR;
    uint8_t grab_target = None;
};

}  // namespace vt
