#version 440

// The glass: the captured backdrop, bent towards the pane's middle near the
// edge (displacement over the bezel), mixed with the far sample, saturated,
// brightened and tinted, with the press glow, the rim light and the edge
// shade on top. The 209 inputs arrive packed in 53 vectors.
//
// Written for software rasterisers too: what is linear in the position comes
// from the vertex stage, and there is no branch but the end of the taps'
// loop, the same for every pixel, since llvmpipe runs both sides of one.
// The far sample is a variant of its own (FAR_SAMPLE), and so is the near
// sample read straight from its capture (NEAR_DIRECT).

layout(location = 0) in vec2 vPos;
layout(location = 1) in vec2 vMiddle;
layout(location = 2) in vec2 vNear;
layout(location = 3) in vec2 vGlow;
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

// The sample's blur down its slot, at a point of the slot (in texture
// pixels), the atlas pass having blurred it across: the slot holds the
// coarse capture's rows, and each pixel takes the Gaussian at its own place
// between row centres, two rows to a linear tap weighted by where it falls
// between them, so the rows are upsampled without the tent a linear filter
// would add. The taps keep to the slot (the box of its texel centres): the
// texture is an atlas, and past the slot's edge lies another sample. Below
// the tent's own blur the linear filter alone reads the point (every pair
// at the point, evenly).
//
// The pair at row centre c takes rows c and c + 1; its colour comes
// weighted, the weight in alpha.
vec4 rowPair(sampler2D image, float x, float y, float c, float k, float gauss, vec4 box, vec2 pixels)
{
    float a = exp(k * (c - y) * (c - y));
    float b = exp(k * (c + 1.0 - y) * (c + 1.0 - y));
    float w = max(a + b, 1e-30);
    float place = clamp(mix(y, c + b / w, gauss), box.y, box.w);
    return vec4(w * texture(image, vec2(x, place) / pixels).rgb, w);
}

// The near sample: the four rows around the point, for blurs up to 0.7
// rows (the rows past them would weigh under half a percent).
vec3 nearColumn(sampler2D image, vec2 at, vec4 box, vec2 pixels, float blur)
{
    float x = clamp(at.x, box.x, box.z);
    float gauss = step(0.40825, blur);
    float k = gauss * -0.5 / max(blur * blur, 0.0025);
    float first = floor(at.y - 0.5) - 0.5;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 2; ++i)
        sum += rowPair(image, x, at.y, first + 2.0 * float(i), k, gauss, box, pixels);
    return sum.rgb / sum.a;
}

#ifdef NEAR_DIRECT
// One axis of the near sample read straight from its capture: the pair of
// texels from centre c, placed by their Gaussian weights (the weight in y).
vec2 axisPair(float p, float c, float k, float gauss, float lo, float hi)
{
    float a = exp(k * (c - p) * (c - p));
    float b = exp(k * (c + 1.0 - p) * (c + 1.0 - p));
    float w = max(a + b, 1e-30);
    return vec2(clamp(mix(p, c + b / w, gauss), lo, hi), w);
}

// The near sample where no atlas pass blurred it (at most 0.7 capture
// pixels of blur left): the Gaussian both ways over the four by four texels
// around the point. Each axis has two pairs of texels; the four products of
// pairs are four linear taps, each weighed by its pairs' weights. The taps
// keep to the sample's texel centres (the capture may hold the far sample's
// texels too); below the linear filter's own blur it reads the point alone.
vec3 nearPoint(sampler2D image, vec2 at, vec4 box, vec2 pixels, float blur)
{
    float gauss = step(0.40825, blur);
    float k = gauss * -0.5 / max(blur * blur, 0.0025);
    vec2 first = floor(at - 0.5) - 0.5;
    vec2 x0 = axisPair(at.x, first.x, k, gauss, box.x, box.z);
    vec2 x1 = axisPair(at.x, first.x + 2.0, k, gauss, box.x, box.z);
    vec2 y0 = axisPair(at.y, first.y, k, gauss, box.y, box.w);
    vec2 y1 = axisPair(at.y, first.y + 2.0, k, gauss, box.y, box.w);
    vec3 sum = x0.y * y0.y * texture(image, vec2(x0.x, y0.x) / pixels).rgb
        + x1.y * y0.y * texture(image, vec2(x1.x, y0.x) / pixels).rgb
        + x0.y * y1.y * texture(image, vec2(x0.x, y1.x) / pixels).rgb
        + x1.y * y1.y * texture(image, vec2(x1.x, y1.x) / pixels).rgb;
    return sum / ((x0.y + x1.y) * (y0.y + y1.y));
}
#endif

