/*
 * Turns refused calls and exceptions from component callbacks into error lines in the log.
 */
#include "platform/core/misuse.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "platform/core/component.hpp"
#include "platform/core/component_type.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"

namespace engine {

void detail::misuse(const std::string& why) {
    // Logged before the abort, so the sinks still get the reason.
    Debug::LogError(why);
#ifndef NDEBUG
    std::fprintf(stderr, "Refused: %s\n", why.c_str());
    std::abort();
#endif
}

void reportCallbackException(const Component& c, std::string_view callback, std::string_view detail) {
    std::string line = "Exception in " + c.type().name + "." + std::string(callback) + std::string(detail) +
                       " on '" + c.gameObject().name + "'";
    try {
        // Rethrows the exception being handled to find its type; with none in flight this would
        // end the program.
        throw;
    } catch (const std::exception& e) {
        line += ": ";
        line += e.what();
    } catch (...) {
    }
    Debug::LogError(line);
}

} // namespace engine
