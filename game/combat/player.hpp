#pragma once
// The soldier: the set-up that switches on the chosen character and places it at its level's start
// pose, and the controller that walks and turns it, keeps its health and runs its death.
#include "platform/core/component.hpp"
#include "platform/core/coroutine.hpp"
#include "platform/core/game_object.hpp"
#include "platform/data/registry.hpp"
#include "platform/ui/ui.hpp"

namespace engine {
class Rigidbody;
class Animator;
} // namespace engine

namespace game {

class PlayerController : public engine::Component {
public:
    // The live controller (last created wins); tests false once its scene has ended.
    inline static engine::Ref<PlayerController> Instance_PlayerController;

    bool isControllable = true; // editor value: false ignores the controls entirely
    bool isPlayerDead = false;
    int turnSpeed = 0;               // degrees per second
    float moveSpeed = 0.0f;          // scene units per second
    float playerHealthPoints = 0.0f; // full health
    engine::Ref<engine::Rigidbody> Player;
    engine::Ref<engine::Image> playerHealthFillImage;
    float storedHealth = 0.0f;
    // The place the last blow with a known source came from (world position) and how many such blows
    // have landed: the HUD's damage direction reads them.
    glm::vec3 lastHitFrom{0.0f};
    int directedHits = 0;

    void Awake() override;
    void Start() override;
    void Update() override;

    void playerHealthReduction(float decrementPoints);
    // Records where a blow is coming from; called by the striker before the health it takes.
    void noteHitFrom(const glm::vec3& source) {
        lastHitFrom = source;
        ++directedHits;
    }
    void playerDeath();
    void animationsHandler(int Walk);
    engine::Task delayGameOver();

    static void reflect(engine::TypeBuilder<PlayerController>& t);

private:
    engine::Animator* animator() const;
};

class PlayerManager : public engine::Component {
public:
    engine::Ref<engine::GameObject> playerParent;
    // The character that was switched on; tests false once its scene has ended.
    inline static engine::Ref<engine::GameObject> player;

    void Awake() override;
    void Start() override;

    // Local start pose under playerParent for a level; false where the level has none (6, others).
    static bool startPose(int level, glm::vec3& position, glm::vec3& eulerDegrees);

    static void reflect(engine::TypeBuilder<PlayerManager>& t);
};

} // namespace game
