#pragma once
// A line through a list of points (the gun's tracer), drawn as a flat band `width` metres wide that
// faces the camera. Points are in world space, or in the object's local space when useWorldSpace is
// off. The renderer walks LineRenderer::all().
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace engine {

class LineRenderer : public Component {
public:
    static constexpr int kMaxPositions = 4096;

    float width = 0.1f; // metres, >= 0
    // The band is never thinner on screen than this share of the view's height (0: off), so a far
    // tracer keeps a few pixels and grows with the window.
    float minScreenWidth = 0.0f;
    glm::vec4 color{1.0f}; // RGBA 0..1
    bool useWorldSpace = true;

    int positionCount() const { return static_cast<int>(positions_.size()); }
    // New points start at the origin; the count is clamped to 0..kMaxPositions.
    void setPositionCount(int count);
    // Out-of-range indices are logged and ignored.
    void SetPosition(int index, const glm::vec3& position);
    glm::vec3 GetPosition(int index) const; // zero for an out-of-range index
    // Replaces every point (at most kMaxPositions are kept).
    void SetPositions(std::span<const glm::vec3> points);
    std::span<const glm::vec3> positions() const { return positions_; }
    // Point `index` in world space, whatever useWorldSpace says.
    glm::vec3 worldPosition(int index) const;

    // Active-and-enabled line renderers, in no particular order.
    static const std::vector<LineRenderer*>& all();

    void OnEnable() override;
    void OnDisable() override;
    static void reflect(TypeBuilder<LineRenderer>& t);

private:
    std::vector<glm::vec3> positions_{glm::vec3(0.0f), glm::vec3(0.0f, 0.0f, 1.0f)};
    size_t listIndex_ = 0;
};

} // namespace engine
