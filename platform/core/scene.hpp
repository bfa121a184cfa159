#pragma once
// Scenes and the build list. A non-additive load replaces the current scene at the end of the frame;
// objects marked with DontDestroyOnLoad live in the persistent scene and survive every load.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class GameObject;

class Scene {
public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    const std::string& name() const { return name_; }
    int buildIndex() const { return buildIndex_; }
    // Root objects in creation order (destroyed ones removed at the end of the frame).
    std::vector<GameObject*> rootObjects() const;
    bool isPersistent() const { return buildIndex_ == kPersistentIndex; }
    static constexpr int kPersistentIndex = -2;

private:
    friend class World;
    friend class SceneManager;
    std::string name_;
    int buildIndex_;
};

class SceneManager {
public:
    // Builds a scene's objects into the (already active) scene. Returns false with `error` set to refuse
    // it; the half-built objects are then dropped.
    using Builder = std::function<bool(Scene& scene, std::string& error)>;

    // The build list: scene names in order; `builderFor` makes the builder of a name (the scene file
    // loader in the game, code in tests).
    static void setBuildList(std::vector<std::string> names,
                             std::function<Builder(const std::string&)> builderFor);
    // Registers or replaces a scene built by code (tests); appended to the build list when new.
    static void registerScene(const std::string& name, Builder builder);
    static const std::vector<std::string>& buildList();
    static int buildIndexOf(const std::string& name);

    // Request a load at the end of the frame. Unknown names or indices log an error and do nothing.
    static void LoadScene(const std::string& name);
    static void LoadScene(int buildIndex);
    // Loads now (start-up and tests). Returns false with the error logged when the scene is refused.
    static bool LoadSceneNow(const std::string& name, std::string* error = nullptr);
    static bool LoadSceneNow(int buildIndex, std::string* error = nullptr);

    static Scene* GetActiveScene();
    static Scene& persistentScene();
    static bool hasPendingLoad();
    // The last refused load's message, empty after a good one.
    static const std::string& lastError();
    // Called at the end of a frame by the world.
    static void processPendingLoad();
    // Completed loads since the process started: a new value means a new scene (reset() keeps it).
    static unsigned long long loadCount();
    // Called as a load begins, the old scene gone and the new one not yet built (recording checkpoints).
    static void onSceneLoading(std::function<void(const std::string& name)> fn);
    // Called after each completed load with the new scene (app-level hooks, tests).
    static void onSceneLoaded(std::function<void(Scene&)> fn);
    static void reset();
};

} // namespace engine
