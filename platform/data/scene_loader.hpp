#pragma once
// Scene and prefab files (JSON under the content folder) and Instantiate.
//
// A scene file: {"name": "...", "objects": [ <object>, ... ]}. An object:
//   {"id": "map", "name": "LevelMap", "tag": "Player", "layer": "Floor" | 9, "active": true,
//    "position": [x,y,z], "rotation": [pitch,yaw,roll degrees], "scale": [x,y,z],
//    "components": [ {"type": "LevelSelection", "<field>": <value>, ...} ],
//    "children": [ <object>, ... ]}
// or a prefab instance {"prefab": "prefabs/button.json", ...overrides}. In an instance, a component
// entry whose type the prefab object already has overrides that component's fields (the n-th entry of
// a type matches the n-th component of that type); a child entry with the name of an existing child
// (and no "prefab") overrides that child; anything else is added.
// References: "#id" names an object of the same file, "#id/Child/Grandchild" a path under it. A
// component-typed field takes that object's component of the field's type.
//
// Loading creates every object first, then sets every field, then resolves every reference; only then
// (at the end of the batch) do Awake and OnEnable run. A bad file is refused as a whole with messages
// "<file>: <JSON path>: <what was expected>"; nothing of it stays in the world.
#include <memory>
#include <optional>
#include <string>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <nlohmann/json.hpp>

#include "platform/core/scene.hpp"
#include "platform/data/assets.hpp"

namespace engine {

class GameObject;
class Transform;

class SceneLoader {
public:
    // Builds the objects of a scene document into the active scene. Call inside a World batch (the
    // SceneManager does). On failure `error` holds every message, one per line.
    static bool loadScene(const nlohmann::json& doc, const std::string& fileName, std::string& error);
    static bool loadSceneFile(const std::string& relativePath, std::string& error);
    // A SceneManager builder that loads the given scene file.
    static SceneManager::Builder fileBuilder(const std::string& relativePath);
    // Reads the build list {"scenes": [{"name": ..., "file": ...}], "layers": {"8": "Shootable"}} and
    // installs it in the SceneManager.
    static bool installBuildList(const std::string& relativePath, std::string& error);
    // Builds a prefab in a throw-away batch and removes it again, reporting what is wrong (scene-check).
    static bool checkPrefab(const std::string& relativePath, std::string& error);
    // The live scene as a scene document that loadScene() reads back to the same objects and field
    // values: every object gets an id "o<N>" and references inside the scene use it; references to
    // objects outside it are written as null (with a warning). Prefab instances are written expanded.
    static nlohmann::json saveScene(const Scene& scene);
};

// Instantiate through the same loader. The template is a prefab or a live object; a live object is
// copied with its current field values, and references inside the copied subtree point into the copy
// (references outside it keep their target). Returns null (and logs why) when the prefab is bad.
GameObject* Instantiate(const Prefab& prefab, Transform* parent = nullptr);
GameObject* Instantiate(const Prefab& prefab, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent = nullptr);

// A scene document lists its top-level objects under "objects"; a prefab is one object. The loader and
// scene-check both tell the two apart this way and say so in the words of kPrefabForm when a scene file
// stands where a prefab belongs.
bool isSceneDocument(const nlohmann::json& doc);
inline constexpr const char* kPrefabForm =
    "a scene lists its \"objects\"; a prefab is one object with \"name\", \"components\" and \"children\"";

// A live object as an object description (with "$src" ids and "$uid" references), as Instantiate
// copies it.
nlohmann::json describeObject(const GameObject& object);

} // namespace engine
