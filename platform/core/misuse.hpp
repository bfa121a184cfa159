#pragma once
// Reporting faults in one way each.
//
// refuseUnless: misuse that data can cause (a layer index from a file, an input slot from a mapping, a
// fixed step of zero). In a debug build the program stops there, with the reason on stderr, where the
// fault is easiest to find; in a release build the call is refused and the reason logged as an error.
// The reason is built only when the check fails:
//   if (!refuseUnless(ok, [&] { return "Layer " + std::to_string(layer) + " is out of range"; })) return;
//
// reportCallbackException: called from a catch block around a component's callback, logs whatever was
// thrown as "Exception in <Type>.<callback><detail> on '<object>': <what>" (without ": <what>" for
// something that is not a std::exception); guardCallback runs a callback that way.
#include <string>
#include <string_view>
#include <utility>

namespace engine {

class Component;

namespace detail {
// Logs `why` as an error; in a debug build also writes it to stderr and aborts.
void misuse(const std::string& why);
} // namespace detail

template <class Why> bool refuseUnless(bool ok, Why&& why) {
    if (ok) [[likely]]
        return true;
    detail::misuse(std::string(std::forward<Why>(why)()));
    return false;
}

void reportCallbackException(const Component& c, std::string_view callback, std::string_view detail = {});

template <class Fn>
void guardCallback(const Component& c, std::string_view callback, Fn&& fn, std::string_view detail = {}) {
    try {
        std::forward<Fn>(fn)();
    } catch (...) {
        reportCallbackException(c, callback, detail);
    }
}

} // namespace engine
