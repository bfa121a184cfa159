#include "platform/render/surface_textures.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr int N = SurfaceTextures::kLayerSize;

uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 13;
    return h;
}

float unit(uint32_t h) {
    return static_cast<float>(h >> 8) * (1.0f / 16777216.0f);
}

float smooth(float t) {
    return t * t * (3.0f - 2.0f * t);
}

// Value noise on a lattice of px x py cells across the tile (so it wraps at the tile's edges); x in
// [0, px), y in [0, py).
float valueNoise(float x, float y, int px, int py, uint32_t seed) {
    const int ix = static_cast<int>(x), iy = static_cast<int>(y);
    const float tx = smooth(x - static_cast<float>(ix)), ty = smooth(y - static_cast<float>(iy));
    const uint32_t x0 = static_cast<uint32_t>(ix), y0 = static_cast<uint32_t>(iy);
    const uint32_t x1 = ix + 1 >= px ? 0u : x0 + 1, y1 = iy + 1 >= py ? 0u : y0 + 1;
    const float a = unit(hash(x0, y0, seed)), b = unit(hash(x1, y0, seed));
    const float c = unit(hash(x0, y1, seed)), d = unit(hash(x1, y1, seed));
    const float bottom = a + (b - a) * tx, top = c + (d - c) * tx;
    return bottom + (top - bottom) * ty;
}

// Fractal noise over the tile, 0..1: `octaves` layers from `cells` lattice cells across, each twice as
// fine and half as strong. `stretch` makes it finer along u than v (grain, brushed metal).
float fbm(float u, float v, int cells, int octaves, uint32_t seed, int stretch = 1) {
    float sum = 0.0f, amp = 0.5f, norm = 0.0f;
    int cu = cells * stretch, cv = cells;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * valueNoise(u * static_cast<float>(cu), v * static_cast<float>(cv), cu, cv,
                                seed + static_cast<uint32_t>(o) * 977u);
        norm += amp;
        amp *= 0.5f;
        cu *= 2;
        cv *= 2;
    }
    return sum / norm;
}

struct Rgba {
    float r, g, b, a;
};

Rgba mix(const Rgba& x, const Rgba& y, float t) {
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}

Rgba scaled(const Rgba& c, float k) {
    return {c.r * k, c.g * k, c.b * k, c.a};
}

uint8_t byte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Calls paint(u, v, x, y) for every texel of layer `layer`; u, v in 0..1 from the bottom left.
template <class F> void paintLayer(SurfaceTextures& t, int layer, F&& paint) {
    uint8_t* out = t.rgba.data() + static_cast<size_t>(layer) * N * N * 4;
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            const float u = (static_cast<float>(x) + 0.5f) / N, v = (static_cast<float>(y) + 0.5f) / N;
            const Rgba c = paint(u, v, x, y);
            uint8_t* p = out + (static_cast<size_t>(y) * N + x) * 4;
            p[0] = byte(c.r);
            p[1] = byte(c.g);
            p[2] = byte(c.b);
            p[3] = byte(c.a);
        }
}

// 1 inside the box [x0, x1] x [y0, y1], else 0.
bool inside(float x, float y, float x0, float y0, float x1, float y1) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// A window or door opening: frame, glass (or a door leaf), a sill. Returns false outside it. Sizes in
// metres of the facade.
bool opening(float mx, float my, float x0, float y0, float x1, float y1, float frame, const Rgba& frameColor,
             const Rgba& fill, float shade, Rgba& out) {
    if (!inside(mx, my, x0 - frame, y0 - frame, x1 + frame, y1 + frame)) return false;
    if (!inside(mx, my, x0, y0, x1, y1)) {
        out = frameColor;
        return true;
    }
    // A darker band towards the top (the lintel's shadow), and a cross bar on glass.
    const float h = (my - y0) / std::max(y1 - y0, 1e-3f);
    out = scaled(fill, 1.0f - 0.35f * smooth(std::clamp((h - 0.7f) / 0.3f, 0.0f, 1.0f)) * shade);
    return true;
}

void asphalt(SurfaceTextures& t, uint32_t seed) {
    // A tile of 6 m: worn grey with fine aggregate, cracks and a dashed lane mark along v.
    paintLayer(t, surfaceLayer(Surface::Asphalt), [&](float u, float v, int x, int y) {
        const float n = fbm(u, v, 6, 4, seed);
        const float grit = unit(hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed + 7));
        float g = 0.34f + (n - 0.5f) * 0.2f + (grit - 0.5f) * 0.07f;
        // Cracks: the thin level line of one noise, where another allows them.
        const float c = fbm(u, v, 5, 3, seed + 31);
        const float allow = fbm(u, v, 3, 2, seed + 53);
        const float crack = std::abs(c - 0.5f);
        if (allow > 0.6f && crack < 0.006f) g *= 0.6f + crack * 40.0f;
        Rgba out{g, g, g * 1.02f, 1.0f};
        // The lane mark: 15 cm wide, 3 m dashes, worn in places.
        const float mx = u * 6.0f, my = v * 6.0f;
        if (std::abs(mx - 3.0f) < 0.075f && my > 0.8f && my < 3.8f) {
            const float wear = fbm(u, v, 24, 2, seed + 71);
            if (wear > 0.32f) out = Rgba{0.86f, 0.82f, 0.62f, 0.0f};
        }
        return out;
    });
}

