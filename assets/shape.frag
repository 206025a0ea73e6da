#version 330 core
// Signed-distance coverage of the UI shapes. p is the position inside the
// shape's quad (u left to right, v bottom to top); the result's alpha is the
// shape's coverage times the colour's alpha.
in vec2 TexCoord;
flat in vec4 Color;
flat in float ShapeType;
flat in vec3 ShapeParams;

uniform sampler2D textTexture;   // unit 0: the glyph atlas, or an image

out vec4 FragColor;

const float AA_WIDTH = 0.75;     // anti-aliasing width in pixels

float smoothAlpha(float dist, float width) {
    return 1.0 - smoothstep(-width / 2.0, width / 2.0, dist);
}

// Signed distance to a centred box, given the absolute offset minus the half size.
float box(vec2 e) {
    return min(max(e.x, e.y), 0.0) + length(max(e, vec2(0.0)));
}

void main() {
    int shape = int(ShapeType + 0.5);
    vec2 p = TexCoord;
    vec2 c = vec2(0.5);
    float alpha = 1.0;

    if (shape == 0) {                       // filled rectangle
        FragColor = Color;
        return;
    } else if (shape == 1) {                // text glyph: atlas coverage
        FragColor = vec4(Color.rgb, Color.a * texture(textTexture, p).r);
        return;
    } else if (shape == 13) {               // image, tinted by the colour
        vec4 t = texture(textTexture, p);
        FragColor = vec4(t.rgb * Color.rgb, t.a * Color.a);
        return;
    } else if (shape == 2) {                // filled circle (radius, -, -)
        float d = length(p - c) - 0.5;
        float w = AA_WIDTH / max(ShapeParams.x, 10.0);
        alpha = smoothAlpha(d, w);
    } else if (shape == 3) {                // rectangle outline (thickness / h, w / h, -)
        float k = ShapeParams.y;
        vec2 q = vec2((p.x - 0.5) * k, p.y - 0.5);
        vec2 s = vec2(0.5 * k, 0.5);
        float outer = box(abs(q) - s);
        float inner = box(abs(q) - (s - vec2(ShapeParams.x)));
        alpha = smoothAlpha(outer, 0.0015) * (1.0 - smoothAlpha(inner, 0.0015));
    } else if (shape == 4) {                // circle outline (thickness / radius, radius, -)
        float d = length(p - c);
        float w = AA_WIDTH / max(ShapeParams.y, 10.0);
        float ri = 0.5 - ShapeParams.x;
        alpha = smoothAlpha(d - 0.5, w) * (1.0 - smoothAlpha(d - ri, w));
    } else if (shape == 7) {                // line, a capsule (thickness, length, -)
        float t = ShapeParams.x;
        float len = ShapeParams.y;
        vec2 local = vec2(p.x * (len + t), p.y * t);
        vec2 a = vec2(t / 2.0, t / 2.0);
        vec2 b = a + vec2(len, 0.0);
        vec2 ab = b - a;
        float h = clamp(dot(local - a, ab) / dot(ab, ab), 0.0, 1.0);
        float d = length(local - a - ab * h) - t / 2.0;
        alpha = 1.0 - smoothstep(-AA_WIDTH, AA_WIDTH, d);
    } else if (shape == 10) {               // filled rounded rectangle (radius, w, h)
        float radius = ShapeParams.x;
        vec2 size = ShapeParams.yz;
        vec2 q = p * size;
        vec2 m = size / 2.0;
        float d = box(abs(q - m) - (m - vec2(radius))) - radius;
        float s = fwidth(length(q)) * 0.7;
        alpha = 1.0 - smoothstep(-s, 0.0, d);
        if (alpha < 0.01) discard;
    } else if (shape == 11) {               // rounded-rectangle outline, in a 100-high frame
        float t = ShapeParams.x;
        float r = ShapeParams.y;
        vec2 size = vec2(100.0 * ShapeParams.z, 100.0);
        vec2 q = p * size;
        vec2 m = size / 2.0;
        float dOuter = box(abs(q - m) - (m - vec2(r))) - r;
        float ri = max(r - t, 0.0);
        vec2 hi = vec2(max((size.x - 2.0 * t) / 2.0 - ri, 0.0),
                       max((size.y - 2.0 * t) / 2.0 - ri, 0.0));
        float dInner = box(abs(q - m) - hi) - ri;
        float s = fwidth(length(q)) * 0.7;
        alpha = (1.0 - smoothstep(-s, 0.0, dOuter)) - (1.0 - smoothstep(-s, 0.0, dInner));
        if (alpha < 0.01) discard;
    }
    FragColor = vec4(Color.rgb, Color.a * alpha);
}
