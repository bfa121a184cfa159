#pragma once
// A multicast event for ad-client callbacks: handlers are added with `+=` (or `subscribe`) and all of
// them run, in the order they were added, each time the client raises the event. Adding the same
// handler twice makes it run twice, as the clients' own event lists do.
//
// Contract: ad clients raise their events on the main thread only (a client whose SDK reports on
// another thread posts through MainThread first), so handlers may touch game state freely. Not
// thread-safe; subscribe and raise from the main thread. A handler may add or remove handlers while
// the event is being raised; the change takes effect from the next raise.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

template <class... Args> class AdEvent {
public:
    using Handler = std::function<void(Args...)>;
    using Id = unsigned;

    Id subscribe(Handler handler) {
        Id id = nextId_++;
        handlers_.push_back({id, std::move(handler)});
        return id;
    }
    AdEvent& operator+=(Handler handler) {
        subscribe(std::move(handler));
        return *this;
    }
    void unsubscribe(Id id) {
        handlers_.erase(
            std::remove_if(handlers_.begin(), handlers_.end(), [&](const Entry& e) { return e.id == id; }),
            handlers_.end());
    }
    void clear() { handlers_.clear(); }
    size_t handlerCount() const { return handlers_.size(); }

    // Called by the client implementation.
    void raise(Args... args) const {
        auto snapshot = handlers_;
        for (auto& e : snapshot)
            if (e.fn) e.fn(args...);
    }

private:
    struct Entry {
        Id id;
        Handler fn;
    };
    std::vector<Entry> handlers_;
    Id nextId_ = 1;
};

} // namespace engine
