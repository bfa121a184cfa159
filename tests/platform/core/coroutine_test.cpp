// Coroutines and repeating calls on the frame loop.
#include <gtest/gtest.h>

#include "platform/core/game_object.hpp"
#include "platform/data/registry.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

// Test component whose tasks leave their progress in `trace`, so a test can compare both the order
// of resumes and the frame they fell on. `ticks` counts calls made by name instead of through a
// coroutine.
struct Runner : Component {
    std::vector<std::string> trace;
    int ticks = 0;
    void tick() { ++ticks; }
    // Exposes `tick` under a string name, which is how InvokeRepeating, CancelInvoke and
    // SendMessage refer to it in the tests below.
    static void reflect(TypeBuilder<Runner>& t) { t.method("tick", &Runner::tick); }

    // Appends the mark with the frame number on waking, for example "half@30". The string is taken
    // by value because a coroutine keeps its parameters in its frame; a reference could dangle
    // once the caller's temporary is gone.
    Task waitThenMark(double s, std::string mark) {
        co_await WaitForSeconds(s);
        trace.push_back(mark + "@" + std::to_string(Time::frameCount()));
    }
    // The wait comes first so that the exception is thrown while the frame loop resumes the task,
    // not inside the StartCoroutine call.
    Task failing() {
        co_await NextFrame{};
        throw std::runtime_error("bad step");
    }
    Task child(std::string tag) {
        trace.push_back(tag + ".begin");
        co_await NextFrame{};
        trace.push_back(tag + ".end");
    }
    // Awaits `child` directly, without StartCoroutine, so "parent.after" can only be logged once
    // the child has run to its end.
    Task parent() {
        co_await child("c1");
        trace.push_back("parent.after");
    }
};

// Makes the end of a coroutine frame visible: as a local of a task it is destroyed when the task
// finishes or when its suspended frame is freed. The counter it points to must still be alive at
// that moment.
struct Guard {
    int* counter;
    ~Guard() { ++*counter; }
};

// Holds a Guard across a wait of ten seconds. `destroyedLocals` tells that the frame was freed and
// `resumed` that the body went on, so a test can tell a cancelled wait from a completed one.
struct Holder : Component {
    int destroyedLocals = 0;
    bool resumed = false;
    Task hold() {
        Guard g{&destroyedLocals};
        co_await WaitForSeconds(10);
        resumed = true;
    }
};

class Coroutines : public testing_support::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // Registers the type so that its reflected `tick` can be found by name; Holder and
        // Sequencer are never called by name and go without.
        registerType<Runner>("Runner");
    }
};

// Stops one frame short of the long wait, then takes that single frame, which pins the resume to
// frame 180 exactly, neither earlier nor later.
TEST_F(Coroutines, WaitEndsOnFirstFrameReaching) {
    auto& r = GameObject::Create("R").AddComponent<Runner>();
    r.StartCoroutine(r.waitThenMark(3, "three"), "three");
    r.StartCoroutine(r.waitThenMark(0.5, "half"), "half");
    // 60 fps: 0.5 s is reached on frame 30, 3 s on frame 180 (accumulated 1/60 steps).
    frames(179);
    EXPECT_EQ(r.trace, (std::vector<std::string>{"half@30"}));
    frames(1);
    EXPECT_EQ(r.trace, (std::vector<std::string>{"half@30", "three@180"}));
}

// Half a second passes before the freeze, five frozen seconds add nothing, and 0.55 s more brings
// game time to about 1.05 s: the wait of 1 s ends and `tick` has run once. Two more seconds reach
// 3.05 s, adding the calls at 2 s and 3 s.
TEST_F(Coroutines, TimeScaleZeroFreezesWaitsAndRepeatingCalls) {
    auto& r = GameObject::Create("R").AddComponent<Runner>();
    r.StartCoroutine(r.waitThenMark(1, "one"), "one");
    r.InvokeRepeating("tick", 1, 1);
    seconds(0.5);
    Time::setTimeScale(0);
    seconds(5);
    EXPECT_TRUE(r.trace.empty());
    EXPECT_EQ(r.ticks, 0);
    Time::setTimeScale(1);
    seconds(0.55);
    EXPECT_EQ(r.trace.size(), 1u);
    EXPECT_EQ(r.ticks, 1);
    seconds(2);
    EXPECT_EQ(r.ticks, 3);
}

