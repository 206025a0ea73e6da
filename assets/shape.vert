#version 330 core
// Every shape of the user interface is one quad; the fragment program decides
// its coverage from the shape type and parameters, which are the same at all
// six vertices of a quad.
layout(location = 0) in vec2 aPos;          // draw space, pixels, y down
layout(location = 1) in vec2 aTexCoord;     // 0-1 over the quad, or atlas coordinates
layout(location = 2) in vec4 aColor;        // RGBA 0-1
layout(location = 3) in float aShapeType;
layout(location = 4) in vec3 aShapeParams;

uniform mat4 projection;

out vec2 TexCoord;
flat out vec4 Color;
flat out float ShapeType;
flat out vec3 ShapeParams;

void main() {
    gl_Position = projection * vec4(aPos, 0.0, 1.0);
    TexCoord = aTexCoord;
    Color = aColor;
    ShapeType = aShapeType;
    ShapeParams = aShapeParams;
}
