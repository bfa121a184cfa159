#pragma once
// The renderer's shader sources. They are written in the common part of GLSL 3.30 and GLSL ES 3.00;
// the version line (and, on ES, the default precisions) is put in front at run time.
namespace engine::shaders {

// Vertex skinning, put in front of the lit and depth vertex shaders. A skinned mesh carries four joints
// (attribute 9, as floats) and their weights (10) per vertex; each instance's joint matrices (joint
// world pose times inverse bind) sit in u_bones as three texels per joint (the rows of a 3 x 4 matrix),
// from the texel the instance flags name (a_params.z). For other meshes u_skinned is 0 and the
// matrix is the identity.
inline constexpr const char* kSkinning = R"(
layout(location = 9) in vec4 a_joints;
layout(location = 10) in vec4 a_weights;
uniform int u_skinned;
uniform highp sampler2D u_bones;
vec4 boneTexel(int t, int width) {
    return texelFetch(u_bones, ivec2(t - (t / width) * width, t / width), 0);
}
mat4 boneMatrix(int base, float joint, int width) {
    int t = base + int(joint + 0.5) * 3;
    vec4 r0 = boneTexel(t, width);
    vec4 r1 = boneTexel(t + 1, width);
    vec4 r2 = boneTexel(t + 2, width);
    return mat4(vec4(r0.x, r1.x, r2.x, 0.0), vec4(r0.y, r1.y, r2.y, 0.0), vec4(r0.z, r1.z, r2.z, 0.0),
                vec4(r0.w, r1.w, r2.w, 1.0));
}
mat4 skinMatrix(float base) {
    if (u_skinned == 0) return mat4(1.0);
    int b = int(base + 0.5);
    int width = textureSize(u_bones, 0).x;
    vec4 w = a_weights / max(dot(a_weights, vec4(1.0)), 1e-6);
    return boneMatrix(b, a_joints.x, width) * w.x + boneMatrix(b, a_joints.y, width) * w.y +
           boneMatrix(b, a_joints.z, width) * w.z + boneMatrix(b, a_joints.w, width) * w.w;
}
)";

// Lit meshes, one instance per renderer: the world matrix in attributes 3..6, flags in 7
// (x: receives shadows, y: the renderer's own alpha, z: the first joint texel of a skinned mesh), the
// vertex colour in 8 (white for meshes without colours). Follows kSkinning.
inline constexpr const char* kLitVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec3 a_normal;
layout(location = 8) in vec4 a_color;
layout(location = 3) in vec4 a_model0;
layout(location = 4) in vec4 a_model1;
layout(location = 5) in vec4 a_model2;
layout(location = 6) in vec4 a_model3;
layout(location = 7) in vec4 a_params;
uniform mat4 u_viewProj;
uniform mat4 u_shadowMatrix;
uniform float u_normalOffset;
out vec3 v_worldPos;
out vec3 v_normal;
out vec4 v_shadowPos;
out float v_receive;
out float v_alpha;
out vec4 v_color;
void main() {
    mat4 model = mat4(a_model0, a_model1, a_model2, a_model3) * skinMatrix(a_params.z);
    vec4 world = model * vec4(a_position, 1.0);
    // For a rotation times a scale, the inverse transpose is the matrix over the squared scales.
    mat3 m = mat3(model);
    vec3 s2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
    vec3 n = m * (a_normal / max(s2, vec3(1e-12)));
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0, 1.0, 0.0);
    v_worldPos = world.xyz;
    v_normal = n;
    v_shadowPos = u_shadowMatrix * vec4(world.xyz + n * u_normalOffset, 1.0);
    v_receive = a_params.x;
    v_alpha = a_params.y;
    v_color = a_color;
    gl_Position = u_viewProj * world;
}
)";

inline constexpr const char* kLitFragment = R"(
#define MAX_LIGHTS 8
in vec3 v_worldPos;
in vec3 v_normal;
in vec4 v_shadowPos;
in float v_receive;
in float v_alpha;
in vec4 v_color;
uniform vec4 u_color;
uniform vec3 u_ambient;
uniform vec3 u_dirDirection; // the way the light travels
uniform vec3 u_dirColor;
uniform int u_shadowOn;
uniform float u_shadowTexel;
uniform sampler2DShadow u_shadowMap;
uniform int u_lightCount;
uniform vec4 u_lightPos[MAX_LIGHTS];   // xyz position, w range (0: a directional light)
uniform vec4 u_lightColor[MAX_LIGHTS]; // rgb colour times intensity
uniform vec4 u_lightSpot[MAX_LIGHTS];  // xyz axis (or travel direction), w cos of the half angle (-2: no cone)
out vec4 o_color;

