/*
 * Keeps the program's scenes and swaps the active one, with all state in one struct that the
 * static calls share. A requested load is only noted as a build index; processPendingLoad later
 * hands it to LoadSceneNow, which finds a builder, tears down the old scene, runs the builder
 * inside a World batch and then calls the hooks. Checks that fail before the teardown leave the
 * current scene in place, while a refusal by the builder comes after it and leaves the new scene
 * active.
 */
#include "platform/core/scene.hpp"

#include <map>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/trace.hpp"
#include "platform/core/world.hpp"

namespace engine {

namespace {
struct SceneState {
    std::vector<std::string> buildList;
    std::function<SceneManager::Builder(const std::string&)> builderFor;
    // Searched before builderFor, so a scene registered by code wins over the build list's loader
    // for the same name.
    std::map<std::string, SceneManager::Builder> codeScenes;
    std::unique_ptr<Scene> active;
    std::unique_ptr<Scene> persistent;
    std::vector<std::unique_ptr<Scene>> retired; // freed at the next load, after nothing points at them
    bool pending = false;
    // Means something only while pending is true; a processed request leaves its old value here.
    int pendingIndex = -1;
    std::string lastError;
    std::vector<std::function<void(Scene&)>> loadedHooks;
    std::vector<std::function<void(const std::string&)>> loadingHooks;
    unsigned long long loads = 0; // completed loads; never goes back, not even on reset()
};
SceneState& SS() {
    static SceneState s;
    return s;
}
} // namespace

// Filters a walk over the world's objects, so the cost grows with the world and not with this
// scene.
std::vector<GameObject*> Scene::rootObjects() const {
    std::vector<GameObject*> out;
    World::forEachObject([&](GameObject& go) {
        if (go.scene() == this && !go.transform().parent()) out.push_back(&go);
    });
    return out;
}

void SceneManager::setBuildList(std::vector<std::string> names,
                                std::function<Builder(const std::string&)> builderFor) {
    SS().buildList = std::move(names);
    SS().builderFor = std::move(builderFor);
}

void SceneManager::registerScene(const std::string& name, Builder builder) {
    SS().codeScenes[name] = std::move(builder);
    // A known name keeps its index, and only its builder is replaced.
    if (buildIndexOf(name) < 0) SS().buildList.push_back(name);
}

const std::vector<std::string>& SceneManager::buildList() {
    return SS().buildList;
}

// The first match wins: in {A, B, A}, the name A gives 0. An absent name gives -1.
int SceneManager::buildIndexOf(const std::string& name) {
    auto& l = SS().buildList;
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i] == name) return static_cast<int>(i);
    return -1;
}

void SceneManager::LoadScene(const std::string& name) {
    const int index = buildIndexOf(name);
    if (index < 0) {
        Debug::LogError("Scene '" + name + "' couldn't be loaded because it is not in the build list");
        return;
    }
    LoadScene(index);
}

void SceneManager::LoadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(SS().buildList.size())) {
        Debug::LogError("Scene with build index " + std::to_string(buildIndex) +
                        " couldn't be loaded because it is not in the build list");
        return;
    }
    // One slot, not a queue: LoadScene(1) followed by LoadScene(3) in the same frame loads only 3.
    SS().pending = true;
    SS().pendingIndex = buildIndex;
}

bool SceneManager::LoadSceneNow(const std::string& name, std::string* error) {
    const int index = buildIndexOf(name);
    if (index < 0) {
        SS().lastError = "Scene '" + name + "' is not in the build list";
        Debug::LogError(SS().lastError);
        if (error) *error = SS().lastError;
        return false;
    }
    return LoadSceneNow(index, error);
}

bool SceneManager::LoadSceneNow(int buildIndex, std::string* error) {
    auto& s = SS();
    if (buildIndex < 0 || buildIndex >= static_cast<int>(s.buildList.size())) {
        s.lastError = "Scene with build index " + std::to_string(buildIndex) + " is not in the build list";
        Debug::LogError(s.lastError);
        if (error) *error = s.lastError;
        return false;
    }
    // A copy, so the name stays valid if a hook or the builder changes the build list.
    const std::string name = s.buildList[static_cast<size_t>(buildIndex)];
    Builder builder;
    if (auto it = s.codeScenes.find(name); it != s.codeScenes.end())
        builder = it->second;
    else if (s.builderFor)
        builder = s.builderFor(name);
    if (!builder) {
        s.lastError = "Scene '" + name + "' has no loader";
        Debug::LogError(s.lastError);
        if (error) *error = s.lastError;
        return false;
    }
    persistentScene();
    // Loading A, B, then C frees A here and retires B below, so a pointer to the replaced Scene
    // holds until the next load.
    s.retired.clear();
    if (s.active) {
        World::destroyScene(*s.active);
        s.retired.push_back(std::move(s.active));
    }
    // Walks a copy, since a hook may register another one and reallocate the vector.
    for (auto& h : std::vector(s.loadingHooks))
        h(name);
    // Active before the builder runs, so GetActiveScene called while building returns the new
    // scene.
    s.active = std::make_unique<Scene>(name, buildIndex);
    std::string err;
    World::beginBatch();
    bool ok = false;
    // A std::exception leaves ok false and so ends in the same path as a refusal.
    try {
        ok = builder(*s.active, err);
    } catch (const std::exception& e) {
        err = std::string("scene builder threw: ") + e.what();
    }
    if (!ok) {
        World::abortBatch();
        s.lastError = err.empty() ? "Scene '" + name + "' was refused" : err;
        Debug::LogError(s.lastError);
        if (error) *error = s.lastError;
        return false;
    }
    World::endBatch();
    s.lastError.clear();
    Trace::event("scene_load", "scene", name, "index", buildIndex);
    // Counted before the hooks, so they already read the new number.
    ++s.loads;
    auto hooks = s.loadedHooks;
    for (auto& h : hooks)
        h(*s.active);
    return true;
}

// Never returns null: without a loaded scene it makes a placeholder whose index -1 matches no
// build list entry.
Scene* SceneManager::GetActiveScene() {
    auto& s = SS();
    if (!s.active) s.active = std::make_unique<Scene>("Untitled", -1);
    return s.active.get();
}

Scene& SceneManager::persistentScene() {
    auto& s = SS();
    if (!s.persistent) s.persistent = std::make_unique<Scene>("DontDestroyOnLoad", Scene::kPersistentIndex);
    return *s.persistent;
}

bool SceneManager::hasPendingLoad() {
    return SS().pending;
}
const std::string& SceneManager::lastError() {
    return SS().lastError;
}

void SceneManager::processPendingLoad() {
    auto& s = SS();
    if (!s.pending) return;
    // Cleared first, so a LoadScene made during this load is kept for the next call.
    s.pending = false;
    LoadSceneNow(s.pendingIndex);
}

unsigned long long SceneManager::loadCount() {
    return SS().loads;
}

void SceneManager::onSceneLoaded(std::function<void(Scene&)> fn) {
    SS().loadedHooks.push_back(std::move(fn));
}

void SceneManager::onSceneLoading(std::function<void(const std::string&)> fn) {
    SS().loadingHooks.push_back(std::move(fn));
}

// Frees the Scene records without calling World::destroyScene; references from persistentScene()
// end here too.
void SceneManager::reset() {
    auto& s = SS();
    s.pending = false;
    s.lastError.clear();
    s.active.reset();
    s.persistent.reset();
    s.retired.clear();
    s.codeScenes.clear();
    s.buildList.clear();
    s.builderFor = nullptr;
    s.loadedHooks.clear();
    s.loadingHooks.clear();
}

} // namespace engine
