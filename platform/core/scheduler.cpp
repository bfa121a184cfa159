#include "platform/core/scheduler.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/component_type.hpp"
#include "platform/core/game_object.hpp"
#include "platform/core/log.hpp"
#include "platform/core/misuse.hpp"
#include "platform/core/time.hpp"
#include "platform/core/world.hpp"

namespace engine {

// One frame of a running sequence: the coroutine and its promise (root first, awaited children above).
struct StackFrame {
    std::coroutine_handle<> handle;
    PromiseBase* promise;
};

// A running coroutine or repeating call. Where it waits decides where it is kept: in a time queue
// (game or real time), on the polled list (next frame, WaitUntil, operations), or nowhere while it runs.
// An entry that ended is freed by collect() once neither holds it, never while a coroutine executes.
struct CoroutineEntry {
    // What a resumption reads and writes, together in the first cache line (entries are 64-byte aligned).
    WaitState::Kind waitKind = WaitState::Kind::None;
    bool finished = false;
    bool repeating = false;
    bool queued = false;       // in a time queue
    bool polled = false;       // on the polled list
    bool listedToFree = false; // on the list collect() looks at
    uint64_t seq = 0;          // start order
    StackFrame topFrame{};     // the frame that waits: the innermost awaited child, else the root
    // Copy of the top frame's wait, so a waiting entry is placed without touching its frame.
    uint64_t waitFrame = 0;
    double waitUntil = 0;
    double period = 0; // repeating calls

    StackFrame rootFrame{};
    std::vector<StackFrame> children; // awaited child tasks, innermost last
    // The rest of the top frame's wait, when it polls a predicate or an operation.
    std::function<bool()> waitPred;
    std::shared_ptr<const AsyncOperation> waitOp;
    const AsyncOperation* waitRawOp = nullptr;
    std::exception_ptr error; // of the task that just ended, until its caller or the log takes it
    Component* owner = nullptr;
    CoroutineEntry* prevOwned = nullptr; // the owner's list of the sequences it started
    CoroutineEntry* nextOwned = nullptr;
    std::string name;
    Task root;
    std::shared_ptr<CoroutineStatus> status;
    size_t index = 0;                       // in the owning list
    const MethodInfo* methodInfo = nullptr; // repeating calls: resolved once when started

    const StackFrame& top() const { return topFrame; }
    void push(const StackFrame& f) {
        children.push_back(f);
        topFrame = f;
    }
    void pop() {
        children.pop_back();
        topFrame = children.empty() ? rootFrame : children.back();
    }
    void link(Component& c) {
        owner = &c;
        nextOwned = c.coroutines_;
        if (nextOwned) nextOwned->prevOwned = this;
        c.coroutines_ = this;
    }
    void unlink() {
        if (!owner) return;
        if (prevOwned)
            prevOwned->nextOwned = nextOwned;
        else
            owner->coroutines_ = nextOwned;
        if (nextOwned) nextOwned->prevOwned = prevOwned;
        prevOwned = nextOwned = nullptr;
    }
};

namespace {

constexpr double kTimeEpsilon = 1e-6;

// Entries waiting on one clock, ordered by due time. Most waits are pushed in due order (the same wait
// length restarted every frame), so they go to the back of a sorted run in constant time; the others go
// to a heap. The next due entry is the earlier of the two fronts.
struct QueueItem {
    double due;
    uint64_t seq; // the entry's start order, kept here so ordering never touches the entry
    CoroutineEntry* e;
    void* frame; // the frame that waits, as a hint to fetch it early (may be stale; never read through)
};

// A growable array of queue items whose append is a compare and a store (std::vector's emplace_back
// carries its reallocation path inline and is then not inlined itself).
class ItemBuffer {
public:
    ItemBuffer() = default;
    ItemBuffer(const ItemBuffer&) = delete;
    ItemBuffer& operator=(const ItemBuffer&) = delete;
    ~ItemBuffer() { ::operator delete(data_); }

