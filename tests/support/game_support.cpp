// The game's test programs: the game's component types, and its preferences dropped between tests.
#include "game/progress/preferences.hpp"
#include "game/register.hpp"
#include "support/engine_fixture.hpp"

namespace testing_support {

void programSetUp() {
    game::registerComponents();
}

void programTearDown() {
    game::Preferences::ResetInstanceForTests();
}

} // namespace testing_support
