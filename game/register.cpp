/*
 * Registers the component types of the engine, the ad layer, the flow code and the combat code, in
 * that order.
 */
#include "game/register.hpp"

#include "ads/register.hpp"
#include "platform/ui/ui.hpp"

namespace game {

void registerFlowComponents();   // game/flow
void registerCombatComponents(); // game/combat

void registerComponents() {
    static bool done = false;
    if (done) return;
    // Set before the calls, so a nested call returns at once.
    done = true;
    engine::registerBuiltinComponents();
    ads::registerComponents();
    registerFlowComponents();
    registerCombatComponents();
}

} // namespace game
