// Physics queries and settings.
#include <filesystem>

#include "platform/core/layers.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"
#include "platform/data/json_file.hpp"
#include "platform/physics/physics_world.hpp"

namespace engine {

// The mask is passed on as a bit pattern: the default ~(1 << 2) is -5 as an int and becomes
// 0xFFFFFFFB, every bit but layer 2.
bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    return PhysicsWorld::get().raycast(ray, &hit, maxDistance, static_cast<uint32_t>(layerMask));
}

// Passes no hit record, for callers that only need a yes or no.
bool Physics::Raycast(const Ray& ray, float maxDistance, int layerMask) {
    return PhysicsWorld::get().raycast(ray, nullptr, maxDistance, static_cast<uint32_t>(layerMask));
}

bool Physics::SphereCast(const Ray& ray, float radius, RaycastHit& hit, float maxDistance, int layerMask,
                         QueryColliders colliders) {
    return PhysicsWorld::get().sphereCast(ray, radius, &hit, maxDistance, static_cast<uint32_t>(layerMask),
                                          colliders);
}

glm::vec3 Physics::gravity() {
    return PhysicsWorld::get().gravity();
}
void Physics::setGravity(const glm::vec3& g) {
    PhysicsWorld::get().setGravity(g);
}
bool Physics::queriesHitTriggers() {
    return PhysicsWorld::get().hitTriggers;
}
void Physics::setQueriesHitTriggers(bool value) {
    PhysicsWorld::get().hitTriggers = value;
}
void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    PhysicsWorld::get().setIgnore(layer1, layer2, ignore);
}
// The world stores the question the other way round: layers that meet are the ones not ignored.
bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
    return !PhysicsWorld::get().layersMeet(layer1, layer2);
}
void Physics::SyncTransforms() {
    PhysicsWorld::get().syncTransforms();
}
// The flag is set before the work, so later calls add no second pair of hooks, which would step
// the world twice per fixed step.
void Physics::install() {
    static bool done = false;
    if (done) return;
    done = true;
    registerPhysicsComponents();
    World::addHook(World::Hook::FixedStep, [] {
        // Asks for an existing world instead of get(), so a game without physics does not create
        // one merely by running fixed steps.
        if (PhysicsWorld* w = PhysicsWorld::existing()) w->step(Time::fixedDeltaTime());
    });
    World::addHook(World::Hook::FixedEvents, [] {
        if (PhysicsWorld* w = PhysicsWorld::existing()) w->deliver();
    });
}

void Physics::resetForTests() {
    PhysicsWorld::setup(nullptr); // settings waiting for a world are dropped too
    if (PhysicsWorld* w = PhysicsWorld::existing()) {
        w->clearEvents();
        w->resetSettings();
    }
}

bool Physics::worldMade() {
    return PhysicsWorld::existing() != nullptr;
}
// Goes through get(), so asking for a count can itself make the world. worldMade() answers without
// that effect.
size_t Physics::worldObjectCount() {
    return PhysicsWorld::get().objectCount();
}
size_t Physics::broadphasePairCount() {
    return PhysicsWorld::get().pairCount();
}
size_t Physics::triggerPairCount() {
    return PhysicsWorld::get().triggerPairs();
}

// ---- Settings file ----------------------------------------------------------------------------------