void ground(SurfaceTextures& t, Surface s, uint32_t seed) {
    // A tile of 5 m: dirt with pebbles and darker patches, or sand with ripples.
    const bool sand = s == Surface::Sand;
    const Rgba base = sand ? Rgba{0.93f, 0.84f, 0.66f, 1} : Rgba{0.78f, 0.66f, 0.5f, 1};
    paintLayer(t, surfaceLayer(s), [&](float u, float v, int x, int y) {
        const float n = fbm(u, v, 4, 5, seed);
        const float grit = unit(hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed + 5));
        float k = 0.72f + (n - 0.5f) * 0.5f + (grit - 0.5f) * 0.1f;
        if (sand) {
            const float ripple = std::sin((v * 14.0f + fbm(u, v, 3, 2, seed + 9) * 3.0f) * 6.2831853f);
            k += ripple * 0.05f;
        } else {
            // Pebbles: one in some cells of 10 texels, a small lighter or darker disc.
            const int cx = x / 10, cy = y / 10;
            const uint32_t h = hash(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), seed + 13);
            if ((h & 3u) == 0) {
                const float px = cx * 10 + 2 + static_cast<float>((h >> 4) % 6);
                const float py = cy * 10 + 2 + static_cast<float>((h >> 8) % 6);
                const float r = 1.2f + static_cast<float>((h >> 12) % 3);
                const float d = std::hypot(x - px, y - py);
                if (d < r) k *= (h >> 16) & 1 ? 1.12f - 0.08f * d / r : 0.84f + 0.1f * d / r;
            }
        }
        return scaled(base, k);
    });
}

void brickFacade(SurfaceTextures& t, uint32_t seed) {
    // 4 m wide, two floors of 3 m: the ground floor (bottom half) with a door, the upper floor with a
    // window. Bricks 25 x 8.6 cm with mortar.
    const Rgba mortar{0.72f, 0.7f, 0.66f, 1}, frame{0.86f, 0.85f, 0.8f, 0.0f};
    const Rgba glass{0.22f, 0.28f, 0.34f, 0.0f}, door{0.32f, 0.2f, 0.13f, 0.0f};
    paintLayer(t, surfaceLayer(Surface::Brick), [&](float u, float v, int, int) {
        const float mx = u * 4.0f, my = v * 6.0f;
        Rgba out;
        if (my < 3.0f ? opening(mx, my, 1.45f, 0.0f, 2.55f, 2.15f, 0.08f, frame, door, 0.5f, out)
                      : opening(mx, my, 1.0f, 3.9f, 3.0f, 5.4f, 0.07f, frame, glass, 1.0f, out)) {
            if (my >= 3.0f && std::abs(mx - 2.0f) < 0.03f && out.a == 0.0f) out = frame; // the mullion
            return out;
        }
        const int row = static_cast<int>(my / 0.0857f);
        const float off = (row & 1) ? 0.125f : 0.0f;
        const int col = static_cast<int>((mx + off) / 0.25f);
        const float bx = std::fmod(mx + off, 0.25f), by = std::fmod(my, 0.0857f);
        if (bx < 0.018f || by < 0.014f) return mortar;
        const uint32_t h = hash(static_cast<uint32_t>(col), static_cast<uint32_t>(row), seed);
        const float tint = 0.85f + 0.3f * unit(h);
        const float n = fbm(u, v, 16, 3, seed + 3);
        const Rgba brick{0.72f, 0.42f, 0.32f, 1};
        return scaled(brick, tint * (0.85f + 0.3f * n));
    });
}

