#include "game/bot/world_view.hpp"

#include <cmath>

#include "game/flow/level_manager.hpp"
#include "game/progress/preferences.hpp"
#include "platform/core/component.hpp"
#include "platform/core/component_type.hpp"
#include "platform/core/layers.hpp"
#include "platform/core/transform.hpp"
#include "platform/core/world.hpp"
#include "platform/data/registry.hpp"
#include "platform/nav/nav_mesh.hpp"
#include "platform/nav/nav_mesh_agent.hpp"
#include "platform/nav/nav_mesh_surface.hpp"
#include "platform/physics/physics.hpp"

namespace game::bot {

using engine::Component;
using engine::GameObject;
using nlohmann::json;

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

// References come out as instance ids, which World::findByInstanceId turns back into objects.
class IdWriter : public engine::FieldWriter {
public:
    json reference(const GameObject* target) override {
        return target ? json(target->instanceId()) : json(nullptr);
    }
};

GameObject* objectOf(const json& v) {
    return v.is_number_unsigned() || v.is_number_integer()
               ? engine::World::findByInstanceId(v.get<uint64_t>())
               : nullptr;
}

float numberOr(const Component* c, std::string_view field, float fallback) {
    if (!c) return fallback;
    const auto v = peekField(*c, field);
    return v && v->is_number() ? v->get<float>() : fallback;
}

bool flagOr(const Component* c, std::string_view field, bool fallback) {
    if (!c) return fallback;
    const auto v = peekField(*c, field);
    return v && v->is_boolean() ? v->get<bool>() : fallback;
}

// The mission kind from the stored value: its number or its name ("Mission1".."Mission6").
MissionKind missionOf(const json& v) {
    int n = -1;
    if (v.is_number_integer()) n = v.get<int>();
    if (v.is_string()) {
        const std::string s = v.get<std::string>();
        if (s.size() == 8 && s.rfind("Mission", 0) == 0) n = s[7] - '1';
    }
    return n >= 0 && n <= 5 ? static_cast<MissionKind>(n) : MissionKind::Unknown;
}

float horizontalRadius(const GameObject& go) {
    float r = 0;
    for (const auto* c : go.GetComponents<engine::Collider>()) {
        if (!c->isActiveAndEnabled() || c->isTrigger()) continue;
        const auto b = c->bounds();
        r = std::max(r, std::max(b.size().x, b.size().z) * 0.5f);
    }
    return r > 0 ? r : 0.5f;
}

bool anySolidCollider(const GameObject& go) {
    for (const auto* c : go.GetComponents<engine::Collider>())
        if (c->isActiveAndEnabled() && !c->isTrigger()) return true;
    return false;
}

} // namespace

std::optional<json> peekField(const Component& c, std::string_view field) {
    const engine::FieldInfo* f = engine::findField(c.type(), field);
    if (!f || !f->write) return std::nullopt;
    IdWriter w;
    return f->write(c, w);
}

GameObject* peekObject(const Component& c, std::string_view field) {
    const auto v = peekField(c, field);
    return v ? objectOf(*v) : nullptr;
}

std::vector<GameObject*> peekObjects(const Component& c, std::string_view field) {
    std::vector<GameObject*> out;
    if (const auto v = peekField(c, field); v && v->is_array())
        for (const json& e : *v)
            if (GameObject* go = objectOf(e)) out.push_back(go);
    return out;
}

Component* componentInChildren(GameObject& go, std::string_view typeName) {
    if (Component* c = go.GetComponent(typeName)) return c;
    for (engine::Transform* child : go.transform().children())
        if (Component* c = componentInChildren(child->gameObject(), typeName)) return c;
    return nullptr;
}

float yawOf(const glm::vec3& d) {
    return static_cast<float>(std::atan2(d.x, d.z) * 180.0 / M_PI);
}

float yawDifference(float from, float to) {
    float d = std::fmod(to - from, 360.0f);
    if (d <= -180.0f) d += 360.0f;
    if (d > 180.0f) d -= 360.0f;
    return d;
}