namespace {

// The initial values stand for keys the file leaves out: a file with only "gravity" still sets
// hitTriggers to true and ignores no pairs.
struct Settings {
    glm::vec3 gravity{0.0f, -9.81f, 0.0f};
    bool hitTriggers = true;
    std::vector<std::pair<int, int>> ignore;
};

std::string brief(const nlohmann::json& j) {
    std::string s = j.dump();
    // Keeps error messages short: 60 characters pass whole, while 61 or more are cut to 57 plus
    // three dots, again 60.
    return s.size() > 60 ? s.substr(0, 57) + "..." : s;
}

// Turns a layer number or name into an index. A number out of range, a fraction such as 12.5 or
// any other JSON type gives -1, and parse() refuses every negative result.
int layerOf(const nlohmann::json& j) {
    if (j.is_number_integer()) {
        // Read as 64 bits so the range check sees the real value; narrowed to an int first,
        // 4294967297 could pass as layer 1.
        const long long v = j.get<long long>();
        return v >= 0 && v < LayerMask::kCount ? static_cast<int>(v) : -1;
    }
    if (j.is_string()) return LayerMask::NameToLayer(j.get<std::string>());
    return -1;
}

// Checks the whole file and fills out as it goes, stopping at the first problem. After a failure
// out may be half filled, so callers must discard it. A file that does not exist is a success with
// missing set.
bool parse(const std::string& relativePath, Settings& out, bool& missing, std::string& error) {
    missing = false;
    const std::string file = Paths::content(relativePath);
    std::error_code ec;
    // The error_code overload does not throw. A path that cannot be examined gives false and is
    // handled as a missing file.
    if (!std::filesystem::exists(file, ec)) {
        missing = true;
        return true;
    }
    auto doc = readJsonFile(file, relativePath, error);
    if (!doc) return false;
    // Always returns false, so each check can report and leave in one statement.
    const auto fail = [&](const std::string& path, const std::string& what, const nlohmann::json& got) {
        error = relativePath + ": " + path + ": expected " + what + ", got " + brief(got);
        return false;
    };
    const nlohmann::json& d = *doc;
    if (!d.is_object()) return fail("/", "an object of physics settings", d);
    for (auto it = d.begin(); it != d.end(); ++it) {
        const std::string path = "/" + it.key();
        const nlohmann::json& v = it.value();
        if (it.key() == "gravity") {
            // The size is tested before the elements are, so a short array is refused without
            // indexing past its end.
            if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number())
                return fail(path, "an array of 3 numbers (metres per second squared)", v);
            out.gravity = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
        } else if (it.key() == "queriesHitTriggers") {
            if (!v.is_boolean()) return fail(path, "a boolean", v);
            out.hitTriggers = v.get<bool>();
        } else if (it.key() == "ignoreLayerCollisions") {
            if (!v.is_array()) return fail(path, "an array of layer pairs [a, b]", v);
            for (size_t i = 0; i < v.size(); ++i) {
                // Names the entry in error messages: a bad second layer in the first pair is
                // reported at "/ignoreLayerCollisions/0/1".
                const std::string ip = path + "/" + std::to_string(i);
                if (!v[i].is_array() || v[i].size() != 2) return fail(ip, "a layer pair [a, b]", v[i]);
                int l[2];
                for (int k = 0; k < 2; ++k) {
                    l[k] = layerOf(v[i][k]);
                    if (l[k] < 0)
                        return fail(ip + "/" + std::to_string(k),
                                    "a layer name of the build list or a layer number 0-31", v[i][k]);
                }
                out.ignore.emplace_back(l[0], l[1]);
            }
        } else {
            // Unknown keys are refused, so a misspelt setting is reported instead of silently
            // leaving its default.
            return fail(path, "no key other than gravity, queriesHitTriggers and ignoreLayerCollisions",
                        nlohmann::json(it.key()));
        }
    }
    return true;
}

} // namespace

bool Physics::loadSettings(const std::string& relativePath, std::string& error) {
    Settings s;
    bool missing = false;
    // Parsed into a local first, so a bad file returns before any setting is touched.
    if (!parse(relativePath, s, missing, error)) return false;
    // Returns before setup(), so settings already applied or waiting for a world stay as they are.
    if (missing) return true;
    // Applied to the world when it is made: the menus never make one.
    PhysicsWorld::setup([s](PhysicsWorld& w) {
        // Must come first: the loop below only adds ignored pairs, and a reset after it would undo
        // the file's values.
        w.resetSettings();
        w.setGravity(s.gravity);
        w.hitTriggers = s.hitTriggers;
        for (auto [a, b] : s.ignore)
            w.setIgnore(a, b, true, false);
        // Runs once, after every pair of the file has been set, rather than once per pair.
        w.refilter();
    });
    return true;
}

// Shares parse() with loadSettings(), so both accept the same files, and a missing file passes
// here too. The parsed values are dropped and no world is made.
bool Physics::checkSettings(const std::string& relativePath, std::string& error) {
    Settings s;
    bool missing = false;
    return parse(relativePath, s, missing, error);
}

} // namespace engine
