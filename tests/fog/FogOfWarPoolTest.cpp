/*
 * Exercises the worker pool first on its own, with small actions that count or block, and then as
 * a way to draw many circles into one shared grid. The actions capture locals of the test by
 * reference, so WaitUntilFinished has to come before the results are read or those locals go away.
 * The drawing tests compare the shared grid with a single-threaded drawer or with the values each
 * circle could have written.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "FogDrawerFixture.h"
#include "engine/core/Log.h"
#include "fog/FogOfWarThreadPool.h"

using namespace FoW;
using namespace fogtest;

namespace {

// Waits (bounded) until the condition holds; the pool's workers poll every millisecond.
template <class F>
bool Eventually(F condition) {
    // Allows at least five seconds in total. The condition is tried once more after the last
    // sleep, so a change during that sleep still counts.
    for (int i = 0; i < 5000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

// The first action holds the only thread until release is set, so the next three must queue and
// the counts below cannot race. The newest queued action is taken first, giving 3, 2, 1.
TEST(FogOfWarThreadPool, MakesThreadsUpToTheLimitThenQueuesLastInFirstOut) {
    FogOfWarThreadPool pool;
    pool.maxThreads = 1;
    std::atomic<bool> release{false};
    std::mutex orderLock;
    std::vector<int> order;
    pool.Run([&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    for (int i = 1; i <= 3; ++i)
        pool.Run([&, i] {
            std::lock_guard lock(orderLock);
            order.push_back(i);
        });
    EXPECT_EQ(pool.threadCount(), 1);
    EXPECT_EQ(pool.queuedCount(), 3);
    EXPECT_FALSE(pool.hasAllFinished());
    release = true;
    pool.WaitUntilFinished();
    EXPECT_TRUE(pool.hasAllFinished());
    std::lock_guard lock(orderLock);
    EXPECT_EQ(order, (std::vector<int>{3, 2, 1}));
}

TEST(FogOfWarThreadPool, AThreadStillBusyKeepsItsActionAndWarns) {
    FogOfWarThreadPool pool;
    std::atomic<bool> release{false};
    std::atomic<int> ran{0};
    pool.Run([&] {
        while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ran;
    });
    engine::LogCapture log;
    // Bypasses the pool's queue and hands work to a thread that is still blocked. The action is
    // dropped, not deferred: ran ends at 1, not 101.
    pool.threads()[0]->Run([&] { ran += 100; });
    EXPECT_EQ(log.Count("FogOfWarThread is trying to start process before another ends!"), 1u);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].level, engine::LogLevel::Warning);
    release = true;
    pool.WaitUntilFinished();
    EXPECT_EQ(ran.load(), 1);
    // Once idle, the thread takes a new action.
    pool.threads()[0]->Run([&] { ran += 10; });
    pool.WaitUntilFinished();
    EXPECT_EQ(ran.load(), 11);
}

TEST(FogOfWarThreadPool, CleanStopsThreadsBeyondTheLimitAndDropsStoppedOnes) {
    FogOfWarThreadPool pool;
    pool.maxThreads = 4;
    for (int i = 0; i < 4; ++i) pool.Run([] {});
    EXPECT_EQ(pool.threadCount(), 4);
    pool.WaitUntilFinished();
    pool.maxThreads = 2;
    pool.Clean();
    // Running means the thread has not been stopped, not that it has work: all actions finished
    // before Clean was called.
    EXPECT_EQ(pool.threads()[0]->state(), FogOfWarThreadState::Running);
    EXPECT_EQ(pool.threads()[1]->state(), FogOfWarThreadState::Running);
    // Clean only asks the two surplus threads to stop and keeps them in the list. They end on
    // their own, so the state is polled, and the next Clean removes them.
    EXPECT_TRUE(Eventually([&] {
        return pool.threads()[2]->state() == FogOfWarThreadState::Stopped &&
               pool.threads()[3]->state() == FogOfWarThreadState::Stopped;
    }));
    pool.Clean();
    EXPECT_EQ(pool.threadCount(), 2);
    pool.Clean(); // at the limit: nothing to do
    EXPECT_EQ(pool.threadCount(), 2);

    pool.StopAllThreads();
    EXPECT_TRUE(Eventually([&] {
        for (const auto& t : pool.threads())
            if (t->state() != FogOfWarThreadState::Stopped) return false;
        return true;
    }));
}

// Units' circles drawn by four workers while the main thread draws direct reveals into the same grid.
TEST(FogOfWarThreadPool, ConcurrentDrawsLeaveTheSameGridAsOneThread) {
    FogOfWarMap map = MakeMap(96, 96, 96, true);
    FogOfWarDrawerSoftware shared, single;
    shared.Initialise(map);
    single.Initialise(map);
    shared.Clear(255);
    single.Clear(255);

    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-40, 40), rad(1, 12), inner(0, 1);
    std::uniform_int_distribution<int> fall(0, 200);
    std::vector<FogOfWarShapeCircle> units, direct;
    // Argument evaluation order is up to the compiler, so the circles may differ between builds
    // even with a fixed seed. Both drawers get the same list, so the comparison still holds.
    for (int i = 0; i < 600; ++i)
        units.push_back(Circle({pos(rng), pos(rng)}, rad(rng), inner(rng), static_cast<uint8_t>(fall(rng))));
    for (int i = 0; i < 200; ++i) direct.push_back(Circle({pos(rng), pos(rng)}, rad(rng), 0.5f, 0));

    FogOfWarThreadPool pool;
    pool.maxThreads = 4;
    // Captures a reference to the vector's element, so units must not grow or shrink until the
    // pool has finished.
    for (const FogOfWarShapeCircle& c : units) pool.Run([&shared, &c] { shared.DrawCircle(c); });
    for (const FogOfWarShapeCircle& c : direct) shared.DrawCircle(c);
    pool.WaitUntilFinished();

    // Lowering is a minimum, so the order of the writes does not matter.
    for (const FogOfWarShapeCircle& c : units) single.DrawCircle(c);
    for (const FogOfWarShapeCircle& c : direct) single.DrawCircle(c);
    EXPECT_EQ(Values(shared), Values(single));
}

// With restores in the mix the order matters, but each cell still holds one of the values written.
TEST(FogOfWarThreadPool, ConcurrentRestoresLeaveOnlyWrittenValues) {
    FogOfWarMap map = MakeMap(64, 64, 64, true);
    FogOfWarDrawerSoftware shared;
    shared.Initialise(map);
    std::vector<uint8_t> recorded(64 * 64);
    // Recorded values span 100..149 and the falloffs below 0..89, so a restored cell can be told
    // from a lowered inner one.
    for (size_t i = 0; i < recorded.size(); ++i) recorded[i] = static_cast<uint8_t>(100 + i % 50);
    ASSERT_TRUE(shared.SetValues(recorded));
    shared.SetRecord(true);
    shared.Clear(255);

    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-28, 28), rad(1, 9);
    std::vector<FogOfWarShapeCircle> shapes;
    for (int i = 0; i < 300; ++i)
        shapes.push_back(Circle({pos(rng), pos(rng)}, rad(rng), 0.3f, static_cast<uint8_t>(i % 90), 180, i % 3 == 0));

    // Collects, for each cell, the values that may end up there: 255 if no circle touches it, plus
    // what each circle writes when drawn alone. A value mixed from two writes would normally fall
    // outside the set.
    std::vector<std::set<uint8_t>> allowed(64 * 64, std::set<uint8_t>{255});
    for (const FogOfWarShapeCircle& c : shapes) {
        // What this shape alone writes, cell by cell.
        std::vector<uint8_t> alone(64 * 64, 255);
        ReferenceCircle(map, alone, recorded, c);
        for (size_t i = 0; i < alone.size(); ++i)
            if (alone[i] != 255 || c.force) allowed[i].insert(alone[i]);
    }

    FogOfWarThreadPool pool;
    pool.maxThreads = 4;
    for (size_t i = 0; i < shapes.size(); ++i) {
        if (i % 4 == 0)
            shared.DrawCircle(shapes[i]); // the main thread's share
        else
            pool.Run([&shared, &shapes, i] { shared.DrawCircle(shapes[i]); });
    }
    pool.WaitUntilFinished();
    for (size_t i = 0; i < allowed.size(); ++i)
        EXPECT_TRUE(allowed[i].count(shared.values()[i])) << "cell " << i << " holds " << int(shared.values()[i]);
}

} // namespace
