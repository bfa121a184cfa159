// Feeds arbitrary bytes through the scene file reader and loader: every input must be accepted or
// refused with a message, never crash, and leave nothing behind when refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/register.hpp"
#include "platform/core/world.hpp"
#include "platform/data/json_file.hpp"
#include "platform/data/scene_loader.hpp"
#include "platform/engine.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = [] {
        engine::Engine::initHeadless();
        game::registerComponents();
        return true;
    }();
    (void)ready;
    std::string error;
    auto doc =
        engine::parseJsonText(std::string(reinterpret_cast<const char*>(data), size), "fuzz.json", error);
    if (!doc) return 0;
    engine::World::beginBatch();
    const bool ok = engine::SceneLoader::loadScene(*doc, "fuzz.json", error);
    if (ok)
        engine::World::endBatch();
    else
        engine::World::abortBatch();
    if (!ok && engine::World::objectCount() != 0) std::abort(); // a refused file leaves nothing
    engine::World::reset();
    return 0;
}
