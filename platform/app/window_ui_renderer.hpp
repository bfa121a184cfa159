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
// scaled with the canvas, aligned by `alignment`; at most Text::kMaxDrawnBytes of it, ending in "..."
// when cut; its lines are laid out again only when the text, its size or its rect's width change). Enabled
// CanvasGroup alphas multiply down the tree. Sliced images keep their corners (Image::border,
// nine_slice.hpp); tiled images are drawn stretched.
//
// Buttons show their state: hovered by the pointer (brighter), held down (darker), unable to act
// (dimmed: not interactable, disabled or blocked); the keyboard focus (UiNavigation) gets a ring while
// `showFocus` is set. The state tints the button's own graphics and its labels, not its icons (a lock
// on a locked button stays bright). A toast (Toast) is drawn last, above every canvas.
#include <cstdint>
#include <memory>

#include <glm/glm.hpp>
#include <vector>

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
    UiRenderer(GlTextureCache& textures, ImFont* font);
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;
    void draw(glm::vec2 screenSize);
    void setShowFocus(bool show) { showFocus_ = show; }

    struct Stats {
        int canvases = 0;
        int graphics = 0;
        int textLayouts = 0; // texts whose lines were laid out (again) this frame
    };
    const Stats& lastStats() const { return stats_; }

private:
    void walk(GameObject& go, bool canvasRoot, float alpha, float scale, glm::vec3 labelTint);
    void drawImage(const Image& image, const Rect& r, float alpha, float scale, glm::vec3 tint);
    void drawRawImage(const RawImage& image, const Rect& r, float alpha, glm::vec3 tint);
    void drawText(const Text& text, const Rect& r, float alpha, float scale, glm::vec3 tint);
    void drawToast(float scale);

    // One laid-out line of a text: the visible characters and their width.
    struct Line {
        const char* begin;
        const char* end;
        float width;
    };

    struct TextLayouts; // laid-out lines by Text, kept while the text is drawn and unchanged
    GlTextureCache& textures_;
    std::unique_ptr<TextLayouts> layouts_;
    uint64_t frame_ = 0;
    ImFont* font_;
    ImDrawList* list_ = nullptr;
    glm::vec2 screen_{0.0f};
    Stats stats_;
    bool showFocus_ = false;
    const void* hovered_ = nullptr; // the button under the pointer this frame
    bool held_ = false;             // the pointer is down
    // Kept from frame to frame so drawing allocates nothing once they have grown.
    std::vector<Line> lines_;
    std::vector<float> fanAngles_;
};

} // namespace engine
