/*
 * Appends whole shapes to the triangle soup. Both functions move local points into world space,
 * then add triangles whose local indices are shifted by the vertex count taken at the start, so
 * shapes can follow one another in the same arrays.
 */
#include "platform/nav/nav_geometry.hpp"

namespace engine {

void NavGeometry::addMesh(const std::vector<glm::vec3>& localVertices,
                          const std::vector<uint32_t>& localIndices, const glm::mat4& localToWorld,
                          NavArea area) {
    // Must be read before any vertex is added: with 8 vertices already stored, local index 2
    // becomes 10.
    const int base = static_cast<int>(vertexCount());
    vertices.reserve(vertices.size() + localVertices.size() * 3);
    for (const glm::vec3& v : localVertices)
        addVertex(glm::vec3(localToWorld * glm::vec4(v, 1.0f)));
    const size_t n = localVertices.size();
    // An incomplete last triple is dropped: 7 indices give two triangles.
    for (size_t i = 0; i + 2 < localIndices.size(); i += 3) {
        const uint32_t a = localIndices[i], b = localIndices[i + 1], c = localIndices[i + 2];
        if (a >= n || b >= n || c >= n) continue;
        addTriangle(base + static_cast<int>(a), base + static_cast<int>(b), base + static_cast<int>(c), area);
    }
}

void NavGeometry::addBox(const glm::vec3& center, const glm::vec3& h, const glm::mat4& localToWorld,
                         NavArea area) {
    const int base = static_cast<int>(vertexCount());
    for (int i = 0; i < 8; ++i) {
        // The bits of i pick the signs: i = 5 (binary 101) is the corner at +x, -y, +z.
        const glm::vec3 corner(i & 1 ? h.x : -h.x, i & 2 ? h.y : -h.y, i & 4 ? h.z : -h.z);
        addVertex(glm::vec3(localToWorld * glm::vec4(center + corner, 1.0f)));
    }
    // Two triangles per face, counter-clockwise seen from outside (bit 0 = x, bit 1 = y, bit 2 = z).
    static constexpr int kFaces[12][3] = {{0, 6, 2}, {0, 4, 6}, {1, 7, 5}, {1, 3, 7}, {0, 5, 4}, {0, 1, 5},
                                          {2, 7, 3}, {2, 6, 7}, {0, 3, 1}, {0, 2, 3}, {4, 7, 6}, {4, 5, 7}};
    for (const auto& f : kFaces)
        addTriangle(base + f[0], base + f[1], base + f[2], area);
}

} // namespace engine
