#include "game/bot/sight.hpp"

#include <cmath>

#include "game/combat/zombies.hpp"
#include "platform/core/roster.hpp"
#include "platform/core/transform.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"
#include "platform/services/application.hpp"
#include "platform/ui/minimap.hpp"

namespace game::bot {

using engine::GameObject;

namespace {

constexpr float kChest = 1.0f;       // metres above a foe's feet that the eye looks for
constexpr float kPlaceHeight = 1.0f; // and above a place's ground point
constexpr float kPlaceRadius = 2.0f; // a place seen counts for what stands this close to it

bool isFoe(const GameObject& go) {
    return go.CompareTag("Soldier") || go.GetComponent<ZombHealth>() || go.GetComponent<ShootableTarget>();
}

// The object or one of its parents is `self`.
bool partOf(const GameObject* go, const GameObject* self) {
    for (; go; go = go->transform().parent() ? &go->transform().parent()->gameObject() : nullptr)
        if (go == self) return true;
    return false;
}

// Nothing solid between `from` and `to` but `self` and other foes (a crowd is seen as a crowd);
// triggers and the soldier himself let the eye through.
// A hit within `slack` of the point reaches what stands there.
bool inTheClear(const glm::vec3& from, const glm::vec3& to, const GameObject* self, const GameObject* player,
                float slack) {
    glm::vec3 start = from;
    for (int i = 0; i < 6; ++i) {
        const glm::vec3 d = to - start;
        const float len = glm::length(d);
        if (len < 0.5f) return true;
        engine::Ray ray{start, d / len};
        engine::RaycastHit hit;
        if (!engine::Physics::Raycast(ray, hit, len - slack)) return true;
        const engine::Collider* c = hit.collider.get();
        if (!c) return true;
        const GameObject& go = c->gameObject();
        if (self && partOf(&go, self)) return true;
        if (!c->isTrigger() && !partOf(&go, player) && !isFoe(go)) return false;
        if (!c->isTrigger() && isFoe(go)) return true;
        start = hit.point + ray.direction * 0.05f;
    }
    return true;
}

} // namespace

bool Sight::onScreen(const WorldView& view, const glm::vec3& point, const GameObject* self, float slack) {
    const engine::Camera* cam = engine::Camera::main();
    const GameObject* player = view.player();
    if (!cam) {
        const glm::vec3 eye = view.playerPosition() + glm::vec3(0, 1.6f, 0);
        if (std::fabs(yawDifference(view.playerYaw(), yawOf(point - eye))) > 60.0f) return false;
        return inTheClear(eye, point, self, player, slack);
    }
    const glm::vec3 s = cam->WorldToScreenPoint(point);
    if (s.z <= cam->nearClipPlane || s.z > cam->farClipPlane) return false;
    const float w = static_cast<float>(engine::Application::screenWidth());
    const float h = static_cast<float>(engine::Application::screenHeight());
    if (s.x < 0 || s.y < 0 || s.x > w || s.y > h) return false;
    return inTheClear(cam->transform().position(), point, self, player, slack);
}

void Sight::reset() {
    memory_.clear();
    zombies_.clear();
    soldiers_.clear();
    dummies_.clear();
    places_.clear();
}

void Sight::prepare(const WorldView& view) {
    const size_t foes = view.foeCount();
    memory_.reserve(foes);
    zombies_.reserve(view.zombies().size());
    soldiers_.reserve(view.soldiers().size());
    dummies_.reserve(view.dummies().size());
    // Radar markers: the foes and the places; places: the finish points, the car, the bomb, the cues.
    onRadar_.reserve(foes + view.cues().size() + 8);
    icons_.reserve(foes + view.cues().size() + 8);
    candidates_.reserve(view.finishPoints().size() + view.cues().size() + 2);
}

void Sight::follow(const WorldView& view, const std::vector<Foe>& all, std::vector<Foe>& known, double now,
                   const std::vector<const GameObject*>& onRadar) {
    known.clear();
    for (const Foe& f : all) {
        const GameObject* go = f.object.get();
        if (!go) continue;
        Memory& m = memory_[go->instanceId()];
        bool seen = false;
        if (go->activeInHierarchy()) {
            for (const GameObject* r : onRadar)
                seen = seen || r == go;
            seen = seen || onScreen(view, f.position + glm::vec3(0, kChest, 0), go, 0.3f);
        }
        if (seen) {
            if (now - m.lastSeen > limits_.forgetAfter) m.firstSeen = now;
            m.lastSeen = now;
            m.foe = f; // what it is and where, as it shows now
        } else if (m.foe.object && !go->activeInHierarchy()) {
            m.foe.alive = false; // gone from the screen and the radar at once: it fell
        }
        if (now - m.lastSeen <= limits_.forgetAfter && now - m.firstSeen >= limits_.reaction && m.foe.object)
            known.push_back(m.foe);
    }
}

void Sight::update(const WorldView& view, double now) {
    // The radar: every marker whose icon the map in the HUD draws.
    std::vector<const GameObject*>& onRadar = onRadar_;
    onRadar.clear();
    const glm::vec2 screen{static_cast<float>(engine::Application::screenWidth()),
                           static_cast<float>(engine::Application::screenHeight())};
    engine::Roster<engine::MiniMap>::forEach([&](const engine::MiniMap& map) {
        if (!map.isActiveAndEnabled()) return;
        map.icons(screen, icons_);
        for (const engine::MiniMapIcon& icon : icons_)
            if (icon.marker) onRadar.push_back(&icon.marker->gameObject());
    });
    follow(view, view.zombies(), zombies_, now, onRadar);
    follow(view, view.soldiers(), soldiers_, now, onRadar);
    follow(view, view.dummies(), dummies_, now, onRadar);

    // Places seen once are remembered for the level.
    std::vector<glm::vec3>& candidates = candidates_;
    candidates.assign(view.finishPoints().begin(), view.finishPoints().end());
    if (const auto car = view.carPosition()) candidates.push_back(*car);
    if (view.bombSpot()) candidates.push_back(view.bombSpotPosition());
    for (const Cue& c : view.cues())
        if (c.kind == Cue::Kind::Place && c.object && c.object->activeInHierarchy())
            candidates.push_back(c.object->transform().position());
    // A place is seen when the picture shows its ground mark or what stands above it (the truck, a
    // flare), or its marker is on the radar.
    for (const glm::vec3& p : candidates) {
        if (knowsPlace(p)) continue;
        bool seen = false;
        for (const GameObject* r : onRadar)
            seen = seen || glm::length(glm::vec2(r->transform().position().x - p.x,
                                                 r->transform().position().z - p.z)) < kPlaceRadius;
        for (const float up : {kPlaceHeight, kPlaceHeight * 3})
            seen = seen || onScreen(view, p + glm::vec3(0, up, 0), nullptr, kPlaceRadius + 1.0f);
        if (seen) places_.push_back(p);
    }
}

bool Sight::knowsPlace(const glm::vec3& at) const {
    for (const glm::vec3& p : places_)
        if (glm::length(glm::vec2(p.x - at.x, p.z - at.z)) < kPlaceRadius) return true;
    return false;
}

std::optional<double> Sight::firstSeen(const GameObject* go) const {
    if (!go) return std::nullopt;
    const auto it = memory_.find(go->instanceId());
    if (it == memory_.end() || it->second.lastSeen < -1e8) return std::nullopt;
    return it->second.firstSeen;
}

} // namespace game::bot