float lit() {
    if (u_shadowOn == 0 || v_receive < 0.5) return 1.0;
    vec3 p = v_shadowPos.xyz / v_shadowPos.w;
    if (p.x <= 0.0 || p.x >= 1.0 || p.y <= 0.0 || p.y >= 1.0 || p.z >= 1.0) return 1.0;
    float t = u_shadowTexel;
    float s = texture(u_shadowMap, vec3(p.xy + vec2(-t, -t), p.z));
    s += texture(u_shadowMap, vec3(p.xy + vec2(t, -t), p.z));
    s += texture(u_shadowMap, vec3(p.xy + vec2(-t, t), p.z));
    s += texture(u_shadowMap, vec3(p.xy + vec2(t, t), p.z));
    return s * 0.25;
}

void main() {
    vec3 n = normalize(v_normal);
    vec3 light = u_ambient + u_dirColor * max(dot(n, -u_dirDirection), 0.0) * lit();
    for (int i = 0; i < u_lightCount; ++i) {
        vec3 l;
        float att = 1.0;
        if (u_lightPos[i].w <= 0.0) {
            l = -u_lightSpot[i].xyz;
        } else {
            vec3 d = u_lightPos[i].xyz - v_worldPos;
            float dist = length(d);
            l = d / max(dist, 1e-4);
            float r = dist / u_lightPos[i].w;
            att = clamp(1.0 - r * r, 0.0, 1.0);
            att *= att;
            float outer = u_lightSpot[i].w;
            if (outer > -1.5) att *= smoothstep(outer, outer + (1.0 - outer) * 0.2, dot(-l, u_lightSpot[i].xyz));
        }
        light += u_lightColor[i].rgb * att * max(dot(n, l), 0.0);
    }
    vec4 albedo = u_color * v_color;
    o_color = vec4(albedo.rgb * light, albedo.a * v_alpha);
}
)";

// Shadow casters into the depth map (and the flat silhouettes). Follows kSkinning.
inline constexpr const char* kDepthVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 3) in vec4 a_model0;
layout(location = 4) in vec4 a_model1;
layout(location = 5) in vec4 a_model2;
layout(location = 6) in vec4 a_model3;
layout(location = 7) in vec4 a_params;
uniform mat4 u_viewProj;
void main() {
    mat4 model = mat4(a_model0, a_model1, a_model2, a_model3) * skinMatrix(a_params.z);
    gl_Position = u_viewProj * (model * vec4(a_position, 1.0));
}
)";

inline constexpr const char* kDepthFragment = R"(
void main() {
}
)";

// One flat colour (the hidden parts of renderers shown through occluders), with the depth vertex shader.
inline constexpr const char* kFlatFragment = R"(
uniform vec4 u_color;
out vec4 o_color;
void main() {
    o_color = u_color;
}
)";

// Particles and lines: world-space vertices with a colour. A texture coordinate of x >= 0 makes a soft
// round spot of the quad (particles); x < 0 is a solid band (lines).
inline constexpr const char* kColorVertex = R"(
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_color;
layout(location = 2) in vec2 a_uv;
uniform mat4 u_viewProj;
out vec4 v_color;
out vec2 v_uv;
void main() {
    v_color = a_color;
    v_uv = a_uv;
    gl_Position = u_viewProj * vec4(a_position, 1.0);
}
)";

inline constexpr const char* kColorFragment = R"(
in vec4 v_color;
in vec2 v_uv;
out vec4 o_color;
void main() {
    float a = v_color.a;
    if (v_uv.x >= 0.0) a *= 1.0 - smoothstep(0.6, 1.0, length(v_uv * 2.0 - 1.0));
    o_color = vec4(v_color.rgb, a);
}
)";

// One triangle over the whole screen in a single colour (the screen tint).
inline constexpr const char* kTintVertex = R"(
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

inline constexpr const char* kTintFragment = R"(
uniform vec4 u_color;
out vec4 o_color;
void main() {
    o_color = u_color;
}
)";

} // namespace engine::shaders
