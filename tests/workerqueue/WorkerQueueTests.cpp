#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "session/runtime/COmbrixBaseQueue.h"
#include "session/messages/COmbrixMessageBase.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixTestLatch.h"

using ombrix::messages::COmbrixMessageBase;
using ombrix::messages::COmbrixMessageFactory;

using ombrix::runtime::COmbrixBaseQueue;

using ombrix::platform::logging::CLogCapture;
using ombrix::test::CCounter;
using ombrix::test::CLatch;
using ombrix::test::WaitUntil;

namespace {

using MessageQueue = COmbrixBaseQueue<COmbrixMessageBase>;
using MessagePtr = std::shared_ptr<COmbrixMessageBase>;

// Records what the worker was handed, and on which thread.
struct CDelivered {
    void Add(const MessagePtr& item)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_items.push_back(item);
            m_threads.push_back(std::this_thread::get_id());
        }
        m_count.Add();
    }
    std::vector<MessagePtr> Items()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_items;
    }
    std::vector<std::thread::id> Threads()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_threads;
    }
    std::mutex m_mutex;
    std::vector<MessagePtr> m_items;
    std::vector<std::thread::id> m_threads;
    CCounter m_count;
};

MessagePtr Message(std::uint32_t type)
{
    auto message = COmbrixMessageFactory::Create(type);
    EXPECT_TRUE(message) << type;
    return message;
}

// A queue whose callback holds the worker on its first item until released.
struct CBlockedQueue {
    CBlockedQueue()
        : m_queue([this](MessagePtr item) {
              if (!m_entered.IsSet()) {
                  m_entered.Set();
                  m_release.Wait();
              }
              m_delivered.Add(item);
          })
    {
    }
    void StartBlocked()
    {
        m_queue.Start();
        ASSERT_TRUE(m_queue.Push(Message(1)));
        ASSERT_TRUE(m_entered.Wait());
    }
    CLatch m_entered, m_release;
    CDelivered m_delivered;
    MessageQueue m_queue;
};

}  // namespace

TEST(WorkerQueue, ItemsPushedBeforeStartArriveInOrderAfterIt)
{
    CDelivered delivered;
    MessageQueue queue([&](MessagePtr item) { delivered.Add(item); });
    const std::vector<MessagePtr> pushed = {Message(1), Message(2), Message(3), Message(10), Message(11)};
    for (const auto& m : pushed) {
        ASSERT_TRUE(queue.Push(m));
    }
    EXPECT_EQ(delivered.m_count.Get(), 0);
    queue.Start();
    ASSERT_TRUE(delivered.m_count.WaitFor(5));
    EXPECT_EQ(delivered.Items(), pushed) << "the same objects, in push order";
    EXPECT_NE(delivered.Threads()[0], std::this_thread::get_id());
}

TEST(WorkerQueue, ManyProducersKeepTheirOwnOrderAndCallbacksNeverOverlap)
{
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 250;
    struct CItem {
        int producer;
        int seq;
    };
    std::mutex mutex;
    std::vector<std::vector<int>> seen(kProducers);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    CCounter count;
    std::set<std::thread::id> threads;
    COmbrixBaseQueue<CItem> queue([&](std::shared_ptr<CItem> item) {
        if (inside.fetch_add(1) != 0) {
            overlapped = true;
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            seen[item->producer].push_back(item->seq);
            threads.insert(std::this_thread::get_id());
        }
        inside.fetch_sub(1);
        count.Add();
    });
    queue.Start();
    queue.Start();  // a second Start starts no second worker
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                EXPECT_TRUE(queue.Push(std::make_shared<CItem>(CItem{p, i})));
            }
        });
    }
    for (auto& t : producers) {
        t.join();
    }
    ASSERT_TRUE(count.WaitFor(kProducers * kPerProducer));
    queue.Stop(true);
    EXPECT_FALSE(overlapped);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(threads.size(), 1u);
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(seen[p].size(), static_cast<std::size_t>(kPerProducer));
        for (int i = 0; i < kPerProducer; ++i) {
            EXPECT_EQ(seen[p][i], i);
        }
    }
}

TEST(WorkerQueue, StopDropsQueuedItemsAndLaterPushesFail)
{
    for (const bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "Stop(true)" : "Stop(false)");
        CBlockedQueue q;
        q.StartBlocked();
        auto queued = Message(2);
        ASSERT_TRUE(q.m_queue.Push(queued));
        ASSERT_TRUE(q.m_queue.Push(Message(3)));
        std::thread stopper([&] { q.m_queue.Stop(wait); });
        if (!wait) {
            stopper.join();
        }
        // Dropped at Stop: only the queue held it.
        EXPECT_TRUE(WaitUntil([&] { return queued.use_count() == 1; }));
        EXPECT_FALSE(q.m_queue.Push(Message(4)));
        q.m_release.Set();
        if (wait) {
            stopper.join();
        }
        q.m_queue.Stop(true);
        ASSERT_EQ(q.m_delivered.Items().size(), 1u) << "only the item that was running";
        EXPECT_EQ(q.m_delivered.Items()[0]->GetType(), 1);
    }
}

