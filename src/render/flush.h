#pragma once

namespace vt {

// Draws every command of the draw list in layer order (stable: equal layers
// keep their push order) through the shape shader, then empties the list.
// Shapes and glyphs are batched, up to 2,048 quads per draw call; an image is
// drawn alone. An empty list makes no OpenGL call. May run several times per
// frame (around scissor changes); the text arena stays valid until the frame
// loop resets the list.
void flushFrame();

}  // namespace vt
