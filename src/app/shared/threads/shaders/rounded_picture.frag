#version 440
// A picture cut to a rounded rectangle: the texture mapped by `crop` (offset, scale) so that it
// covers the item, and each fragment's coverage taken from its distance to the rounded edge, so
// the corners are smooth at any radius.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 box;
    float radius;
    vec4 crop;
};

layout(binding = 1) uniform sampler2D source;

void main() {
    vec2 p = qt_TexCoord0 * box;
    vec2 halfBox = box * 0.5;
    vec2 q = abs(p - halfBox) - (halfBox - vec2(radius));
    float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float coverage = clamp(0.5 - distance, 0.0, 1.0);
    fragColor = texture(source, crop.xy + qt_TexCoord0 * crop.zw) * (coverage * qt_Opacity);
}
