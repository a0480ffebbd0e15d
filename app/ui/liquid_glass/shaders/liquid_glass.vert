#version 440

// Besides the position, everything of the glass that is linear in it is
// worked out per vertex: the point in pane units, its offset from the
// middle, its place in the near texture before bending and its distance from
// the glow's origin in glow radii.

layout(location = 0) in vec4 qt_VertexPosition;
layout(location = 0) out vec2 vPos;
layout(location = 1) out vec2 vMiddle;
layout(location = 2) out vec2 vNear;
layout(location = 3) out vec2 vGlow;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 u[53];
};

#define U(i) u[(i) / 4][(i) - ((i) / 4) * 4]

out gl_PerVertex { vec4 gl_Position; };

void main()
{
    vec2 p = qt_VertexPosition.xy + vec2(U(2), U(3));
    vPos = p;
    vMiddle = p - vec2(U(25), U(26)) * 0.5;
    // The unbent point's place in the near texture, in its pixels.
    vNear = (p - vec2(U(6), U(7))) / vec2(U(8), U(9));
    vGlow = (p - vec2(U(91), U(92))) / max(U(95), 1e-3);
    gl_Position = qt_Matrix * qt_VertexPosition;
}