void concreteFacade(SurfaceTextures& t, uint32_t seed) {
    // 4 m wide, two floors of 3 m: cast panels with seams and rain streaks, a ribbon window upstairs,
    // a glass door and a shop window on the ground floor.
    const Rgba frame{0.3f, 0.31f, 0.33f, 0.0f}, glass{0.2f, 0.27f, 0.33f, 0.0f};
    paintLayer(t, surfaceLayer(Surface::Concrete), [&](float u, float v, int, int) {
        const float mx = u * 4.0f, my = v * 6.0f;
        Rgba out;
        const bool open = my < 3.0f
                              ? opening(mx, my, 0.5f, 0.0f, 1.6f, 2.2f, 0.06f, frame, glass, 1.0f, out) ||
                                    opening(mx, my, 2.1f, 0.9f, 3.6f, 2.4f, 0.06f, frame, glass, 1.0f, out)
                              : opening(mx, my, 0.35f, 3.9f, 3.65f, 5.2f, 0.05f, frame, glass, 1.0f, out);
        if (open) return out;
        const float n = fbm(u, v, 8, 4, seed);
        const float streak = fbm(u, v, 2, 3, seed + 11, 12);
        float k = 0.86f + (n - 0.5f) * 0.14f - std::max(0.0f, streak - 0.5f) * 0.4f;
        if (std::fmod(mx, 2.0f) < 0.02f || std::fmod(my, 1.5f) < 0.02f) k *= 0.7f; // panel seams
        return Rgba{0.8f * k, 0.79f * k, 0.76f * k, 1};
    });
}

void carPaint(SurfaceTextures& t, uint32_t seed) {
    // Not tiled. u 0..0.25: the car seen from the front (1.9 m wide); u 0.25..1: its side (4.2 m long);
    // v: height 0..1.7 m. The car's mesh: a body from 0.35 to 1.05 m, a cabin from 1.05 to 1.7 m over
    // z -1.1..0.9 (0 the car's centre).
    const Rgba glass{0.1f, 0.13f, 0.17f, 0.0f}, rubber{0.06f, 0.06f, 0.07f, 0.0f};
    const Rgba light{0.95f, 0.92f, 0.75f, 0.0f}, grille{0.12f, 0.12f, 0.13f, 0.0f};
    paintLayer(t, surfaceLayer(Surface::CarPaint), [&](float u, float v, int, int) {
        const float my = v * 1.7f;
        const float n = fbm(u, v, 8, 3, seed);
        const Rgba paint{0.92f + 0.06f * n, 0.92f + 0.06f * n, 0.92f + 0.06f * n, 1.0f};
        if (u < 0.25f) {
            const float mx = (u / 0.25f - 0.5f) * 1.9f; // across, 0 the centre
            if (my > 1.12f && my < 1.6f && std::abs(mx) < 0.75f - (my - 1.12f) * 0.3f) return glass;
            if (my > 0.72f && my < 0.88f && std::abs(mx) > 0.55f && std::abs(mx) < 0.85f) return light;
            if (my > 0.5f && my < 0.7f && std::abs(mx) < 0.45f) return grille;
            if (my < 0.45f) return rubber; // bumper
            return paint;
        }
        const float mz = ((u - 0.25f) / 0.75f - 0.5f) * 4.2f; // along, +z the front
        // Wheel arches around the wheels (at 1.35 m from the centre, 0.38 m up).
        for (float wz : {-1.35f, 1.35f})
            if (std::hypot(mz - wz, my - 0.38f) < 0.46f) return rubber;
        if (my > 1.12f && my < 1.62f && mz > -1.0f && mz < 0.8f) {
            // Side windows, split by the door pillar.
            if (std::abs(mz + 0.1f) < 0.05f) return paint;
            return glass;
        }
        if (my < 0.42f) return rubber; // the sill
        Rgba out = paint;
        // Door seams and a handle.
        if (std::abs(mz - 0.75f) < 0.012f || std::abs(mz + 0.1f) < 0.012f || std::abs(mz + 0.95f) < 0.012f)
            out = scaled(paint, 0.55f);
        if (my > 0.86f && my < 0.9f && (std::abs(mz - 0.55f) < 0.08f || std::abs(mz + 0.3f) < 0.08f))
            out = Rgba{0.2f, 0.2f, 0.22f, 0.0f};
        if (std::abs(my - 0.95f) < 0.012f) out = scaled(paint, 0.75f); // the belt line
        if (mz > 2.0f && my > 0.72f && my < 0.88f) out = light;
        if (mz < -2.0f && my > 0.75f && my < 0.9f) out = Rgba{0.7f, 0.08f, 0.06f, 0.0f};
        return out;
    });
}

