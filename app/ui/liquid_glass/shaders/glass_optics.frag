#version 440

// The capture seen through a colour matrix (saturation and brightness). The
// matrix works on straight colour, so the premultiplied sample is divided
// by its alpha first and multiplied again after.

layout(location = 0) in vec2 vTexCoord;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    mat4 optics;
    vec4 offset;
};

layout(binding = 1) uniform sampler2D capture;

void main()
{
    vec4 c = texture(capture, vTexCoord);
    vec4 straight = c.a > 0.0 ? vec4(c.rgb / c.a, c.a) : vec4(0.0);
    vec4 o = clamp(optics * straight + offset, 0.0, 1.0);
    fragColor = vec4(o.rgb * o.a, o.a) * qt_Opacity;
}
