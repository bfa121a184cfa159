#pragma once
// Keeps the first object that carries it alive across scene loads; every later carrier, in any scene,
// destroys its own object right after creation. One flag for all carriers, for the whole run.
#include "platform/core/component.hpp"
#include "platform/data/registry.hpp"

namespace game {

class DontDestroyOnLoad : public engine::Component {
public:
    inline static bool created = false; // memory only; tests set it back to false

    void Awake() override;
    static void reflect(engine::TypeBuilder<DontDestroyOnLoad>&) {}
};

} // namespace game
