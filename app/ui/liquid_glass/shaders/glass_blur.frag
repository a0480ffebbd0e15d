#version 440

// The atlas pass of the capture's separable Gaussian, one sample's slot at a
// time: across by sigma (the glass shader blurs down while compositing).
// The slot may be wider than the sample's texels: each fragment takes the
// Gaussian at its own place between texel centres, so the pass upsamples
// across without the tent a linear filter would add. Two neighbouring
// texels come in one linear tap, weighted by where it falls between them.
// Taps keep to the sample's texel centres (box): the edge texel stands in
// for what lies beyond, as both texels of a clamped tap would, and nothing
// of another sample bleeds in.
//
// PAIRS taps each way reach 2 × PAIRS texels on the near side: three sigma
// up to a blur of 2/3 × PAIRS. The count is fixed at build time (a variant
// per count): a loop with a bound of its own would not be unrolled, and a
// software rasteriser pays dearly for it.

#ifndef PAIRS
#define PAIRS 1
#endif

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 origin;
    vec2 span;
    vec2 texels;
    vec4 box;
    float sigma;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 at = origin + qt_TexCoord0 * span;
    float y = clamp(at.y, box.y, box.w);
    // The texel centre at or left of the point; pairs go two by two from it.
    float first = floor(at.x - 0.5) + 0.5;
    float k = -0.5 / max(sigma * sigma, 0.0025);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int i = -PAIRS; i <= PAIRS; ++i) {
        float c = first + 2.0 * float(i);
        float a = exp(k * (c - at.x) * (c - at.x));
        float b = exp(k * (c + 1.0 - at.x) * (c + 1.0 - at.x));
        float w = max(a + b, 1e-30);
        sum += w * texture(source, vec2(clamp(c + b / w, box.x, box.z), y) / texels);
        total += w;
    }
    fragColor = sum / max(total, 1e-30) * qt_Opacity;
}