#ifdef FAR_SAMPLE
// The far sample, which may share the near one's finer capture: the eight
// rows around the point, for blurs up to 4/3 rows.
vec3 farColumn(sampler2D image, vec2 at, vec4 box, vec2 pixels, float blur)
{
    float x = clamp(at.x, box.x, box.z);
    float gauss = step(0.40825, blur);
    float k = gauss * -0.5 / max(blur * blur, 0.0025);
    float first = floor(at.y - 0.5) - 2.5;
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 4; ++i)
        sum += rowPair(image, x, at.y, first + 2.0 * float(i), k, gauss, box, pixels);
    return sum.rgb / sum.a;
}
#endif

void main()
{
    vec2 c = vMiddle;

    // Distance to a rounded box with the corner's own radius: the outline
    // itself comes from the geometry, this only shapes the bezel. The
    // outward normal: along the corner's radius in a corner, else along the
    // nearer side.
    float r = c.x < 0.0 ? (c.y < 0.0 ? U(29) : U(32)) : (c.y < 0.0 ? U(30) : U(31));
    vec2 q = abs(c) - vec2(U(25), U(26)) * 0.5 + vec2(r);
    vec2 out_ = max(q, vec2(0.0));
    float squared = dot(out_, out_);
    float inverse = inversesqrt(max(squared, 1e-12));
    float dist = min(max(q.x, q.y), 0.0) + squared * inverse - r;
    float inside = max(-dist, 0.0);
    vec2 side = q.x > q.y ? vec2(1.0, 0.0) : vec2(0.0, 1.0);
    vec2 dir = squared > 1e-12 ? out_ * inverse : side;
    vec2 normal = dir * sign(c + vec2(1e-4));

    float t = clamp(1.0 - inside / max(U(27), 1e-3), 0.0, 1.0);
    vec2 bend = normal * (U(81) * 0.2 * t * t * t);

    // The near sample: the unbent point's place, moved by the bend.
    vec2 nearPixels = vec2(U(0), U(1));
#ifdef NEAR_DIRECT
    vec3 col = nearPoint(
        capture, vNear - bend / vec2(U(8), U(9)), vec4(U(10), U(11), U(12), U(13)), nearPixels, U(15));
#else
    vec3 col = nearColumn(
        capture, vNear - bend / vec2(U(8), U(9)), vec4(U(10), U(11), U(12), U(13)), nearPixels, U(15));
#endif
#ifdef FAR_SAMPLE
    // The far sample's texture size and blur follow the 209 numbers.
    vec2 farPixels = vec2(u[52].y, u[52].z);
    vec2 farAt = (vPos - bend - vec2(U(16), U(17))) / vec2(U(18), U(19));
    col = mix(col, farColumn(farCapture, farAt, vec4(U(20), U(21), U(22), U(23)), farPixels, u[52].w), U(24));
#endif

    float luma = dot(col, vec3(0.2126, 0.7152, 0.0722));
    col = mix(vec3(luma), col, U(82)) * U(83);
    col += vec3(U(94) * 0.06 * (1.0 - t));
    col = mix(col, vec3(U(84), U(85), U(86)), U(87));

    col += vec3(U(93) * exp2(-2.8853901 * dot(vGlow, vGlow)));

    float rim = 1.0 - smoothstep(0.0, max(U(89), 1e-3), inside);
    float facing = 0.55 + 0.45 * dot(normal, vec2(-0.7071, -0.7071));
    col += vec3(U(88) * rim * facing);

    float shade = 0.3 * (U(97) + U(103)) * 0.5;
    col *= 1.0 - shade * (1.0 - smoothstep(0.0, 0.67, inside));

    float edge = clamp(-dist + 0.5, 0.0, 1.0);
    fragColor = vec4(clamp(col, 0.0, 1.0), 1.0) * edge * qt_Opacity;
}