TEST_F(Coroutines, RealtimeWaitIgnoresTimeScale) {
    auto& r = GameObject::Create("R").AddComponent<Runner>();
    bool done = false;
    // The lambda is kept in a named variable because its captures live in the closure object, not
    // in the coroutine frame. Calling a temporary lambda would leave the suspended body with
    // dangling captures.
    auto body = [&]() -> Task {
        co_await WaitForSecondsRealtime(1);
        done = true;
    };
    r.StartCoroutine(body(), "rt");
    Time::setTimeScale(0);
    seconds(1.05);
    EXPECT_TRUE(done);
}

TEST_F(Coroutines, OwnerDestroyedMidWaitFreesFrameAndNeverResumes) {
    GameObject& go = GameObject::Create("H");
    auto& h = go.AddComponent<Holder>();
    int* counter = &h.destroyedLocals;
    int seen = 0;
    // Read the counter through the component until it is destroyed, then the frame must be gone.
    h.StartCoroutine(h.hold(), "hold");
    EXPECT_EQ(World::scheduledCount(), 1u);
    frames(5);
    // The counter lies inside the component, so it is read before Destroy; afterwards only the
    // scheduler's count can be asked.
    seen = *counter;
    EXPECT_EQ(seen, 0);
    Destroy(&go);
    frames(1);
    EXPECT_EQ(World::scheduledCount(), 0u);
}

TEST_F(Coroutines, DeactivationEndsCoroutineRunningLocalDestructors) {
    GameObject& go = GameObject::Create("H");
    auto& h = go.AddComponent<Holder>();
    h.StartCoroutine(h.hold(), "hold");
    go.SetActive(false);
    go.SetActive(true); // reactivating does not revive it
    frames(1);
    EXPECT_EQ(h.destroyedLocals, 1);
    // Eleven seconds outlast the ten-second wait, so a coroutine revived by the reactivation would
    // have set `resumed` by now.
    seconds(11);
    EXPECT_FALSE(h.resumed);
}

// The failing task throws on its second leg, while the other is still waiting. The log names the
// coroutine by the string given to StartCoroutine together with its component type, and the other
// task still leaves its mark.
TEST_F(Coroutines, ExceptionEndsOnlyThatCoroutine) {
    auto& r = GameObject::Create("R").AddComponent<Runner>();
    r.StartCoroutine(r.failing(), "failing");
    r.StartCoroutine(r.waitThenMark(0.1, "ok"), "ok");
    seconds(0.2);
    EXPECT_TRUE(log->contains("Coroutine 'failing' of Runner failed: bad step"));
    EXPECT_EQ(r.trace.size(), 1u);
}

TEST_F(Coroutines, NestedTaskRunsAtOnceAndCallerContinues) {
    auto& r = GameObject::Create("R").AddComponent<Runner>();
    r.StartCoroutine(r.parent(), "parent");
    EXPECT_EQ(r.trace, (std::vector<std::string>{"c1.begin"})) << "runs up to the first wait at once";
    // One frame is enough for both levels: the child's wait ends, the child finishes, and the
    // parent goes on in the same frame without a wait of its own.
    frames(1);
    EXPECT_EQ(r.trace, (std::vector<std::string>{"c1.begin", "c1.end", "parent.after"}));
}

TEST_F(Coroutines, WaitUntilAndOperations) {
    // Minimal operation whose completion the test decides by hand, so the awaiting task can be
    // held back for as many frames as wanted.
    struct Op : AsyncOperation {
        bool done = false;
        bool isDone() const override { return done; }
    };
    auto op = std::make_shared<Op>();
    auto& r = GameObject::Create("R").AddComponent<Runner>();
    int flag = 0;
    bool afterOp = false, afterUntil = false;
    auto a = [&]() -> Task {
        co_await op;
        afterOp = true;
    };
    auto b = [&]() -> Task {
        co_await WaitUntil([&] { return flag == 1; });
        afterUntil = true;
    };
    r.StartCoroutine(a(), "a");
    r.StartCoroutine(b(), "b");
    frames(3);
    EXPECT_FALSE(afterOp);
    EXPECT_FALSE(afterUntil);
    // Both conditions turn true between frames, and each waiting task sees its own on the very
    // next frame.
    op->done = true;
    flag = 1;
    frames(1);
    EXPECT_TRUE(afterOp);
    EXPECT_TRUE(afterUntil);
}

