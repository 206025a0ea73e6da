#pragma once
// A frame's OpenGL calls kept instead of made. The frame loop records each
// frame through gl_api and compares it with the last frame it presented: a
// frame that would draw the same picture into an unchanged window is left out
// (no submission, no buffer swap), which is what an idle window costs under a
// software rasteriser. Anything that moves changes the calls (vertices,
// scissor, texture contents) and is drawn as before.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "render/gl_api.h"

namespace vt {

struct FrameRecord {
    std::vector<uint32_t> current;    // the frame being recorded, as words
    std::vector<uint32_t> presented;  // the last frame replayed to the driver
    bool presented_valid = false;     // false: the window must be drawn again
    GlApi driver{};                   // gl_api while the frame is recorded
    int32_t unpack_row_length = 0;    // as the recorded calls set it
    bool recording = false;
};

// The GUI thread's record.
inline FrameRecord frame_record{};

// Points gl_api at the recorder for the frame (the driver's table is kept
// aside): every call is stored in order with a copy of the vertices and pixels
// it passes. Texture names are still asked of the driver at once. Pixel copies
// are read with the unpack alignment of 1 that start-up sets.
void beginFrameRecording();

// Puts the driver's table back. True when the recorded calls differ from the
// last presented frame's, or when the window asked to be drawn again since:
// the caller then clears the window and calls presentRecordedFrame.
bool endFrameRecording();

// Makes the recorded calls through the driver, in order, and keeps them as
// the presented frame.
void presentRecordedFrame();

// The window's contents are gone or its size changed (expose, refresh,
// resize): the next frame is drawn whatever it holds.
void invalidatePresentedFrame();

}  // namespace vt
