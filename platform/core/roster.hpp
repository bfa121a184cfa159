#pragma once
// Every component of one type, in the order they were made, switched on or not. The type holds a
// `Roster<T>::Entry` member: it joins the list when the component is made and leaves it when its
// memory is reclaimed, so a reader (the bot, a tool) walks this list instead of every object of the
// world, without allocating. A destroyed component stays listed until the end of its frame (later
// while a coroutine holds memory): forEach skips it. Main thread only, like the rest of the world.
#include <vector>

namespace engine {

template <class T> class Roster {
public:
    class Entry {
    public:
        explicit Entry(T* self) : self_(self) { list().push_back(self); }
        ~Entry() { std::erase(list(), self_); }
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;

    private:
        T* self_;
    };

    // Every listed component, destroyed ones included (see forEach).
    static const std::vector<T*>& all() { return list(); }
    // Calls fn(T&) for each listed component that has not been destroyed; fn must not make or destroy
    // a T.
    template <class Fn> static void forEach(Fn&& fn) {
        for (T* c : list())
            if (c->alive()) fn(*c);
    }

private:
    // Never freed: a component destroyed during the program's exit still finds its list.
    static std::vector<T*>& list() {
        static auto* members = new std::vector<T*>();
        return *members;
    }
};

} // namespace engine
