// Coroutines and repeating calls on the frame loop.
#include <gtest/gtest.h>

#include "platform/core/game_object.hpp"
#include "platform/data/registry.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

struct Runner : Component {
    std::vector<std::string> trace;
    int ticks = 0;
    void tick() { ++ticks; }
    static void reflect(TypeBuilder<Runner>& t) { t.method("tick", &Runner::tick); }

    Task waitThenMark(double s, std::string mark) {
        co_await WaitForSeconds(s);
        trace.push_back(mark + "@" + std::to_string(Time::frameCount()));
    }
    Task failing() {
        co_await NextFrame{};
        throw std::runtime_error("bad step");
    }
    Task child(std::string tag) {
        trace.push_back(tag + ".begin");
        co_await NextFrame{};
        trace.push_back(tag + ".end");
    }
    Task parent() {
        co_await child("c1");
        trace.push_back("parent.after");
    }
};

struct Guard {
    int* counter;
    ~Guard() { ++*counter; }
};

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
        registerType<Runner>("Runner");
    }
};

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
    seconds(11);
    EXPECT_FALSE(h.resumed);
}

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
    frames(1);
    EXPECT_EQ(r.trace, (std::vector<std::string>{"c1.begin", "c1.end", "parent.after"}));
}

TEST_F(Coroutines, WaitUntilAndOperations) {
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
    op->done = true;
    flag = 1;
    frames(1);
    EXPECT_TRUE(afterOp);
    EXPECT_TRUE(afterUntil);
}

TEST_F(Coroutines, RepeatingCallsByNameAndUnknownName) {
    auto& r = GameObject::Create("R").AddComponent<Runner>();
    r.InvokeRepeating("tick", 0.5, 0.25);
    r.InvokeRepeating("nope", 0, 1);
    EXPECT_TRUE(log->contains("Trying to invoke method Runner.nope couldn't be called."));
    seconds(1.01);
    EXPECT_EQ(r.ticks, 3); // 0.5, 0.75, 1.0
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
    EXPECT_FALSE(go.SendMessage("missing", true));
    EXPECT_EQ(log->texts().size(), 1u);
}

} // namespace
