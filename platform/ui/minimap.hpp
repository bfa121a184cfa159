#pragma once
// The mini-map kit: a MiniMapMarker on each object that shows on the map, and a MiniMap widget on a
// UI object (with a RectTransform) that places an icon for every marker. The icon list is a pure
// function of the markers' poses and looks and the map's settings, so headless runs and tests read
// exactly what the window draws.
//
// Map maths (world +X east, +Z north, +Y up; screen pixels, origin bottom-left):
// - the map shows a square of the ground plane `worldSize` metres across the rect's width (the same
//   pixels per metre vertically), centred on the centre object (or `worldCentre` without one);
// - offset d = (x - cx, z - cz); with rotateWithCentre the map turns so the centre object's facing
//   points up: d is turned by the centre's yaw (clockwise from +Z, seen from above);
// - position = rect centre + d x (rect width / worldSize);
// - an icon whose position falls outside the rect is left out, or with clampToEdge pinned on the line
//   towards it just inside the edge (by half the icon's size, so it shows whole; onEdge);
// - icon size = marker size x the canvas scale; with rotateWithObject the icon turns with the object's
//   yaw (minus the map's own turn), in degrees clockwise.
#include <memory>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/component.hpp"
#include "platform/core/roster.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/registry.hpp"
#include "platform/ui/ui.hpp"

namespace engine {

class MiniMapMarker : public Component {
public:
    std::shared_ptr<Sprite> icon; // null: drawn as a dot (an arrow when it rotates)
    glm::vec4 color{1.0f};        // RGBA 0..1, tints the sprite
    float size = 12.0f;           // icon edge in pixels at the canvas's reference resolution, >= 0
    bool rotateWithObject = false;

    // Takes this marker's icon off every map at once (on the frame of the call, no fade). The marker
    // stays on its object; calling it again, or on a marker without an icon, changes nothing.
    void RemoveIcon();
    // Brings a removed icon back.
    void ShowIcon();
    // Active and enabled, and its icon not removed: the maps show it.
    bool hasIcon() const { return listIndex_ >= 0; }
    bool iconRemoved() const { return removed_; }

    void OnEnable() override;
    void OnDisable() override;
    ~MiniMapMarker() override;

    // Markers the maps show, in no particular order (a dense list joined in OnEnable, left in OnDisable
    // and RemoveIcon).
    static const std::vector<MiniMapMarker*>& shown();
    static void reflect(TypeBuilder<MiniMapMarker>& t);

private:
    void join();
    void leave();
    int listIndex_ = -1;
    bool removed_ = false;
};

// The inputs of the map maths for one map on one screen.
struct MiniMapView {
    Rect rect;                // screen pixels
    glm::vec2 centre{0.0f};   // world (x, z) at the rect's centre, metres
    float yawDegrees = 0.0f;  // map turn (the centre's yaw with rotateWithCentre, else 0)
    float worldSize = 100.0f; // metres across the rect's width
    bool clampToEdge = false;
    float scale = 1.0f; // canvas scale for icon sizes
};

struct MiniMapIcon {
    const MiniMapMarker* marker = nullptr;
    glm::vec2 position{0.0f};     // screen pixels, inside the rect
    float size = 0.0f;            // pixels
    float rotationDegrees = 0.0f; // clockwise
    bool onEdge = false;          // pinned to the edge (clampToEdge)
};

class MiniMap : public Component {
public:
    float worldSize = 100.0f;      // metres across the rect's width, > 0
    Ref<GameObject> centre;        // object at the map's centre; null: worldCentre
    glm::vec2 worldCentre{0.0f};   // (x, z) metres
    bool rotateWithCentre = false; // the centre object's facing points up
    bool clampToEdge = false;      // off-map icons sit on the edge instead of being left out

    // This map's view on a screen of the given size (the rect through UI::screenRectOf).
    MiniMapView view(glm::vec2 screenSize) const;
    // Icons of every shown marker on this map, appended to `out` after clearing it (reuse the vector
    // and nothing is allocated in the steady state).
    void icons(glm::vec2 screenSize, std::vector<MiniMapIcon>& out) const;

    // The map maths for one pose: false when the icon is left out (outside without clampToEdge, or a
    // view without area).
    static bool place(const MiniMapView& view, const glm::vec3& position, const glm::vec3& forward,
                      float size, bool rotateWithObject, MiniMapIcon& out);
    // Yaw in degrees clockwise from +Z of a forward vector (0 when it points straight up or down).
    static float yawOf(const glm::vec3& forward);

    static void reflect(TypeBuilder<MiniMap>& t);

private:
    Roster<MiniMap>::Entry rosterEntry_{this}; // listed while it lives
};

// Registers MiniMapMarker (fields icon, color, size, rotateWithObject; methods "RemoveIcon",
// "ShowIcon") and MiniMap (worldSize, centre, worldCentre, rotateWithCentre, clampToEdge). A size
// below 0 or a worldSize of 0 or less is refused with the file and JSON path. Idempotent.
void registerMiniMapComponents();

} // namespace engine