TEST(WorkerQueue, StopWithWaitReturnsOnlyAfterTheRunningCallback)
{
    CBlockedQueue q;
    q.StartBlocked();
    CLatch stopped;
    std::thread stopper([&] {
        q.m_queue.Stop(true);
        stopped.Set();
    });
    EXPECT_FALSE(stopped.Wait(std::chrono::milliseconds(50)));
    q.m_release.Set();
    ASSERT_TRUE(stopped.Wait());
    EXPECT_EQ(q.m_delivered.m_count.Get(), 1) << "the callback had returned";
    stopper.join();
}

TEST(WorkerQueue, StartAfterStopWithoutWaitingStaysStoppedUntilTheOldWorkerIsWaitedFor)
{
    CBlockedQueue q;
    q.StartBlocked();
    q.m_queue.Stop(false);
    q.m_queue.Start();
    EXPECT_FALSE(q.m_queue.Push(Message(2))) << "the old worker is still present";
    q.m_release.Set();
    q.m_queue.Stop(true);
    q.m_queue.Start();
    ASSERT_TRUE(q.m_queue.Push(Message(3)));
    ASSERT_TRUE(q.m_delivered.m_count.WaitFor(2));
    EXPECT_EQ(q.m_delivered.Items()[1]->GetType(), 3);
}

TEST(WorkerQueue, DestroyingAfterStopWithoutWaitingWaitsForTheWorker)
{
    CLatch entered, release, returned, destroyed;
    auto queue = std::make_unique<MessageQueue>([&](MessagePtr) {
        entered.Set();
        release.Wait();
        returned.Set();
    });
    queue->Start();
    ASSERT_TRUE(queue->Push(Message(1)));
    ASSERT_TRUE(entered.Wait());
    queue->Stop(false);
    std::thread destroyer([&] {
        queue.reset();
        destroyed.Set();
    });
    EXPECT_FALSE(destroyed.Wait(std::chrono::milliseconds(50)));
    release.Set();
    ASSERT_TRUE(destroyed.Wait());
    EXPECT_TRUE(returned.IsSet());
    destroyer.join();
}

TEST(WorkerQueue, EmptyCallbackTakesAndDropsEveryItem)
{
    MessageQueue queue(nullptr);
    auto first = Message(1);
    auto second = Message(2);
    ASSERT_TRUE(queue.Push(first));
    ASSERT_TRUE(queue.Push(second));
    queue.Start();
    ASSERT_TRUE(WaitUntil([&] { return first.use_count() == 1 && second.use_count() == 1; }));
    EXPECT_TRUE(queue.Push(Message(3))) << "still running";
}

TEST(WorkerQueue, CallbackMayPushToItsOwnQueue)
{
    CDelivered delivered;
    MessageQueue* self = nullptr;
    MessageQueue queue([&](MessagePtr item) {
        delivered.Add(item);
        if (item->GetType() == 1) {
            EXPECT_TRUE(self->Push(Message(2)));
        }
    });
    self = &queue;
    queue.Start();
    ASSERT_TRUE(queue.Push(Message(1)));
    ASSERT_TRUE(delivered.m_count.WaitFor(2));
    EXPECT_EQ(delivered.Items()[1]->GetType(), 2);
}

TEST(WorkerQueue, ThrowingCallbackIsLoggedAndTheNextItemStillArrives)
{
    CLogCapture log;
    CDelivered delivered;
    MessageQueue queue([&](MessagePtr item) {
        if (item->GetType() == 1) {
            throw std::runtime_error("handler failed");
        }
        delivered.Add(item);
    });
    queue.Start();
    ASSERT_TRUE(queue.Push(Message(1)));
    ASSERT_TRUE(queue.Push(Message(2)));
    ASSERT_TRUE(delivered.m_count.WaitFor(1));
    EXPECT_TRUE(log.HasPrefix("Exception caught: {COmbrixBaseQueue:", 3));
}

TEST(WorkerQueue, DestroyedInsideItsOwnCallbackTheWorkerLeavesAlone)
{
    CLatch destroyed;
    std::atomic<bool> bWasWorker{false};
    std::unique_ptr<MessageQueue> queue;
    queue = std::make_unique<MessageQueue>([&](MessagePtr) {
        bWasWorker = queue->IsWorkerThread();
        queue.reset();  // the owner's last reference goes on the worker
        destroyed.Set();
    });
    queue->Start();
    ASSERT_TRUE(queue->Push(Message(1)));
    ASSERT_TRUE(destroyed.Wait());
    EXPECT_TRUE(bWasWorker);
    EXPECT_FALSE(queue);
}

TEST(WorkerQueue, JoinWaitsForAStoppedWorkerButNeverForItself)
{
    CLatch joinedOnWorker;
    MessageQueue* self = nullptr;
    std::atomic<bool> bJoinRefused{false};
    MessageQueue queue([&](MessagePtr) {
        bJoinRefused = !self->Join();
        self->Stop(false);
        joinedOnWorker.Set();
    });
    self = &queue;
    queue.Start();
    EXPECT_TRUE(queue.HasWorker());
    ASSERT_TRUE(queue.Push(Message(1)));
    ASSERT_TRUE(joinedOnWorker.Wait());
    EXPECT_TRUE(queue.Join());
    EXPECT_FALSE(queue.HasWorker());
    EXPECT_TRUE(bJoinRefused);
    EXPECT_TRUE(queue.IsStopped());
}