void crateWood(SurfaceTextures& t, uint32_t seed) {
    // One face of a crate: a frame of boards round four planks, with grain and a few knots.
    paintLayer(t, surfaceLayer(Surface::Wood), [&](float u, float v, int, int) {
        const float border = 0.1f;
        const bool frame = u < border || u > 1 - border || v < border || v > 1 - border;
        const int plank = frame ? 9 : static_cast<int>((v - border) / ((1 - 2 * border) / 4));
        const float along = frame && (u < border || u > 1 - border) ? v : u;
        const float across = frame && (u < border || u > 1 - border) ? u : v;
        const float grain = fbm(along, across, 2, 4, seed + static_cast<uint32_t>(plank) * 17, 8);
        float k = 0.8f + 0.35f * (grain - 0.5f) +
                  0.12f * (unit(hash(static_cast<uint32_t>(plank), 3, seed)) - 0.5f);
        if (frame) k *= 0.86f;
        // Gaps between the planks and along the frame's inner edge.
        const float pv = std::fmod(v - border, (1 - 2 * border) / 4);
        if (!frame && pv < 0.008f) k *= 0.4f;
        if (std::abs(u - border) < 0.006f || std::abs(u - 1 + border) < 0.006f ||
            std::abs(v - border) < 0.006f || std::abs(v - 1 + border) < 0.006f)
            k *= 0.45f;
        // Nail heads at the frame's corners.
        for (float cx : {border * 0.5f, 1 - border * 0.5f})
            for (float cy : {border * 0.5f, 1 - border * 0.5f})
                if (std::hypot(u - cx, v - cy) < 0.012f) return Rgba{0.25f, 0.25f, 0.26f, 0.0f};
        return Rgba{0.8f * k, 0.6f * k, 0.38f * k, 1.0f};
    });
}

void metal(SurfaceTextures& t, uint32_t seed) {
    // A tile of 2 m: brushed panels of 1 m with seams, rivets along them and patches of rust.
    paintLayer(t, surfaceLayer(Surface::Metal), [&](float u, float v, int, int) {
        const float brushed = fbm(u, v, 4, 4, seed, 16);
        const float mx = u * 2.0f, my = v * 2.0f;
        float k = 0.82f + 0.12f * (brushed - 0.5f);
        const float sx = std::fmod(mx, 1.0f), sy = std::fmod(my, 1.0f);
        if (sx < 0.012f || sy < 0.012f) k *= 0.55f;
        const float rx = std::fmod(mx + 0.05f, 0.1f) - 0.05f;
        if ((std::abs(sx - 0.04f) < 0.012f || std::abs(sx - 0.96f) < 0.012f) && std::abs(rx) < 0.012f)
            k *= 1.2f;
        Rgba out{0.78f * k, 0.8f * k, 0.82f * k, 1.0f};
        const float rust = fbm(u, v, 6, 4, seed + 19);
        if (rust > 0.66f) out = mix(out, Rgba{0.5f, 0.4f, 0.3f, 0.7f}, std::min(0.7f, (rust - 0.66f) * 6.0f));
        return out;
    });
}

void bloodSplat(SurfaceTextures& t, uint32_t seed) {
    // A splat in the middle of the square: a ragged blob and droplets thrown out from it; alpha is its
    // coverage, darker and thicker towards the centre.
    paintLayer(t, surfaceLayer(Surface::Blood), [&](float u, float v, int, int) {
        const float dx = u - 0.5f, dy = v - 0.5f;
        const float r = std::hypot(dx, dy);
        const float angle = std::atan2(dy, dx) / 6.2831853f + 0.5f;
        const float edge = 0.22f + 0.12f * fbm(angle, 0.5f, 7, 3, seed);
        float cover = std::clamp((edge - r) * 40.0f, 0.0f, 1.0f);
        // Droplets: one in some cells, thrown to about twice the blob's reach.
        const int cx = static_cast<int>(u * 12), cy = static_cast<int>(v * 12);
        const uint32_t h = hash(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), seed + 41);
        const float px = (cx + 0.5f) / 12.0f, py = (cy + 0.5f) / 12.0f;
        if ((h & 3u) == 0 && std::hypot(px - 0.5f, py - 0.5f) < 0.45f) {
            const float rr = 0.008f + 0.02f * unit(h);
            cover = std::max(cover, std::clamp((rr - std::hypot(u - px, v - py)) * 300.0f, 0.0f, 1.0f));
        }
        const float k = 0.75f + 0.25f * std::clamp(r / 0.3f, 0.0f, 1.0f);
        return Rgba{0.5f * k, 0.03f * k, 0.03f * k, cover};
    });
}

void noise(SurfaceTextures& t, uint32_t seed) {
    // Two independent soft noises (red, green) for variation at a scale of tens of metres.
    paintLayer(t, SurfaceTextures::kNoiseLayer, [&](float u, float v, int, int) {
        return Rgba{fbm(u, v, 4, 4, seed), fbm(u, v, 6, 3, seed + 101), 0.5f, 1.0f};
    });
}

} // namespace

SurfaceTextures paintSurfaceTextures(uint32_t seed) {
    SurfaceTextures t;
    t.rgba.resize(static_cast<size_t>(SurfaceTextures::kLayers) * N * N * 4);
    asphalt(t, seed + 1);
    ground(t, Surface::Dirt, seed + 2);
    ground(t, Surface::Sand, seed + 3);
    brickFacade(t, seed + 4);
    concreteFacade(t, seed + 5);
    carPaint(t, seed + 6);
    crateWood(t, seed + 7);
    metal(t, seed + 8);
    bloodSplat(t, seed + 9);
    noise(t, seed + 10);
    return t;
}

} // namespace engine