    QueueItem* begin() { return data_; }
    QueueItem* end() { return end_; }
    const QueueItem* begin() const { return data_; }
    const QueueItem* end() const { return end_; }
    size_t size() const { return static_cast<size_t>(end_ - data_); }
    bool empty() const { return end_ == data_; }
    QueueItem& operator[](size_t i) { return data_[i]; }
    const QueueItem& back() const { return end_[-1]; }
    void clear() { end_ = data_; }
    [[gnu::always_inline]] void push(double due, uint64_t seq, CoroutineEntry* e, void* frame) {
        if (end_ == cap_) [[unlikely]]
            grow(size() + 1);
        end_->due = due;
        end_->seq = seq;
        end_->e = e;
        end_->frame = frame;
        ++end_;
    }
    void append(const QueueItem* from, const QueueItem* to) {
        const size_t n = static_cast<size_t>(to - from);
        if (n == 0) return;
        if (static_cast<size_t>(cap_ - end_) < n) grow(size() + n);
        std::copy(from, to, end_);
        end_ += n;
    }
    // Keeps [from, end) and moves it to the front.
    void dropFront(size_t count) {
        std::copy(data_ + count, end_, data_);
        end_ -= count;
    }
    void truncate(QueueItem* newEnd) { end_ = newEnd; }
    void swap(ItemBuffer& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(end_, o.end_);
        std::swap(cap_, o.cap_);
    }

private:
    [[gnu::noinline]] void grow(size_t need) {
        size_t cap = static_cast<size_t>(cap_ - data_);
        cap = cap == 0 ? 64 : cap * 2;
        if (cap < need) cap = need;
        auto* fresh = static_cast<QueueItem*>(::operator new(cap * sizeof(QueueItem)));
        const size_t n = size();
        std::copy(data_, end_, fresh);
        ::operator delete(data_);
        data_ = fresh;
        end_ = fresh + n;
        cap_ = fresh + cap;
    }
    QueueItem* data_ = nullptr;
    QueueItem* end_ = nullptr;
    QueueItem* cap_ = nullptr;
};

struct TimeQueue {
    using Item = QueueItem;
    ItemBuffer run; // sorted by due from `head`; `head` < its size unless it is empty
    size_t head = 0;
    bool runInSeqOrder = true; // the run is also in start order (waits restarted in turn)
    std::vector<Item> heap;    // min-heap by due
    static bool later(const Item& a, const Item& b) { return a.due > b.due; }

