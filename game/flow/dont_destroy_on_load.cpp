/*
 * The shared flag is tested before it is set, so the first carrier persists and later ones destroy
 * themselves.
 */
#include "game/flow/dont_destroy_on_load.hpp"

#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"

namespace game {

void DontDestroyOnLoad::Awake() {
    engine::Debug::Log("Dont destroy : " + gameObject().name);
    if (created) {
        engine::Destroy(&gameObject());
        return;
    }
    engine::DontDestroyOnLoad(gameObject());
    created = true;
}

} // namespace game
