#version 440

// One pass of a separable Gaussian along `direction` (one texel's step),
// for content blurred by a sigma of at most 4 pixels. Two neighbouring
// texels come in one linear tap, weighted by where it falls between them;
// six taps each way reach twelve texels, three sigma at 4. The count is
// fixed: a loop with a bound of its own would not be unrolled, and a
// software rasteriser pays dearly for it.

layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 direction;
    float sigma;
};

layout(binding = 1) uniform sampler2D source;

void main()
{
    float k = -0.5 / max(sigma * sigma, 0.0025);
    vec4 sum = texture(source, qt_TexCoord0);
    float total = 1.0;
    for (int i = 0; i < 6; ++i) {
        float a = float(2 * i + 1);
        float wa = exp(k * a * a);
        float wb = exp(k * (a + 1.0) * (a + 1.0));
        float w = max(wa + wb, 1e-30);
        vec2 offset = direction * (a + wb / w);
        sum += w * (texture(source, qt_TexCoord0 + offset) + texture(source, qt_TexCoord0 - offset));
        total += 2.0 * w;
    }
    fragColor = sum / total * qt_Opacity;
}
