// Validates every scene and prefab file under the content folder with the real loader, animation
// clips (*.clip.json) and animator controllers (*.controller.json) with their readers, and every
// other JSON file for syntax. Prints one line per problem; exits 1 when there is any.
#include <CLI/CLI.hpp>

#include <filesystem>
#include <iostream>

#include "game/register.hpp"
#include "platform/anim/anim.hpp"
#include "platform/core/log.hpp"
#include "platform/core/paths.hpp"
#include "platform/core/world.hpp"
#include "platform/data/json_file.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/engine.hpp"
#include "platform/physics/physics.hpp"

namespace fs = std::filesystem;

namespace {
bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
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

    int problems = 0, files = 0;
    std::string error;
    if (!engine::SceneLoader::installBuildList("build.json", error)) {
        std::cout << error << "\n";
        ++problems;
    }
    std::vector<fs::path> paths;
    for (auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file() && e.path().extension() == ".json") paths.push_back(e.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& p : paths) {
        const std::string rel = fs::relative(p, root).generic_string();
        ++files;
        error.clear();
        bool ok;
        if (rel.rfind("scenes/", 0) == 0) {
            engine::World::beginBatch();
            ok = engine::SceneLoader::loadSceneFile(rel, error);
            engine::World::abortBatch();
        } else if (rel.rfind("prefabs/", 0) == 0) {
            ok = engine::SceneLoader::checkPrefab(rel, error);
        } else if (endsWith(rel, ".clip.json")) {
            ok = engine::AnimationClip::load(rel, &error) != nullptr;
        } else if (endsWith(rel, ".controller.json")) {
            ok = engine::AnimatorController::load(rel, &error) != nullptr;
        } else if (rel == "settings/physics.json") {
            ok = engine::Physics::checkSettings(rel, error);
        } else {
            ok = engine::readJsonFile(p.string(), rel, error).has_value();
        }
        engine::World::reset();
        if (!ok) {
            std::cout << error << "\n";
            ++problems;
        }
    }
    std::cout << files << " files checked, " << problems << " with problems\n";
    return problems ? 1 : 0;
}
