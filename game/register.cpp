#include "game/register.hpp"

#include "ads/register.hpp"
#include "platform/ui/ui.hpp"

namespace game {

void registerFlowComponents(); // game/flow

void registerComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    engine::registerBuiltinComponents();
    ads::registerComponents();
    registerFlowComponents();
}

} // namespace game
