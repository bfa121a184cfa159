#include "platform/core/main_thread.hpp"

#include <algorithm>
#include <utility>

namespace engine {

namespace {
std::mutex queueMutex;
std::vector<std::function<void()>> queue;

struct Poller {
    FramePollers::Id id;
    std::function<void()> fn;
};
std::vector<Poller>& pollers() {
    static std::vector<Poller> p;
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
    pollers().push_back({id, std::move(fn)});
    return id;
}

void FramePollers::remove(Id id) {
    auto& p = pollers();
    p.erase(std::remove_if(p.begin(), p.end(), [&](const Poller& x) { return x.id == id; }), p.end());
}

void FramePollers::runAll() {
    // Copy the ids first: a poller may add or remove pollers.
    auto snapshot = pollers();
    for (auto& p : snapshot)
        p.fn();
}

} // namespace engine
