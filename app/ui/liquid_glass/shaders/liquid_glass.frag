#version 440

// The glass: the captured backdrop, bent towards the pane's middle near the
// edge (displacement over the bezel), mixed with the far sample, saturated,
// brightened and tinted, with the press glow, the rim light and the edge
// shade on top. The 209 inputs arrive packed in 53 vectors.

layout(location = 0) in vec2 vPos;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 u[53];
};

layout(binding = 1) uniform sampler2D capture;
#ifdef FAR_SAMPLE
layout(binding = 2) uniform sampler2D farCapture;
#endif

#define U(i) u[(i) / 4][(i) - ((i) / 4) * 4]

// The four bilinear taps of a sample: the capture is taken coarse enough
// that little blur is left to do, so the taps lie o capture pixels off the
// point on both axes and with the bilinear tent (variance 1/6) give a blur of
// sigma while o stays within half a pixel, beyond which the kernel would
// split in two. Each texture holds one sample, so its clamp-to-edge keeps
// the taps inside the slot.
vec3 fourTaps(sampler2D image, vec2 atlas, vec2 pixels, float sigma)
{
    float o = sqrt(clamp(sigma * sigma - 1.0 / 6.0, 0.0, 0.25));
    vec2 d = vec2(o) / pixels;
    vec2 at = atlas / pixels;
    vec3 sum = texture(image, at - d).rgb;
    sum += texture(image, at + vec2(d.x, -d.y)).rgb;
    sum += texture(image, at + vec2(-d.x, d.y)).rgb;
    sum += texture(image, at + d).rgb;
    return sum * 0.25;
}

void main()
{
    vec2 p = vPos + vec2(U(2), U(3));
    vec2 size = vec2(U(25), U(26));
    vec2 c = p - size * 0.5;

    // Distance to a rounded box with the corner's own radius: the outline
    // itself comes from the geometry, this only shapes the bezel.
    float r = c.x < 0.0 ? (c.y < 0.0 ? U(29) : U(32)) : (c.y < 0.0 ? U(30) : U(31));
    vec2 q = abs(c) - size * 0.5 + vec2(r);
    float dist = min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - r;
    float inside = max(-dist, 0.0);
    vec2 dir;
    if (q.x > 0.0 && q.y > 0.0)
        dir = normalize(q);
    else
        dir = q.x > q.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    vec2 normal = dir * sign(c + vec2(1e-4));

    float bezel = max(U(27), 1e-3);
    float t = clamp(1.0 - inside / bezel, 0.0, 1.0);
    vec2 bent = p - normal * U(81) * 0.2 * t * t * t;

    // The near sample; the pane point mapped into its capture's pixels.
    vec3 col = fourTaps(capture, (bent - vec2(U(6), U(7))) / vec2(U(8), U(9)), vec2(U(0), U(1)), U(15));
#ifdef FAR_SAMPLE
    // The far capture's pixel size follows the 209 numbers; its remaining
    // blur is, like the near one's, what the capture was coarsened for.
    vec3 far = fourTaps(farCapture, (bent - vec2(U(16), U(17))) / vec2(U(18), U(19)), vec2(u[52].y, u[52].z), 0.6);
    col = mix(col, far, U(24));
#endif
    float luma = dot(col, vec3(0.2126, 0.7152, 0.0722));
    col = mix(vec3(luma), col, U(82)) * U(83);
    col += vec3(U(94) * 0.06 * (1.0 - t));
    col = mix(col, vec3(U(84), U(85), U(86)), U(87));

    float g = length(p - vec2(U(91), U(92))) / max(U(95), 1e-3);
    col += vec3(U(93) * exp(-2.0 * g * g));

    float rimWidth = max(U(89), 1e-3);
    float rim = 1.0 - smoothstep(0.0, rimWidth, inside);
    float facing = 0.55 + 0.45 * dot(normal, vec2(-0.7071, -0.7071));
    col += vec3(U(88) * rim * facing);

    float shade = 0.3 * (U(97) + U(103)) * 0.5;
    col *= 1.0 - shade * (1.0 - smoothstep(0.0, 0.67, inside));

    float edge = clamp(-dist + 0.5, 0.0, 1.0);
    fragColor = vec4(clamp(col, 0.0, 1.0), 1.0) * edge * qt_Opacity;
}
