#pragma once
// Level set-up of the game scene: on the first frame switches on the chosen level's root (and, on
// phones, every other root off) and places the player at that level's spawn point. The length of
// `Levels` is the game's level count.
#include <vector>

#include "platform/core/component.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/roster.hpp"
#include "platform/data/registry.hpp"

namespace game {

class LevelManager : public engine::Component {
public:
    std::vector<engine::Ref<engine::GameObject>> Levels; // index k holds level k + 1
    engine::Ref<engine::GameObject> Player;
    bool respawnPlayer = false;
    std::vector<engine::Ref<engine::GameObject>> playerSpawns; // indexed like Levels
    int curLevel = 0;                                          // level being set up, 1-based
    bool testLevel = false;                                    // developer switch, ignored on phones
    int testLevelNum = 1;

    int levelCount() const { return static_cast<int>(Levels.size()); }

    void Start() override;
    static void reflect(engine::TypeBuilder<LevelManager>& t);

private:
    engine::Roster<LevelManager>::Entry rosterEntry_{this}; // listed while it lives
};

} // namespace game
