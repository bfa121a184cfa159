/*
 * Keeps one process-wide settings object; reset assigns defaults into it, so references from
 * current() stay valid.
 */
#include "platform/render/render_settings.hpp"

namespace engine {

RenderSettings& RenderSettings::current() {
    static RenderSettings s;
    return s;
}

void RenderSettings::reset() {
    current() = RenderSettings{};
}

} // namespace engine
