// Validates every scene and prefab file under the content folder with the real loader, animation
// clips (*.clip.json) and animator controllers (*.controller.json) with their readers, the settings
// files with the readers the game uses, and every other JSON file for syntax. Also checks that each
// entry of the build list names a scene file that exists, and that no scene or prefab names a scene file
// where a prefab belongs. Prints one line per problem; exits 1 when there is any.
//
// Warnings raised while a file is checked (such as a number without a name for a setting whose other
// values have a meaning) are printed as "warning: <file>: <text>" and do not fail the run.
//
// In a scene with a LevelManager, each level root must carry walkable geometry (a collider or a mesh on
// the "Floor" layer somewhere under it) and, when the manager places the player, have a spawn point; each
// selectable soldier (a child of PlayerManager's playerParent) must carry a Camera, or the 3D view stays
// black. content/levels.json, which make_levels.py writes for the bot and the tests, must agree with the
// scene on the level count and each level's mission, so it cannot drift from what the game plays.
//
// A refused settings file (settings/mediation.json, settings/ads_sim.json, settings/physics.json) is a
// problem here like a refused scene, so a build with one never ships.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <set>

#include "ads/mediation/mediation_settings.hpp"
#include "game/combat/missions.hpp"
#include "game/combat/player.hpp"
#include "game/flow/level_manager.hpp"
#include "game/register.hpp"
#include "platform/anim/anim.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/world.hpp"
#include "platform/data/assets.hpp"
#include "platform/data/json_file.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/engine.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/mesh_renderer.hpp"
#include "platform/services/simulated_ads_settings.hpp"

namespace fs = std::filesystem;
using engine::isSceneDocument;
using engine::kPrefabForm;
using nlohmann::json;

namespace {
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string quoted(const std::string& s) {
    return json(s).dump();
}

// Each build list entry names a scene file that exists; entries outside scenes/ (which the walk below
// does not load as scenes) are loaded here. The list's own form is checked by installBuildList.
void checkBuildEntries(const fs::path& root, std::vector<std::string>& problems) {
    std::set<std::string> loadedHere;
    std::string error;
    auto doc = engine::readJsonFile((root / "build.json").string(), "build.json", error);
    if (!doc || !doc->is_object() || !(*doc)["scenes"].is_array()) return;
    const json& scenes = (*doc)["scenes"];
    for (size_t i = 0; i < scenes.size(); ++i) {
        const json& e = scenes[i];
        if (!e.is_object() || !e.contains("file") || !e["file"].is_string()) continue;
        const std::string file = e["file"].get<std::string>();
        if (!engine::isSafeContentPath(file)) continue;
        const std::string where = "build.json: /scenes/" + std::to_string(i) + "/file: ";
        std::error_code ec;
        const fs::file_status st = fs::status(root / file, ec);
        if (!fs::exists(st)) {
            problems.push_back(where + "expected a scene file, " + quoted(file) + " does not exist");
        } else if (fs::is_directory(st)) {
            problems.push_back(where + "expected a scene file, " + quoted(file) + " is a folder");
        } else if (!fs::is_regular_file(st)) {
            problems.push_back(where + "expected a scene file, " + quoted(file) + " is not a regular file");
        } else if (auto scene = engine::readJsonFile((root / file).string(), file, error);
                   scene && !isSceneDocument(*scene)) {
            problems.push_back(where + "expected a scene file, " + quoted(file) +
                               " is not one (a scene lists its \"objects\")");
        } else if (file.rfind("scenes/", 0) != 0 && loadedHere.insert(file).second) {
            engine::World::beginBatch();
            if (!engine::SceneLoader::loadSceneFile(file, error)) problems.push_back(error);
            engine::World::abortBatch();
            engine::World::reset();
        }
    }
}

// Every string of a scene or prefab document that names a scene file of the content folder: no field
// and no prefab instance takes a scene, so each one is a prefab path pointing at the wrong kind of file.
void findScenePaths(const json& j, const std::string& pointer, const fs::path& root, const std::string& rel,
                    std::vector<std::string>& problems) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it)
            findScenePaths(it.value(), pointer + "/" + it.key(), root, rel, problems);
    } else if (j.is_array()) {
        for (size_t i = 0; i < j.size(); ++i)
            findScenePaths(j[i], pointer + "/" + std::to_string(i), root, rel, problems);
    } else if (j.is_string()) {
        const std::string path = j.get<std::string>();
        if (!endsWith(path, ".json") || !engine::isSafeContentPath(path) || path == rel) return;
        std::error_code ec;
        if (!fs::is_regular_file(root / path, ec)) return;
        std::string error;
        auto doc = engine::readJsonFile((root / path).string(), path, error);
        if (doc && isSceneDocument(*doc))
            problems.push_back(rel + ": " + pointer + ": expected a prefab, " + quoted(path) +
                               " is a scene file (" + kPrefabForm + ")");
    }
}
// The prefab file an object of the loaded scene is made from, found in the scene document by the names
// of its parents ("" when the document gives it no prefab).
std::string prefabOf(const json& doc, const engine::GameObject& go) {
    std::vector<const std::string*> names;
    for (const engine::Transform* t = &go.transform(); t; t = t->parent())
        names.push_back(&t->gameObject().name);
    const json* level = doc.is_object() && doc.contains("objects") ? &doc["objects"] : nullptr;
    const json* at = nullptr;
    for (auto name = names.rbegin(); name != names.rend() && level && level->is_array(); ++name) {
        at = nullptr;
        for (const json& o : *level)
            if (o.is_object() && o.value("name", "") == **name) at = &o;
        level = at && at->contains("children") ? &(*at)["children"] : nullptr;
        if (!at) return "";
    }
    return at && at->contains("prefab") && (*at)["prefab"].is_string() ? (*at)["prefab"].get<std::string>()
                                                                       : "";
}

