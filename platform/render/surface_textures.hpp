#pragma once
// The surfaces of the world, painted at load time from a seed: asphalt with cracks and lane marks, dirt,
// sand, brick and concrete facades with windows and a door, car paint with windows and wheels, crate
// wood, metal, a blood splat and a soft noise for large-scale variation. Nothing is downloaded: the same
// seed paints the same bytes on every machine (plain integer hashing, no library random numbers).
//
// Every layer is kLayerSize square, RGBA8. Colour channels are display colours; alpha says how much the
// material's colour tints the texel (1: paint, brick, ground; 0: glass, doors, lane marks keep their
// own colour), except for the blood splat, whose alpha is its coverage.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// A material's surface. The renderer maps each to a texture layer and a way of laying it out on the
// mesh (docs/render.md, "Surfaces").
enum class Surface { None, Asphalt, Dirt, Sand, Brick, Concrete, CarPaint, Wood, Metal, Blood };

struct SurfaceTextures {
    static constexpr int kLayerSize = 256;
    // The layers in this order (Surface values minus one), then the noise layer.
    static constexpr int kNoiseLayer = 9;
    static constexpr int kLayers = 10;
    std::vector<uint8_t> rgba; // kLayers layers of kLayerSize * kLayerSize texels, rows bottom first

    const uint8_t* layer(int i) const {
        return rgba.data() + static_cast<size_t>(i) * kLayerSize * kLayerSize * 4;
    }
};

// The layer of a surface (-1 for None).
inline int surfaceLayer(Surface s) {
    return static_cast<int>(s) - 1;
}

SurfaceTextures paintSurfaceTextures(uint32_t seed);

} // namespace engine
