#pragma once
// The UI model: canvases, rect layout, text, images, raw images, buttons and canvas groups. Drawing
// reads this model (windowed mode); headless runs and tests use it directly, and press a button by
// object path under the same rules a tap follows.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/registry.hpp"

namespace engine {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0; // pixels, origin bottom-left of the canvas
    bool contains(glm::vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
};

// Layout of a UI object relative to its parent's rect: anchors and pivot are fractions of the parent
// (0,0 bottom-left .. 1,1 top-right); sizeDelta is added to the anchored span.
class RectTransform : public Component {
public:
    glm::vec2 anchorMin{0.5f, 0.5f};
    glm::vec2 anchorMax{0.5f, 0.5f};
    glm::vec2 pivot{0.5f, 0.5f};
    glm::vec2 anchoredPosition{0.0f, 0.0f}; // pixels
    glm::vec2 sizeDelta{100.0f, 100.0f};    // pixels
    // The layout on a screen taller than wide (a phone held upright), where `portrait` is set: these
    // take the place of anchoredPosition and sizeDelta, so a row of buttons can turn into a column.
    bool portrait = false;
    glm::vec2 portraitPosition{0.0f, 0.0f};
    glm::vec2 portraitSize{100.0f, 100.0f};

    Rect rectIn(const Rect& parent, bool upright = false) const;
    // Rect on a screen of the given size, walking up the RectTransforms of the parents; a screen
    // taller than wide takes the portrait layout.
    Rect screenRect(glm::vec2 screen) const;
    static void reflect(TypeBuilder<RectTransform>& t);
};

class Canvas : public Component {
public:
    int sortingOrder = 0;
    // Reference resolution the layout was made for (16:9 landscape phone by default).
    glm::vec2 referenceResolution{1280.0f, 720.0f};
    // The width a screen taller than wide must show, in reference units, when the canvas's layout has a
    // portrait form that narrow (RectTransform::portrait); 0: the reference width.
    float portraitWidth = 0.0f;
    static void reflect(TypeBuilder<Canvas>& t);
    // Canvases join the UI pass's list while active and enabled.
    void OnEnable() override;
    void OnDisable() override;
};

class CanvasGroup : public Component {
public:
    float alpha = 1.0f; // 0..1, multiplies every graphic below
    bool interactable = true;
    bool blocksRaycasts = true;
    static void reflect(TypeBuilder<CanvasGroup>& t);
};

class Graphic : public Component {
public:
    glm::vec4 color{1.0f}; // RGBA 0..1
    bool raycastTarget = true;
    static void reflect(TypeBuilder<Graphic>& t);
};

enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight
};

class Text : public Graphic {
public:
    // Drawing shows at most this many bytes of `text` (more than a screen holds at a readable size);
    // a longer text is cut there, at a character boundary, and ends in "...".
    static constexpr size_t kMaxDrawnBytes = 4096;
    std::string text;
    int fontSize = 24; // pixels at the reference resolution
    std::shared_ptr<Font> font;
    TextAnchor alignment = TextAnchor::MiddleCenter;
    static void reflect(TypeBuilder<Text>& t);
};

enum class ImageType { Simple, Sliced, Tiled, Filled };
enum class FillMethod { Horizontal, Vertical, Radial90, Radial180, Radial360 };

class Image : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;
    ImageType type = ImageType::Simple;
    // Sliced type: the sprite's unstretched margins in its own pixels (left, bottom, right, top); each
    // sprite pixel of a margin is one canvas unit on screen (see nine_slice.hpp).
    glm::vec4 border{0.0f};
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1.0f; // 0..1, used when type is Filled
    void setFillAmount(float v) { fillAmount = v < 0 ? 0 : (v > 1 ? 1 : v); }
    static void reflect(TypeBuilder<Image>& t);
};

class RawImage : public Graphic {
public:
    std::shared_ptr<Texture> texture;
    static void reflect(TypeBuilder<RawImage>& t);
};

class Button : public Component {
public:
    bool interactable = true;
    Event onClick;
    // Whether a tap would reach this button now: object active, component enabled, interactable, every
    // canvas group above it interactable and blocking raycasts, and its canvas enabled.
    bool canBePressed(std::string* why = nullptr) const;
    static void reflect(TypeBuilder<Button>& t);
};

class UI {
public:
    enum class PressResult { Pressed, NotFound, Inactive, NoButton, Disabled, NotInteractable, Blocked };
    static const char* describe(PressResult r);
    // Presses the button at an object path ("Canvas/Panel/Play") as a tap would: nothing happens unless
    // canBePressed() holds.
    static PressResult press(const std::string& path);
    // Canvases of the loaded scenes, active or not.
    static std::vector<Canvas*> allCanvases();

    // Pointer taps (windowed mode). Screen points are pixels, origin bottom-left.
    //
    // A canvas is laid out at its reference resolution scaled uniformly by canvasScale(): the geometric
    // mean of the width and height ratios (the same on a screen turned either way), but never more than
    // the width ratio. So a 1280x720 layout fills a 1280x720 screen exactly and keeps its proportions on
    // other sizes, and on a screen narrower than the reference shape it keeps its whole width; anchors
    // stretch over the scaled canvas. On a screen taller than wide the width kept is the canvas's
    // portraitWidth where it has one: a phone held upright then draws its UI as large as held sideways,
    // or nearly.
    static float canvasScale(const Canvas& canvas, glm::vec2 screenSize);
    // The object's rect on the screen under the scaling of its nearest canvas (on it or above it).
    static Rect screenRectOf(const RectTransform& rt, glm::vec2 screenSize);
    // Canvases that draw, in drawing order: active in the hierarchy, enabled, every canvas above them
    // enabled; by sortingOrder (lower first), ties in creation order. Each draws its own subtree minus
    // the subtrees of nested canvases, which draw as entries of their own. Worked out from the list of
    // enabled canvases (no walk over the world) into a buffer reused by the next call.
    static const std::vector<Canvas*>& drawOrder();

    struct PointHit {
        PressResult result = PressResult::NotFound; // NotFound when no pressable button is there
        Ref<Button> button; // the button pressed (tests false if its click destroyed it)
    };
    // The button a tap at the point reaches, as on a touch screen: the top-most tap target under the
    // point (an object with a button, or with an enabled graphic whose raycastTarget is on, under no
    // canvas group that lets taps through) takes the tap, canvases from the last drawn down, within a
    // canvas children above their parent and later siblings above earlier ones. The tap goes to the
    // button on that object or the nearest one above it in its canvas, if canBePressed() holds; a panel
    // or a locked button on top therefore keeps the tap from whatever lies underneath.
    static Button* buttonAt(glm::vec2 screenPoint, glm::vec2 screenSize);
    // The top-most tap target under the point (what takes a tap there), or null.
    static GameObject* targetAt(glm::vec2 screenPoint, glm::vec2 screenSize);
    // The button a tap on `target` goes to: on it or the nearest one above it in its canvas, or null.
    static Button* buttonFor(GameObject& target);
    // Presses buttonAt() as a tap would (the same rule as press()).
    static PointHit pressAt(glm::vec2 screenPoint, glm::vec2 screenSize);
};

// `text` when it holds at most `maxBytes` bytes; otherwise its longest start that, with "..." after it,
// fits in `maxBytes` (cut at a UTF-8 character boundary, trailing spaces dropped), followed by "...".
std::string shortenedForDisplay(std::string_view text, size_t maxBytes);

// Registers the built-in UI and audio component types (idempotent).
void registerBuiltinComponents();

} // namespace engine