TEST_F(Coroutines, RepeatingCallsByNameAndUnknownName) {
    auto& r = GameObject::Create("R").AddComponent<Runner>();
    r.InvokeRepeating("tick", 0.5, 0.25);
    // The unknown name is reported by the call itself: the log is checked before any frame has
    // run.
    r.InvokeRepeating("nope", 0, 1);
    EXPECT_TRUE(log->contains("Trying to invoke method Runner.nope couldn't be called."));
    seconds(1.01);
    EXPECT_EQ(r.ticks, 3); // 0.5, 0.75, 1.0
    // The next call would be due at 1.25 s, inside the second that follows, so an unchanged count
    // shows that the cancel took effect.
    r.CancelInvoke("tick");
    seconds(1);
    EXPECT_EQ(r.ticks, 3);
}

TEST_F(Coroutines, SendMessageWithoutReceiverIsNotAnError) {
    GameObject& go = GameObject::Create("R");
    auto& r = go.AddComponent<Runner>();
    EXPECT_TRUE(go.SendMessage("tick"));
    EXPECT_EQ(r.ticks, 1);
    EXPECT_FALSE(go.SendMessage("missing"));
    EXPECT_TRUE(log->texts().empty());
    // The second argument asks for a receiver: the result is still false, but now one message is
    // logged, where the call before left the log empty.
    EXPECT_FALSE(go.SendMessage("missing", true));
    EXPECT_EQ(log->texts().size(), 1u);
}

} // namespace

namespace {

// Component for the handle tests. Tasks report in `trace`, and `guards` goes up each time the
// frame of a task holding a Guard is destroyed, whether it finished or was stopped.
struct Sequencer : Component {
    std::vector<std::string> trace;
    int guards = 0;
    // Logs one entry per frame, from tag0 to tag(count-1), and ends in the same frame as its last
    // entry. With a count of 1 it is done after a single frame.
    Task steps(std::string tag, int count) {
        Guard g{&guards};
        for (int i = 0; i < count; ++i) {
            co_await NextFrame{};
            trace.push_back(tag + std::to_string(i));
        }
    }
    Task guardedWait(double s) {
        Guard g{&guards};
        co_await WaitForSeconds(s);
        trace.push_back("woke");
    }
    Task after(double s, std::string tag) {
        co_await WaitForSeconds(s);
        trace.push_back(tag);
    }
    Task afterRealtime(double s, std::string tag) {
        co_await WaitForSecondsRealtime(s);
        trace.push_back(tag);
    }
    // Adds 1 to n with a timed wait before each addend, so the result exists only after n
    // suspensions: 10 for n = 4, 6 for n = 3.
    TaskOf<int> countTo(int n) {
        int sum = 0;
        for (int i = 1; i <= n; ++i) {
            co_await WaitForSeconds(0.01);
            sum += i;
        }
        co_return sum;
    }
    TaskOf<std::string> named(std::string base) {
        co_await NextFrame{};
        const int n = co_await countTo(3); // a value-giving child of a value-giving task
        co_return base + std::to_string(n);
    }
    TaskOf<int> failingValue() {
        co_await NextFrame{};
        throw std::runtime_error("no value");
    }
    Task useValues() {
        const int n = co_await countTo(4);
        trace.push_back("sum=" + std::to_string(n));
        trace.push_back(co_await named("total"));
        // The exception thrown in the child surfaces at the parent's co_await, so an ordinary try
        // block catches it and the parent ends normally instead of being logged as failed.
        try {
            (void)co_await failingValue();
        } catch (const std::exception& e) {
            trace.push_back(std::string("caught ") + e.what());
        }
    }
    Coroutine self;
    // Stops its own handle while its body is running. The body carries on to the next co_await and
    // is not resumed from there, so "after stop" must not appear. The first wait is needed:
    // StartCoroutine runs the body at once, and `self` is assigned only when that call returns.
    Task stopSelfThenWait(bool onGameTime) {
        Guard g{&guards};
        co_await WaitForSeconds(0.01);
        trace.push_back("before");
        self.Stop();
        if (onGameTime)
            co_await WaitForSeconds(0.01);
        else
            co_await NextFrame{};
        trace.push_back("after stop");
    }
    Coroutine stopped;
    // Waits a frame first so that the test can store the victim's handle in `stopped` before it is
    // used.
    Task stopOther() {
        co_await NextFrame{};
        stopped.Stop();
        trace.push_back("stopper");
    }
};

class CoroutineHandles : public Coroutines {};

// After the first frame only `c` has freed its Guard; stopping `b` adds the second by the end of
// the next frame. `a` needs five frames in all, which are 1 + 1 + 3, and brings the count to 3.
TEST_F(CoroutineHandles, StoppingOneHandleEndsOnlyThatSequence) {
    auto& s = GameObject::Create("S").AddComponent<Sequencer>();
    Coroutine a = s.StartCoroutine(s.steps("a", 5), "a");
    Coroutine b = s.StartCoroutine(s.steps("b", 5), "b");
    Coroutine c = s.StartCoroutine(s.steps("c", 1), "c");
    EXPECT_FALSE(a.isDone());
    frames(1);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"a0", "b0", "c0"}));
    EXPECT_TRUE(c.isDone()) << "a sequence that ran to its end is done";
    s.StopCoroutine(b);
    EXPECT_TRUE(b.isDone());
    EXPECT_FALSE(a.isDone());
    frames(1);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"a0", "b0", "c0", "a1"}));
    EXPECT_EQ(s.guards, 2) << "the stopped frame is freed at the end of the frame, running its destructors";
    b.Stop(); // stopping an ended sequence does nothing
    c.Stop();
    frames(3);
    EXPECT_TRUE(a.isDone());
    EXPECT_EQ(s.guards, 3);
    EXPECT_TRUE(Coroutine().isDone()) << "a handle of nothing is done";
}

