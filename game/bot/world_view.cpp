/*
 * Builds a snapshot of one level for the bot and answers questions about shots against it.
 * beginLevel finds the objects once and keeps references to them; refresh then rereads poses,
 * health and switched-on states, which the counts and line-of-fire queries build on. Each foe list
 * runs parallel to a list of sources matched by index, so neither may be reordered or shortened
 * alone. Shot answers are remembered until the next refresh, so refresh has to come before a
 * frame's questions.
 */
#include "game/bot/world_view.hpp"

#include <cmath>

#include "game/combat/missions.hpp"
#include "game/combat/movement.hpp"
#include "game/combat/player.hpp"
#include "game/combat/shooting.hpp"
#include "game/combat/tutorial.hpp"
#include "game/combat/zombies.hpp"
#include "game/flow/level_end.hpp"
#include "game/flow/level_manager.hpp"
#include "game/flow/match_parts.hpp"
#include "game/progress/preferences.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/roster.hpp"
#include "platform/core/transform.hpp"
#include "platform/input/input_event.hpp"
#include "platform/nav/nav_mesh.hpp"
#include "platform/nav/nav_mesh_surface.hpp"
#include "platform/nav/navigation.hpp"
#include "platform/physics/physics.hpp"
#include "platform/physics/trigger_event.hpp"