void WorldView::beginLevel() {
    *this = WorldView();
    level_ = Preferences::Instance().Level();
    player_ = GameObject::FindWithTag("Player");
    GameObject* player = player_.get();
    if (player) {
        if (Component* gun = componentInChildren(*player, "CompleteProject.PlayerShooting"))
            muzzle_ = &gun->gameObject();
        const Component* pc = player->GetComponent("PlayerController");
        turnSpeed_ = numberOr(pc, "turnSpeed", 0);
        fullHealth_ = numberOr(pc, "playerHealthPoints", -1);
        const Component* free = player->GetComponent("CompleteProject.PlayerMovement");
        twinStick_ = free && free->enabled() && !pc;
    }

    // The level's mission: the MissionAI under the level root that the level set-up switched on.
    GameObject* levelRoot = nullptr;
    for (LevelManager* lm : engine::FindObjectsOfType<LevelManager>())
        if (lm->curLevel >= 1 && lm->curLevel <= lm->levelCount())
            levelRoot = lm->Levels[static_cast<size_t>(lm->curLevel - 1)].get();
    GameObject* searchRoot = levelRoot;
    Component* mission = searchRoot ? componentInChildren(*searchRoot, "MissionAI") : nullptr;
    if (!mission)
        engine::World::forEachObject([&](GameObject& go) {
            if (!mission && go.activeInHierarchy()) mission = go.GetComponent("MissionAI");
        });
    if (mission) {
        missionObject_ = &mission->gameObject();
        if (const auto v = peekField(*mission, "mission")) mission_ = missionOf(*v);
        btnWeapon_ = peekObject(*mission, "btnWeapon");
        moveJoystick_ = peekObject(*mission, "moveJoystick");
        car_ = peekObject(*mission, "carSpecialCollider");
    }
    engine::World::forEachObject([&](GameObject& go) {
        if (!go.activeInHierarchy()) return;
        if (!tutorialObject_ && go.GetComponent("Tutorial")) tutorialObject_ = &go;
        if (go.name == "_bombPlacingPosition" && !bombSpot_) bombSpot_ = &go;
        if (go.name == "_Time_Bomb" && !unplantedBomb_) unplantedBomb_ = &go;
        if (const Component* ec = go.GetComponent("EnemyController"))
            for (GameObject* fp : peekObjects(*ec, "FinsihPoint"))
                finishPoints_.emplace_back(fp);
        if (go.GetComponent("LevelComplete")) finishPoints_.emplace_back(&go);
        collectCues(go);
        if (const Component* keys = go.GetComponent("KeyPressPaused");
            keys && slowKey_ == engine::KeyCode::None) {
            auto key = [&](std::string_view field) {
                const auto v = peekField(*keys, field);
                return v && v->is_string() ? engine::keyCodeFromName(v->get<std::string>())
                                           : engine::KeyCode::None;
            };
            slowKey_ = key("motionMedium");
            slowerKey_ = key("motionSlow1");
            fullSpeedKey_ = key("motionFast");
        }
    });
    if (GameObject* spot = bombSpot_.get()) bombSpotPos_ = spot->transform().position();
    collectFoes();
    refresh();
}

void WorldView::collectCues(GameObject& go) {
    auto methods = [](const Component& c, std::string_view field) {
        std::vector<std::string> out;
        if (const auto v = peekField(c, field); v && v->is_array())
            for (const json& call : *v)
                if (call.is_object() && call.contains("method") && call["method"].is_string())
                    out.push_back(call["method"].get<std::string>());
        return out;
    };
    for (const auto& owned : go.components()) {
        const Component* c = owned.get();
        const std::string& type = c->type().name;
        if (type == "InputEvent") {
            const auto axis = peekField(*c, "axis");
            const auto button = peekField(*c, "button");
            for (const std::string& m : methods(*c, "onUsed")) {
                Cue cue;
                cue.method = m;
                cue.object = &go;
                if (axis && axis->is_string() && !axis->get<std::string>().empty()) {
                    cue.kind = Cue::Kind::Axis;
                    cue.input = axis->get<std::string>();
                } else if (button && button->is_string() && !button->get<std::string>().empty()) {
                    cue.kind = Cue::Kind::Button;
                    cue.input = button->get<std::string>();
                } else {
                    continue;
                }
                cues_.push_back(cue);
            }
        } else if (type == "ShootableTarget") {
            // A practice target whose fall is a tutorial step: shoot it (a button cue: the fire button).
            const auto onDeath = peekField(*c, "onDeath");
            if (!onDeath || !onDeath->is_array()) continue;
            for (const json& call : *onDeath) {
                if (!call.is_object() || call.value("component", "") != "Tutorial" ||
                    !call.contains("method") || !call["method"].is_string())
                    continue;
                Cue cue;
                cue.method = call["method"].get<std::string>();
                cue.object = &go;
                cue.kind = Cue::Kind::Button;
                cue.input = "Fire1";
                cues_.push_back(cue);
            }
        } else if (type == "TriggerEvent") {
            for (const std::string& m : methods(*c, "onEnter")) {
                Cue cue;
                cue.method = m;
                cue.object = &go;
                cues_.push_back(cue);
            }
        }
    }
}

