#pragma once
// The input of a navigation bake: a triangle soup in world space where every triangle says whether
// agents may stand on it (floors) or only that it blocks them (walls, props). Units are metres; +Y up.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

enum class NavArea : uint8_t {
    NotWalkable = 0, // solid: blocks agents, nothing stands on it
    Walkable = 1,    // may be stood on where its slope is within the agent's limit
};

struct NavGeometry {
    std::vector<float> vertices; // x, y, z per vertex
    std::vector<int> indices;    // three vertex indices per triangle
    std::vector<uint8_t> areas;  // one NavArea per triangle

    size_t triangleCount() const { return areas.size(); }
    size_t vertexCount() const { return vertices.size() / 3; }
    bool empty() const { return areas.empty(); }
    void clear() {
        vertices.clear();
        indices.clear();
        areas.clear();
    }

    // Appends one vertex and returns its index.
    int addVertex(const glm::vec3& p) {
        vertices.push_back(p.x);
        vertices.push_back(p.y);
        vertices.push_back(p.z);
        return static_cast<int>(vertexCount() - 1);
    }
    // Indices refer to vertices already added.
    void addTriangle(int a, int b, int c, NavArea area) {
        indices.push_back(a);
        indices.push_back(b);
        indices.push_back(c);
        areas.push_back(static_cast<uint8_t>(area));
    }
    void addTriangle(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c, NavArea area) {
        const int i = addVertex(a);
        addVertex(b);
        addVertex(c);
        addTriangle(i, i + 1, i + 2, area);
    }
    // An indexed mesh in local space placed by `localToWorld`. Index triples that point outside
    // `localVertices` are skipped. Winding does not matter: the bake judges slopes from both sides.
    void addMesh(const std::vector<glm::vec3>& localVertices, const std::vector<uint32_t>& localIndices,
                 const glm::mat4& localToWorld, NavArea area);
    // An axis-aligned box of half extents `halfExtents` around `center` in local space, placed by
    // `localToWorld` (12 triangles).
    void addBox(const glm::vec3& center, const glm::vec3& halfExtents, const glm::mat4& localToWorld,
                NavArea area);
};

} // namespace engine
