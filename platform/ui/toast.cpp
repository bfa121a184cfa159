#include "platform/ui/toast.hpp"

#include "platform/core/scene.hpp"
#include "platform/core/time.hpp"

namespace engine {

namespace {
std::string toastText;
double toastUntil = 0;
unsigned long long toastScene = 0; // the scene load the message belongs to
const std::string kNone;
constexpr double kFadeSeconds = 0.3;
} // namespace

void Toast::show(std::string text, double seconds) {
    toastText = std::move(text);
    toastUntil = Time::unscaledTime() + seconds;
    toastScene = SceneManager::loadCount();
}

const std::string& Toast::current(float* alpha) {
    const double left = toastUntil - Time::unscaledTime();
    // A message belongs to the screen it was shown on: it ends when another scene loads.
    if (toastText.empty() || left <= 0 || toastScene != SceneManager::loadCount()) {
        if (alpha) *alpha = 0.0f;
        return kNone;
    }
    if (alpha) *alpha = left >= kFadeSeconds ? 1.0f : static_cast<float>(left / kFadeSeconds);
    return toastText;
}

void Toast::clear() {
    toastText.clear();
    toastUntil = 0;
}

} // namespace engine
