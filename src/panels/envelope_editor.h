#pragma once
// Where the envelope editor places the stages of its envelope, as fractions
// of its width, and the level it fills under the curve.
#include "nodes/common/view_records.h"

namespace vt {

// The end of the attack (the peak), the end of the decay, the start of the
// release and the sustain level. The sustain (ADSR) or hold (AR) takes 0.12
// of the width, the timed stages share the rest in proportion to their times.
struct EnvelopeLayout {
    float q = 0, b = 0, c = 0, e = 0;
};
EnvelopeLayout envelopeLayout(const EnvelopeView& v);

// The envelope's level at u (0-1 of the width) under that layout.
float envelopeLevel(const EnvelopeView& v, const EnvelopeLayout& l, float u);

}  // namespace vt
