// The task pool behind the parallel parts of a frame: every index runs once on
// the slice it belongs to, the caller waits for all of them, a throwing task
// neither escapes a worker nor loses the others, and ending the pool joins
// every worker it started.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixProcessInfo.h"
#include "platform/threads/OmbrixTaskPool.h"
#include "tests/support/OmbrixTestLatch.h"

using ombrix::platform::threads::COmbrixLatch;
using ombrix::platform::threads::COmbrixTaskPool;
using ombrix::test::CLatch;
using ombrix::test::kTestDeadline;

namespace {

struct CRunCase {
    std::size_t workers, count, maxTasks;
};

// Each index once, each slice on one thread, all done when RunTasks returns.
TEST(TaskPool, RunsEveryIndexOnceWithEachSliceOnOneThread)
{
    for (const CRunCase& c : {CRunCase{0, 10, 4}, CRunCase{3, 0, 4}, CRunCase{3, 1, 4}, CRunCase{3, 100, 4},
                              CRunCase{3, 7, 300}, CRunCase{7, 64, 8}, CRunCase{2, 50, 0}}) {
        SCOPED_TRACE(testing::Message() << c.workers << " workers, " << c.count << " of " << c.maxTasks);
        COmbrixTaskPool pool(c.workers);
        std::vector<std::atomic<int>> runs(c.count);
        std::vector<std::thread::id> threads(c.count);
        pool.RunTasks(c.count, c.maxTasks, [&](std::size_t k) {
            runs[k].fetch_add(1);
            threads[k] = std::this_thread::get_id();
        });
        const std::size_t slices = std::max<std::size_t>(1, std::min(c.count, c.maxTasks));
        for (std::size_t k = 0; k < c.count; ++k) {
            EXPECT_EQ(runs[k].load(), 1) << "index " << k;
            EXPECT_EQ(threads[k], threads[k % slices]) << "index " << k;
        }
    }
}

// A throwing slice is thrown again to the caller once every other slice ran;
// a posted task that throws is logged and the worker goes on.
TEST(TaskPool, ExceptionsStayContained)
{
    COmbrixTaskPool pool(3);
    std::atomic<int> runs{0};
    EXPECT_THROW(pool.RunTasks(40, 4,
                               [&](std::size_t k) {
                                   runs.fetch_add(1);
                                   if (k == 5) {
                                       throw std::runtime_error("slice 1 fails");
                                   }
                               }),
                 std::runtime_error);
    // Slice 1 stops at its failing index (1, then 5); every other index runs.
    EXPECT_EQ(runs.load(), 40 - 8);

    // One worker runs in posting order: the task after the throwing one runs.
    COmbrixTaskPool single(1);
    ombrix::platform::logging::CLogCapture log;
    CLatch after;
    ASSERT_TRUE(single.Post([] { throw std::runtime_error("posted"); }));
    ASSERT_TRUE(single.Post([&] { after.Set(); }));
    EXPECT_TRUE(after.Wait());
    EXPECT_EQ(log.CountPrefix("Exception caught: {OmbrixTaskPool:"), 1u);
}

// A slice that calls RunTasks again while every worker is busy still ends:
// the caller runs what no worker took.
TEST(TaskPool, NestedCallsOnABusyPoolEnd)
{
    COmbrixTaskPool pool(2);
    std::atomic<int> runs{0};
    pool.RunTasks(4, 4, [&](std::size_t) { pool.RunTasks(5, 5, [&](std::size_t) { runs.fetch_add(1); }); });
    EXPECT_EQ(runs.load(), 20);
}

// Ending the pool runs what was queued, then joins its workers: none of the
// threads it started runs afterwards.
TEST(TaskPool, DestructionRunsTheQueueAndJoinsTheWorkers)
{
    {
        // A first thread start may bring a runtime's own helper thread (the
        // thread sanitizer's) that stays: it is no worker.
        COmbrixTaskPool warm(1);
    }
    const std::set<int> before = ombrix::test::ThreadIds();
    std::atomic<int> runs{0};
    std::set<int> started;
    {
        // Outlives the pool: the task waiting on it may still hold it while the
        // pool ends.
        CLatch release;
        COmbrixTaskPool pool(4);
        EXPECT_EQ(pool.Workers(), 4u);
        started = ombrix::test::ThreadsStartedSince(before);
        ASSERT_TRUE(pool.Post([&] { release.Wait(); }));
        for (int k = 0; k < 20; ++k) {
            ASSERT_TRUE(pool.Post([&] { runs.fetch_add(1); }));
        }
        release.Set();
    }
    EXPECT_EQ(runs.load(), 20);
    EXPECT_GE(started.size(), 4u);
    for (int id : ombrix::test::ThreadIds()) {
        // Other tests' threads may come and go; ours are gone, joined.
        EXPECT_EQ(started.count(id), 0u) << "thread " << id;
    }
}

// Many batches on the shared pool start no thread after the first.
TEST(TaskPool, TheSharedPoolStartsNoThreadPerBatch)
{
    COmbrixTaskPool& pool = COmbrixTaskPool::Shared();
    pool.RunTasks(16, 16, [](std::size_t) {});
    const std::set<int> before = ombrix::test::ThreadIds();
    std::atomic<int> runs{0};
    for (int batch = 0; batch < 50; ++batch) {
        pool.RunTasks(16, COmbrixTaskPool::HardwareTasks(), [&](std::size_t) { runs.fetch_add(1); });
    }
    EXPECT_EQ(runs.load(), 50 * 16);
    EXPECT_TRUE(ombrix::test::ThreadsStartedSince(before).empty());
    EXPECT_EQ(&pool, &COmbrixTaskPool::Shared());
    EXPECT_EQ(pool.Workers(), COmbrixTaskPool::HardwareTasks() - 1);
}

// A batch of one slice runs on its caller and wakes no worker; a batch of
// two wakes one worker at most, not every idle one.
TEST(TaskPool, BatchesWakeNoMoreWorkersThanTheyHaveSlices)
{
    {
        COmbrixTaskPool warm(1);
    }
    const std::set<int> before = ombrix::test::ThreadIds();
    COmbrixTaskPool pool(4);
    const std::set<int> workers = ombrix::test::ThreadsStartedSince(before);
    ASSERT_GE(workers.size(), 4u);
    // Every worker waiting: a batch on all of them passed through each.
    for (int round = 0; round < 3; ++round) {
        pool.RunTasks(5, 5, [](std::size_t) {});
    }
    const auto idle = ombrix::test::SwitchesOnceWaiting(workers);
    ASSERT_EQ(idle.size(), workers.size());
    const std::thread::id caller = std::this_thread::get_id();
    std::size_t elsewhere = 0;
    for (int batch = 0; batch < 50; ++batch) {
        pool.RunTasks(8, 1, [&](std::size_t) { elsewhere += std::this_thread::get_id() != caller ? 1 : 0; });
    }
    EXPECT_EQ(elsewhere, 0u);
    auto waiting = ombrix::test::SwitchesOnceWaiting(workers);
    EXPECT_EQ(ombrix::test::ThreadsMoved(idle, waiting), 0u) << "a one-slice batch woke a worker";

    for (int batch = 0; batch < 10; ++batch) {
        pool.RunTasks(2, 2, [](std::size_t) {});
        auto after = ombrix::test::SwitchesOnceWaiting(workers);
        ASSERT_EQ(after.size(), workers.size());
        EXPECT_LE(ombrix::test::ThreadsMoved(waiting, after), 1u) << "batch " << batch;
        waiting = std::move(after);
    }
}

// Slices for an amount of work: one per started unitsPerTask, kept to
// 1..maxTasks.
TEST(TaskPool, TasksForGivesOneSlicePerStartedShare)
{
    struct CCase {
        std::size_t units, perTask, maxTasks, expected;
    };
    for (const CCase& c : {CCase{0, 32, 8, 1}, CCase{1, 32, 8, 1}, CCase{32, 32, 8, 1}, CCase{33, 32, 8, 2},
                           CCase{510, 32, 8, 8}, CCase{100, 32, 0, 1}, CCase{100, 0, 8, 8}, CCase{5, 1, 3, 3}}) {
        EXPECT_EQ(COmbrixTaskPool::TasksFor(c.units, c.perTask, c.maxTasks), c.expected)
            << c.units << " units, " << c.perTask << " a task, at most " << c.maxTasks;
    }
}

TEST(TaskPool, LatchOpensAtZero)
{
    COmbrixLatch latch(2);
    EXPECT_FALSE(latch.WaitFor(std::chrono::milliseconds(0)));
    std::thread other([&] { latch.CountDown(); });
    latch.CountDown();
    EXPECT_TRUE(latch.WaitFor(kTestDeadline));
    other.join();
    COmbrixLatch open(0);
    open.Wait();
}

}  // namespace
