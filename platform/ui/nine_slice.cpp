/*
 * Lays out a sliced picture by cutting the rect and the texture at four matching positions per
 * axis, then pairing the cells row by row. The cuts on screen come from scaled margins, the cuts
 * in the texture from unscaled ones.
 */
#include "platform/ui/nine_slice.hpp"

#include <algorithm>

namespace engine {

int nineSlice(const Rect& rect, glm::vec4 border, glm::vec2 textureSize, float scale,
              std::array<SlicePart, 9>& out) {
    if (rect.width <= 0 || rect.height <= 0 || textureSize.x <= 0 || textureSize.y <= 0) return 0;
    border = glm::max(border, glm::vec4(0.0f));
    // Margins in the picture never pass its middle.
    border.x = std::min(border.x, textureSize.x);
    // The left margin is served first and the right one gets what remains: in a picture 10 wide,
    // margins 8 and 6 become 8 and 2.
    border.z = std::min(border.z, textureSize.x - border.x);
    border.y = std::min(border.y, textureSize.y);
    border.w = std::min(border.w, textureSize.y - border.y);
    float left = border.x * scale, right = border.z * scale;
    float bottom = border.y * scale, top = border.w * scale;
    if (left + right > rect.width) {
        // Margins 60 and 40 in a rect 50 wide give k = 0.5, so 30 and 20. The texture cuts stay
        // put, so whole corners are squeezed, not cropped.
        const float k = rect.width / (left + right);
        left *= k;
        right *= k;
    }
    if (bottom + top > rect.height) {
        const float k = rect.height / (bottom + top);
        bottom *= k;
        top *= k;
    }
    const float xs[4] = {rect.x, rect.x + left, rect.x + rect.width - right, rect.x + rect.width};
    const float ys[4] = {rect.y, rect.y + bottom, rect.y + rect.height - top, rect.y + rect.height};
    const float us[4] = {0.0f, border.x / textureSize.x, 1.0f - border.z / textureSize.x, 1.0f};
    const float vs[4] = {0.0f, border.y / textureSize.y, 1.0f - border.w / textureSize.y, 1.0f};
    int n = 0;
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const float w = xs[col + 1] - xs[col], h = ys[row + 1] - ys[row];
            // Drops empty rows and columns, including the rounding residue left when shrunken
            // margins meet. Entries of out from n on are not written.
            if (w <= 1e-4f || h <= 1e-4f) continue;
            out[n++] = {{xs[col], ys[row], w, h}, {us[col], vs[row]}, {us[col + 1], vs[row + 1]}};
        }
    return n;
}

} // namespace engine