namespace game::bot {

using engine::GameObject;

const char* missionName(MissionKind kind) {
    switch (kind) {
    case MissionKind::Tutorial:
        return "tutorial";
    case MissionKind::Car:
        return "car";
    case MissionKind::Sniper:
        return "sniper";
    case MissionKind::Clock:
        return "clock";
    case MissionKind::Bomb:
        return "bomb";
    case MissionKind::Hunt:
        return "hunt";
    case MissionKind::Unknown:
        break;
    }
    return "none";
}

namespace {

constexpr float kLineOfFire = 100.0f; // metres: the gun's range

// The largest horizontal half size of the solid colliders among `colliders`, or -1 when none is solid.
float solidRadius(const std::vector<engine::Ref<engine::Collider>>& colliders) {
    // Starting at -1 keeps "nothing solid" apart from a solid collider of zero width, which gives
    // 0; refreshFoe reads the sign as alive or not.
    float r = -1;
    for (const auto& ref : colliders) {
        const engine::Collider* c = ref.get();
        if (!c || !c->isActiveAndEnabled() || c->isTrigger()) continue;
        const auto b = c->bounds();
        // Bounds give full sizes, so a collider 0.8 wide and 0.6 deep yields 0.4.
        r = std::max(r, std::max(b.size().x, b.size().z) * 0.5f);
    }
    return r;
}

// The object's colliders, looked up once (the game adds none to a foe while it plays).
std::vector<engine::Ref<engine::Collider>> collidersOf(const GameObject& go) {
    std::vector<engine::Ref<engine::Collider>> out;
    go.forEachComponent<engine::Collider>([&](engine::Collider& c) { out.emplace_back(&c); });
    return out;
}

// Foes of other (switched off) levels stay off: only those under an active parent (or active roots).
bool inPlay(const GameObject& go) {
    // Asking the parent, not the object, lets in a foe that is itself switched off and waiting to
    // appear.
    const GameObject* parent = go.parentObject();
    return parent ? parent->activeInHierarchy() : go.activeInHierarchy();
}

// Calls fn(T&) for each listed T that exists and whose object is active in the hierarchy.
template <class T, class Fn> void forEachActive(Fn&& fn) {
    engine::Roster<T>::forEach([&](T& c) {
        if (c.gameObject().activeInHierarchy()) fn(c);
    });
}

template <class T> T* firstActive() {
    T* first = nullptr;
    forEachActive<T>([&](T& c) { first = first ? first : &c; });
    return first;
}

} // namespace

float flatDistance(const glm::vec3& a, const glm::vec3& b) {
    return glm::length(glm::vec2(a.x - b.x, a.z - b.z));
}

// Ties go to the earlier entry, since a later foe must be strictly nearer. The result points into
// `foes`, so it is valid only while that vector stays unchanged.
const Foe* nearestAlive(const std::vector<Foe>& foes, const glm::vec3& from) {
    const Foe* near = nullptr;
    float nearD = 0;
    for (const Foe& f : foes) {
        if (!f.alive) continue;
        const float d = flatDistance(f.position, from);
        if (!near || d < nearD) {
            near = &f;
            nearD = d;
        }
    }
    return near;
}

float yawOf(const glm::vec3& d) {
    // x comes first in atan2, so angles run from +Z towards +X: a direction along -X gives -90,
    // one along -Z gives 180. Height plays no part.
    return static_cast<float>(std::atan2(d.x, d.z) * 180.0 / M_PI);
}

float yawDifference(float from, float to) {
    // fmod leaves a value between -360 and 360, so one turn either way is enough. From 170 to -170
    // the raw -340 becomes 20; exactly -180 becomes 180.
    float d = std::fmod(to - from, 360.0f);
    if (d <= -180.0f) d += 360.0f;
    if (d > 180.0f) d -= 360.0f;
    return d;
}

// Assigning a fresh WorldView drops the previous level's state, including bombSeen_, which could
// otherwise report a planted bomb. The finders must run before the reserves, which are sized from
// what they collected, and before refresh, which reads through their references.
void WorldView::beginLevel() {
    *this = WorldView();
    level_ = Preferences::Instance().Level();
    shootableMask_ = static_cast<int>(engine::LayerMask::GetMask({"Shootable"}));
    findPlayer();
    findMission();
    findPlaces();
    collectCues();
    collectFoes();
    // The per-frame buffers at their full size, so no frame of the level grows one.
    shots_.reserve(foeCount() + 1);
    openFinish_.reserve(finishPoints_.size());
    shownFinish_.reserve(finishPoints_.size());
    deadly_.reserve(cues_.size());
    refresh();
}

void WorldView::findPlayer() {
    player_ = GameObject::FindWithTag("Player");
    GameObject* player = player_.get();
    if (!player) return;
    gun_ = player->GetComponentInChildren<CompleteProject::PlayerShooting>(true);
    // Shots are cast from the gun's own object. Without a gun muzzle_ stays null, and canFire,
    // foeInLineOfFire and clearShot all answer false.
    if (gun_) muzzle_ = &gun_->gameObject();
    controller_ = player->GetComponent<PlayerController>();
    if (const PlayerController* pc = controller_.get()) {
        // Turn speed and full health are read once here; refresh rereads just the current health,
        // so later changes to these two go unseen.
        turnSpeed_ = static_cast<float>(pc->turnSpeed);
        fullHealth_ = pc->playerHealthPoints;
    }
    const auto* free = player->GetComponent<CompleteProject::PlayerMovement>();
    twinStick_ = free && free->enabled() && !controller_;
}

void WorldView::findMission() {
    // The MissionAI under the level root that the level set-up switched on, else any active one.
    GameObject* levelRoot = nullptr;
    // curLevel counts from 1 and Levels from 0, so level 3 is entry 2. A value out of range leaves
    // levelRoot as it was; if it ends up null, any active MissionAI is taken.
    forEachActive<LevelManager>([&](const LevelManager& lm) {
        if (lm.curLevel >= 1 && lm.curLevel <= lm.levelCount())
            levelRoot = lm.Levels[static_cast<size_t>(lm.curLevel - 1)].get();
    });
    MissionAI* mission = levelRoot ? levelRoot->GetComponentInChildren<MissionAI>(true) : nullptr;
    if (!mission) mission = firstActive<MissionAI>();
    if (!mission) return;
    missionObject_ = &mission->gameObject();
    // The stored number is checked before the cast, so 7 or -1 becomes Unknown rather than a value
    // outside the enum.
    const int kind = static_cast<int>(mission->mission);
    mission_ = kind >= 0 && kind <= 5 ? static_cast<MissionKind>(kind) : MissionKind::Unknown;
    btnWeapon_ = mission->btnWeapon;
    moveJoystick_ = mission->moveJoystick;
    if (const engine::Collider* car = mission->carSpecialCollider.get()) car_ = &car->gameObject();
}

void WorldView::findPlaces() {
    tutorial_ = firstActive<Tutorial>();
    // The names MissionAI itself looks the bomb up by.
    bombSpot_ = GameObject::Find("_bombPlacingPosition");
    unplantedBomb_ = GameObject::Find("_Time_Bomb");
    if (GameObject* spot = bombSpot_.get()) bombSpotPos_ = spot->transform().position();
    // Duplicates are kept: a finish point listed by two controllers appears twice in the position
    // lists.
    forEachActive<EnemyController>([&](const EnemyController& ec) {
        for (const auto& fp : ec.FinsihPoint)
            if (fp) finishPoints_.push_back(fp);
    });
    forEachActive<LevelComplete>([&](LevelComplete& lc) { finishPoints_.emplace_back(&lc.gameObject()); });
    if (const KeyPressPaused* keys = firstActive<KeyPressPaused>()) {
        slowKey_ = keys->motionMedium;
        slowerKey_ = keys->motionSlow1;
        fullSpeedKey_ = keys->motionFast;
    }
}

void WorldView::collectCues() {
    // Makes one cue per wired call that names a method, so one event may yield several cues for
    // the same object. A non-empty onlyComponent drops calls to other components.
    auto add = [&](GameObject& go, const engine::Event& event, Cue::Kind kind, std::string_view input,
                   std::string_view onlyComponent = {}) {
        for (const engine::PersistentCall& call : event.calls) {
            if (call.method.empty() || (!onlyComponent.empty() && call.component != onlyComponent)) continue;
            Cue cue;
            cue.method = call.method;
            cue.kind = kind;
            cue.input = std::string(input);
            cue.object = &go;
            cues_.push_back(std::move(cue));
        }
    };
    // An event with both an axis and a button becomes an axis cue; one with neither yields none.
    forEachActive<engine::InputEvent>([&](const engine::InputEvent& e) {
        if (!e.axis.empty())
            add(e.gameObject(), e.onUsed, Cue::Kind::Axis, e.axis);
        else if (!e.button.empty())
            add(e.gameObject(), e.onUsed, Cue::Kind::Button, e.button);
    });
    // A practice target whose fall is a tutorial step: shoot it (a button cue: the fire button).
    forEachActive<ShootableTarget>([&](const ShootableTarget& t) {
        add(t.gameObject(), t.onDeath, Cue::Kind::Button, "Fire1", "Tutorial");
    });
    // refreshPlaces later picks the playerDeath calls out of these. Objects switched on after this
    // point have no cue.
    forEachActive<engine::TriggerEvent>(
        [&](const engine::TriggerEvent& e) { add(e.gameObject(), e.onEnter, Cue::Kind::Place, ""); });
}

// The first match in collection order wins: inputs, then practice targets, then triggers. A cue
// whose object is switched off is passed over, so another with the same method can answer.
const Cue* WorldView::cueFor(std::string_view method) const {
    for (const Cue& c : cues_)
        if (c.method == method && c.object && c.object->activeInHierarchy()) return &c;
    return nullptr;
}

int WorldView::tutorialCount() const {
    const Tutorial* t = tutorial();
    return t ? t->count : -1;
}

void WorldView::collectFoes() {
    // Zombies are every ZombHealth in play, switched on or still waiting; targets are the
    // ShootableTargets on objects tagged "Soldier" (alive while they show a solid collider); other
    // ShootableTargets are practice dummies.
    engine::Roster<ZombHealth>::forEach([&](ZombHealth& z) {
        GameObject& go = z.gameObject();
        if (!inPlay(go)) return;
        zombies_.push_back(Foe{&go});
        // Both lists grow together, so index i means the same foe in each; refresh and zombiesLeft
        // rely on it.
        zombieSources_.push_back(FoeSource{&z, go.GetComponent<ShootableTarget>(), collidersOf(go)});
    });
    engine::Roster<ShootableTarget>::forEach([&](ShootableTarget& t) {
        GameObject& go = t.gameObject();
        // An object with both components was already taken as a zombie; skipping it here keeps it
        // from being counted twice.
        if (!inPlay(go) || go.GetComponent<ZombHealth>()) return;
        const bool soldier = go.CompareTag("Soldier");
        (soldier ? soldiers_ : dummies_).push_back(Foe{&go});
        (soldier ? soldierSources_ : dummySources_).push_back(FoeSource{nullptr, &t, collidersOf(go)});
    });
}

void WorldView::refreshFoe(Foe& f, const FoeSource& from) const {
    GameObject* go = f.object.get();
    if (!go) {
        f.alive = false;
        return;
    }
    // A zombie shows its state in ZombHealth, a target in ShootableTarget.
    const ZombHealth* zombie = from.zombie.get();
    const ShootableTarget* target = from.target.get();
    // ZombHealth wins when a foe has both components. With neither left, dead is false and the
    // colliders alone decide.
    const bool dead = zombie ? zombie->isZombDead : target && target->isDead;
    f.health = zombie ? zombie->ZombHealthPoint : target ? target->health : 0;
    // One still waiting (switched off) shows nothing: no need to read where it is.
    const bool shown = go->activeInHierarchy();
    // A hidden foe keeps its last position, or the origin if it was never shown, so check alive
    // before relying on it.
    if (shown) f.position = go->transform().position();
    const float radius = shown && !dead ? solidRadius(from.colliders) : -1.0f;
    f.alive = radius >= 0;
    // A solid collider of zero width still means alive but is given 0.5 as its radius. The old
    // radius stays while the foe is not alive.
    if (f.alive) f.radius = radius > 0 ? radius : 0.5f;
}

void WorldView::refreshPlaces() {
    openFinish_.clear();
    shownFinish_.clear();
    for (const auto& ref : finishPoints_) {
        const GameObject* go = ref.get();
        if (!go || !go->activeInHierarchy()) continue;
        shownFinish_.push_back(go->transform().position());
        // Being shown takes just a switched-on object; being open also needs an enabled box
        // trigger, so a finish point can be visible before it can be entered.
        const auto* box = go->GetComponent<engine::BoxCollider>();
        if (box && box->isActiveAndEnabled() && box->isTrigger())
            openFinish_.push_back(go->transform().position());
    }
    deadly_.clear();
    for (const Cue& c : cues_)
        if (c.kind == Cue::Kind::Place && c.method == "playerDeath" && c.object &&
            c.object->activeInHierarchy())
            deadly_.push_back(c.object->transform().position());
}

bool WorldView::refresh() {
    GameObject* player = player_.get();
    // Returning here leaves everything, remembered shot answers included, as the last successful
    // call left it.
    if (!player || !player->activeInHierarchy()) return false;
    playerPos_ = player->transform().position();
    playerYaw_ = yawOf(player->transform().forward());
    // Foes may have moved since the last frame, so answers cast against their old positions must
    // go.
    shots_.clear();
    const PlayerController* pc = controller_.get();
    health_ = pc ? pc->storedHealth : -1;
    playerDead_ = pc && pc->isPlayerDead;
    for (size_t i = 0; i < zombies_.size(); ++i)
        refreshFoe(zombies_[i], zombieSources_[i]);
    for (size_t i = 0; i < soldiers_.size(); ++i)
        refreshFoe(soldiers_[i], soldierSources_[i]);
    for (size_t i = 0; i < dummies_.size(); ++i)
        refreshFoe(dummies_[i], dummySources_[i]);
    refreshPlaces();
    // A latch: once the bomb has been seen active, its later absence means planted. Without it, a
    // bomb not yet switched on would already look planted.
    if (const GameObject* b = unplantedBomb_.get(); b && b->activeInHierarchy()) bombSeen_ = true;
    return true;
}

// Counts by the dead flag rather than alive, so zombies waiting switched off are included: 2 up, 3
// waiting and 1 dead give 5. If the component is gone, alive decides.
int WorldView::zombiesLeft() const {
    int n = 0;
    for (size_t i = 0; i < zombies_.size(); ++i) {
        const ZombHealth* z = zombieSources_[i].zombie.get();
        n += (z ? !z->isZombDead : zombies_[i].alive) ? 1 : 0;
    }
    return n;
}

// Unlike zombies, targets count only while shown with a solid collider, so waiting ones are left
// out.
int WorldView::soldiersLeft() const {
    int n = 0;
    for (const Foe& f : soldiers_)
        n += f.alive ? 1 : 0;
    return n;
}

std::optional<glm::vec3> WorldView::carPosition() const {
    if (const GameObject* car = car_.get(); car && car->activeInHierarchy())
        return car->transform().position();
    return std::nullopt;
}

std::optional<glm::vec3> WorldView::bombSpot() const {
    // Until the bomb has been seen, bombPlanted is false and the spot is still reported.
    if (bombPlanted() || !bombSpot_) return std::nullopt;
    return bombSpotPos_;
}

bool WorldView::bombPlanted() const {
    const GameObject* b = unplantedBomb_.get();
    return bombSeen_ && (!b || !b->activeInHierarchy());
}

// With no joystick named by the mission, movement is allowed; otherwise it depends on the joystick
// being shown. canFire treats the weapon button the same way but also needs a muzzle.
bool WorldView::canMove() const {
    const GameObject* j = moveJoystick_.get();
    return !moveJoystick_ ? true : j && j->activeInHierarchy();
}

bool WorldView::canFire() const {
    const GameObject* b = btnWeapon_.get();
    return (!btnWeapon_ || (b && b->activeInHierarchy())) && muzzle_;
}

const Tutorial* WorldView::tutorial() const {
    return tutorial_.get();
}

float WorldView::gunTimer() const {
    const CompleteProject::PlayerShooting* gun = gun_.get();
    return gun ? gun->timer : -1.0f;
}

GameObject* WorldView::tutorialPanel(int* index) const {
    const Tutorial* t = tutorial();
    if (!t) return nullptr;
    for (size_t i = 0; i < t->tutorials.size(); ++i)
        if (GameObject* panel = t->tutorials[i].get(); panel && panel->activeInHierarchy()) {
            // Written only on success, so the caller has to set it beforehand or test the returned
            // panel.
            if (index) *index = static_cast<int>(i);
            return panel;
        }
    return nullptr;
}

const engine::NavMesh* WorldView::navMesh() const {
    const engine::NavMesh* best = nullptr;
    for (const engine::NavMeshSurface* s : engine::Navigation::surfaces()) {
        const engine::NavMesh* m = s->isActiveAndEnabled() ? s->navMesh() : nullptr;
        // Where several enabled surfaces cover the position from the last refresh, the first one
        // listed is kept.
        if (m && m->coversXZ(playerPos_, 1.0f) && !best) best = m;
    }
    return best;
}

// `direction` must have unit length, since the dot product is used as metres. Fallen foes still
// switched on are included, so the result bounds a cast and does not show that a live foe is
// there.
float WorldView::reachOfFoesNear(const glm::vec3& from, const glm::vec3& direction, float length) const {
    // Round each foe that is switched on: a ball about its chest holding every collider it has.
    constexpr float kChest = 1.0f, kReach = 2.5f;
    float farthest = -1;
    auto scan = [&](const std::vector<Foe>& foes) {
        for (const Foe& f : foes) {
            const GameObject* go = f.object.get();
            if (!go || !go->activeInHierarchy()) continue;
            const glm::vec3 centre = f.position + glm::vec3(0, kChest, 0);
            // The clamp gives the point of the segment nearest the chest. A foe of radius 0.4 has
            // a reach of 3; at 20 m along and 2 m aside it passes, extending the cast to 23 m.
            const float along = std::clamp(glm::dot(centre - from, direction), 0.0f, length);
            const float reach = std::max(f.radius, 0.5f) + kReach;
            if (glm::length(from + direction * along - centre) < reach)
                farthest = std::max(farthest, std::min(length, along + reach));
        }
    };
    scan(zombies_);
    scan(soldiers_);
    scan(dummies_);
    return farthest;
}

bool WorldView::foeInLineOfFire() const {
    const GameObject* m = muzzle_.get();
    if (!m) return false;
    engine::Ray ray{m->transform().position(), m->transform().forward()};
    // The cast need go no further than the last foe near the line; with none, it could only find
    // something else.
    const float reach = reachOfFoesNear(ray.origin, ray.direction, kLineOfFire);
    if (reach < 0) return false;
    engine::RaycastHit hit;
    if (!engine::Physics::Raycast(ray, hit, reach, shootableMask_) || !hit.collider) return false;
    const GameObject& go = hit.collider->gameObject();
    // The component must sit on the very object that was hit; parents are not searched, unlike in
    // castShot. The dead flag is read live, not from the snapshot.
    if (const ZombHealth* zombie = go.GetComponent<ZombHealth>()) return !zombie->isZombDead;
    if (const ShootableTarget* target = go.GetComponent<ShootableTarget>()) return !target->isDead;
    return false;
}

// Object and point must both match exactly to reuse an answer; a slightly different aim point is
// cast again.
bool WorldView::clearShot(const glm::vec3& target, const GameObject* targetObject) const {
    // Plans ask about the same foe several times a frame; nothing moves in between.
    for (const Shot& s : shots_)
        if (s.object == targetObject && s.target == target) return s.clear;
    const bool clear = castShot(target, targetObject);
    shots_.push_back(Shot{targetObject, target, clear});
    return clear;
}

bool WorldView::castShot(const glm::vec3& target, const GameObject* targetObject) const {
    const GameObject* m = muzzle_.get();
    if (!m) return false;
    glm::vec3 from = m->transform().position();
    glm::vec3 aim = target;
    // The shot is level at the muzzle's height, so the target's own height has no effect.
    aim.y = from.y;
    glm::vec3 d = aim - from;
    const float len = glm::length(d);
    // A target straight above or below the muzzle leaves no direction to divide out, and counts as
    // clear.
    if (len < 1e-3f) return true;
    engine::Ray ray{from, d / len};
    engine::RaycastHit hit;
    // Running 2 m past the point lets the cast meet a surface lying just behind it. Hitting
    // nothing gives false: clear means the target itself was struck.
    if (!engine::Physics::Raycast(ray, hit, len + 2.0f, shootableMask_)) return false;
    const engine::Collider* c = hit.collider.get();
    if (!c) return false;
    // Climbs from the hit object to its root, so a collider on a child counts for its foe. A null
    // targetObject matches nothing.
    for (const GameObject* go = &c->gameObject(); go;
         go = go->transform().parent() ? &go->transform().parent()->gameObject() : nullptr)
        if (go == targetObject) return true;
    return false;
}

} // namespace game::bot
