/*
 * Builds the scene as one JSON document: each builder turns the same LevelOptions into a subtree,
 * gameScene joins the subtrees, and registerScenes hands the result to the loader. The subtrees
 * are tied together by strings, where "#id" names an object and "#id/Child" goes on from it by
 * child names, so an id or name must change together with the places that quote it. Optional parts
 * are added next to the references that need them, so a plain level has no reference to an object
 * that was left out.
 */
#pragma once
// A small game scene for the combat tests, written as a scene document and loaded by the real loader
// (so every component is created by its registered name): the match controller and its panels, the
// sound cues, a HUD with the on-screen controls, the character under its parent, and ten level roots
// of which the played one holds a floor with a baked navigation mesh, the mission, zombies under their
// controller, finish points and the scene events that report mission progress.
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <nlohmann/json.hpp>

#include "game/combat/player.hpp"
#include "platform/core/scene.hpp"
#include "platform/data/scene_loader.hpp"

namespace combat_testing {

using nlohmann::json;

// The defaults give a level with a floor and a healthy character but no zombies, targets or
// triggers. Keep level within 1 to 10: gameScene builds the roots with those numbers, and outside
// them no root would carry the ids "level" and "zombies" that other parts refer to.
struct LevelOptions {
    int level = 6;           // the level played; 6 has no start pose, so the character stays at the origin
    int mission = 3;         // Mission kind number on the level's MissionAI (2 = Mission3...)
    std::string missionName; // given as this name instead of the number when set
    int zombies = 0;         // children of the level's zombie parent
    float timeToSpawn = 1.0f;
    glm::vec3 firstZombie{0, 0, 12}; // level-local; further zombies stand 2 m apart along x,
    int zombieColumns = 1000;        // in rows of this many (the next row 2 m further along z)
    float floorSize = 80;            // metres along x and z
    // With the defaults one hit leaves 75 of 100, as hit_effects_test checks; a zombie given 25
    // dies of its first hit.
    int zombieHealth = 100;
    int hitDamage = 25;
    int attackInterval = 1;
    float damageToPlayer = 10;
    bool running = false;
    float zombieSpeed = 3.0f;
    int soldiers = 0;         // "Soldier" targets whose death reports to the mission
    bool specialCar = false;  // a car trigger that reports to the mission (Mission2)
    bool bombSpot = false;    // "_Time_Bomb" and "_bombPlacingPosition" with its trigger (Mission5)
    bool killZone = false;    // a trigger at (20, 0, 0) that kills the player
    bool levelEndCar = false; // a LevelComplete object at (-20, 0, 0) with its explosion
    bool finishPoint = false; // a finish point of the zombie controller carrying LevelComplete
    bool tutorial = false;    // the tutorial and its bindings
    float playerHealth = 100;
    glm::vec3 playerStart{0, 0, 0}; // the character's pose in the scene (under its parent)
    float playerYaw = 0;
    bool hitEffects = false; // the shot effects on the muzzle, a drawn part and the death fade on each
                             // zombie, the hit marker and the damage edges on the HUD
};

// Both anchors are the same point, so size is the widget's full size and position is measured from
// that anchor: anchor {0, 1} with y -40 lies 40 below the top edge, at 680 of 720. A stretched
// widget has to be written out instead.
inline json rect(glm::vec2 anchor, glm::vec2 position, glm::vec2 size) {
    return {{"type", "RectTransform"},
            {"anchorMin", {anchor.x, anchor.y}},
            {"anchorMax", {anchor.x, anchor.y}},
            {"anchoredPosition", {position.x, position.y}},
            {"sizeDelta", {size.x, size.y}}};
}
// One entry of an event list such as onClick or onEnter. Those fields take a list, so callers wrap
// the result even when there is one call.
inline json call(const std::string& target, const std::string& component, const std::string& method) {
    return {{"target", target}, {"component", component}, {"method", method}};
}
// Three bare numbers become a JSON array. The library makes an object of a brace list when every
// element is a pair starting with a string, which is what shapes the nested braces in the other
// builders.
inline json vec(glm::vec3 v) {
    return {v.x, v.y, v.z};
}

// Screen points of the HUD widgets on the default 1280 x 720 screen (canvas scale 1).
constexpr glm::vec2 kStick{200, 200};
// Lies in the right half of the screen, x 640 to 1280, which the Look widget fills, and well clear
// of the fire button.
constexpr glm::vec2 kLook{900, 400};
constexpr glm::vec2 kFire{1130, 150};

// The mission, the character and the tutorial reach these widgets by name from the root, as in
// "#hud/Clock/Timer", so renaming a child breaks them even if its own id stays.
inline json hud(const LevelOptions& o) {
    json children = json::array();
    children.push_back({{"id", "joystick"},
                        {"name", "Joystick"},
                        {"components", {rect({0, 0}, kStick, {200, 200}), {{"type", "Joystick"}}}}});
    // The anchors span the right half at full height, and a sizeDelta of zero adds nothing to that
    // span.
    children.push_back(
        {{"name", "Look"},
         {"components",
          {{{"type", "RectTransform"}, {"anchorMin", {0.5, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}},
           {{"type", "LookArea"}}}}});
    children.push_back({{"id", "weapon"},
                        {"name", "Weapon"},
                        {"components", {rect({0, 0}, kFire, {120, 120}), {{"type", "FireButton"}}}}});
    children.push_back({{"id", "health"},
                        {"name", "Health"},
                        {"components",
                         {rect({0, 1}, {150, -40}, {200, 20}),
                          {{"type", "Image"}, {"imageType", "Filled"}, {"fillAmount", 1}}}}});
    children.push_back(
        {{"name", "ZombieCounter"},
         {"tag", "ZombieCounter"},
         {"components", {rect({0, 1}, {400, -40}, {100, 30}), {{"type", "Text"}, {"text", "-"}}}}});
    // The parent starts inactive while its Timer child is active in itself, so switching on Clock
    // is enough to show the text that the mission receives as txtTimer.
    children.push_back(
        {{"id", "clock"},
         {"name", "Clock"},
         {"active", false},
         {"components", {rect({0.5, 1}, {640, -40}, {100, 30})}},
         {"children",
          {{{"name", "Timer"},
            {"components", {rect({0, 0}, {0, 0}, {100, 30}), {{"type", "Text"}, {"text", "clock"}}}}}}}});
    children.push_back({{"id", "blood"},
                        {"name", "Blood"},
                        {"active", false},
                        {"components", {rect({0, 0}, {640, 360}, {10, 10})}}});
    if (o.hitEffects) {
        // Shared by the marker and the four edges. Alpha 0 keeps them dark until a hit or a blow,
        // and blocksRaycasts is off because the marker sits at the screen's centre, on the border
        // of the look area, where it could otherwise take touches meant for looking.
        const json quiet = {{"type", "CanvasGroup"}, {"alpha", 0}, {"blocksRaycasts", false}};
        children.push_back(
            {{"name", "HitMarker"},
             {"components", {rect({0, 0}, {640, 360}, {48, 48}), quiet, {{"type", "HitMarker"}}}}});
        // Each edge needs both handles: the id for the indicator's reference, such as "#edgeLeft",
        // and the plain name for the path the tests look up, such as "Hud/DamageEdges/Left".
        json edges = json::array();
        for (const char* side : {"Left", "Right", "Front", "Back"})
            edges.push_back({{"id", std::string("edge") + side}, {"name", side}, {"components", {quiet}}});
        children.push_back({{"name", "DamageEdges"},
                            {"components",
                             {{{"type", "DamageIndicator"},
                               {"left", "#edgeLeft"},
                               {"right", "#edgeRight"},
                               {"front", "#edgeFront"},
                               {"back", "#edgeBack"}}}},
                            {"children", edges}});
    }
    if (o.tutorial) {
        // The count and the names must match the panel list that gameScene gives to the Tutorial
        // component.
        for (int k = 0; k < 9; ++k)
            children.push_back({{"name", "Tutorial" + std::to_string(k)},
                                {"active", false},
                                {"components", {rect({0, 0}, {640, 600}, {10, 10})}}});
        // Buttons for the steps that teach a screen element: the aim, the health bar, the briefing,
        // the mission key and the radar.
        const char* buttons[] = {"Aim", "HealthInfo", "Briefing", "Key", "Radar"};
        // Paired with buttons by index, so both arrays keep the same order and length: i = 1 makes
        // the button "HealthInfo", which calls PlayerHealth, at x 200. Buttons 80 wide at steps of
        // 100 leave gaps of 20.
        const char* steps[] = {"GunAimSet", "PlayerHealth", "MissionHelp", "MissionKey", "Radar"};
        for (int i = 0; i < 5; ++i)
            children.push_back(
                {{"name", buttons[i]},
                 {"components",
                  {rect({0, 0}, {100.0f + 100.0f * static_cast<float>(i), 650}, {80, 60}),
                   {{"type", "Button"}, {"onClick", {call("#tutorial", "Tutorial", steps[i])}}}}}});
    }
    return {
        {"id", "hud"},
        {"name", "Hud"},
        {"components",
         {{{"type", "Canvas"}},
          {{"type", "RectTransform"}, {"anchorMin", {0, 0}}, {"anchorMax", {1, 1}}, {"sizeDelta", {0, 0}}}}},
        {"children", children}};
}

// Both soldiers start inactive under an active parent, which LevelManager and PlayerManager
// receive as "#players". The parent has no position of its own here, so playerStart is also the
// scene position until something moves the parent.
inline json character(const LevelOptions& o) {
    // At 0.6 m forward the muzzle is 0.2 m outside the character's capsule of radius 0.4, so a
    // shot from it starts clear of the shooter's own collider.
    json muzzle = {
        {"name", "Muzzle"},
        {"position", {0, 1, 0.6}},
        {"components",
         {{{"type", "CompleteProject.PlayerShooting"}, {"faceLight", "#players/Soldier/FaceLight"}},
          {{"type", "LineRenderer"}},
          {{"type", "Light"}},
          {{"type", "ParticleSystem"}, {"playOnAwake", false}, {"looping", false}},
          {{"type", "AudioSource"}}}}};
    // Has to come before soldier is built, because json holds values: soldier takes a copy of
    // muzzle, and later additions to muzzle would not reach it.
    if (o.hitEffects) {
        muzzle["components"].push_back({{"type", "ShotEffects"},
                                        {"tracer", "#players/Soldier/Muzzle/Tracer"},
                                        {"flash", "#players/Soldier/Muzzle/Flash"},
                                        {"hitBurst", "#players/Soldier/Muzzle/HitBurst"}});
        // With an emission rate of 0, no looping and no play on awake, the system stays empty
        // until it is set off, then gives just its burst. At 3 m/s for 0.3 s a particle flies
        // about 0.9 m.
        const auto burst = [](int count) {
            return json{{"type", "ParticleSystem"}, {"playOnAwake", false}, {"looping", false},
                        {"burstCount", count},      {"startLifetime", 0.3}, {"startSpeed", 3},
                        {"emissionRate", 0}};
        };
        // The names complete the ShotEffects paths above. The tracer's line starts disabled, and
        // the tests expect exactly 12 particles from HitBurst after a hit.
        muzzle["children"] = {
            {{"name", "Tracer"}, {"components", {{{"type", "LineRenderer"}, {"enabled", false}}}}},
            {{"name", "Flash"}, {"components", {burst(2)}}},
            {{"name", "HitBurst"}, {"components", {burst(12)}}}};
    }
    json face = {{"name", "FaceLight"}, {"components", {{{"type", "Light"}}}}};
    // The tag matches the filter of the level's triggers, so this is the object that sets them
    // off. The body is kinematic and without gravity, so physics forces do not move it.
    json soldier = {{"name", "Soldier"},
                    {"tag", "Player"},
                    {"layer", "Player"},
                    {"active", false},
                    {"position", vec(o.playerStart)},
                    {"rotation", {0, o.playerYaw, 0}},
                    {"components",
                     {{{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
                      {{"type", "CapsuleCollider"}, {"center", {0, 1, 0}}, {"radius", 0.4}, {"height", 2}},
                      {{"type", "Animator"}, {"controller", "anim/player.controller.json"}},
                      {{"type", "PlayerController"},
                       {"isControllable", true},
                       {"turnSpeed", 90},
                       {"moveSpeed", 5},
                       {"playerHealthPoints", o.playerHealth},
                       {"playerHealthFillImage", "#hud/Health"}}}},
                    {"children", {muzzle, face}}};
    json other = {{"name", "Soldier2"}, {"tag", "Player"}, {"active", false}};
    return {{"id", "players"}, {"name", "Players"}, {"children", {soldier, other}}};
}

// Zombies start inactive and wait to be brought in, so a test has to wait until one is active in
// the hierarchy before using it.
inline json zombieBody(const LevelOptions& o, int i) {
    // Fills a row along x, then starts the next one along z. With 3 columns and the default first
    // place, zombie 4 has remainder 1 and quotient 1 and stands at {2, 0, 14}. zombieColumns must
    // be at least 1, since it is a divisor.
    const glm::vec3 at = o.firstZombie + glm::vec3(2.0f * static_cast<float>(i % o.zombieColumns), 0,
                                                   2.0f * static_cast<float>(i / o.zombieColumns));
    // A separate child because a layer belongs to a whole object: the body must be on "Shootable"
    // while this trigger is on "Enemy". Its radius of 0.9 reaches 0.5 m beyond the body's capsule.
    json reach = {
        {"name", "Reach"},
        {"layer", "Enemy"},
        {"components",
         {{{"type", "SphereCollider"}, {"isTrigger", true}, {"center", {0, 1, 0}}, {"radius", 0.9}}}}};
    // The names are easily mixed up: ZombHealthPoint is the zombie's health and HealthPoint the
    // damage of a hit. To set the pace use zombieSpeed, not the agent's 3: tests that set it to 0
    // expect the zombie to stand still.
    return {{"name", "Zombie" + std::to_string(i)},
            {"layer", "Shootable"},
            {"active", false},
            {"position", vec(at)},
            {"components",
             {{{"type", "NavMeshAgent"}, {"speed", 3}, {"radius", 0.4}},
              {{"type", "Animator"}, {"controller", "anim/zombie.controller.json"}},
              {{"type", "CapsuleCollider"}, {"center", {0, 1, 0}}, {"radius", 0.4}, {"height", 2}},
              {{"type", "Rigidbody"}, {"isKinematic", true}, {"useGravity", false}},
              {{"type", "MiniMapMarker"}},
              {{"type", "ZombHealth"},
               {"zombSpeed", o.zombieSpeed},
               {"zombRunSpeedInc", 2},
               {"ZombHealthPoint", o.zombieHealth},
               {"HealthPoint", o.hitDamage},
               {"isRunning", o.running},
               {"attactInterval", o.attackInterval},
               {"damageToPlayer", o.damageToPlayer}}}},
            {"children", {reach}}};
}

inline json zombie(const LevelOptions& o, int i) {
    json z = zombieBody(o, i);
    if (o.hitEffects) {
        // The zombie stays whole for 1.2 s after death and then fades over 1 s, so it is half
        // faded at 1.7 s and gone from 2.2 s. The death test checks these times, so change both
        // together.
        z["components"].push_back({{"type", "DeathFade"}, {"delay", 1.2}, {"fadeTime", 1.0}});
        // The rest of the zombie has no renderer; this cube is the part whose alpha and enabled
        // state show the fade.
        z["children"].push_back(
            {{"name", "Body"},
             {"position", {0, 1, 0}},
             {"components", {{{"type", "MeshFilter"}, {"mesh", "Cube"}}, {{"type", "MeshRenderer"}}}}});
    }
    return z;
}

// The position is local to whatever parent the caller puts the result under. onEnter must be a
// list of calls, and the callers here leave once at false.
inline json trigger(const std::string& id, const std::string& name, glm::vec3 at, glm::vec3 size,
                    json onEnter, bool once = false) {
    return {{"id", id},
            {"name", name},
            {"position", vec(at)},
            {"components",
             {{{"type", "BoxCollider"}, {"isTrigger", true}, {"size", vec(size)}},
              {{"type", "TriggerEvent"}, {"tagFilter", "Player"}, {"once", once}, {"onEnter", onEnter}}}}};
}

// Everything in here is placed relative to the level root, so the whole content moves with the
// level's start pose.
inline json playedLevel(const LevelOptions& o) {
    json children = json::array();
    // A box 1 m thick centred at -0.5 has its top at y 0, where the zombies stand. The default 80
    // m reaches from -40 to 40, so in a single row from x 0 the zombie with index 20 stands on the
    // very edge; larger crowds need columns or a larger floor.
    children.push_back(
        {{"name", "Floor"},
         {"layer", "Floor"},
         {"position", {0, -0.5, 0}},
         {"components", {{{"type", "BoxCollider"}, {"size", {o.floorSize, 1, o.floorSize}}}}}});
    json zombies = json::array();
    for (int i = 0; i < o.zombies; ++i)
        zombies.push_back(zombie(o, i));
    // Added even when there are no zombies, so that the controller's "#zombies" still names an
    // object.
    children.push_back({{"id", "zombies"}, {"name", "Zombies"}, {"children", zombies}});
    // Stays an empty array, not null, when there is no finish point.
    json finish = json::array();
    if (o.finishPoint) {
        children.push_back({{"id", "finish"},
                            {"name", "Finish"},
                            {"position", {0, 0, -15}},
                            {"components",
                             {{{"type", "MeshFilter"}},
                              {{"type", "MeshRenderer"}},
                              {{"type", "BoxCollider"}, {"size", {3, 2, 3}}},
                              {{"type", "LevelComplete"}}}},
                            {"children", {{{"name", "Effect"}, {"active", false}}}}});
        finish.push_back("#finish");
    }
    children.push_back({{"name", "Enemies"},
                        {"components",
                         {{{"type", "EnemyController"},
                           {"EnemyParent", "#zombies"},
                           {"timeToSpawn", o.timeToSpawn},
                           {"FinsihPoint", finish}}}}});
    // Shared by the soldiers, the car and the bomb spot, each of which makes the call for itself:
    // three soldiers report three times. json::array keeps the single call a list of one.
    const json done = json::array({call("#level", "MissionAI", "MissionDone")});
    // Targets stand 4 m apart from x -6 at z 20: -6, -2, 2, 6. The collider's centre at height 1
    // puts its foot on the floor.
    for (int i = 0; i < o.soldiers; ++i)
        children.push_back({{"name", "Soldier" + std::to_string(i)},
                            {"tag", "Soldier"},
                            {"layer", "Shootable"},
                            {"position", {-6.0f + 4.0f * static_cast<float>(i), 0, 20}},
                            {"components",
                             {{{"type", "BoxCollider"}, {"center", {0, 1, 0}}, {"size", {1, 2, 1}}},
                              {{"type", "ShootableTarget"}, {"onDeath", done}}}}});
    if (o.specialCar) children.push_back(trigger("car", "SpecialCar", {0, 0, 10}, {3, 2, 3}, done));
    // The spot is at the same place as the special car, so with both options on, walking in sets
    // off two triggers and reports twice.
    if (o.bombSpot) {
        children.push_back({{"name", "_Time_Bomb"}, {"position", {0, 0.5, 10}}});
        children.push_back(trigger("spot", "_bombPlacingPosition", {0, 0, 10}, {2, 2, 2}, done));
        children.push_back(
            {{"id", "debris"},
             {"name", "Debris"},
             {"position", {5, 1, 10}},
             {"children",
              {{{"name", "Crate"}, {"components", {{{"type", "BoxCollider"}}}}},
               {{"name", "Barrel"}, {"active", false}, {"components", {{{"type", "BoxCollider"}}}}}}}});
    }
    // Spans x 18 to 22, well off the straight way ahead, so the character has to be taken there on
    // purpose. The call's target lies outside the level, which works because ids hold for the
    // whole document.
    if (o.killZone)
        children.push_back(trigger("kill", "KillZone", {20, 0, 0}, {4, 2, 4},
                                   {call("#players/Soldier", "PlayerController", "playerDeath")}));
    if (o.levelEndCar)
        children.push_back({{"id", "endcar"},
                            {"name", "EndCar"},
                            {"position", {-20, 0, 0}},
                            {"components",
                             {{{"type", "MeshFilter"}},
                              {{"type", "MeshRenderer"}},
                              {{"type", "BoxCollider"}, {"center", {0, 1, 0}}, {"size", {3, 2, 3}}},
                              {{"type", "LevelComplete"}, {"explosionParticles", "#endcar/Boom"}}}},
                            {"children", {{{"name", "Boom"}, {"active", false}}}}});
    // The same key takes either a number or a name. Both branches are wrapped in json because the
    // conditional operator needs a common type.
    json mission = {
        {"type", "MissionAI"},
        {"mission", o.missionName.empty() ? nlohmann::json(o.mission) : nlohmann::json(o.missionName)},
        {"btnWeapon", "#hud/Weapon"},
        {"txtTimer", "#hud/Clock/Timer"},
        {"moveJoystick", "#hud/Joystick"},
        {"pnBlood", "#hud/Blood"}};
    // These references are added under the same options as the objects they name.
    if (o.specialCar) mission["carSpecialCollider"] = "#car";
    if (o.bombSpot) mission["explosionObjects"] = "#debris";
    // The mesh is baked from the floor with "Shootable" objects as obstacles. The cache is off
    // because floor size and targets differ between tests, and a mesh kept from another set of
    // options would not fit.
    json surface = {{"type", "NavMeshSurface"},
                    {"walkableLayers", {"Floor"}},
                    {"obstacleLayers", {"Shootable"}},
                    {"useCache", false}};
    // Both start at zero, so a level without a start pose stays at the origin. Only the position
    // is used: the level is moved to the start but not turned.
    glm::vec3 origin(0.0f), euler(0.0f);
    game::PlayerManager::startPose(o.level, origin, euler);
    return {{"id", "level"},           {"name", "Level" + std::to_string(o.level)}, {"active", false},
            {"position", vec(origin)}, {"components", {mission, surface}},          {"children", children}};
}

// References may point forward: GameManager comes first yet names panels and the level manager
// that are added after it.
inline json gameScene(const LevelOptions& o) {
    json objects = json::array();
    objects.push_back({{"name", "GameManager"},
                       {"components",
                        {{{"type", "GameManager"},
                          {"pnLevelComplete", "#complete"},
                          {"pnGamePlay", "#play"},
                          {"pnGameOver", "#over"},
                          {"pnPause", "#pause"},
                          {"nextButton", "#complete/Next"},
                          {"pnPleaseWait", "#wait"},
                          {"levelManager", "#levels"}}}}});
    // This panel and PleaseWait start active; the pause, game over and level complete panels start
    // hidden.
    objects.push_back({{"id", "play"}, {"name", "GamePlayPanel"}});
    objects.push_back({{"id", "pause"}, {"name", "PausePanel"}, {"active", false}});
    objects.push_back({{"id", "over"}, {"name", "GameOverPanel"}, {"active", false}});
    objects.push_back({{"id", "complete"},
                       {"name", "LevelCompletePanel"},
                       {"active", false},
                       {"children", {{{"name", "Next"}}}}});
    objects.push_back({{"id", "wait"}, {"name", "PleaseWait"}});
    json cues = json::array(), sound = {{"type", "SoundManager"}};
    const char* clips[] = {"sounds/player_hurt.wav", "sounds/player_death.wav", "sounds/enemy_hurt.wav",
                           "sounds/enemy_death.wav"};
    // Steps through clips alongside the cue names, so the two lists must keep the same order. Each
    // name serves as the child's name, the SoundManager field and the end of the reference path.
    int n = 0;
    for (const char* cue : {"PlayerHurt", "PlayerDeath", "EnemyHurt", "EnemyDeath"}) {
        cues.push_back({{"name", cue}, {"components", {{{"type", "AudioSource"}, {"clip", clips[n++]}}}}});
        sound[cue] = std::string("#sound/") + cue;
    }
    objects.push_back(
        {{"id", "sound"}, {"name", "SoundManager"}, {"components", {sound}}, {"children", cues}});
    json levels = json::array(), roots = json::array();
    // The played level takes its own place among the ten, so its index in Levels still matches its
    // number; the others are bare inactive roots.
    for (int k = 1; k <= 10; ++k) {
        levels.push_back("#levels/Level" + std::to_string(k));
        roots.push_back(k == o.level ? playedLevel(o)
                                     : json{{"name", "Level" + std::to_string(k)}, {"active", false}});
    }
    objects.push_back(
        {{"id", "levels"},
         {"name", "LevelManager"},
         {"components",
          {{{"type", "LevelManager"}, {"Levels", levels}, {"Player", "#players"}, {"respawnPlayer", false}}}},
         {"children", roots}});
    objects.push_back(hud(o));
    objects.push_back(character(o));
    objects.push_back({{"name", "PlayerSetup"},
                       {"components", {{{"type", "PlayerManager"}, {"playerParent", "#players"}}}}});
    // Nine panels for nine steps: three input events, the pick-up trigger and the five HUD buttons
    // that call "#tutorial".
    if (o.tutorial) {
        json panels = json::array();
        for (int k = 0; k < 9; ++k)
            panels.push_back("#hud/Tutorial" + std::to_string(k));
        objects.push_back({{"id", "tutorial"},
                           {"name", "Tutorial"},
                           {"components",
                            {{{"type", "Tutorial"}, {"tutorials", panels}},
                             // The controls that the first steps teach.
                             {{"type", "InputEvent"},
                              {"axis", "Vertical"},
                              {"onUsed", {call("#tutorial", "Tutorial", "CharacterMove")}}},
                             {{"type", "InputEvent"},
                              {"axis", "Mouse X"},
                              {"onUsed", {call("#tutorial", "Tutorial", "CharacterRotate")}}},
                             {{"type", "InputEvent"},
                              {"button", "Fire1"},
                              {"onUsed", {call("#tutorial", "Tutorial", "ShootFire")}}}}}});
        // Walking up to the car teaches picking it up.
        glm::vec3 origin(0.0f), euler(0.0f);
        // This trigger is added at the scene's top, not under the level root, so the level's
        // position has to be added by hand. For level 6 it stands at {0, 0, 8} and spans z 6.5 to
        // 9.5.
        game::PlayerManager::startPose(o.level, origin, euler);
        objects.push_back(trigger("pickup", "PickUpCar", origin + glm::vec3(0, 0, 8), {3, 2, 3},
                                  {call("#tutorial", "Tutorial", "PickUpCar")}));
    }
    return {{"name", "GamePlay"}, {"objects", objects}};
}

// Registers "GamePlay" (built from the options at each load), "LoadingScene" and "MainMenu".
inline void registerScenes(const LevelOptions& o) {
    // The options are captured by copy, since the function runs at later loads, when the caller's
    // LevelOptions may be gone or changed. Changes made afterwards need a new registration.
    engine::SceneManager::registerScene("GamePlay", [o](engine::Scene&, std::string& e) {
        return engine::SceneLoader::loadScene(gameScene(o), "tests/combat_level.json", e);
    });
    // These two succeed without adding any object, so code that switches to them gets an empty
    // scene.
    engine::SceneManager::registerScene("LoadingScene", [](engine::Scene&, std::string&) { return true; });
    engine::SceneManager::registerScene("MainMenu", [](engine::Scene&, std::string&) { return true; });
}

} // namespace combat_testing
