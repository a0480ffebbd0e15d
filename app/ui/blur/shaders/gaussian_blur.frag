#version 440

// One pass of a separable Gaussian along `direction` (one texel's step).
// Two neighbouring texels come in one linear tap, weighted by where it falls
// between them. The taps' weights (normalised, the centre's included) and
// offsets come from the item: they hang on sigma alone, and a software
// rasteriser would otherwise pay a dozen exponentials for every fragment.
//
// PAIRS taps each way reach 2 × PAIRS texels: three sigma up to a sigma of
// 2/3 × PAIRS (six pairs, twelve texels, cover a sigma of 4 fully). The
// count is fixed at build time, a variant per count: a loop with a bound of
// its own would not be unrolled, and a smaller sigma needs fewer taps.

#ifndef PAIRS
#define PAIRS 6
#endif

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 direction;
    float centre;
    float w0;
    float w1;
    float w2;
    float w3;
    float w4;
    float w5;
    float o0;
    float o1;
    float o2;
    float o3;
    float o4;
    float o5;
};

layout(binding = 1) uniform sampler2D source;

#define TAP(w, o) sum += (w) * (texture(source, qt_TexCoord0 + direction * (o)) + texture(source, qt_TexCoord0 - direction * (o)))

void main()
{
    vec4 sum = centre * texture(source, qt_TexCoord0);
    TAP(w0, o0);
#if PAIRS > 1
    TAP(w1, o1);
#endif
#if PAIRS > 2
    TAP(w2, o2);
#endif
#if PAIRS > 3
    TAP(w3, o3);
#endif
#if PAIRS > 4
    TAP(w4, o4);
#endif
#if PAIRS > 5
    TAP(w5, o5);
#endif
    fragColor = sum * qt_Opacity;
}