const Cue* WorldView::cueFor(std::string_view method) const {
    for (const Cue& c : cues_)
        if (c.method == method && c.object && c.object->activeInHierarchy()) return &c;
    return nullptr;
}

std::vector<glm::vec3> WorldView::deadlyPlaces() const {
    std::vector<glm::vec3> out;
    for (const Cue& c : cues_)
        if (c.kind == Cue::Kind::Place && c.method == "playerDeath" && c.object &&
            c.object->activeInHierarchy())
            out.push_back(c.object->transform().position());
    return out;
}

int WorldView::tutorialCount() const {
    const Component* t = tutorial();
    if (!t) return -1;
    const auto v = peekField(*t, "count");
    return v && v->is_number_integer() ? v->get<int>() : -1;
}

void WorldView::collectFoes() {
    // Zombies are every ZombHealth in the loaded scenes, switched on or still waiting; targets are
    // what carries the "Soldier" tag (alive while it shows a solid collider).
    engine::World::forEachObject([&](GameObject& go) {
        const bool soldier = go.CompareTag("Soldier");
        const bool zombie = go.GetComponent("ZombHealth") != nullptr;
        const bool dummy = !soldier && !zombie && go.GetComponent("ShootableTarget");
        if (!soldier && !zombie && !dummy) return;
        // Zombies of other (switched off) levels stay off; keep only those under active parents.
        GameObject* parent = go.transform().parent() ? &go.transform().parent()->gameObject() : nullptr;
        if (parent && !parent->activeInHierarchy()) return;
        if (!parent && !go.activeInHierarchy()) return;
        Foe f;
        f.object = &go;
        (soldier ? soldiers_ : dummy ? dummies_ : zombies_).push_back(f);
    });
}

void WorldView::refreshFoe(Foe& f) const {
    GameObject* go = f.object.get();
    if (!go) {
        f.alive = false;
        return;
    }
    f.position = go->transform().position();
    // A zombie shows its state in ZombHealth, a target in ShootableTarget; without either flag, a
    // zombie is dead once its agent is off.
    const Component* zh = go->GetComponent("ZombHealth");
    const Component* st = go->GetComponent("ShootableTarget");
    bool dead = false;
    if (zh && peekField(*zh, "isZombDead"))
        dead = flagOr(zh, "isZombDead", false);
    else if (st && peekField(*st, "isDead"))
        dead = flagOr(st, "isDead", false);
    else if (const auto* agent = go->GetComponent<engine::NavMeshAgent>())
        dead = !agent->enabled();
    f.health = static_cast<int>(zh ? numberOr(zh, "ZombHealthPoint", 0) : numberOr(st, "health", 0));
    f.alive = go->activeInHierarchy() && !dead && anySolidCollider(*go);
    if (f.alive) f.radius = horizontalRadius(*go);
}

bool WorldView::refresh() {
    GameObject* player = player_.get();
    if (!player || !player->activeInHierarchy()) return false;
    playerPos_ = player->transform().position();
    playerYaw_ = yawOf(player->transform().forward());
    const Component* pc = player->GetComponent("PlayerController");
    health_ = numberOr(pc, "storedHealth", -1);
    playerDead_ = flagOr(pc, "isPlayerDead", false);
    for (Foe& f : zombies_)
        refreshFoe(f);
    for (Foe& f : soldiers_)
        refreshFoe(f);
    for (Foe& f : dummies_)
        refreshFoe(f);
    if (const GameObject* b = unplantedBomb_.get(); b && b->activeInHierarchy()) bombSeen_ = true;
    return true;
}

int WorldView::zombiesLeft() const {
    int n = 0;
    for (const Foe& f : zombies_)
        if (f.object && !flagOr(f.object->GetComponent("ZombHealth"), "isZombDead", !f.alive)) ++n;
    return n;
}

