#pragma once
// Timed step sequences as C++20 coroutines.
//
//   Task LoadingScene::ssss() {
//       co_await WaitForSeconds(3);   // game time: stands still while timeScale is 0
//       SceneManager::LoadScene("GamePlay");
//   }
//   Coroutine c = StartCoroutine(ssss(), "ssss");
//   ...
//   if (!c.isDone()) StopCoroutine(c);   // stops that sequence only
//
// Every wait lasts at least until the next frame. Coroutines that are due run once per frame, after
// Update, in the order they were started. A wait on game or real time costs nothing per frame until it
// is due (the scheduler keeps those in a queue ordered by due time); the other waits (next frame,
// WaitUntil, operations) are checked every frame.
//
// A Task may await another Task, or a TaskOf<T> that gives a value:
//   TaskOf<int> countDown() { co_await WaitForSeconds(1); co_return 3; }
//   Task parent() { int n = co_await countDown(); ... }
// The child runs at once, and the caller continues when it ends; an exception in it is rethrown in the
// caller. The frame of a coroutine is owned by its scheduler entry and freed, running its locals'
// destructors, when its owner ends.
#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "platform/core/async.hpp"
#include "platform/core/time.hpp"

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
    enum class Kind : uint8_t { None, Frame, GameTime, RealTime, Until, Operation, Child, Ended };
    Kind kind = Kind::None;
    double until = 0; // GameTime / RealTime target
};

class Task;
template <class T> class TaskOf;

// Rethrows, and forgets, the failure of the task that just ended on the running scheduler entry.
void rethrowTaskFailure();

// What every task's promise holds: the current wait. The rest of a wait (a predicate, an operation) and a
// caught failure live on the scheduler entry that runs the task, so a frame stays small: a loop that only
// waits on time touches one cache line per turn.
struct PromiseBase {
    WaitState wait;

    std::suspend_always initial_suspend() noexcept { return {}; }
    // Every suspension names its kind, so the scheduler learns from the wait alone that a task ended.
    std::suspend_always final_suspend() noexcept {
        wait.kind = WaitState::Kind::Ended;
        return {};
    }
    void unhandled_exception() noexcept;

    struct WaitAwaiter {
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<>) const noexcept {}
        void await_resume() const noexcept {}
    };
    // The waits a loop repeats every few frames are written here, inline, so a resumption that only
    // waits again makes no call.
    WaitAwaiter await_transform(WaitForSeconds w) {
        begin(WaitState::Kind::GameTime);
        wait.until = Time::time() + w.seconds;
        return {};
    }
    WaitAwaiter await_transform(WaitForSecondsRealtime w) {
        begin(WaitState::Kind::RealTime);
        wait.until = Time::unscaledTime() + w.seconds;
        return {};
    }
    WaitAwaiter await_transform(NextFrame) {
        begin(WaitState::Kind::Frame);
        return {};
    }
    WaitAwaiter await_transform(WaitUntil w);
    WaitAwaiter await_transform(const AsyncOperation& op);
    template <class T>
    requires std::is_base_of_v<AsyncOperation, T> WaitAwaiter await_transform(const std::shared_ptr<T>& op) {
        return awaitOperation(std::static_pointer_cast<const AsyncOperation>(op));
    }

    // Awaiting a child task: it runs at once on the same scheduler entry.
    template <class Child> struct ChildAwaiter {
        Child child;
        PromiseBase* parent;
        bool await_ready() const noexcept { return !child.handle() || child.handle().done(); }
        std::coroutine_handle<> await_suspend(std::coroutine_handle<>) noexcept {
            auto h = child.handle();
            parent->pushChild(h, h.promise());
            return h;
        }
        decltype(auto) await_resume() { return child.takeResult(); }
    };
    ChildAwaiter<Task> await_transform(Task&& child);
    template <class T> ChildAwaiter<TaskOf<T>> await_transform(TaskOf<T>&& child) {
        return ChildAwaiter<TaskOf<T>>{std::move(child), this};
    }

    void begin(WaitState::Kind kind) {
        wait.kind = kind;
        wait.until = 0;
    }

private:
    WaitAwaiter awaitOperation(std::shared_ptr<const AsyncOperation> op);
    void pushChild(std::coroutine_handle<> h, PromiseBase& child);
};

// Owns a coroutine frame until it is handed to the scheduler (StartCoroutine) or awaited.
template <class Promise> class TaskHandle {
public:
    using Handle = std::coroutine_handle<Promise>;
    TaskHandle() = default;
    TaskHandle(TaskHandle&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    TaskHandle& operator=(TaskHandle&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    TaskHandle(const TaskHandle&) = delete;
    TaskHandle& operator=(const TaskHandle&) = delete;
    ~TaskHandle() { reset(); }

    bool valid() const { return static_cast<bool>(handle_); }
    bool done() const { return !handle_ || handle_.done(); }
    Handle handle() const { return handle_; }

protected:
    explicit TaskHandle(Handle h) : handle_(h) {}
    void rethrowIfFailed() const {
        if (handle_) rethrowTaskFailure();
    }
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

class Task : public TaskHandle<struct TaskPromise> {
public:
    using promise_type = TaskPromise;
    Task() = default;
    void takeResult() const { rethrowIfFailed(); }

private:
    friend struct TaskPromise;
    explicit Task(Handle h) : TaskHandle(h) {}
};

struct TaskPromise : PromiseBase {
    Task get_return_object() { return Task(Task::Handle::from_promise(*this)); }
    void return_void() noexcept {}
};

template <class T> struct TaskOfPromise : PromiseBase {
    std::optional<T> value;
    TaskOf<T> get_return_object();
    template <class U> void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
};

// A task that ends with `co_return value;`; awaiting it gives the value.
template <class T> class TaskOf : public TaskHandle<TaskOfPromise<T>> {
    using Base = TaskHandle<TaskOfPromise<T>>;

public:
    using promise_type = TaskOfPromise<T>;
    TaskOf() = default;
    T takeResult() {
        this->rethrowIfFailed();
        return std::move(*this->handle_.promise().value);
    }

private:
    friend struct TaskOfPromise<T>;
    explicit TaskOf(typename Base::Handle h) : Base(h) {}
};

template <class T> TaskOf<T> TaskOfPromise<T>::get_return_object() {
    return TaskOf<T>(TaskOf<T>::Handle::from_promise(*this));
}

inline PromiseBase::ChildAwaiter<Task> PromiseBase::await_transform(Task&& child) {
    return ChildAwaiter<Task>{std::move(child), this};
}

// Shared between a running coroutine and the handles given out for it.
struct CoroutineStatus {
    bool done = false;
    CoroutineEntry* entry = nullptr; // null once the sequence ended
};

// What StartCoroutine returns: stops that one sequence and tells whether it has ended (finished, failed,
// stopped, or ended with its owner). A default-made handle (a coroutine that never started) is done.
class Coroutine {
public:
    Coroutine() = default;
    explicit Coroutine(std::shared_ptr<CoroutineStatus> s) : status_(std::move(s)) {}
    bool isDone() const { return !status_ || status_->done; }
    // Ends the sequence (its frame is freed at the end of the frame). Nothing happens if it has ended.
    void Stop() const;

private:
    std::shared_ptr<CoroutineStatus> status_;
};

} // namespace engine