TEST_F(CoroutineHandles, ASequenceMayStopAnotherWhileTheFrameRuns) {
    auto& s = GameObject::Create("S").AddComponent<Sequencer>();
    // The stopper is started first because sequences resume in start order; that puts its Stop
    // ahead of the victim's turn.
    s.StartCoroutine(s.stopOther(), "stopper");
    s.stopped = s.StartCoroutine(s.steps("victim", 3), "victim");
    frames(1);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"stopper"})) << "stopped before its turn in the same frame";
    EXPECT_TRUE(s.stopped.isDone());
}

TEST_F(CoroutineHandles, ASequenceThatStopsItselfNeverResumesWhateverItWaitsOn) {
    for (const bool onGameTime : {true, false}) {
        // Clears the object and counts of the previous pass, so both kinds of second wait, timed
        // and next-frame, start from an empty world.
        World::reset();
        auto& s = GameObject::Create("S").AddComponent<Sequencer>();
        s.self = s.StartCoroutine(s.stopSelfThenWait(onGameTime), "self");
        frames(6);
        EXPECT_EQ(s.trace, (std::vector<std::string>{"before"})) << "game time: " << onGameTime;
        EXPECT_TRUE(s.self.isDone());
        EXPECT_EQ(s.guards, 1) << "its frame is freed";
    }
}

TEST_F(CoroutineHandles, HandlesEndWithTheirOwner) {
    GameObject& go = GameObject::Create("S");
    auto& s = go.AddComponent<Sequencer>();
    // One wait on game time and one on real time, since deactivating the owner has to end both
    // kinds.
    Coroutine a = s.StartCoroutine(s.after(100, "never"), "long");
    Coroutine r = s.StartCoroutine(s.afterRealtime(100, "never"), "longReal");
    frames(1);
    go.SetActive(false);
    frames(1);
    EXPECT_TRUE(a.isDone());
    EXPECT_TRUE(r.isDone());
    EXPECT_EQ(World::scheduledCount(), 0u);
    EXPECT_EQ(s.guards, 0);
    Coroutine refused = s.StartCoroutine(s.steps("x", 1), "x");
    EXPECT_TRUE(refused.isDone()) << "an inactive object starts nothing";
}

TEST_F(CoroutineHandles, ValueTasksAreAwaitedByTheirParent) {
    auto& s = GameObject::Create("S").AddComponent<Sequencer>();
    Coroutine c = s.StartCoroutine(s.useValues(), "values");
    seconds(0.5);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"sum=10", "total6", "caught no value"}));
    EXPECT_TRUE(c.isDone());
}

// A single frame of 0.1 s passes the due times 0.05, 0.03 and 0.01 together. Sorting by due time
// would put "last-started" first; the expected order is that of the StartCoroutine calls.
TEST_F(CoroutineHandles, TimedWaitsDueInOneFrameRunInStartOrder) {
    auto& s = GameObject::Create("S").AddComponent<Sequencer>();
    // Due in the same frame, queued in the opposite order of their due times, mixed with other waits.
    s.StartCoroutine(s.after(0.05, "first-started"), "1");
    s.StartCoroutine(s.steps("polled", 10), "2");
    s.StartCoroutine(s.afterRealtime(0.03, "real"), "3");
    s.StartCoroutine(s.after(0.01, "last-started"), "4");
    frames(1, 0.1);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"first-started", "polled0", "real", "last-started"}));
}

