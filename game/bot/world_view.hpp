#pragma once
// What the bot can see of a level: the soldier's pose and health, the zombies, the "Soldier" targets,
// the mission's places (the special car, the bomb spot), the finish points and which controls the HUD
// shows. The gameplay components are read as the classes they are, found through the lists the game
// keeps of them (engine::Roster), never by walking the world. Everything is looked up once when a
// level starts and refreshed each frame without allocating.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/core/game_object.hpp"
#include "platform/input/input.hpp"

namespace engine {
class Collider;
class NavMesh;
} // namespace engine

namespace game {
class PlayerController;
class Tutorial;
class ZombHealth;
class ShootableTarget;
namespace CompleteProject {
class PlayerShooting;
}
} // namespace game

namespace game::bot {

// The six mission kinds in the order of their stored values; Unknown when a level has no mission.
enum class MissionKind { Tutorial = 0, Car, Sniper, Clock, Bomb, Hunt, Unknown };
const char* missionName(MissionKind kind);

// A control or a place that the scene wires to a method (the tutorial's steps): an input whose first
// use calls it, or a trigger to walk into.
struct Cue {
    std::string method;
    enum class Kind { Axis, Button, Place } kind = Kind::Place;
    std::string input; // axis or button name
    engine::Ref<engine::GameObject> object;
};

struct Foe {
    engine::Ref<engine::GameObject> object;
    glm::vec3 position{0.0f};
    float radius = 0.5f; // horizontal half size of its collider
    bool alive = false;  // switched on and not dead
    int health = 0;      // hit points left, where the zombie shows them
};

// Horizontal distance (metres) between two points.
float flatDistance(const glm::vec3& a, const glm::vec3& b);
// The alive foe nearest to `from` (horizontally), or null.
const Foe* nearestAlive(const std::vector<Foe>& foes, const glm::vec3& from);

class WorldView {
public:
    // Looks the level up: call when the game scene has started (after its first frame).
    void beginLevel();
    // Refreshes positions and states; false when the soldier is gone.
    bool refresh();

    // The soldier.
    engine::GameObject* player() const { return player_.get(); }
    glm::vec3 playerPosition() const { return playerPos_; }
    float playerYaw() const { return playerYaw_; } // degrees, 0 along +Z, 90 along +X
    engine::GameObject* muzzle() const { return muzzle_.get(); }
    // Current and full health; -1 where the soldier's controller does not show them.
    float health() const { return health_; }
    float fullHealth() const { return fullHealth_; }
    bool playerDead() const { return playerDead_; }
    // Turning rate of the soldier's controller in degrees per second (0 when unknown).
    float turnSpeed() const { return turnSpeed_; }
    // The soldier walks in world axes and faces the pointer instead of walking forward and turning.
    bool twinStick() const { return twinStick_; }

    // The level.
    int level() const { return level_; }
    MissionKind mission() const { return mission_; }
    const std::vector<Foe>& zombies() const { return zombies_; }
    const std::vector<Foe>& soldiers() const { return soldiers_; }
    int zombiesLeft() const;
    int soldiersLeft() const;
    // Zombies, targets and dummies together.
    size_t foeCount() const { return zombies_.size() + soldiers_.size() + dummies_.size(); }
    // Finish points that are open (a trigger the soldier can walk into), as of the last refresh.
    const std::vector<glm::vec3>& openFinishPoints() const { return openFinish_; }
    bool hasFinishPoints() const { return !finishPoints_.empty(); }
    // Every finish point, open or not (the truck stands there from the start), as of the last refresh.
    const std::vector<glm::vec3>& finishPoints() const { return shownFinish_; }
    std::optional<glm::vec3> carPosition() const;
    // The bomb spot while the bomb waits to be planted; planted() once it is.
    std::optional<glm::vec3> bombSpot() const;
    bool bombPlanted() const;
    glm::vec3 bombSpotPosition() const { return bombSpotPos_; }

