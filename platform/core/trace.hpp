#pragma once
// The event trace: while a trace file is open, every game event (a scene loaded, a shot, a spawn, a sound
// played ...) becomes one JSON object on one line of it, stamped with the frame number, the game time
// and the run (unscaled) time, so a designer or a test can read what happened when. The line format is
// in docs/trace.md.
//
//     engine::Trace::event("shot", "hit", name, "point", hitPoint);
//
// Fields come as name, value pairs after the event's kind; a value is a string (std::string,
// std::string_view, a literal), a bool, an integer, a float or double (non-finite ones are written as
// null) or a glm::vec3 (an array of three numbers).
//
// Cost while no file is open: `event` is inline and tests one flag before anything else, so a call is
// a single predictable branch. Its arguments are still evaluated by the caller: pass values already at
// hand (references, numbers, literals); a value that would take work to build goes behind
// `if (Trace::enabled())`. Lines are written from any thread under a lock; events are meant for the main
// thread, where the frame and the clocks belong.
#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include <glm/vec3.hpp>

namespace engine {

class Trace {
public:
    // Starts writing to `path` (truncated). False with the reason in `error` when it cannot be opened.
    static bool open(const std::string& path, std::string* error = nullptr);
    // Flushes and closes the file; later events cost the branch only.
    static void close();
    static bool enabled() { return enabled_.load(std::memory_order_relaxed); }

    template <class... Fields> static void event(std::string_view kind, const Fields&... fields) {
        static_assert(sizeof...(Fields) % 2 == 0, "Trace::event: fields come as name, value pairs");
        if (!enabled()) [[likely]]
            return;
        Line line(kind);
        line.fields(fields...);
    }

private:
    // One line being built; written out when it goes. Holds the writer's lock while it lives.
    class Line {
    public:
        explicit Line(std::string_view kind);
        ~Line();
        Line(const Line&) = delete;
        Line& operator=(const Line&) = delete;

        void fields() {}
        template <class V, class... Rest>
        void fields(std::string_view name, const V& value, const Rest&... rest) {
            key(name);
            put(value);
            fields(rest...);
        }

    private:
        void key(std::string_view name);
        void put(std::string_view s);
        void put(const std::string& s) { put(std::string_view(s)); }
        void put(const char* s) { put(std::string_view(s ? s : "")); }
        void put(bool b);
        void put(long long i);
        void put(unsigned long long i);
        void put(double d);
        void put(const glm::vec3& v);
        template <class T>
        requires(std::integral<T> && !std::same_as<T, bool>) void put(T i) {
            if constexpr (std::is_signed_v<T>)
                put(static_cast<long long>(i));
            else
                put(static_cast<unsigned long long>(i));
        }
        void put(float f) { put(static_cast<double>(f)); }
    };

    inline static std::atomic<bool> enabled_{false};
};

} // namespace engine
