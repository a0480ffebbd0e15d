#version 440

// The atlas pass of the capture's separable Gaussian, one sample's slot at a
// time: across by sigma, and down by what the glass shader's cubic spline
// leaves (rowSigma). The slot may be wider than the sample's texels: each
// fragment takes the Gaussian at its own place between texel centres, so
// the pass upsamples across without the tent a linear filter would add.
// Two neighbouring texels come in one linear tap (across and down at once),
// weighted by where it falls between them. Taps keep to the sample's texel
// centres (box): the edge texel stands in for what lies beyond, as both
// texels of a clamped tap would, and nothing of another sample bleeds in.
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
    float rowSigma;
};

layout(binding = 1) uniform sampler2D source;

// The place and weight of pair i around p (in texels): the texel centre
// at or before p, then two by two.
vec2 pairAt(float p, int i, float k)
{
    float c = floor(p - 0.5) + 0.5 + 2.0 * float(i);
    float a = exp(k * (c - p) * (c - p));
    float b = exp(k * (c + 1.0 - p) * (c + 1.0 - p));
    float w = max(a + b, 1e-30);
    return vec2(c + b / w, w);
}

void main()
{
    vec2 at = origin + qt_TexCoord0 * span;
    float k = -0.5 / max(sigma * sigma, 0.0025);
    float kRow = -0.5 / max(rowSigma * rowSigma, 0.0025);
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int j = -PAIRS; j <= PAIRS; ++j) {
        vec2 row = pairAt(at.y, j, kRow);
        float y = clamp(row.x, box.y, box.w);
        for (int i = -PAIRS; i <= PAIRS; ++i) {
            vec2 column = pairAt(at.x, i, k);
            float w = row.y * column.y;
            sum += w * texture(source, vec2(clamp(column.x, box.x, box.z), y) / texels);
            total += w;
        }
    }
    fragColor = sum / max(total, 1e-30) * qt_Opacity;
}
