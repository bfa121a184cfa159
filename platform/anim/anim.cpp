/*
 * Advances Animator and Animation components once per frame from two dense lists.
 * AnimSystem::install() adds a World hook that runs update(), which walks the animators first,
 * then the animations, and compacts both lists at the end. Components enter and exit through
 * join() and leave(), which keep each member's systemSlot_ equal to its index in its list.
 */
#include "platform/anim/anim.hpp"

#include <vector>

#include "platform/anim/anim_system.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"

namespace engine {

namespace {

// Members keep their slot index (the component's own field, reached through `slot`); leaving swaps
// the last member in, except during the pass, when the entry is only cleared and the list is
// compacted once the pass ends.
template <class T> struct DenseList {
    struct Entry {
        T* member;
        int* slot;
    };
    std::vector<Entry> items;
    bool holes = false;

    void join(T& c, int& slot) {
        // A slot of 0 or more means already listed, so joining twice adds no second entry.
        if (slot >= 0) return;
        slot = static_cast<int>(items.size());
        items.push_back({&c, &slot});
    }
    void leave(int& slot, bool walking) {
        if (slot < 0) return;
        const auto i = static_cast<size_t>(slot);
        slot = -1;
        if (walking) {
            items[i] = {nullptr, nullptr};
            holes = true;
            return;
        }
        // With A, B, C in slots 0, 1, 2, removing B copies C to index 1 and sets its slot to 1.
        // The last entry must skip this, or the write would put an index back into the slot just
        // set to -1.
        if (i + 1 != items.size()) {
            items[i] = items.back();
            *items[i].slot = static_cast<int>(i);
        }
        items.pop_back();
    }
    void compact() {
        if (!holes) return;
        size_t out = 0;
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].member) {
                items[out] = items[i];
                *items[out].slot = static_cast<int>(out);
                ++out;
            }
        items.resize(out);
        holes = false;
    }
    size_t count() const {
        size_t n = 0;
        for (auto& e : items)
            n += e.member != nullptr;
        return n;
    }
};

DenseList<Animator>& animators() {
    static DenseList<Animator> l;
    return l;
}
DenseList<Animation>& animations() {
    static DenseList<Animation> l;
    return l;
}
// One flag covers both lists, so an Animation that leaves while the animators are being advanced
// is also only cleared.
bool walking = false;

} // namespace

void AnimSystem::install() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    World::addHook(World::Hook::Systems, [] { AnimSystem::update(); });
}

void AnimSystem::join(Animator& a) {
    animators().join(a, a.systemSlot_);
}
void AnimSystem::leave(Animator& a) {
    animators().leave(a.systemSlot_, walking);
}
void AnimSystem::join(Animation& a) {
    animations().join(a, a.systemSlot_);
}
void AnimSystem::leave(Animation& a) {
    animations().leave(a.systemSlot_, walking);
}
size_t AnimSystem::animatorCount() {
    return animators().count();
}
size_t AnimSystem::animationCount() {
    return animations().count();
}

void AnimSystem::update() {
    const float dt = Time::deltaTime();
    const float unscaled = Time::unscaledDeltaTime();
    walking = true;
    // Members joining during the pass (an event activated an object) start with the next frame.
    auto& a = animators().items;
    // The count is taken once, so members appended during the pass are not visited. Indexing is
    // needed because an append can reallocate the vector and would invalidate iterators.
    for (size_t i = 0, n = a.size(); i < n; ++i)
        if (Animator* m = a[i].member)
            m->advance(m->updateMode == AnimatorUpdateMode::UnscaledTime ? unscaled : dt);
    auto& l = animations().items;
    for (size_t i = 0, n = l.size(); i < n; ++i)
        if (Animation* m = l[i].member) m->advance(dt);
    walking = false;
    animators().compact();
    animations().compact();
}

void registerAnimComponents() {
    static bool done = false;
    if (done) return;
    done = true;
    registerEnum<WrapMode>({{"Default", 0}, {"Once", 1}, {"Loop", 2}, {"PingPong", 4}, {"ClampForever", 8}});
    registerEnum<AnimatorUpdateMode>({{"Normal", 0}, {"UnscaledTime", 1}});
    registerType<Animator>("Animator");
    registerType<Animation>("Animation");
    AnimSystem::install();
}

void clearAnimationCache() {
    anim_detail::clearControllerCache();
    anim_detail::clearClipCache();
}

} // namespace engine
