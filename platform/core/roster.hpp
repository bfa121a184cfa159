#pragma once
// Every live component of one type, in the order they were made, switched on or not. The type holds
// a `Roster<T>::Entry` member: it joins the list when the component is made and leaves it when the
// component is destroyed, so a reader (the bot, a tool) walks this list instead of every object of the
// world, without allocating. Main thread only, like the rest of the world.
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

    static const std::vector<T*>& all() { return list(); }

private:
    // Never freed: a component destroyed during the program's exit still finds its list.
    static std::vector<T*>& list() {
        static auto* members = new std::vector<T*>();
        return *members;
    }
};

} // namespace engine
