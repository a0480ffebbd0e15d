#version 440

// Shrinks the content by FACTOR each way for the blur's coarse passes: each
// texel out takes a tent over the FACTOR x FACTOR pixels it stands for and
// the ring of as many around them (a triangle 2 x FACTOR pixels wide each
// way), from linear taps that each fall between two pixels. A plain average
// of the block would fold a pattern finer than the block, such as text,
// back into the picture as a coarse one the blur cannot spread out.
//
// `pixel` is one pixel of the source in texture coordinates.

#ifndef FACTOR
#define FACTOR 2
#endif

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 pixel;
};

layout(binding = 1) uniform sampler2D source;

#define TAP(w, x, y) sum += (w) * texture(source, qt_TexCoord0 + pixel * vec2(x, y))

void main()
{
    vec4 sum = vec4(0.0);
#if FACTOR == 2
    // Pixels 0.5 and 1.5 out weigh 3 and 1: one tap 0.75 out each way.
    TAP(0.25, -0.75, -0.75);
    TAP(0.25, 0.75, -0.75);
    TAP(0.25, -0.75, 0.75);
    TAP(0.25, 0.75, 0.75);
#else
    // Pixels 0.5 to 3.5 out weigh 7, 5, 3 and 1: taps 11/12 out (weight
    // 3/8) and 2.75 out (1/8) each way.
    const float near = 11.0 / 12.0;
    const float far = 2.75;
    const float a = 0.375;
    const float b = 0.125;
    TAP(a * a, -near, -near);
    TAP(a * a, near, -near);
    TAP(a * a, -near, near);
    TAP(a * a, near, near);
    TAP(a * b, -far, -near);
    TAP(a * b, far, -near);
    TAP(a * b, -far, near);
    TAP(a * b, far, near);
    TAP(a * b, -near, -far);
    TAP(a * b, near, -far);
    TAP(a * b, -near, far);
    TAP(a * b, near, far);
    TAP(b * b, -far, -far);
    TAP(b * b, far, -far);
    TAP(b * b, -far, far);
    TAP(b * b, far, far);
#endif
    fragColor = sum * qt_Opacity;
}