int WorldView::soldiersLeft() const {
    int n = 0;
    for (const Foe& f : soldiers_)
        n += f.alive ? 1 : 0;
    return n;
}

std::vector<glm::vec3> WorldView::openFinishPoints() const {
    std::vector<glm::vec3> out;
    for (const auto& ref : finishPoints_) {
        const GameObject* go = ref.get();
        if (!go || !go->activeInHierarchy()) continue;
        const auto* box = go->GetComponent<engine::BoxCollider>();
        if (box && box->isActiveAndEnabled() && box->isTrigger()) out.push_back(go->transform().position());
    }
    return out;
}

std::vector<glm::vec3> WorldView::finishPoints() const {
    std::vector<glm::vec3> out;
    for (const auto& ref : finishPoints_)
        if (const GameObject* go = ref.get(); go && go->activeInHierarchy())
            out.push_back(go->transform().position());
    return out;
}

std::optional<glm::vec3> WorldView::carPosition() const {
    if (const GameObject* car = car_.get(); car && car->activeInHierarchy())
        return car->transform().position();
    return std::nullopt;
}

std::optional<glm::vec3> WorldView::bombSpot() const {
    if (bombPlanted() || !bombSpot_) return std::nullopt;
    return bombSpotPos_;
}

bool WorldView::bombPlanted() const {
    const GameObject* b = unplantedBomb_.get();
    return bombSeen_ && (!b || !b->activeInHierarchy());
}

bool WorldView::canMove() const {
    const GameObject* j = moveJoystick_.get();
    return !moveJoystick_ ? true : j && j->activeInHierarchy();
}

bool WorldView::canFire() const {
    const GameObject* b = btnWeapon_.get();
    return (!btnWeapon_ || (b && b->activeInHierarchy())) && muzzle_;
}

Component* WorldView::tutorial() const {
    GameObject* go = tutorialObject_.get();
    return go ? go->GetComponent("Tutorial") : nullptr;
}

GameObject* WorldView::tutorialPanel(int* index) const {
    const Component* t = tutorial();
    if (!t) return nullptr;
    const auto panels = peekObjects(*t, "tutorials");
    for (size_t i = 0; i < panels.size(); ++i)
        if (panels[i]->activeInHierarchy()) {
            if (index) *index = static_cast<int>(i);
            return panels[i];
        }
    return nullptr;
}

const engine::NavMesh* WorldView::navMesh() const {
    const engine::NavMesh* best = nullptr;
    for (engine::NavMeshSurface* s : engine::FindObjectsOfType<engine::NavMeshSurface>()) {
        const engine::NavMesh* m = s->isActiveAndEnabled() ? s->navMesh() : nullptr;
        if (m && m->coversXZ(playerPos_, 1.0f) && !best) best = m;
    }
    return best;
}

bool WorldView::foeInLineOfFire() const {
    const GameObject* m = muzzle_.get();
    if (!m) return false;
    engine::Ray ray{m->transform().position(), m->transform().forward()};
    engine::RaycastHit hit;
    const int mask = static_cast<int>(engine::LayerMask::GetMask({"Shootable"}));
    if (!engine::Physics::Raycast(ray, hit, 100.0f, mask) || !hit.collider) return false;
    const GameObject& go = hit.collider->gameObject();
    if (const Component* zh = go.GetComponent("ZombHealth")) return !flagOr(zh, "isZombDead", false);
    if (const Component* st = go.GetComponent("ShootableTarget")) return !flagOr(st, "isDead", false);
    return false;
}

bool WorldView::clearShot(const glm::vec3& target, const GameObject* targetObject) const {
    const GameObject* m = muzzle_.get();
    if (!m) return false;
    glm::vec3 from = m->transform().position();
    glm::vec3 aim = target;
    aim.y = from.y;
    glm::vec3 d = aim - from;
    const float len = glm::length(d);
    if (len < 1e-3f) return true;
    engine::Ray ray{from, d / len};
    engine::RaycastHit hit;
    const int mask = static_cast<int>(engine::LayerMask::GetMask({"Shootable"}));
    if (!engine::Physics::Raycast(ray, hit, len + 2.0f, mask)) return false;
    const engine::Collider* c = hit.collider.get();
    if (!c) return false;
    for (const GameObject* go = &c->gameObject(); go;
         go = go->transform().parent() ? &go->transform().parent()->gameObject() : nullptr)
        if (go == targetObject) return true;
    return false;
}

} // namespace game::bot
