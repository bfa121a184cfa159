#pragma once
// Draws the UI model with Dear ImGui's background draw list, so game screens look like a game and not
// like tool windows. Call draw() inside an ImGui frame (the windowed runner does it from the World's
// render hook).
//
// What is drawn: every canvas of UI::drawOrder(), lower sortingOrder first, each walking its active
// subtree in order (parents under children, earlier siblings under later ones). Rects come from
// UI::screenRectOf() (the canvas's reference resolution scaled to the window). Graphics: Image (sprite
// tinted by colour; a plain colour rect without sprite; Filled type clipped horizontally, vertically
// or as a pie for the radial methods), RawImage (its texture), Text (word-wrapped to its rect, font size
// scaled with the canvas, aligned by `alignment`). Enabled CanvasGroup alphas multiply down the tree.
// Sliced and tiled images are drawn stretched.
#include <glm/glm.hpp>

struct ImDrawList;
struct ImFont;

namespace engine {

class GameObject;
class GlTextureCache;
class Image;
class RawImage;
class Text;
struct Rect;

class UiRenderer {
public:
    UiRenderer(GlTextureCache& textures, ImFont* font) : textures_(textures), font_(font) {}
    void draw(glm::vec2 screenSize);

    struct Stats {
        int canvases = 0;
        int graphics = 0;
    };
    const Stats& lastStats() const { return stats_; }

private:
    void walk(GameObject& go, bool canvasRoot, float alpha, float scale);
    void drawImage(const Image& image, const Rect& r, float alpha);
    void drawRawImage(const RawImage& image, const Rect& r, float alpha);
    void drawText(const Text& text, const Rect& r, float alpha, float scale);

    GlTextureCache& textures_;
    ImFont* font_;
    ImDrawList* list_ = nullptr;
    glm::vec2 screen_{0.0f};
    Stats stats_;
};

} // namespace engine
