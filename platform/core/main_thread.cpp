#include "platform/core/main_thread.hpp"

#include <algorithm>
#include <memory>
#include <utility>

namespace engine {

namespace {
std::mutex queueMutex;
std::vector<std::function<void()>> queue;

struct Poller {
    FramePollers::Id id;
    std::function<void()> fn;
    bool removed = false;
};
int runningPollers = 0; // > 0 while runAll walks the list: removals only mark
// Held by pointer so a poller stays in place while the list grows during a walk.
std::vector<std::unique_ptr<Poller>>& pollers() {
    static std::vector<std::unique_ptr<Poller>> p;
    return p;
}
FramePollers::Id nextPollerId = 1;
} // namespace

void MainThread::post(std::function<void()> fn) {
    std::lock_guard lock(queueMutex);
    queue.push_back(std::move(fn));
}

void MainThread::drain() {
    std::vector<std::function<void()>> work;
    {
        std::lock_guard lock(queueMutex);
        work.swap(queue);
    }
    for (auto& fn : work)
        fn();
}

size_t MainThread::pending() {
    std::lock_guard lock(queueMutex);
    return queue.size();
}

FramePollers::Id FramePollers::add(std::function<void()> fn) {
    auto id = nextPollerId++;
    pollers().push_back(std::make_unique<Poller>(Poller{id, std::move(fn)}));
    return id;
}

void FramePollers::remove(Id id) {
    auto& p = pollers();
    for (auto& x : p)
        if (x->id == id) x->removed = true;
    if (runningPollers == 0)
        p.erase(std::remove_if(p.begin(), p.end(), [](const auto& x) { return x->removed; }), p.end());
}

void FramePollers::runAll() {
    // By index and without copying (this runs every frame): a poller may add pollers, which run from
    // the next frame, or remove some, which are only marked until the walk ends.
    auto& p = pollers();
    const size_t n = p.size();
    ++runningPollers;
    for (size_t i = 0; i < n; ++i) {
        Poller* poller = p[i].get();
        if (!poller->removed) poller->fn();
    }
    if (--runningPollers == 0)
        p.erase(std::remove_if(p.begin(), p.end(), [](const auto& x) { return x->removed; }), p.end());
}

} // namespace engine
