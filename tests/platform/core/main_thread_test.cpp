// Hand-over to the main thread and per-frame pollers.
#include <gtest/gtest.h>

#include <thread>

#include "platform/core/main_thread.hpp"
#include "support/engine_fixture.hpp"

using namespace engine;

namespace {

class MainThreadQueue : public testing_support::EngineTest {};

TEST_F(MainThreadQueue, WorkFromThreadsRunsInOrderOnTheNextFrame) {
    std::vector<int> seen;
    const auto mainId = std::this_thread::get_id();
    bool allOnMain = true;
    // The worker only posts. The lambdas touch seen and allOnMain when a frame drains them, so
    // neither needs a lock.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            MainThread::post([&, i] {
                seen.push_back(i);
                allOnMain = allOnMain && std::this_thread::get_id() == mainId;
            });
    });
    // After the join all 100 posts are made, so an empty seen proves that post runs nothing
    // itself.
    worker.join();
    EXPECT_TRUE(seen.empty());
    frames(1);
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[i], i);
    EXPECT_TRUE(allOnMain);
    // Work posted while draining waits for the next frame, so a frame never loops forever.
    MainThread::post([&] { MainThread::post([&] { seen.push_back(-1); }); });
    // This frame runs the outer lambda, which only posts; the inner one adds -1 a frame later.
    frames(1);
    EXPECT_EQ(seen.size(), 100u);
    frames(1);
    EXPECT_EQ(seen.back(), -1);
}

TEST_F(MainThreadQueue, PollersMayAddAndRemovePollersWhileTheyRun) {
    std::vector<std::string> calls;
    FramePollers::Id later = 0;
    FramePollers::Id self = 0;
    self = FramePollers::add([&] {
        calls.push_back("first");
        // The lambda goes on using its captures after this call, so remove must not destroy the
        // running callable on the spot.
        FramePollers::remove(self);
        later = FramePollers::add([&] { calls.push_back("later"); });
    });
    FramePollers::runAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"first"})) << "an added poller waits for the next walk";
    FramePollers::runAll();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "later"})) << "a removed poller does not run again";
    // The poller holds a reference to the local calls and must be gone before the test returns.
    FramePollers::remove(later);
    FramePollers::runAll();
    EXPECT_EQ(calls.size(), 2u);
}

} // namespace