TEST_F(CoroutineHandles, ManyWaitsOnOneClockResumeOnTheirFrames) {
    // Mixed wait lengths (some pushed out of due order) each resume on the first frame reaching them.
    auto& s = GameObject::Create("S").AddComponent<Sequencer>();
    const double waits[] = {0.5, 0.1, 0.3, 0.3, 0.2, 0.05, 1.0, 0.1};
    for (size_t i = 0; i < std::size(waits); ++i)
        s.StartCoroutine(s.after(waits[i], std::to_string(i)), "w");
    std::vector<std::pair<std::string, uint64_t>> seen;
    // Seventy frames cover the longest wait, 1.0 s on frame 60. Entries added during a frame are
    // paired with that frame's number.
    for (int f = 0; f < 70; ++f) {
        const size_t before = s.trace.size();
        frames(1);
        for (size_t k = before; k < s.trace.size(); ++k)
            seen.emplace_back(s.trace[k], Time::frameCount());
    }
    ASSERT_EQ(seen.size(), std::size(waits));
    for (const auto& [tag, frame] : seen) {
        const double w = waits[std::stoul(tag)];
        // The expected frame is the wait times 60: 0.05 s gives frame 3, 0.3 s gives frame 18.
        EXPECT_EQ(frame, static_cast<uint64_t>(std::llround(w * 60))) << "wait " << w;
    }
    for (size_t k = 1; k < seen.size(); ++k) {
        if (seen[k].second == seen[k - 1].second) {
            // Tags 1 and 7 share frame 6, and 2 and 3 share frame 18. Comparing them as strings is
            // enough because each tag is a single digit.
            EXPECT_LT(seen[k - 1].first, seen[k].first) << "same frame: start order";
        }
    }
}

TEST_F(CoroutineHandles, StoppedLongWaitsFreeTheirFramesAndLeaveTheQueueWorking) {
    auto& s = GameObject::Create("S").AddComponent<Sequencer>();
    std::vector<Coroutine> longWaits;
    for (int i = 0; i < 300; ++i) {
        // Each wait is due one second before the one queued just ahead of it, so every new entry
        // has the earliest due time so far.
        longWaits.push_back(s.StartCoroutine(s.guardedWait(1e6 - i), "long")); // out of due order too
    }
    s.StartCoroutine(s.after(0.1, "kept"), "kept");
    frames(1);
    for (auto& c : longWaits)
        c.Stop();
    frames(1);
    EXPECT_EQ(World::scheduledCount(), 1u);
    EXPECT_EQ(s.guards, 300) << "frames of stopped sequences are freed at the end of the frame";
    seconds(0.2);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"kept"}));
    // A wait queued after the mass stop must still come due, which shows that the queue keeps
    // accepting and ordering entries.
    s.StartCoroutine(s.after(0.05, "later"), "later");
    seconds(0.1);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"kept", "later"}));

    // A few stopped waits stay queued until due; a reset frees them with everything else.
    Coroutine lone = s.StartCoroutine(s.guardedWait(1e6), "lone");
    frames(1);
    lone.Stop();
    frames(1);
    EXPECT_EQ(s.guards, 301);
    World::reset();
    EXPECT_EQ(World::scheduledCount(), 0u);
}

// Coroutines resume after Update within a frame, so a zero wait started in Update could end in
// that same frame. The empty trace after the first frame rules this out.
TEST_F(CoroutineHandles, WaitZeroStartedDuringTheFrameRunsNextFrame) {
    struct Starter : Component {
        Sequencer* s = nullptr;
        bool done = false;
        void Update() override {
            if (done) return;
            done = true;
            s->StartCoroutine(s->after(0, "zero"), "zero");
        }
    };
    auto& s = GameObject::Create("S").AddComponent<Sequencer>();
    GameObject::Create("T").AddComponent<Starter>().s = &s;
    frames(1);
    EXPECT_TRUE(s.trace.empty());
    frames(1);
    EXPECT_EQ(s.trace, (std::vector<std::string>{"zero"}));
}

} // namespace
