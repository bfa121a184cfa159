#include "game/register.hpp"

#include "ads/register.hpp"

namespace game {

void registerComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    ads::registerComponents();
}

} // namespace game