bool hasWalkableFloor(engine::GameObject& root, int floorLayer) {
    std::vector<engine::Transform*> open{&root.transform()};
    while (!open.empty()) {
        engine::GameObject& go = open.back()->gameObject();
        open.pop_back();
        if (floorLayer >= 0 && go.layer() == floorLayer) {
            if (go.GetComponent<engine::Collider>()) return true;
            for (const engine::MeshFilter* f : go.GetComponents<engine::MeshFilter>())
                if (f->sharedMesh()) return true;
        }
        for (engine::Transform* child : go.transform().children())
            open.push_back(child);
    }
    return false;
}

// The level checks of a loaded scene (see the top of this file); `rel` is the scene's file.
void checkLevels(const fs::path& root, const std::string& rel, std::vector<std::string>& problems) {
    const auto managers = engine::FindObjectsOfType<game::LevelManager>(true);
    if (managers.empty()) return;
    const int floorLayer = engine::LayerMask::NameToLayer("Floor");
    std::vector<int> missions; // per level, its MissionAI's mission; INT_MIN where it has none
    const game::LevelManager& lm = *managers.front();
    for (size_t k = 0; k < lm.Levels.size(); ++k) {
        const std::string level = "level " + std::to_string(k + 1);
        engine::GameObject* levelRoot = lm.Levels[k].get();
        missions.push_back(std::numeric_limits<int>::min());
        if (!levelRoot) {
            problems.push_back(rel + ": " + level + ": expected a level root, the entry is empty");
            continue;
        }
        const std::string named = level + " (" + json(levelRoot->name).dump() + ")";
        if (!hasWalkableFloor(*levelRoot, floorLayer))
            problems.push_back(
                rel + ": " + named +
                ": expected a walkable floor, no collider or mesh on the \"Floor\" layer under it");
        if (lm.respawnPlayer && (k >= lm.playerSpawns.size() || !lm.playerSpawns[k]))
            problems.push_back(rel + ": " + named + ": expected a spawn point, playerSpawns has none for it");
        if (const auto* ai = levelRoot->GetComponent<game::MissionAI>())
            missions.back() = static_cast<int>(ai->mission);
    }
    std::string error;
    std::optional<json> doc;
    for (const game::PlayerManager* pm : engine::FindObjectsOfType<game::PlayerManager>(true)) {
        if (!pm->playerParent) continue;
        const auto& soldiers = pm->playerParent->transform().children();
        for (size_t k = 0; k < soldiers.size(); ++k) {
            engine::GameObject& soldier = soldiers[k]->gameObject();
            if (soldier.GetComponentInChildren<engine::Camera>(true)) continue;
            if (!doc) doc = engine::readJsonFile((root / rel).string(), rel, error);
            const std::string prefab = doc ? prefabOf(*doc, soldier) : "";
            problems.push_back(
                (prefab.empty() ? rel : prefab) + ": selectable soldier " + std::to_string(k) + " (" +
                json(soldier.name).dump() +
                "): expected a Camera among its children, the 3D view stays black without one");
        }
    }
    // The level summary written for the bot and the tests agrees with the scene.
    std::error_code ec;
    if (!fs::is_regular_file(root / "levels.json", ec)) return;
    auto summary = engine::readJsonFile((root / "levels.json").string(), "levels.json", error);
    if (!summary) return; // the walk reports the syntax
    const json* levels =
        summary->is_object() && summary->contains("levels") ? &(*summary)["levels"] : nullptr;
    if (!levels || !levels->is_array()) {
        problems.push_back("levels.json: /levels: expected an array of the levels of " + rel);
        return;
    }
    if (levels->size() != missions.size()) {
        problems.push_back("levels.json: /levels: expected " + std::to_string(missions.size()) +
                           " levels as in " + rel + ", it lists " + std::to_string(levels->size()));
        return;
    }
    for (size_t k = 0; k < missions.size(); ++k) {
        const json& entry = (*levels)[k];
        const json* index =
            entry.is_object() && entry.contains("missionIndex") ? &entry["missionIndex"] : nullptr;
        if (!index || !index->is_number_integer() || index->get<long long>() != missions[k])
            problems.push_back("levels.json: /levels/" + std::to_string(k) + "/missionIndex: expected " +
                               (missions[k] == std::numeric_limits<int>::min()
                                    ? std::string("no mission, level ") + std::to_string(k + 1) + " of " +
                                          rel + " has no MissionAI"
                                    : std::to_string(missions[k]) + ", the mission of level " +
                                          std::to_string(k + 1) + " in " + rel) +
                               (index ? ", it gives " + index->dump() : ", it gives none"));
    }
}
} // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Checks the scene, prefab and settings files of the content folder."};
    std::string contentDir;
    cli.add_option("--content", contentDir, "Content folder (default: the game's)")
        ->check(CLI::ExistingDirectory);
    CLI11_PARSE(cli, argc, argv);

    engine::HeadlessOptions options;
    options.contentDir = contentDir;
    engine::Engine::initHeadless(options);
    game::registerComponents();
    const fs::path root = engine::Paths::contentDir();

    int files = 0;
    std::vector<std::string> problems;
    std::string error;
    if (!engine::SceneLoader::installBuildList("build.json", error))
        problems.push_back(error);
    else
        checkBuildEntries(root, problems);

    auto capture = std::make_shared<engine::CaptureSink>();
    engine::Debug::addSink(capture);
    std::vector<std::string> warnings;

    std::vector<fs::path> paths;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".json") paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
        const std::string rel = fs::relative(p, root).generic_string();
        ++files;
        error.clear();
        capture->clear();
        bool ok;
        const bool scene = rel.rfind("scenes/", 0) == 0, prefab = rel.rfind("prefabs/", 0) == 0;
        if (scene || prefab) {
            if (auto doc = engine::readJsonFile(p.string(), rel, error)) {
                findScenePaths(*doc, "", root, rel, problems);
                if (prefab && isSceneDocument(*doc)) {
                    problems.push_back(rel + ": expected a prefab, this is a scene file (" + kPrefabForm +
                                       ")");
                    continue;
                }
            }
            error.clear();
        }
        if (scene) {
            engine::World::beginBatch();
            ok = engine::SceneLoader::loadSceneFile(rel, error);
            if (ok) checkLevels(root, rel, problems);
            engine::World::abortBatch();
        } else if (prefab) {
            ok = engine::SceneLoader::checkPrefab(rel, error);
        } else if (endsWith(rel, ".clip.json")) {
            ok = engine::AnimationClip::load(rel, &error) != nullptr;
        } else if (endsWith(rel, ".controller.json")) {
            ok = engine::AnimatorController::load(rel, &error) != nullptr;
        } else if (rel == "settings/physics.json") {
            ok = engine::Physics::checkSettings(rel, error);
        } else if (rel == "settings/mediation.json") {
            ok = ads::MediationSettings::loadFile(rel, error).has_value();
        } else if (rel == "settings/ads_sim.json") {
            auto doc = engine::readJsonFile(p.string(), rel, error);
            ok = doc && engine::SimulatedAdsSettings::fromJson(*doc, rel, error).has_value();
        } else {
            ok = engine::readJsonFile(p.string(), rel, error).has_value();
        }
        engine::World::reset();
        if (!ok) problems.push_back(error);
        std::set<std::string> seen;
        for (const engine::LogLine& l : capture->lines())
            if (l.level == engine::LogLevel::Warning && seen.insert(l.text).second)
                warnings.push_back("warning: " + rel + ": " + l.text);
    }
    engine::Debug::removeSink(capture);
    for (const std::string& line : warnings)
        std::cout << line << "\n";
    for (const std::string& line : problems)
        std::cout << line << "\n";
    std::cout << files << " files checked, " << problems.size() << " with problems\n";
    return problems.empty() ? 0 : 1;
}
