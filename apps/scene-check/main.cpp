// Validates every scene and prefab file under the content folder with the real loader, animation
// clips (*.clip.json) and animator controllers (*.controller.json) with their readers, the settings
// files with the readers the game uses, and every other JSON file for syntax. Also checks that each
// entry of the build list names a scene file that exists, and that no scene or prefab names a scene file
// where a prefab belongs. Prints one line per problem; exits 1 when there is any.
//
// Warnings raised while a file is checked (such as a number without a name for a setting whose other
// values have a meaning) are printed as "warning: <file>: <text>" and do not fail the run.
//
// A refused settings file (settings/mediation.json, settings/ads_sim.json, settings/physics.json) is a
// problem here like a refused scene, so a build with one never ships.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>
#include <set>

#include "ads/mediation/mediation_settings.hpp"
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
#include "platform/services/simulated_ads_settings.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string quoted(const std::string& s) {
    return json(s).dump();
}

// A scene document lists its top-level objects under "objects"; a prefab is one object.
bool isSceneDocument(const json& d) {
    return d.is_object() && d.contains("objects") && d["objects"].is_array();
}

const char* const kPrefabForm =
    "a scene lists its \"objects\"; a prefab is one object with \"name\", \"components\" and \"children\"";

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
