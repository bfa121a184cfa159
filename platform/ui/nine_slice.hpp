#pragma once
// Nine-slice layout of a sliced image: the four corners keep their size, the edges stretch along one
// axis and the middle along both. Pure geometry, so it is tested headless and drawn by the renderer.
#include <array>

#include <glm/glm.hpp>

#include "platform/ui/ui.hpp"

namespace engine {

struct SlicePart {
    Rect screen;           // where the part goes (screen pixels, origin bottom-left)
    glm::vec2 uvMin{0.0f}; // texture coordinates, v from the bottom of the picture
    glm::vec2 uvMax{1.0f};
};

// `border` is (left, bottom, right, top) in pixels of a `textureSize` picture; `scale` turns a sprite
// pixel into screen pixels (the canvas scale). Margins wider than the rect shrink in proportion so
// opposite corners meet rather than overlap. Parts with no area are left out; returns how many of the
// nine were written (row by row from the bottom left).
int nineSlice(const Rect& rect, glm::vec4 border, glm::vec2 textureSize, float scale,
              std::array<SlicePart, 9>& out);

} // namespace engine