    size_t size() const { return run.size() - head + heap.size(); }
    [[gnu::always_inline]] void push(CoroutineEntry* e, double due) {
        const uint64_t seq = e->seq;
        void* const frame = e->topFrame.handle.address();
        if (run.empty()) {
            run.push(due, seq, e, frame);
        } else if (const Item& last = run.back(); last.due <= due) [[likely]] {
            runInSeqOrder &= last.seq < seq;
            run.push(due, seq, e, frame);
        } else {
            pushHeap(e, due);
        }
    }
    [[gnu::noinline]] void pushHeap(CoroutineEntry* e, double due) {
        heap.push_back({due, e->seq, e, e->topFrame.handle.address()});
        std::push_heap(heap.begin(), heap.end(), later);
    }
    // Moves every item due by `now` into `out`. True when `out` is known to be in start order.
    bool popDue(double now, ItemBuffer& out) {
        const double limit = now + kTimeEpsilon;
        if (out.empty() && heap.empty() && head == 0 && !run.empty() && run.back().due <= limit) {
            out.swap(run); // all of it is due (every wait restarted each frame): no copy
            run.clear();
            const bool ordered = runInSeqOrder;
            runInSeqOrder = true;
            return ordered;
        }
        size_t end = head;
        while (end < run.size() && run[end].due <= limit)
            ++end;
        out.append(run.begin() + head, run.begin() + end);
        head = end;
        while (!heap.empty() && heap.front().due <= limit) {
            const Item& first = heap.front();
            out.push(first.due, first.seq, first.e, first.frame);
            std::pop_heap(heap.begin(), heap.end(), later);
            heap.pop_back();
        }
        if (head == run.size()) {
            run.clear();
            head = 0;
            runInSeqOrder = true;
        } else if (head > 256 && head * 2 > run.size()) {
            run.dropFront(head);
            head = 0;
        }
        return false;
    }
    // Drops the items of ended entries (handing each to `drop`).
    template <class Fn> void purge(Fn&& drop) {
        auto dead = [&](const Item& it) {
            if (!it.e->finished) return false;
            drop(it.e);
            return true;
        };
        run.truncate(std::remove_if(run.begin() + head, run.end(), dead));
        run.dropFront(head);
        head = 0;
        heap.erase(std::remove_if(heap.begin(), heap.end(), dead), heap.end());
        std::make_heap(heap.begin(), heap.end(), later);
    }
    void clear() {
        run.clear();
        head = 0;
        runInSeqOrder = true;
        heap.clear();
    }
};

struct SchedulerState {
    std::vector<std::unique_ptr<CoroutineEntry>> entries; // owning, in no particular order
    TimeQueue gameQueue, realQueue;
    std::vector<CoroutineEntry*> polled; // by start order; null where one left during a walk
    std::vector<CoroutineEntry*> polledJoins;
    bool polledHoles = false;
    bool walking = false;
    ItemBuffer due;                        // reused each frame
    std::vector<CoroutineEntry*> deferred; // due, but their wait began this frame
    std::vector<CoroutineEntry*> toFree, freeing;
    std::vector<std::unique_ptr<CoroutineEntry>> dying;
    size_t deadInQueues = 0; // ended entries still held by a time queue
    uint64_t nextSeq = 0;
    size_t live = 0;
    int holds = 0;
    CoroutineEntry* current = nullptr; // the entry whose coroutine runs
};

SchedulerState& Q() {
    static SchedulerState s;
    return s;
}

std::string describe(const Component& c) {
    return c.type().name;
}

void listToFree(SchedulerState& s, CoroutineEntry& e) {
    if (e.listedToFree) return;
    e.listedToFree = true;
    s.toFree.push_back(&e);
}

void finish(CoroutineEntry& e) {
    if (e.finished) return;
    e.finished = true;
    e.unlink();
    SchedulerState& s = Q();
    --s.live;
    if (e.status) {
        e.status->done = true;
        e.status->entry = nullptr;
    }
    listToFree(s, e);
}

void logCoroutineError(const CoroutineEntry& e, std::exception_ptr err) {
    std::string what;
    try {
        std::rethrow_exception(err);
    } catch (const std::exception& ex) {
        what = ex.what();
    } catch (...) {
        what = "unknown exception";
    }
    const std::string owner = e.owner ? describe(*e.owner) : std::string("?");
    Debug::LogError("Coroutine '" + (e.name.empty() ? std::string("<unnamed>") : e.name) + "' of " + owner +
                    " failed: " + what);
}

// After a resume: pops finished child tasks (resuming their callers) until the top waits again.
void settle(CoroutineEntry& e) {
    while (!e.finished) {
        const StackFrame top = e.top();
        if (!top.handle.done()) break;
        if (e.children.empty()) {
            if (e.error) logCoroutineError(e, std::exchange(e.error, nullptr));
            finish(e);
            break;
        }
        e.pop();
        std::coroutine_handle<>(e.top().handle).resume(); // a copy: resume() of older libraries is not const
    }
}

bool isPolledKind(WaitState::Kind k) {
    return k != WaitState::Kind::GameTime && k != WaitState::Kind::RealTime;
}

void placePolled(SchedulerState& s, CoroutineEntry& e);

// Puts a waiting entry where its wait is watched (an entry on the polled list stays where it is).
[[gnu::always_inline]] inline void place(SchedulerState& s, CoroutineEntry& e) {
    if (e.finished) return;
    if (e.waitKind == WaitState::Kind::GameTime || e.waitKind == WaitState::Kind::RealTime) [[likely]] {
        (e.waitKind == WaitState::Kind::GameTime ? s.gameQueue : s.realQueue).push(&e, e.waitUntil);
        e.queued = true;
        return;
    }
    placePolled(s, e);
}

[[gnu::noinline]] void placePolled(SchedulerState& s, CoroutineEntry& e) {
    if (e.polled) return;
    e.polled = true;
    if (s.walking)
        s.polledJoins.push_back(&e);
    else
        s.polled.push_back(&e); // a new entry has the highest start number: the list stays sorted
}

// Resumes the top frame; afterwards the entry waits again (its copy of the wait refreshed) or ended.
// The entry that runs is the scheduler's current one while it runs (a task awaiting a child finds it there).
[[gnu::always_inline]] inline void resume(SchedulerState& s, CoroutineEntry& e) {
    ++s.holds;
    CoroutineEntry* const outer = s.current; // a body may start another coroutine
    s.current = &e;
    std::coroutine_handle<>(e.top().handle).resume();
    if (e.top().handle.done()) settle(e); // it ended, or an awaited child did
    s.current = outer;
    --s.holds;
    if (!e.finished) {
        const WaitState& w = e.top().promise->wait;
        e.waitKind = w.kind;
        e.waitFrame = Time::frameCount(); // the wait began now
        e.waitUntil = w.until;
    }
}

bool polledReady(const CoroutineEntry& e) {
    switch (e.top().promise->wait.kind) {
    case WaitState::Kind::Until:
        return !e.waitPred || e.waitPred();
    case WaitState::Kind::Operation:
        return e.waitOp ? e.waitOp->isDone() : (!e.waitRawOp || e.waitRawOp->isDone());
    case WaitState::Kind::Child:
        return false;
    default:
        return true;
    }
}

// A polled wait that ended lets go of what it watched.
void clearPolledWait(CoroutineEntry& e) {
    e.waitPred = nullptr;
    e.waitOp.reset();
    e.waitRawOp = nullptr;
}

// A repeating call that is due: calls it and queues the next one.
void callRepeating(SchedulerState& s, CoroutineEntry& e) {
    if (e.period > 0) {
        e.waitUntil += e.period;
        s.gameQueue.push(&e, e.waitUntil);
        e.queued = true;
    } else {
        finish(e);
    }
    ++s.holds;
    guardCallback(
        *e.owner, "InvokeRepeating ",
        [&] {
            static const MethodArg none; // built once: a MethodArg holds a string
            if (e.methodInfo->argKind == MethodArg::Kind::None)
                e.methodInfo->call(*e.owner, none);
            else
                callMethod(*e.owner, *e.methodInfo, e.name, none); // logs the mismatch
        },
        e.name);
    --s.holds;
}

// One entry whose turn came. `fromPolled`: taken from the polled list (it stays there while it keeps
// waiting on something polled).
void runOne(SchedulerState& s, CoroutineEntry& e, bool fromPolled, size_t polledIndex) {
    if (e.finished) return;
    if (e.repeating) {
        callRepeating(s, e);
        return;
    }
    if (fromPolled) {
        if (!polledReady(e)) return;
        clearPolledWait(e);
    }
    resume(s, e);
    if (fromPolled && (e.finished || !isPolledKind(e.waitKind))) {
        s.polled[polledIndex] = nullptr;
        s.polledHoles = true;
        e.polled = false;
    }
    place(s, e);
}

bool bySeq(const CoroutineEntry* a, const CoroutineEntry* b) {
    return a->seq < b->seq;
}

// A due entry that ended, waits since this frame, or is a repeating call, or any due entry while polled
// ones are merged in.
void runDueSlow(SchedulerState& s, CoroutineEntry& e, uint64_t frame) {
    if (e.finished) {
        if (s.deadInQueues > 0) --s.deadInQueues;
        listToFree(s, e);
    } else if (frame <= e.waitFrame) {
        s.deferred.push_back(&e); // its wait began this frame (started in Update waiting 0 s)
    } else if (!e.repeating) {
        resume(s, e);
        place(s, e);
    } else {
        callRepeating(s, e);
    }
}

// The due entries from `j` on, with no polled entry between them. The common turn (a coroutine that
// waits on game time again) is written out here: resume, read the new wait, queue it.
void runDueTail(SchedulerState& s, size_t j, uint64_t frame) {
    CoroutineEntry* const outer = s.current;
    // The due list does not change during the walk (bodies only add to the queues).
    const QueueItem* it = s.due.begin() + j;
    const QueueItem* const end = s.due.end();
    for (; it != end; ++it) {
        CoroutineEntry& e = *it->e;
        if (e.finished || e.repeating || frame <= e.waitFrame) [[unlikely]] {
            e.queued = false;
            runDueSlow(s, e, frame);
            continue;
        }
        s.current = &e;
        e.topFrame.handle.resume();
        // The top frame now waits again (the frame resumed, or a child it awaits), or it ended.
        const WaitState& w = e.topFrame.promise->wait;
        if (w.kind == WaitState::Kind::GameTime && !e.finished) [[likely]] { // (a body may stop itself)
            // Queued again during the walk, so not seen again this frame: the entry's copy of the wait
            // (read when an entry is placed outside a walk) is left as it was.
            s.gameQueue.push(&e, w.until); // e.queued stays set
            continue;
        }
        e.queued = false;
        if (e.top().handle.done()) {
            settle(e); // it ended, or an awaited child did
            if (e.finished) continue;
        }
        const WaitState& now = e.topFrame.promise->wait;
        e.waitKind = now.kind;
        e.waitFrame = frame;
        e.waitUntil = now.until;
        place(s, e);
    }
    s.current = outer;
}

} // namespace

// ---- Task pieces that need the clock -----------------------------------------------------------------

void PromiseBase::unhandled_exception() noexcept {
    if (CoroutineEntry* e = Q().current)
        e->error = std::current_exception();
    else
        Debug::LogError("A coroutine failed outside the scheduler");
}

void rethrowTaskFailure() {
    CoroutineEntry* e = Q().current;
    if (e && e->error) std::rethrow_exception(std::exchange(e->error, nullptr));
}

PromiseBase::WaitAwaiter PromiseBase::await_transform(WaitUntil w) {
    begin(WaitState::Kind::Until);
    if (CoroutineEntry* e = Q().current) e->waitPred = std::move(w.pred);
    return {};
}

PromiseBase::WaitAwaiter PromiseBase::await_transform(const AsyncOperation& op) {
    begin(WaitState::Kind::Operation);
    if (CoroutineEntry* e = Q().current) e->waitRawOp = &op;
    return {};
}

PromiseBase::WaitAwaiter PromiseBase::awaitOperation(std::shared_ptr<const AsyncOperation> op) {
    begin(WaitState::Kind::Operation);
    if (CoroutineEntry* e = Q().current) e->waitOp = std::move(op);
    return {};
}

void PromiseBase::pushChild(std::coroutine_handle<> h, PromiseBase& child) {
    begin(WaitState::Kind::Child);
    if (CoroutineEntry* e = Q().current) e->push({h, &child});
}

void Coroutine::Stop() const {
    if (status_ && status_->entry) finish(*status_->entry);
}

// ---- Component scheduling API -----------------------------------------------------------------------

Coroutine Component::StartCoroutine(Task task, std::string name) {
    if (!task.valid()) return {};
    if (destroyed_ || !gameObject_->activeInHierarchy()) {
        Debug::LogError("Coroutine '" + name + "' couldn't be started because the game object '" +
                        gameObject_->name + "' is inactive");
        return {};
    }
    SchedulerState& s = Q();
    auto owned = std::make_unique<CoroutineEntry>();
    CoroutineEntry& e = *owned;
    e.link(*this);
    e.seq = ++s.nextSeq;
    e.name = std::move(name);
    e.root = std::move(task);
    e.rootFrame = {e.root.handle(), &e.root.handle().promise()};
    e.topFrame = e.rootFrame;
    e.status = std::make_shared<CoroutineStatus>();
    e.status->entry = &e;
    e.index = s.entries.size();
    s.entries.push_back(std::move(owned));
    ++s.live;
    Coroutine handle(e.status);
    resume(s, e);
    place(s, e);
    return handle;
}

void Component::StopAllCoroutines() {
    for (CoroutineEntry *e = coroutines_, *next = nullptr; e; e = next) {
        next = e->nextOwned;
        if (!e->repeating) finish(*e);
    }
}

void Component::endCoroutines(bool repeating) {
    for (CoroutineEntry *e = coroutines_, *next = nullptr; e; e = next) {
        next = e->nextOwned;
        if (repeating || !e->repeating) finish(*e);
    }
}

void Component::InvokeRepeating(const std::string& method, double firstDelay, double period) {
    const MethodInfo* info = type_->findMethod(method);
    if (!info) {
        Debug::LogError("Trying to invoke method " + type_->name + "." + method + " couldn't be called.");
        return;
    }
    SchedulerState& s = Q();
    auto owned = std::make_unique<CoroutineEntry>();
    CoroutineEntry& e = *owned;
    e.link(*this);
    e.seq = ++s.nextSeq;
    e.repeating = true;
    e.name = method;
    e.methodInfo = info;
    e.period = period;
    e.waitKind = WaitState::Kind::GameTime;
    e.waitFrame = Time::frameCount();
    e.waitUntil = Time::time() + firstDelay;
    e.index = s.entries.size();
    s.entries.push_back(std::move(owned));
    ++s.live;
    place(s, e);
}

void Component::CancelInvoke() {
    for (CoroutineEntry *e = coroutines_, *next = nullptr; e; e = next) {
        next = e->nextOwned;
        if (e->repeating) finish(*e);
    }
}

void Component::CancelInvoke(const std::string& method) {
    for (CoroutineEntry *e = coroutines_, *next = nullptr; e; e = next) {
        next = e->nextOwned;
        if (e->repeating && e->name == method) finish(*e);
    }
}

// ---- The frame's phase -------------------------------------------------------------------------------

namespace scheduler {

void run() {
    SchedulerState& s = Q();
    const uint64_t frame = Time::frameCount();
    // What the clocks made due, in start order. A wait that began this frame (a coroutine started in
    // Update waiting 0 s) is kept for the next frame.
    s.due.clear();
    bool ordered = s.gameQueue.popDue(Time::time(), s.due);
    const size_t fromGameTime = s.due.size();
    s.realQueue.popDue(Time::unscaledTime(), s.due);
    ordered = ordered && s.due.size() == fromGameTime;
    const auto bySeqItem = [](const TimeQueue::Item& x, const TimeQueue::Item& y) { return x.seq < y.seq; };
    if (!ordered && !std::is_sorted(s.due.begin(), s.due.end(), bySeqItem))
        std::sort(s.due.begin(), s.due.end(), bySeqItem);

    // Merge the due entries with the polled list, both by start order. Entries started during the walk
    // join after it.
    s.walking = true;
    ++s.holds; // nothing is freed during the walk: the due list holds entries
    const size_t polledCount = s.polled.size();
    const size_t dueCount = s.due.size();
    size_t i = 0, j = 0;
    for (;;) {
        while (i < polledCount && !s.polled[i])
            ++i;
        const bool havePolled = i < polledCount, haveDue = j < dueCount;
        if (!havePolled && !haveDue) break;
        if (havePolled && (!haveDue || s.polled[i]->seq < s.due[j].seq)) {
            const size_t at = i++;
            CoroutineEntry& e = *s.polled[at];
            if (e.finished) {
                s.polled[at] = nullptr;
                s.polledHoles = true;
                e.polled = false;
                listToFree(s, e);
                continue;
            }
            if (frame <= e.waitFrame) continue;
            runOne(s, e, true, at);
            continue;
        }
        if (!havePolled) {
            runDueTail(s, j, frame); // nothing polled is left to merge: the rest of the due list in a row
            break;
        }
        CoroutineEntry& e = *s.due[j++].e;
        e.queued = false;
        runDueSlow(s, e, frame);
    }
    s.walking = false;
    --s.holds;

    if (s.polledHoles) {
        s.polled.erase(std::remove(s.polled.begin(), s.polled.end(), nullptr), s.polled.end());
        s.polledHoles = false;
    }
    if (!s.polledJoins.empty()) {
        const bool inOrder = s.polled.empty() || s.polled.back()->seq < s.polledJoins.front()->seq;
        s.polled.insert(s.polled.end(), s.polledJoins.begin(), s.polledJoins.end());
        s.polledJoins.clear();
        if (!inOrder || !std::is_sorted(s.polled.begin(), s.polled.end(), bySeq))
            std::sort(s.polled.begin(), s.polled.end(), bySeq);
    }
    for (CoroutineEntry* e : s.deferred) {
        (e->waitKind == WaitState::Kind::GameTime ? s.gameQueue : s.realQueue).push(e, e->waitUntil);
        e->queued = true;
    }
    s.deferred.clear();
}

void collect() {
    SchedulerState& s = Q();
    if (s.holds > 0) return; // never free a frame that is running; the end of frame retries
    if (s.toFree.empty()) return;
    // Freeing a frame may run destructors that start or stop coroutines: detach the list first. Frames
    // go now; an entry a time queue or the polled list still holds is freed when they let it go.
    std::swap(s.toFree, s.freeing);
    for (CoroutineEntry* e : s.freeing) {
        e->children.clear();
        clearPolledWait(*e);
        e->error = nullptr;
        e->rootFrame = e->topFrame = {};
        Task frames = std::move(e->root);
    }
    for (CoroutineEntry* e : s.freeing) {
        e->listedToFree = false;
        if (e->queued) {
            ++s.deadInQueues;
            continue;
        }
        if (e->polled) continue;
        const size_t at = e->index;
        s.dying.push_back(std::move(s.entries[at]));
        if (at + 1 != s.entries.size()) {
            s.entries[at] = std::move(s.entries.back());
            s.entries[at]->index = at;
        }
        s.entries.pop_back();
    }
    s.freeing.clear();
    s.dying.clear();
    if (s.deadInQueues > 64 && s.deadInQueues * 2 > s.gameQueue.size() + s.realQueue.size()) {
        auto drop = [&](CoroutineEntry* e) {
            e->queued = false;
            listToFree(s, *e);
        };
        s.gameQueue.purge(drop);
        s.realQueue.purge(drop);
        s.deadInQueues = 0;
        collect();
    }
}

void reset() {
    SchedulerState& s = Q();
    for (auto& e : s.entries) {
        if (!e->finished) finish(*e);
        e->queued = false;
        e->polled = false;
        listToFree(s, *e); // also those that ended earlier and waited for a queue to let them go
    }
    s.gameQueue.clear();
    s.realQueue.clear();
    s.polled.clear();
    s.polledJoins.clear();
    s.polledHoles = false;
    s.deferred.clear();
    s.deadInQueues = 0;
    const int holds = s.holds;
    s.holds = 0;
    collect();
    s.holds = holds;
}

size_t count() {
    return Q().live;
}

int& holds() {
    return Q().holds;
}

} // namespace scheduler

} // namespace engine
