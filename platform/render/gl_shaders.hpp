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
out vec3 v_objPos;   // the vertex in the mesh's own axes (painted surfaces are laid out on them)
out vec3 v_objNormal;
out vec3 v_objScale; // the object's scale along those axes (metres per mesh unit)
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
    v_objPos = a_position;
    v_objNormal = a_normal;
    v_objScale = sqrt(s2);
    v_shadowPos = u_shadowMatrix * vec4(world.xyz + n * u_normalOffset, 1.0);
    v_receive = a_params.x;
    v_alpha = a_params.y;
    v_color = a_color;
    gl_Position = u_viewProj * world;
}
)";

// The sky and the outdoor look, put in front of the lit and sky fragment shaders. The sky's colours
// are in linear light; skyColor() is what the sky shows in a direction (the sun's disc only when asked),
// and the fog of lit surfaces turns into exactly that colour at the fog's end, so far surfaces melt into
// the sky behind them. finish() is the outdoor look's last step for both: exposure, a filmic curve
// (a fitted ACES approximation) and the display's gamma.
inline constexpr const char* kSkyCommon = R"(
uniform vec3 u_skyZenith;
uniform vec3 u_skyHorizon;
uniform vec3 u_skyGround;
uniform vec3 u_sunColor; // the sun's disc, linear
uniform vec3 u_toSun;    // unit vector towards the sun
uniform float u_exposure;
vec3 skyColor(vec3 dir, bool disc) {
    // Powers by squaring: software GL shades many sky and fogged pixels.
    float up = dir.y;
    vec3 c = up >= 0.0 ? mix(u_skyHorizon, u_skyZenith, sqrt(min(up, 1.0)))
                       : mix(u_skyHorizon, u_skyGround, clamp(-up * 6.0, 0.0, 1.0));
    float s = max(dot(dir, u_toSun), 0.0);
    float s2 = s * s, s4 = s2 * s2, s8 = s4 * s4, s16 = s8 * s8, s64 = s16 * s16 * s16 * s16;
    c += u_sunColor * (0.12 * s8 + 0.25 * s64); // the glow round the sun
    if (disc) c += u_sunColor * 6.0 * smoothstep(0.9994, 0.9997, s);
    return c;
}
vec3 finish(vec3 linear) {
    vec3 x = linear * u_exposure;
    vec3 mapped = clamp(x * (2.51 * x + 0.03) / (x * (2.43 * x + 0.59) + 0.14), 0.0, 1.0);
    return pow(mapped, vec3(1.0 / 2.2));
}
)";

// Lit meshes. A painted surface (u_surface.x >= 0: its layer of u_surfaces) is laid out by
// u_surface.y: 1 tiled on the face's two axes, u_surface.z metres per tile; 2 a facade, tiled along the
// wall, its floors counted up from the ground (the bottom half of the texture is the ground floor, the
// top half every floor above); 3 the whole texture on each face of a unit box (crates); 4 a car's front
// and side views; 5 a decal: the whole texture on the mesh's XY square, alpha its coverage. The
// texture's alpha says how much the material's colour tints it. Soft noise at a scale of tens of
// metres breaks the tiling of large surfaces.
// u_look 0 draws in display colours, as they are given; 1 is the outdoor look: colours in linear light,
// a sky-coloured ambient from above, fog towards the sky and finish().
inline constexpr const char* kLitFragment = R"(
#define MAX_LIGHTS 8
in vec3 v_worldPos;
in vec3 v_normal;
in vec3 v_objPos;
in vec3 v_objNormal;
in vec3 v_objScale;
in vec4 v_shadowPos;
in float v_receive;
in float v_alpha;
in vec4 v_color;
uniform vec4 u_color;
uniform vec4 u_surface; // x: layer (-1: none), y: layout, z: metres per tile
uniform highp sampler2DArray u_surfaces;
uniform int u_look;
uniform vec3 u_cameraPos;
uniform vec2 u_fog; // metres from the camera where the fog starts and where it is whole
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
    // Percentage-closer filtering: four bilinear compares in a rotated square about four texels
    // across, a soft edge.
    float t = u_shadowTexel;
    float s = texture(u_shadowMap, vec3(p.xy + vec2(-3.0 * t, -t), p.z));
    s += texture(u_shadowMap, vec3(p.xy + vec2(3.0 * t, t), p.z));
    s += texture(u_shadowMap, vec3(p.xy + vec2(-t, 3.0 * t), p.z));
    s += texture(u_shadowMap, vec3(p.xy + vec2(t, -3.0 * t), p.z));
    return s * 0.25;
}

