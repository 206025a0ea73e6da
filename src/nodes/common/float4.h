#pragma once
// Four floats in one register, for block loops that run four frames (or four
// lines, or four voices) at a time. The operators work lane by lane with the
// scalar roundings, so a loop written over them gives the scalar loop's bits.
#include <cstdint>

namespace vt {

using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));
// Eight lanes: one AVX2 register, or two SSE ones in the baseline build. A
// function taking or giving one by value must be always inlined: a call from
// a function built for AVX2 (VT_WIDE_LOOPS) to one built for the baseline
// passes it in different places.
using Float8 = float __attribute__((vector_size(32)));

}  // namespace vt
