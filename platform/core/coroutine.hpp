#pragma once
// Timed step sequences as C++20 coroutines.
//
//   Task LoadingScene::ssss() {
//       co_await WaitForSeconds(3);   // game time: stands still while timeScale is 0
//       SceneManager::LoadScene("GamePlay");
//   }
//   StartCoroutine(ssss(), "ssss");
//
// Every wait lasts at least until the next frame and is checked once per frame, after Update, in the
// order the coroutines were started. A Task may await another Task (it runs at once, and the caller
// continues when it ends; an exception in it is rethrown in the caller). The frame of a coroutine is
// owned by its scheduler entry and freed, running its locals' destructors, when its owner ends.
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "platform/core/async.hpp"

namespace engine {

struct WaitForSeconds {
    explicit WaitForSeconds(double s) : seconds(s) {}
    double seconds; // game time
};
struct WaitForSecondsRealtime {
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
    double seconds; // unscaled time
};
struct NextFrame {};
struct WaitUntil {
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    std::function<bool()> pred;
};

struct CoroutineEntry;

struct WaitState {
    enum class Kind : uint8_t { None, Frame, GameTime, RealTime, Until, Operation, Child };
    Kind kind = Kind::None;
    uint64_t frame = 0; // frame count when the wait began
    double until = 0;   // GameTime / RealTime target
    std::function<bool()> pred;
    std::shared_ptr<const AsyncOperation> op;
    const AsyncOperation* rawOp = nullptr;
};

class Task {
public:
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    struct promise_type {
        WaitState wait;
        CoroutineEntry* entry = nullptr;
        std::exception_ptr error;

        Task get_return_object() { return Task(Handle::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }

        struct WaitAwaiter {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        WaitAwaiter await_transform(WaitForSeconds w);
        WaitAwaiter await_transform(WaitForSecondsRealtime w);
        WaitAwaiter await_transform(NextFrame);
        WaitAwaiter await_transform(WaitUntil w);
        WaitAwaiter await_transform(const AsyncOperation& op);
        template <class T>
        requires std::is_base_of_v<AsyncOperation, T>
            WaitAwaiter await_transform(const std::shared_ptr<T>& op) {
            return awaitOperation(std::static_pointer_cast<const AsyncOperation>(op));
        }

        struct ChildAwaiter;
        ChildAwaiter await_transform(Task&& child);

        void begin(WaitState::Kind kind);

    private:
        WaitAwaiter awaitOperation(std::shared_ptr<const AsyncOperation> op);
    };

    Task() = default;
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    Handle handle() const { return handle_; }

private:
    explicit Task(Handle h) : handle_(h) {}
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

struct Task::promise_type::ChildAwaiter {
    Task child;
    promise_type* parent;
    bool await_ready() const noexcept { return !child.handle() || child.handle().done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<>) noexcept;
    void await_resume() const {
        if (child.handle() && child.handle().promise().error)
            std::rethrow_exception(child.handle().promise().error);
    }
};

inline Task::promise_type::ChildAwaiter Task::promise_type::await_transform(Task&& child) {
    return ChildAwaiter{std::move(child), this};
}

} // namespace engine
