/*
 * Holds the points of each line and keeps one shared list of the enabled line renderers for
 * drawing to walk. Both ways of resizing the point list cap it at kMaxPositions, and access by
 * index is checked against the current count. OnEnable and OnDisable work as a pair through
 * listIndex_, which has to name the object's own slot in the shared list.
 */
#include "platform/render/line_renderer.hpp"

#include <algorithm>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/trace.hpp"

namespace engine {

namespace {
std::vector<LineRenderer*>& lines() {
    static std::vector<LineRenderer*> list;
    return list;
}
} // namespace

void LineRenderer::setPositionCount(int count) {
    // Clamped before the cast, so -5 gives an empty line instead of a huge size, and 5000 gives
    // 4096. Points below the new count keep their values.
    positions_.resize(static_cast<size_t>(std::clamp(count, 0, kMaxPositions)), glm::vec3(0.0f));
}

void LineRenderer::SetPosition(int index, const glm::vec3& position) {
    if (index < 0 || index >= positionCount()) {
        Debug::LogError("LineRenderer.SetPosition: index " + std::to_string(index) + " out of bounds (" +
                        std::to_string(positionCount()) + " points) on '" + gameObject().name + "'");
        return;
    }
    positions_[static_cast<size_t>(index)] = position;
}

glm::vec3 LineRenderer::GetPosition(int index) const {
    if (index < 0 || index >= positionCount()) return glm::vec3(0.0f);
    return positions_[static_cast<size_t>(index)];
}

void LineRenderer::SetPositions(std::span<const glm::vec3> points) {
    const size_t n = std::min(points.size(), static_cast<size_t>(kMaxPositions));
    positions_.assign(points.begin(), points.begin() + static_cast<std::ptrdiff_t>(n));
}

glm::vec3 LineRenderer::worldPosition(int index) const {
    const glm::vec3 p = GetPosition(index);
    // In local mode an out-of-range index yields the object's own position, because the zero from
    // GetPosition still goes through the transform.
    return useWorldSpace ? p : transform().TransformPoint(p);
}

const std::vector<LineRenderer*>& LineRenderer::all() {
    return lines();
}

void LineRenderer::OnEnable() {
    Trace::event("effect_shown", "object", gameObject().name, "kind", "line");
    listIndex_ = lines().size();
    lines().push_back(this);
}

void LineRenderer::OnDisable() {
    Trace::event("effect_hidden", "object", gameObject().name, "kind", "line");
    auto& list = lines();
    // Removes in constant time: with A, B, C listed, disabling A moves C into slot 0 and sets C's
    // index to 0. The slot check makes a repeated call harmless.
    if (listIndex_ < list.size() && list[listIndex_] == this) {
        list[listIndex_] = list.back();
        list[listIndex_]->listIndex_ = listIndex_;
        list.pop_back();
    }
}

void LineRenderer::reflect(TypeBuilder<LineRenderer>& t) {
    t.property<std::vector<glm::vec3>>(
         "positions", [](const LineRenderer& l) { return l.positions_; },
         [](LineRenderer& l, std::vector<glm::vec3> p) { l.SetPositions(p); })
        .field("width", &LineRenderer::width)
        .field("minScreenWidth", &LineRenderer::minScreenWidth)
        .field("color", &LineRenderer::color)
        .field("useWorldSpace", &LineRenderer::useWorldSpace);
}

} // namespace engine
