/*
 * Turns JSON object descriptions into live objects and live objects back into JSON, for scene
 * files, prefabs, live copies and saved scenes. Each load goes through one LoadRun: it builds
 * objects and queues their component entries, then reads the queued fields, which in turn queue
 * references, then resolves those references. Queued work points into the JSON tree and into
 * per-file scopes, so both must stay in place until it is done. Errors are collected in the run,
 * and references are resolved only while it has none. A live copy is written out with describe and
 * built again through the same passes.
 */
#include "platform/data/scene_loader.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/parse_number.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/world.hpp"
#include "platform/data/json_file.hpp"

namespace engine {

namespace {

// Messages past this number are dropped, but the list is then already non-empty, so the load still
// counts as failed.
constexpr size_t kMaxErrors = 25;
// Counts the prefabs open inside one another, not the prefabs in a file: sixteen may be nested,
// and a seventeenth level is refused.
constexpr size_t kMaxPrefabDepth = 16;

// Shortens a value for an error message. A dump of more than 60 bytes keeps its first 57 and gains
// three dots, so the result is never longer than 60.
std::string brief(const json& j) {
    std::string s = j.dump();
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

// The ids of one document. Each prefab instance gets its own Scope, so two instances of one prefab
// can both hold an id "door" without clashing, and "#door" inside either finds its own object.
struct Scope {
    std::string file;
    std::map<std::string, GameObject*> ids;
};

// A component entry whose component exists but whose fields are not read yet.
struct PendingFields {
    Component* component;
    // Points into the JSON tree without owning it. The tree must not be freed or changed before
    // loadFields has read the entry.
    const json* entry;
    std::vector<std::string> path; // the entry's JSON path, key by key
    Scope* scope;
};

// A reference met while fields were read, kept until every object exists. It holds its text by
// value, so it outlives the JSON it came from.
struct PendingRef {
    std::string ref;
    // Stores the resolved object in the field. It returns false when the object does not suit, and
    // puts what was expected into the string.
    std::function<bool(GameObject*, std::string&)> assign;
    std::string path;
    Scope* scope;
};

// One load: a scene document, a prefab instantiation or a live copy.
class LoadRun final : public FieldReader {
public:
    // The first scope is the document the run was started for. releaseBuilt relies on it being the
    // front one to tell that document from a prefab.
    explicit LoadRun(std::string file) { current_ = &scopes_.emplace_back(Scope{std::move(file), {}}); }

    bool allowSource = false; // accept "$src" keys (live copies)
    // A scene file's own tree (the loader owns it): each object at the top and under it is built, its
    // fields set and its part of the tree freed before the next one, so the tree of a large scene and
    // its objects are not held at once. Fields are still set in the order of the file, and a file
    // with an error in its objects still reports only those.
    bool releaseAsBuilt = false;
    // Filled while objects are built and read by resolve, so a reference to an object copied later
    // in the subtree is still found.
    std::unordered_map<uint64_t, GameObject*> copies; // original instance id -> copy

    std::vector<std::string> errors;
    std::vector<GameObject*> roots;

    // Returns false in every case, so a failing reader can report and return in one statement.
    bool expected(const std::string& what, const json& got) override {
        error("expected " + what + ", got " + brief(got));
        return false;
    }

    void deferReference(const std::string& ref,
                        std::function<bool(GameObject*, std::string&)> assign) override {
        // Path and scope are recorded now, because by the time the reference is resolved the run
        // has moved on to other entries.
        refs_.push_back({ref, std::move(assign), path(), current_});
    }

    bool assetPath(const std::string& p, const char* kind) override {
        if (!isSafeContentPath(p)) {
            error(std::string("expected a relative path to a ") + kind +
                  " inside the content folder, got \"" + p + "\"");
            return false;
        }
        // Each file found is checked once a run: a menu names the same button picture a dozen times.
        static std::unordered_set<std::string> found;
        // The set is static, so it is shared by all runs in the process. Only files that were
        // found are kept in it: a missing file is looked up again each time and is accepted once
        // it exists.
        std::string file = Paths::content(p);
        if (found.count(file)) return true;
        std::error_code ec;
        // With an error_code the check does not throw; a file that cannot be examined is reported
        // like a missing one.
        if (!std::filesystem::is_regular_file(file, ec)) {
            error(std::string("expected an existing ") + kind + " file, \"" + p + "\" does not exist");
            return false;
        }
        found.insert(std::move(file));
        return true;
    }

    void push(const std::string& key) override { path_.push_back(key); }
    void pop() override { path_.pop_back(); }

    // Builds "file: path: message" from the current scope and path, for example "level.json:
    // /objects/0/name: expected a string, got 5". Both must therefore be set to the place being
    // read before anything is reported.
    void error(const std::string& message) {
        if (errors.size() < kMaxErrors) errors.push_back(current_->file + ": " + pathText() + ": " + message);
    }

    std::string pathText() const { return path_.empty() ? std::string("/") : path(); }
    std::string path() const {
        std::string p;
        for (auto& k : path_)
            p += "/" + k;
        return p;
    }

    // Creates one object and, through applyKeys and readChildren, everything under it. It returns
    // null only when nothing was created, with the reason already in errors; a non-null result can
    // still have errors below it.
    GameObject* build(const json& j, GameObject* parent, Scene* scene) {
        if (!j.is_object()) {
            expected("an object description", j);
            return nullptr;
        }
        if (j.contains("prefab")) return buildInstance(j, parent, scene);
        // The object needs a name at creation, so a missing or non-string one becomes
        // "GameObject". applyKeys then meets the same key again and reports the wrong type.
        GameObject& go =
            World::createObject(j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>()
                                                                            : std::string("GameObject"),
                                parent, scene);
        applyKeys(go, j, false);
        return &go;
    }

    // The fields of the objects built so far, then that part of the tree freed (releaseAsBuilt).
    void releaseBuilt(const json& built) {
        if (!releaseAsBuilt || current_ != &scopes_.front()) return; // a prefab's tree is kept
        // An object with an error: the file is refused and its fields are never set, as at the end.
        if (!errors.empty()) return;
        std::swap(errors, fieldErrors_); // field errors are kept apart from the objects' errors
        // The references deferred here stay in refs_ until the whole document is built, so they
        // may point to objects not created yet.
        loadFields();
        std::swap(errors, fieldErrors_);
        // The queued entries point into the tree about to be freed, so they have to go first.
        fields_.clear();
        // The element becomes null but stays in its array, so the caller's index and the JSON
        // paths of later elements remain right.
        const_cast<json&>(built) = nullptr; // the loader's own document, not a const one
    }

    // After the last object: the objects' errors if any, else those of the fields set so far.
    void takeFieldErrors() {
        if (errors.empty()) errors = std::move(fieldErrors_);
    }

    // Reads entries in the order they were queued. An instance's override is queued after the
    // prefab's own entry for the same component, so it is set later and wins. Scope and path are
    // switched to those of the entry, because errors and deferred references take both from the
    // run.
    void loadFields() {
        for (size_t i = 0; i < fields_.size(); ++i) {
            auto& pf = fields_[i];
            Scope* saved = current_;
            current_ = pf.scope;
            std::swap(path_, pf.path); // each entry is read once: its path is taken, then given back
            const ComponentType& type = pf.component->type();
            const std::vector<FieldInfo>& fields = fieldsOf(type);
            for (auto it = pf.entry->begin(); it != pf.entry->end(); ++it) {
                // This key chose the component in readComponents and is not one of its fields.
                if (it.key() == "type") continue;
                push(it.key());
                const auto f = std::find_if(fields.begin(), fields.end(),
                                            [&](const FieldInfo& x) { return x.name == it.key(); });
                if (f != fields.end())
                    f->read(*pf.component, it.value(), *this);
                else
                    error("unknown field \"" + it.key() + "\" of " + type.name);
                pop();
            }
            std::swap(path_, pf.path);
            current_ = saved;
        }
    }

    // Must run after loadFields, which fills refs_. Each reference is looked up in the scope of
    // the document it was written in, so a prefab cannot see the ids of the file that uses it, nor
    // the file those of the prefab.
    void resolveReferences() {
        for (auto& r : refs_) {
            Scope* saved = current_;
            current_ = r.scope;
            auto savedPath = path_;
            // Puts the run back at the place of the reference, so that error names the field and
            // not the place where the run stopped.
            path_ = splitPath(r.path);
            GameObject* target = nullptr;
            std::string problem;
            if (resolve(r.ref, *r.scope, target, problem)) {
                std::string what;
                if (!r.assign(target, what)) error("expected " + what + ", \"" + r.ref + "\" is not one");
            } else {
                error(problem);
            }
            path_ = savedPath;
            current_ = saved;
        }
    }

private:
    // The reverse of path(): "/objects/0/name" gives "objects", "0", "name", starting at 1 to skip
    // the leading slash. An empty path gives no keys.
    static std::vector<std::string> splitPath(const std::string& p) {
        std::vector<std::string> out;
        size_t start = 1;
        while (start <= p.size() && !p.empty()) {
            size_t end = p.find('/', start);
            if (end == std::string::npos) end = p.size();
            out.push_back(p.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }

    // Finds the object a reference names, or returns false with the message in problem. Two forms
    // are taken: "@" with an instance id, looked up among live objects, and "#" with an id of the
    // given scope.
    bool resolve(const std::string& ref, Scope& scope, GameObject*& out, std::string& problem) {
        if (ref.size() > 1 && ref[0] == '@') {
            const std::optional<uint64_t> parsed = parseWhole<uint64_t>(std::string_view(ref).substr(1));
            if (!parsed) {
                problem = "expected a reference \"#id\", got \"" + ref + "\"";
                return false;
            }
            const uint64_t id = *parsed;
            // The copy comes before the original. If objects 12 and 15 are copied and 12 refers to
            // 15, the new 12 gets the new 15; a reference to 40, outside the copy, finds no entry
            // and keeps the live object 40.
            if (auto it = copies.find(id); it != copies.end())
                out = it->second;
            else
                out = World::findByInstanceId(id);
            if (!out) problem = "dangling reference: the referenced object no longer exists";
            return out != nullptr;
        }
        if (ref.size() < 2 || ref[0] != '#') {
            problem = "expected a reference \"#id\" or \"#id/Child\", got \"" + ref + "\"";
            return false;
        }
        // For "#map/Door/Knob" the slash is at 4, so the id is the 3 characters "map" and the
        // rest, "Door/Knob", is searched under that object.
        const auto slash = ref.find('/');
        const std::string id = ref.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        auto it = scope.ids.find(id);
        if (it == scope.ids.end()) {
            problem = "dangling reference \"" + ref + "\": no object with id \"" + id + "\" in this file";
            return false;
        }
        out = it->second;
        if (slash != std::string::npos) {
            Transform* t = out->transform().Find(ref.substr(slash + 1));
            if (!t) {
                problem = "dangling reference \"" + ref + "\": \"" + out->name + "\" has no child path \"" +
                          ref.substr(slash + 1) + "\"";
                return false;
            }
            out = &t->gameObject();
        }
        return true;
    }

    // Builds the prefab first and then lays the keys of the instance over its root. While the file
    // is being checked the path ends in "prefab", so every return in that part has to pop it
    // again.
    GameObject* buildInstance(const json& j, GameObject* parent, Scene* scene) {
        push("prefab");
        const json& p = j["prefab"];
        if (!p.is_string()) {
            expected("a prefab path", p);
            pop();
            return nullptr;
        }
        const std::string file = p.get<std::string>();
        if (!assetPath(file, "prefab")) {
            pop();
            return nullptr;
        }
        // Only prefabs still being built are on the stack, so the same prefab may appear twice
        // side by side. One that leads back to itself, directly or through others, is stopped
        // here.
        for (auto& open : prefabStack_)
            if (open == file) {
                error("prefab \"" + file + "\" contains itself");
                pop();
                return nullptr;
            }
        if (prefabStack_.size() >= kMaxPrefabDepth) {
            error("prefabs nested deeper than " + std::to_string(kMaxPrefabDepth));
            pop();
            return nullptr;
        }
        auto prefab = Prefab::load(file);
        if (!prefab) {
            error("expected a readable prefab, \"" + file + "\" is not valid JSON");
            pop();
            return nullptr;
        }
        if (isSceneDocument(prefab->root)) {
            error("expected a prefab, \"" + file + "\" is a scene file (" + kPrefabForm + ")");
            pop();
            return nullptr;
        }
        pop();
        // Queued fields point into this prefab's JSON, so the run holds it until the fields are
        // read, whatever happens to other owners.
        keepAlive_.push_back(prefab);
        GameObject* root = buildPrefabRoot(*prefab, parent, scene);
        // By now the scope and path are those of the outer file again, so an "id" on the instance
        // is registered there, and errors in overrides point to the instance.
        if (root) applyKeys(*root, j, true);
        return root;
    }

public:
    // Builds a prefab under its own scope and with an empty path, so messages and ids belong to
    // the prefab file, then restores the caller's place. instantiatePrefab and checkPrefab start
    // here directly; they hold the prefab themselves for the length of the run.
    GameObject* buildPrefabRoot(const Prefab& prefab, GameObject* parent, Scene* scene) {
        prefabStack_.push_back(prefab.path);
        Scope* saved = current_;
        auto savedPath = path_;
        current_ = &scopes_.emplace_back(Scope{prefab.path, {}});
        path_.clear();
        GameObject* root = nullptr;
        if (isSceneDocument(prefab.root)) // Instantiate or checkPrefab given a scene file
            error(std::string("expected a prefab, this is a scene file (") + kPrefabForm + ")");
        else
            root = build(prefab.root, parent, scene);
        current_ = saved;
        path_ = savedPath;
        prefabStack_.pop_back();
        return root;
    }

private:
    // Applies a description to an object, whether it was just created or came from a prefab. Only
    // keys that are present are touched, so an instance keeps the prefab's value for the rest. A
    // bad key is reported and the loop goes on, so one load can report several mistakes.
    void applyKeys(GameObject& go, const json& j, bool instance) {
        std::map<std::string, int> claimed; // type -> how many existing components were matched
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            const json& v = it.value();
            push(key);
            if (key == "prefab") {
                // handled by buildInstance
            } else if (key == "id") {
                // An empty id is refused. For a repeated id emplace keeps the first object, and
                // the second is reported.
                if (!v.is_string() || v.get<std::string>().empty())
                    expected("a non-empty string id", v);
                else if (!current_->ids.emplace(v.get<std::string>(), &go).second)
                    error("duplicate id \"" + v.get<std::string>() + "\"");
            } else if (key == "name") {
                if (!v.is_string())
                    expected("a string", v);
                else
                    go.name = v.get<std::string>();
            } else if (key == "tag") {
                if (!v.is_string())
                    expected("a string", v);
                else
                    go.tag = v.get<std::string>();
            } else if (key == "layer") {
                // A number must be a JSON integer in range: 9 is taken, while -1, 32 and 9.0 go on
                // to the error. A string must be the name of a known layer.
                if (v.is_number_integer() && v.get<long long>() >= 0 &&
                    v.get<long long>() < LayerMask::kCount)
                    go.setLayer(static_cast<int>(v.get<long long>()));
                else if (v.is_string() && LayerMask::NameToLayer(v.get<std::string>()) >= 0)
                    go.setLayer(LayerMask::NameToLayer(v.get<std::string>()));
                else
                    expected("a layer name or a number 0-31", v);
            } else if (key == "active") {
                if (!v.is_boolean())
                    expected("a boolean", v);
                else
                    go.SetActive(v.get<bool>());
            } else if (key == "position" || key == "scale") {
                glm::vec3 p;
                const bool position = key == "position";
                // Fills x, y and z through the address of x. The range is tested only after the
                // shape is right, and the transform is changed only when both hold.
                if (readFloats<3>(v, &p.x, *this, "an array of 3 numbers")) {
                    if (position && !isPositionValue(v))
                        expected("a position of 3 numbers, each within 100000 metres of 0", v);
                    else if (!position && !isScaleValue(v))
                        expected("a scale of 3 numbers, each not 0 and within 10000 of 0", v);
                    else if (position)
                        go.transform().setLocalPosition(p);
                    else
                        go.transform().setLocalScale(p);
                }
            } else if (key == "rotation") {
                glm::vec3 e;
                if (readFloats<3>(v, &e.x, *this, "an array of 3 Euler angles in degrees"))
                    go.transform().setLocalEulerAngles(e);
            } else if (key == "components") {
                readComponents(go, v, instance, claimed);
            } else if (key == "children") {
                readChildren(go, v, instance);
            } else if (key == "$src" && allowSource && v.is_number_unsigned()) {
                // Only a live copy accepts this key. In a file it falls through to the unknown key
                // error.
                copies[v.get<uint64_t>()] = &go;
            } else {
                error("unknown key \"" + key + "\"");
            }
            pop();
        }
    }

    // Finds or creates the component for each entry and queues the entry; no field is read here.
    // For an instance, claimed counts the entries already matched per type, so with two components
    // of a type the first entry takes the first and the second entry the second.
    void readComponents(GameObject& go, const json& list, bool instance,
                        std::map<std::string, int>& claimed) {
        if (!list.is_array()) {
            expected("an array of components", list);
            return;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            push(std::to_string(i));
            const json& e = list[i];
            if (!e.is_object() || !e.contains("type") || !e["type"].is_string()) {
                expected("a component {\"type\": name, fields...}", e);
                pop();
                continue;
            }
            const std::string typeName = e["type"].get<std::string>();
            const ComponentType* type = TypeRegistry::find(typeName);
            if (!type) {
                push("type");
                error("unknown component type \"" + typeName + "\"");
                pop();
                pop();
                continue;
            }
            Component* target = nullptr;
            if (instance) {
                int seen = 0;
                const int want = claimed[typeName];
                for (auto& c : go.components())
                    if (c->alive() && &c->type() == type && seen++ == want) {
                        target = c.get();
                        break;
                    }
                if (target) claimed[typeName]++;
            }
            if (!target) {
                // Asked only when a component has to be created, so a component that already
                // exists can be overridden even if its type has no factory.
                if (!type->factory) {
                    push("type");
                    error("component type \"" + typeName + "\" cannot be created from a file");
                    pop();
                    pop();
                    continue;
                }
                target = go.AddComponent(typeName);
            }
            // The path is copied because the run's own path changes with the next entry.
            fields_.push_back({target, &e, path_, current_});
            pop();
        }
    }

    // Builds each child, or, for an instance, overrides the existing child of that name. A child
    // that names a prefab is always a new object.
    void readChildren(GameObject& go, const json& list, bool instance) {
        if (!list.is_array()) {
            expected("an array of objects", list);
            return;
        }
        for (size_t i = 0; i < list.size(); ++i) {
            push(std::to_string(i));
            const json& e = list[i];
            GameObject* existing = nullptr;
            if (instance && e.is_object() && !e.contains("prefab") && e.contains("name") &&
                e["name"].is_string())
                if (Transform* t = go.transform().Find(e["name"].get<std::string>());
                    t && t->parent() == &go.transform())
                    existing = &t->gameObject();
            // Raised around the child so that deeper levels can tell they are not directly under a
            // top-level object. Only the outermost readChildren sees 0 again below and frees what
            // it has built.
            ++childLevel_;
            if (existing)
                applyKeys(*existing, e, true);
            else
                build(e, &go, go.scene());
            --childLevel_;
            if (childLevel_ == 0) releaseBuilt(e); // the children of a top-level object
            pop();
        }
    }

    // A deque, because current_, fields_ and refs_ hold pointers to its elements, and adding at
    // the end does not move those already there.
    std::deque<Scope> scopes_;
    Scope* current_;
    std::vector<std::string> path_;
    std::vector<PendingFields> fields_;
    std::vector<PendingRef> refs_;
    // Files of the prefabs now being built, outermost first.
    std::vector<std::string> prefabStack_;
    std::vector<std::shared_ptr<Prefab>> keepAlive_;
    // Errors from fields read early, held back so that errors in the objects themselves take
    // precedence.
    std::vector<std::string> fieldErrors_;
    int childLevel_ = 0; // depth below the object whose children are being read
};

} // namespace

bool isSceneDocument(const json& doc) {
    return doc.is_object() && doc.contains("objects") && doc["objects"].is_array();
}

namespace {

std::string joinErrors(const std::vector<std::string>& errors) {
    std::string s;
    for (auto& e : errors)
        s += (s.empty() ? "" : "\n") + e;
    return s;
}

// Writes a reference as an instance id, which has meaning only while the objects live; used for
// copies, not for files.
class CopyWriter final : public FieldWriter {
public:
    json reference(const GameObject* target) override {
        return target ? json{{"$uid", target->instanceId()}} : json(nullptr);
    }
};

// References to objects of the saved scene become "#o<N>" ids; others cannot be kept in a file.
class SaveWriter final : public FieldWriter {
public:
    // Must hold every object of the scene before the first describe call, since a field may refer
    // to an object written later.
    std::unordered_map<const GameObject*, std::string> ids;
    json reference(const GameObject* target) override {
        if (!target) return nullptr;
        auto it = ids.find(target);
        if (it != ids.end()) return "#" + it->second;
        Debug::LogWarning("Saving a scene: a reference to '" + target->name +
                          "' outside it is written as null");
        return nullptr;
    }
};

// Writes an object and its subtree in the form LoadRun::build reads. With save the object gets its
// file id, which must already be in ids, as at() throws otherwise; without it the instance id goes
// out as "$src".
json describe(const GameObject& go, FieldWriter& w, const SaveWriter* save = nullptr) {
    const Transform& t = go.transform();
    json j;
    if (save)
        j["id"] = save->ids.at(&go);
    else
        j["$src"] = go.instanceId();
    j["name"] = go.name;
    j["tag"] = go.tag;
    j["layer"] = go.layer();
    j["active"] = go.activeSelf();
    j["position"] = {t.localPosition().x, t.localPosition().y, t.localPosition().z};
    // Euler angles come back from the quaternion with float noise (280 reads as 280.00003, 0 as -0):
    // thousandths of a degree keep a saved file stable across save and reload.
    const glm::vec3 e = t.localEulerAngles();
    auto angle = [](float v) {
        double d = std::round(static_cast<double>(v) * 1000.0) / 1000.0;
        // Rounding can reach a full turn: 359.9997 becomes 360 and is written as 0.
        if (d >= 360.0) d -= 360.0;
        // Negative zero compares equal to zero, so this writes it as plain 0.
        return d == 0.0 ? 0.0 : d;
    };
    j["rotation"] = {angle(e.x), angle(e.y), angle(e.z)};
    j["scale"] = {t.localScale().x, t.localScale().y, t.localScale().z};
    json comps = json::array();
    for (auto& c : go.components()) {
        if (!c->alive()) continue;
        const ComponentType& type = c->type();
        // The loader would refuse to create such a component and fail the whole load, so it is
        // left out here with a warning.
        if (!type.factory) {
            Debug::LogWarning("Instantiate: " + type.name + " on '" + go.name +
                              "' is not registered and is not copied");
            continue;
        }
        json ce;
        ce["type"] = type.name;
        for (auto& f : fieldsOf(type))
            ce[f.name] = f.write(*c, w);
        comps.push_back(std::move(ce));
    }
    j["components"] = std::move(comps);
    json children = json::array();
    for (Transform* c : t.children())
        if (c->gameObject().alive() && !c->gameObject().isPendingDestroy())
            children.push_back(describe(c->gameObject(), w, save));
    j["children"] = std::move(children);
    return j;
}

// Runs the three passes of a run whose objects are already built; false with errors on failure.
bool finish(LoadRun& run) {
    // Reading fields is what queues the references, so this order is fixed. Errors from building
    // skip both passes, and errors in fields skip the references.
    if (run.errors.empty()) run.loadFields();
    if (run.errors.empty()) run.resolveReferences();
    return run.errors.empty();
}

// Shared by prefabs and live copies. The build callback makes the objects and attaches them to the
// parent; everything up to the final placement happens inside one World batch.
GameObject* instantiateRun(LoadRun& run, const std::function<GameObject*(LoadRun&)>& build, Transform* parent,
                           const glm::vec3* position, const glm::quat* rotation) {
    World::beginBatch();
    GameObject* root = build(run);
    const bool ok = root && finish(run);
    if (!ok) {
        // The half-made objects are removed before the batch ends, so none of them is left for
        // endBatch to start.
        if (root) DestroyImmediate(root);
        World::endBatch();
        Debug::LogError("Instantiate failed:\n" + joinErrors(run.errors));
        return nullptr;
    }
    (void)parent;
    // Set after the fields and before the batch ends, so it replaces the root's own value and is
    // in place when Awake runs.
    if (position) root->transform().setPosition(*position);
    if (rotation) root->transform().setRotation(*rotation);
    World::endBatch();
    return root;
}

} // namespace

namespace {
// Builds every top-level object into the active scene and finishes the run. On failure it destroys
// nothing itself; the objects are left to the batch the caller has opened. The owned flag allows
// the document to be emptied along the way.
bool loadSceneDocument(const json& doc, const std::string& fileName, std::string& error, bool owned) {
    LoadRun run(fileName);
    run.releaseAsBuilt = owned;
    if (!doc.is_object()) {
        run.expected("a scene {\"name\": ..., \"objects\": [...]}", doc);
    } else {
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            run.push(it.key());
            if (it.key() == "name") {
                if (!it.value().is_string()) run.expected("a string", it.value());
            } else if (it.key() == "objects") {
                if (!it.value().is_array())
                    run.expected("an array of objects", it.value());
                else
                    for (size_t i = 0; i < it.value().size(); ++i) {
                        run.push(std::to_string(i));
                        if (GameObject* go =
                                run.build(it.value()[i], nullptr, SceneManager::GetActiveScene()))
                            run.roots.push_back(go);
                        // The children were freed one by one inside build; this reads the
                        // remaining fields of the top-level object and frees the rest of it.
                        run.releaseBuilt(it.value()[i]);
                        run.pop();
                    }
            } else {
                run.error("unknown key \"" + it.key() + "\"");
            }
            run.pop();
        }
    }
    // Has to come before finish, which would otherwise see no errors and resolve references after
    // a failed field.
    run.takeFieldErrors();
    if (finish(run)) return true;
    error = joinErrors(run.errors);
    return false;
}
} // namespace

bool SceneLoader::loadScene(const json& doc, const std::string& fileName, std::string& error) {
    // The document belongs to the caller, so it must be left whole.
    return loadSceneDocument(doc, fileName, error, false);
}

bool SceneLoader::loadSceneFile(const std::string& relativePath, std::string& error) {
    if (!isSafeContentPath(relativePath)) {
        error = relativePath + ": not a path inside the content folder";
        return false;
    }
    auto doc = readJsonFile(Paths::content(relativePath), relativePath, error);
    if (!doc) return false;
    // The document was read here and is not used afterwards, so the run may free it piece by
    // piece.
    return loadSceneDocument(*doc, relativePath, error, true);
}

SceneManager::Builder SceneLoader::fileBuilder(const std::string& relativePath) {
    // The path is captured by value because the builder is called after this function has
    // returned. The Scene argument is not used: objects go into the active scene, which must
    // already be the one being loaded.
    return [relativePath](Scene&, std::string& error) { return loadSceneFile(relativePath, error); };
}

// Checks the whole list before installing it, and setBuildList comes last, so an error leaves the
// SceneManager's scene list as it was.
bool SceneLoader::installBuildList(const std::string& relativePath, std::string& error) {
    auto doc = readJsonFile(Paths::content(relativePath), relativePath, error);
    if (!doc) return false;
    const json& d = *doc;
    if (!d.is_object() || !d.contains("scenes") || !d["scenes"].is_array() || d["scenes"].empty()) {
        error = relativePath + ": /scenes: expected a non-empty array of {\"name\", \"file\"}";
        return false;
    }
    std::vector<std::string> names;
    std::map<std::string, std::string> files;
    for (size_t i = 0; i < d["scenes"].size(); ++i) {
        const json& s = d["scenes"][i];
        if (!s.is_object() || !s.contains("name") || !s["name"].is_string() || !s.contains("file") ||
            !s["file"].is_string() || !isSafeContentPath(s["file"].get<std::string>())) {
            error = relativePath + ": /scenes/" + std::to_string(i) +
                    ": expected {\"name\": string, \"file\": path inside the content folder}";
            return false;
        }
        names.push_back(s["name"].get<std::string>());
        // If a name occurs twice, the later file replaces the earlier one in the map.
        files[names.back()] = s["file"].get<std::string>();
    }
    if (d.contains("layers")) {
        if (!d["layers"].is_object()) {
            error = relativePath + ": /layers: expected an object {\"<number>\": name}";
            return false;
        }
        for (auto it = d["layers"].begin(); it != d["layers"].end(); ++it) {
            // A key that is not a whole number becomes -1 and fails the range test below. So does
            // "7", as user layers start at 8.
            const int layer = parseWhole<int>(it.key()).value_or(-1);
            if (layer < 8 || layer >= LayerMask::kCount || !it.value().is_string()) {
                error = relativePath + ": /layers/" + it.key() +
                        ": expected a user layer number 8-31 with a name";
                return false;
            }
            LayerMask::SetLayerName(layer, it.value().get<std::string>());
        }
    }
    // The map is captured by value, since the lookup outlives this call. An unknown name gives an
    // empty Builder.
    SceneManager::setBuildList(names, [files](const std::string& name) -> SceneManager::Builder {
        auto it = files.find(name);
        return it == files.end() ? SceneManager::Builder{} : fileBuilder(it->second);
    });
    return true;
}

bool SceneLoader::checkPrefab(const std::string& relativePath, std::string& error) {
    auto prefab = Prefab::load(relativePath);
    if (!prefab) {
        // A failed load gives only null, so the file is read again for the message that says why.
        readJsonFile(Paths::content(relativePath), relativePath, error);
        return false;
    }
    LoadRun run(relativePath);
    World::beginBatch();
    GameObject* root = run.buildPrefabRoot(*prefab, nullptr, SceneManager::GetActiveScene());
    const bool ok = root && finish(run);
    if (root) DestroyImmediate(root);
    // Aborted instead of ended, because the objects were made only to find errors and must not be
    // started.
    World::abortBatch();
    if (!ok) error = joinErrors(run.errors);
    return ok;
}

namespace {
// Passes the prefab to the run without copying it, so the caller has to keep it alive until this
// returns.
GameObject* instantiatePrefab(const Prefab& prefab, Transform* parent, const glm::vec3* position,
                              const glm::quat* rotation) {
    LoadRun run(prefab.path);
    return instantiateRun(
        run,
        [&](LoadRun& r) {
            return r.buildPrefabRoot(prefab, parent ? &parent->gameObject() : nullptr,
                                     SceneManager::GetActiveScene());
        },
        parent, position, rotation);
}
} // namespace

GameObject* Instantiate(const Prefab& prefab, Transform* parent) {
    return instantiatePrefab(prefab, parent, nullptr, nullptr);
}

GameObject* Instantiate(const Prefab& prefab, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
    return instantiatePrefab(prefab, parent, &position, &rotation);
}

json describeObject(const GameObject& object) {
    CopyWriter w;
    return describe(object, w);
}

// Gives out all ids in a first walk and writes the objects in a second, so references can point
// forward as well as back.
json SceneLoader::saveScene(const Scene& scene) {
    SaveWriter w;
    const std::vector<GameObject*> roots = scene.rootObjects();
    // Roots and children are pushed in reverse, so they are popped in scene order, parents before
    // children. Root A with children B and C, followed by root D, gives A "o1", B "o2", C "o3" and
    // D "o4".
    std::vector<const GameObject*> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
        const GameObject* go = stack.back();
        stack.pop_back();
        w.ids.emplace(go, "o" + std::to_string(w.ids.size() + 1));
        const auto& children = go->transform().children();
        for (auto c = children.rbegin(); c != children.rend(); ++c)
            stack.push_back(&(*c)->gameObject());
    }
    json objects = json::array();
    for (GameObject* root : roots)
        if (!root->isPendingDestroy()) objects.push_back(describe(*root, w, &w));
    return json{{"name", scene.name()}, {"objects", std::move(objects)}};
}

namespace {
// Copies a live object by describing it and building the description. The root keeps its local
// position under the new parent unless a position is given.
GameObject* copyLive(const GameObject& original, Transform* parent, const glm::vec3* position,
                     const glm::quat* rotation) {
    // Queued fields point into this description, so it has to live until instantiateRun returns.
    const json desc = describeObject(original);
    // There is no file here, so this text stands in its place at the start of each error message.
    LoadRun run("copy of '" + original.name + "'");
    run.allowSource = true;
    // Under a parent the copy joins the parent's scene, which need not be the active one.
    Scene* scene = parent ? parent->gameObject().scene() : SceneManager::GetActiveScene();
    return instantiateRun(
        run, [&](LoadRun& r) { return r.build(desc, parent ? &parent->gameObject() : nullptr, scene); },
        parent, position, rotation);
}
} // namespace

GameObject* Instantiate(const GameObject& original, Transform* parent) {
    GameObject* copy = copyLive(original, parent, nullptr, nullptr);
    // The suffix is added after the batch has ended, so anything the batch runs still sees the
    // original name.
    if (copy) copy->name = original.name + "(Clone)";
    return copy;
}

GameObject* Instantiate(const GameObject& original, const glm::vec3& position, const glm::quat& rotation,
                        Transform* parent) {
    GameObject* copy = copyLive(original, parent, &position, &rotation);
    if (copy) copy->name = original.name + "(Clone)";
    return copy;
}

} // namespace engine
