#pragma once
// For tests of the shipped game screen that are not about the briefing: every level counts as played
// before, so no briefing opens by itself (and stands the game still) when a level starts.
#include "game/flow/briefing.hpp"
#include "platform/store/key_value_store.hpp"

namespace testing_support {

inline void markBriefingsSeen() {
    for (int level = 1; level <= 10; ++level)
        engine::KeyValueStore::Default().SetInt(game::MissionUI::briefingSeenKey(level), 1);
}

} // namespace testing_support
