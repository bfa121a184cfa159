#include "ads/register.hpp"

namespace ads {

void registerComponents() {
    static bool done = false;
    if (done) return;
    done = true;
}

} // namespace ads
