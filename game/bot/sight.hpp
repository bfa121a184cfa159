#pragma once
// What a first-time player knows of a level: only what the screen and the radar have shown. A zombie
// or target counts once it is in the main camera's view with nothing solid in between, or its marker
// is on the radar; it is acted on only `reaction` seconds after it first showed (the time a person
// takes to notice it), and it is remembered where it was last seen until it has been out of sight for
// `forgetAfter` seconds (seen again after that, it is new again). Places (the finish points, the
// special car, the bomb spot, the tutorial's markers) are known once they have been on the screen.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "game/bot/world_view.hpp"
#include "platform/ui/minimap.hpp"

namespace game::bot {

struct SightLimits {
    double reaction = 0.35;   // seconds from first showing to being acted on
    double forgetAfter = 4.0; // seconds out of sight after which a foe is forgotten
};

class Sight {
public:
    explicit Sight(SightLimits limits = {}) : limits_(limits) {}
    void reset();
    // Sizes the per-frame buffers for the level the view has just looked up.
    void prepare(const WorldView& view);
    // Reads this frame's screen and radar.
    void update(const WorldView& view, double now);

    // The foes the player has noticed, in the order of the view's lists, as last seen.
    const std::vector<Foe>& zombies() const { return zombies_; }
    const std::vector<Foe>& soldiers() const { return soldiers_; }
    const std::vector<Foe>& dummies() const { return dummies_; }
    // Whether a place near `at` (within 2 m) has been on the screen.
    bool knowsPlace(const glm::vec3& at) const;
    // When the object first showed on the screen or radar (since it was last forgotten); none if it has
    // not.
    std::optional<double> firstSeen(const engine::GameObject* go) const;

    // Whether a point is on the screen now: in front of the main camera, inside the picture, and the
    // line from the camera to it is not blocked by anything solid but `self` (or another foe) short of
    // `slack` metres before it. Without a camera: within 60 degrees either side of the soldier's facing
    // and in the clear from his eyes.
    static bool onScreen(const WorldView& view, const glm::vec3& point, const engine::GameObject* self,
                         float slack = 0.3f);

private:
    struct Memory {
        Foe foe;
        double firstSeen = 0;
        double lastSeen = -1e9;
    };
    void follow(const WorldView& view, const std::vector<Foe>& all, std::vector<Foe>& known, double now,
                const std::vector<const engine::GameObject*>& onRadar);
    SightLimits limits_;
    std::unordered_map<uint64_t, Memory> memory_; // by instance id
    std::vector<Foe> zombies_, soldiers_, dummies_;
    std::vector<glm::vec3> places_;
    // Buffers kept between frames so a frame allocates nothing.
    std::vector<const engine::GameObject*> onRadar_;
    std::vector<engine::MiniMapIcon> icons_;
    std::vector<glm::vec3> candidates_;
};

} // namespace game::bot
