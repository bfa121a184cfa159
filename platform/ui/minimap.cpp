/*
 * Keeps one process-wide list of the markers on show and turns it, with a map's settings, into
 * icons in screen pixels. Markers enter and leave the list as they are enabled, disabled, removed
 * or shown again. For each icons() call a map gathers its rect, centre, turn and scale once
 * through view(), then runs place() for each listed marker. The list holds plain pointers without
 * a lock, so a marker has to leave it before it is destroyed.
 */
#include "platform/ui/minimap.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/game_object.hpp"
#include "platform/input/checked_fields.hpp"

namespace engine {

namespace {

constexpr float kDegreesPerRadian = 57.2957795f;

std::vector<MiniMapMarker*>& markerList() {
    static std::vector<MiniMapMarker*> list;
    return list;
}

const Canvas* nearestCanvas(const GameObject& go) {
    for (const Transform* t = &go.transform(); t; t = t->parent())
        if (const Canvas* c = t->gameObject().GetComponent<Canvas>()) return c;
    return nullptr;
}

} // namespace

// ---- Marker -----------------------------------------------------------------------------------------

void MiniMapMarker::join() {
    // A non-negative index means the marker is already listed, so a second join cannot add it
    // twice. The removed flag keeps an icon off when its object is disabled and enabled again;
    // ShowIcon clears it first.
    if (listIndex_ >= 0 || removed_) return;
    auto& list = markerList();
    listIndex_ = static_cast<int>(list.size());
    list.push_back(this);
}

void MiniMapMarker::leave() {
    if (listIndex_ < 0) return;
    auto& list = markerList();
    const auto i = static_cast<size_t>(listIndex_);
    // The last marker fills the gap, so leaving takes constant time but changes the order: when
    // index 1 of 4 leaves, marker 3 moves to 1. If this marker is itself the last, line by line it
    // only rewrites its own slot, which is why its index is reset to -1 at the end.
    list[i] = list.back();
    list[i]->listIndex_ = static_cast<int>(i);
    list.pop_back();
    listIndex_ = -1;
}

void MiniMapMarker::RemoveIcon() {
    // Set even when the marker is not listed, so that a disabled marker stays off the maps once it
    // is enabled.
    removed_ = true;
    leave();
}

void MiniMapMarker::ShowIcon() {
    removed_ = false;
    // A disabled marker only has its flag cleared here; OnEnable lists it later.
    if (isActiveAndEnabled()) join();
}

void MiniMapMarker::OnEnable() {
    join();
}

void MiniMapMarker::OnDisable() {
    leave();
}

MiniMapMarker::~MiniMapMarker() {
    leave(); // normally already left through OnDisable
}

const std::vector<MiniMapMarker*>& MiniMapMarker::shown() {
    return markerList();
}

void MiniMapMarker::reflect(TypeBuilder<MiniMapMarker>& t) {
    t.field("icon", &MiniMapMarker::icon)
        .field("color", &MiniMapMarker::color)
        .field("size", &MiniMapMarker::size) // pixels at the reference resolution
        .field("rotateWithObject", &MiniMapMarker::rotateWithObject)
        .method("RemoveIcon", &MiniMapMarker::RemoveIcon)
        .method("ShowIcon", &MiniMapMarker::ShowIcon);
}

// ---- Map --------------------------------------------------------------------------------------------

float MiniMap::yawOf(const glm::vec3& forward) {
    // Near the vertical, x and z are mostly rounding noise and would give a random yaw.
    if (std::fabs(forward.x) < 1e-6f && std::fabs(forward.z) < 1e-6f) return 0.0f;
    // Passing x first measures the angle from +Z towards +X: (1, 0, 0) gives 90, and west gives
    // -90.
    return std::atan2(forward.x, forward.z) * kDegreesPerRadian;
}

MiniMapView MiniMap::view(glm::vec2 screenSize) const {
    MiniMapView v;
    if (const auto* rt = GetComponent<RectTransform>()) v.rect = UI::screenRectOf(*rt, screenSize);
    v.worldSize = worldSize;
    v.clampToEdge = clampToEdge;
    if (const Canvas* c = nearestCanvas(gameObject())) v.scale = UI::canvasScale(*c, screenSize);
    v.centre = worldCentre;
    // Without a centre object the view keeps worldCentre and yaw 0, even with rotateWithCentre
    // set.
    if (GameObject* c = centre.get()) {
        const glm::vec3 p = c->transform().position();
        v.centre = {p.x, p.z};
        if (rotateWithCentre) v.yawDegrees = yawOf(c->transform().forward());
    }
    return v;
}

bool MiniMap::place(const MiniMapView& view, const glm::vec3& position, const glm::vec3& forward, float size,
                    bool rotateWithObject, MiniMapIcon& out) {
    const Rect& r = view.rect;
    // Written as negated comparisons so that NaN is refused along with zero and negative values;
    // the divisions below rely on it.
    if (!(r.width > 0.0f) || !(r.height > 0.0f) || !(view.worldSize > 0.0f)) return false;
    const glm::vec2 d{position.x - view.centre.x, position.z - view.centre.y};
    // Turned so the centre's facing (yaw) points up: map x = d . right, map y = d . forward.
    const float a = view.yawDegrees / kDegreesPerRadian;
    const float c = std::cos(a), s = std::sin(a);
    // With yaw 90 (c = 0, s = 1), a marker 10 m east, d = (10, 0), becomes (0, 10), straight up;
    // one 10 m north becomes (-10, 0), to the left.
    const glm::vec2 m{d.x * c - d.y * s, d.x * s + d.y * c};
    const float halfW = r.width * 0.5f, halfH = r.height * 0.5f;
    const glm::vec2 rectCentre{r.x + halfW, r.y + halfH};
    glm::vec2 offset = m * (r.width / view.worldSize);
    // A NaN can slip through the edge test below as "inside", because comparisons with it are
    // false.
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return false;
    out.onEdge = false;
    out.size = std::max(size, 0.0f) * view.scale;
    if (std::max(std::fabs(offset.x) / halfW, std::fabs(offset.y) / halfH) > 1.0f) {
        if (!view.clampToEdge) return false;
        // Pinned inside the edge by half the icon, so the whole icon shows.
        const float insetW = std::max(halfW - out.size * 0.5f, 1e-3f);
        const float insetH = std::max(halfH - out.size * 0.5f, 1e-3f);
        // One divisor for both axes keeps the direction. With half sizes 100 x 50 and a 20 pixel
        // icon the insets are 90 and 40, so (180, 40) is divided by 2 and lands at (90, 20).
        offset /= std::max(std::fabs(offset.x) / insetW, std::fabs(offset.y) / insetH);
        out.onEdge = true;
    }
    out.position = rectCentre + offset;
    out.rotationDegrees = rotateWithObject ? yawOf(forward) - view.yawDegrees : 0.0f;
    return true;
}

void MiniMap::icons(glm::vec2 screenSize, std::vector<MiniMapIcon>& out) const {
    out.clear();
    const MiniMapView v = view(screenSize);
    for (const MiniMapMarker* m : MiniMapMarker::shown()) {
        MiniMapIcon icon;
        const Transform& t = m->transform();
        if (!place(v, t.position(), m->rotateWithObject ? t.forward() : glm::vec3(0, 0, 1), m->size,
                   m->rotateWithObject, icon))
            continue;
        // The icon borrows the marker, so the output must not be used after that marker is
        // destroyed.
        icon.marker = m;
        out.push_back(icon);
    }
}

void MiniMap::reflect(TypeBuilder<MiniMap>& t) {
    t.field("worldSize", &MiniMap::worldSize) // metres across the rect's width
        .field("centre", &MiniMap::centre)
        .field("worldCentre", &MiniMap::worldCentre) // (x, z) metres
        .field("rotateWithCentre", &MiniMap::rotateWithCentre)
        .field("clampToEdge", &MiniMap::clampToEdge);
}

void registerMiniMapComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    ComponentType& marker = registerType<MiniMapMarker>("MiniMapMarker");
    limitNumberField(marker, "size", 0.0, 4096.0, "an icon size in pixels from 0 to 4096");
    ComponentType& map = registerType<MiniMap>("MiniMap");
    limitNumberField(map, "worldSize", 1e-3, 1e7, "a world size in metres above 0");
}

} // namespace engine
