#pragma once
// A level-sized navigation geometry for the benchmarks: a 120 x 120 m floor of 2 m quads (7,200
// triangles) with 40-odd walls (12 triangles each) outside the middle, where the player circles.
#include <cmath>
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/nav/nav_geometry.hpp"

namespace nav_bench {

constexpr float kHalf = 60.0f;
constexpr float kPlayerCircle = 25.0f;

struct Wall {
    glm::vec3 center;
    glm::vec3 half;
};

inline std::vector<Wall> walls() {
    std::vector<Wall> out;
    for (int i = -3; i <= 3; ++i)
        for (int k = -3; k <= 3; ++k) {
            const glm::vec3 c(i * 15.0f, 1.0f, k * 15.0f);
            const float r = glm::length(glm::vec2(c.x, c.z));
            if (r > 15.0f && r < 36.0f) continue; // keep the player's ring clear
            const bool alongX = (i + k) % 2 == 0;
            out.push_back({c, alongX ? glm::vec3(4, 1, 0.25f) : glm::vec3(0.25f, 1, 4)});
        }
    return out;
}

inline engine::NavGeometry geometry() {
    engine::NavGeometry g;
    const int n = 60;
    const float step = 2 * kHalf / n;
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x)
            g.addVertex({-kHalf + x * step, 0, -kHalf + z * step});
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x) {
            const int a = z * (n + 1) + x, b = a + 1, c = a + n + 1, d = c + 1;
            g.addTriangle(a, c, b, engine::NavArea::Walkable);
            g.addTriangle(b, c, d, engine::NavArea::Walkable);
        }
    for (const Wall& w : walls())
        g.addBox(w.center, w.half, glm::mat4(1.0f), engine::NavArea::NotWalkable);
    return g;
}

// Where the player is at time t (seconds): a circle of radius kPlayerCircle at 5 m/s.
inline glm::vec3 playerAt(double t) {
    const double a = t * 5.0 / kPlayerCircle;
    return {static_cast<float>(std::cos(a) * kPlayerCircle), 0,
            static_cast<float>(std::sin(a) * kPlayerCircle)};
}

// `count` start points spread over the level, clear of walls and of the player's start.
inline std::vector<glm::vec3> spawnPoints(int count) {
    std::vector<glm::vec3> out;
    const std::vector<Wall> ws = walls();
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / float(1 << 24);
    };
    while (static_cast<int>(out.size()) < count) {
        const glm::vec3 p(-55 + 110 * next(), 0, -55 + 110 * next());
        bool clear = glm::distance(p, playerAt(0)) > 20.0f;
        for (const Wall& w : ws)
            clear = clear && (std::fabs(p.x - w.center.x) > w.half.x + 1.5f ||
                              std::fabs(p.z - w.center.z) > w.half.z + 1.5f);
        if (clear) out.push_back(p);
    }
    return out;
}

} // namespace nav_bench