// The painted surface's texel (rgb, tint amount in a) at this fragment.
vec4 surfaceTexel() {
    int mode = int(u_surface.y + 0.5);
    float layer = u_surface.x;
    vec3 pm = v_objPos * v_objScale; // metres in the object's axes
    // The face's axes: the mesh's own normal decides, so a turned object keeps its layout.
    vec3 mn = abs(v_objNormal);
    vec2 uv;
    if (mode == 1) {
        uv = (mn.x >= mn.y && mn.x >= mn.z) ? pm.zy : (mn.y >= mn.z ? pm.xz : pm.xy);
        return texture(u_surfaces, vec3(uv / u_surface.z, layer));
    }
    if (mode == 2) {
        if (mn.y > mn.x && mn.y > mn.z) return texture(u_surfaces, vec3(pm.xz / u_surface.z, layer) * vec3(1.0, 0.5, 1.0));
        float along = mn.x >= mn.z ? pm.z : pm.x;
        float floors = max(v_worldPos.y, 0.0) / 3.0; // storeys of 3 m
        vec2 c = vec2(along / u_surface.z, floors * 0.5);
        vec2 t = vec2(c.x, floors < 1.0 ? c.y : 0.5 + fract(floors) * 0.5);
        return textureGrad(u_surfaces, vec3(t, layer), dFdx(c), dFdy(c));
    }
    vec3 q = v_objPos + 0.5;
    if (mode == 4) {
        // The car's front (u 0..0.25, across its 1.9 m) and side (u 0.25..1, along its 4.2 m), height
        // 1.7 m; its top is plain paint.
        if (mn.y > mn.x && mn.y > mn.z) return texture(u_surfaces, vec3(0.6, 0.5, layer));
        vec2 c = mn.z > mn.x ? vec2((v_objPos.x / 1.9 + 0.5) * 0.25, v_objPos.y / 1.7)
                             : vec2(0.25 + (v_objPos.z / 4.2 + 0.5) * 0.75, v_objPos.y / 1.7);
        return texture(u_surfaces, vec3(clamp(c, 0.002, 0.998), layer));
    }
    uv = (mn.x >= mn.y && mn.x >= mn.z) ? q.zy : (mn.y >= mn.z ? q.xz : q.xy);
    return texture(u_surfaces, vec3(uv, layer));
}

void main() {
    vec3 n = normalize(v_normal);
    vec4 albedo = u_color;
    float alpha = u_color.a * v_color.a * v_alpha;
    if (u_surface.x >= 0.0) {
        vec4 t = surfaceTexel();
        if (int(u_surface.y + 0.5) == 5) {
            albedo.rgb *= t.rgb;
            alpha *= t.a;
        } else {
            albedo.rgb = t.rgb * mix(vec3(1.0), u_color.rgb, t.a);
            // Variation over tens of metres, so large surfaces do not repeat: two noises of the noise
            // layer (4 and 6 cells across its 40 m), one look-up.
            vec2 w = v_worldPos.xz + vec2(v_worldPos.y * 0.7);
            vec2 slow = texture(u_surfaces, vec3(w / 40.0, 9.0)).rg;
            albedo.rgb *= (0.78 + 0.44 * slow.r) * (0.88 + 0.24 * slow.g);
        }
    }
    albedo.rgb *= v_color.rgb; // the mesh's own colours (baked ambient occlusion, skin and cloth)
    vec3 base = u_look == 1 ? pow(albedo.rgb, vec3(2.2)) : albedo.rgb;
    vec3 ambient = u_look == 1 ? u_ambient * (0.8 + 0.35 * n.y) : u_ambient;
    vec3 light = ambient + u_dirColor * max(dot(n, -u_dirDirection), 0.0) * lit();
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
    vec3 c = base * light;
    if (u_look == 1) {
        vec3 toFrag = v_worldPos - u_cameraPos;
        float d = length(toFrag);
        float f = clamp((d - u_fog.x) / max(u_fog.y - u_fog.x, 1e-3), 0.0, 1.0);
        c = mix(c, skyColor(toFrag / max(d, 1e-4), false), f * f * (3.0 - 2.0 * f));
        c = finish(c);
    }
    o_color = vec4(c, alpha);
}
)";

// The sky: one triangle over the screen at the far plane, drawn after the opaque world where nothing
// stands (depth test LEQUAL against the cleared depth). Follows kSkyCommon.
inline constexpr const char* kSkyVertex = R"(
uniform mat4 u_invViewProj;
out vec3 v_far;
out vec3 v_near;
void main() {
    vec2 p = vec2(float((gl_VertexID & 1) * 4 - 1), float((gl_VertexID & 2) * 2 - 1));
    vec4 f = u_invViewProj * vec4(p, 1.0, 1.0);
    vec4 n = u_invViewProj * vec4(p, -1.0, 1.0);
    v_far = f.xyz / f.w;
    v_near = n.xyz / n.w;
    gl_Position = vec4(p, 1.0, 1.0);
}
)";

inline constexpr const char* kSkyFragment = R"(
in vec3 v_far;
in vec3 v_near;
out vec4 o_color;
void main() {
    o_color = vec4(finish(skyColor(normalize(v_far - v_near), true)), 1.0);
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