    // The HUD.
    bool canMove() const;
    bool canFire() const;
    engine::GameObject* missionRoot() const { return missionObject_.get(); }
    const Tutorial* tutorial() const;
    // Seconds since the soldier's gun last fired (negative without a gun).
    float gunTimer() const;
    // The active panel of the tutorial (null when none shows) and its index.
    engine::GameObject* tutorialPanel(int* index = nullptr) const;
    // Steps done (9 when the tutorial is over; -1 without a tutorial).
    int tutorialCount() const;
    // Where the places are that kill the soldier on entry (triggers wired to its death), as of the
    // last refresh.
    const std::vector<glm::vec3>& deadlyPlaces() const { return deadly_; }
    // The switched-on cue that calls `method`, or null.
    const Cue* cueFor(std::string_view method) const;
    const std::vector<Cue>& cues() const { return cues_; }
    // Shootable things that are not zombies or "Soldier" targets (practice dummies).
    const std::vector<Foe>& dummies() const { return dummies_; }

    // The slow-motion keys of the scene (None where it has none): a slower time scale and back to 1.
    engine::KeyCode slowKey() const { return slowKey_; }     // time scale 0.3
    engine::KeyCode slowerKey() const { return slowerKey_; } // time scale 0.05
    engine::KeyCode fullSpeedKey() const { return fullSpeedKey_; }

    // The navigation mesh under the soldier, or null.
    const engine::NavMesh* navMesh() const;
    // Whether a shot fired now (from the muzzle along its forward axis) would hit a zombie or target
    // that is still up.
    bool foeInLineOfFire() const;
    // Whether a shot from the muzzle along the line to `target` reaches `targetObject` first.
    bool clearShot(const glm::vec3& target, const engine::GameObject* targetObject) const;

private:
    // What a foe is read from: its zombie or target component (either may be missing).
    struct FoeSource {
        engine::Ref<ZombHealth> zombie;
        engine::Ref<ShootableTarget> target;
        std::vector<engine::Ref<engine::Collider>> colliders;
    };
    // A line-of-fire answer of this frame (cleared by refresh).
    struct Shot {
        const engine::GameObject* object;
        glm::vec3 target;
        bool clear;
    };
    void findPlayer();
    void findMission();
    void findPlaces();
    void collectFoes();
    void collectCues();
    void refreshFoe(Foe& f, const FoeSource& from) const;
    void refreshPlaces();
    // How far along the segment a cast may meet a foe that is switched on (-1: no foe near it).
    float reachOfFoesNear(const glm::vec3& from, const glm::vec3& direction, float length) const;
    bool castShot(const glm::vec3& target, const engine::GameObject* targetObject) const;
    engine::Ref<engine::GameObject> player_;
    engine::Ref<PlayerController> controller_;
    engine::Ref<CompleteProject::PlayerShooting> gun_;
    engine::Ref<engine::GameObject> muzzle_;
    engine::Ref<engine::GameObject> missionObject_;
    engine::Ref<Tutorial> tutorial_;
    engine::Ref<engine::GameObject> car_;
    engine::Ref<engine::GameObject> bombSpot_;
    engine::Ref<engine::GameObject> unplantedBomb_;
    engine::Ref<engine::GameObject> btnWeapon_;
    engine::Ref<engine::GameObject> moveJoystick_;
    std::vector<engine::Ref<engine::GameObject>> finishPoints_;
    std::vector<Foe> zombies_;
    std::vector<Foe> soldiers_;
    std::vector<Foe> dummies_;
    std::vector<FoeSource> zombieSources_, soldierSources_, dummySources_;
    std::vector<Cue> cues_;
    std::vector<glm::vec3> openFinish_, shownFinish_, deadly_;
    int shootableMask_ = 0;
    mutable std::vector<Shot> shots_;
    glm::vec3 playerPos_{0.0f};
    glm::vec3 bombSpotPos_{0.0f};
    float playerYaw_ = 0;
    float health_ = -1;
    float fullHealth_ = -1;
    float turnSpeed_ = 0;
    bool playerDead_ = false;
    bool twinStick_ = false;
    bool bombSeen_ = false;
    engine::KeyCode slowKey_ = engine::KeyCode::None;
    engine::KeyCode slowerKey_ = engine::KeyCode::None;
    engine::KeyCode fullSpeedKey_ = engine::KeyCode::None;
    int level_ = 0;
    MissionKind mission_ = MissionKind::Unknown;
};

// Yaw in degrees of a horizontal direction (0 along +Z, 90 along +X); the difference b - a in
// (-180, 180].
float yawOf(const glm::vec3& direction);
float yawDifference(float from, float to);

} // namespace game::bot
