#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include "session/runtime/COmbrixBaseQueue.h"
#include "session/messages/COmbrixMessageBase.h"
#include "session/messages/COmbrixMessageFactory.h"
#include "session/runtime/OmbrixEndSignal.h"
#include "session/runtime/OmbrixQueuedTicks.h"
#include "session/messages/OmbrixMessageTypes.h"
#include "tests/support/OmbrixProcessInfo.h"
#include "tests/support/OmbrixTestLatch.h"
#include "platform/threads/OmbrixThreadRetirer.h"
#include "session/runtime/OmbrixTimer.h"

using ombrix::messages::COmbrixMessageBase;
using ombrix::messages::COmbrixMessageFactory;

using ombrix::runtime::COmbrixBaseQueue;

using ombrix::runtime::COmbrixEndSignal;
using ombrix::runtime::COmbrixQueuedTicks;
using ombrix::runtime::COmbrixRaisesEnd;
using ombrix::runtime::COmbrixTimer;
using ombrix::test::CCounter;
using ombrix::test::CLatch;

namespace {

using MessageQueue = COmbrixBaseQueue<COmbrixMessageBase>;
using MessagePtr = std::shared_ptr<COmbrixMessageBase>;
using namespace std::chrono_literals;

// An I/O service with one thread, marked as the I/O threads are: it never
// waits for a worker.
class CIoThread {
public:
    CIoThread()
        : m_work(m_io.get_executor()), m_thread([this] {
              ombrix::platform::threads::MarkNoWaitThread();
              m_io.run();
          })
    {
    }
    ~CIoThread()
    {
        m_work.reset();
        m_io.stop();
        m_thread.join();
    }
    boost::asio::io_context& Io() { return m_io; }
    // Runs fn on the I/O thread and waits for it.
    template <class Fn>
    void RunThere(Fn fn)
    {
        CLatch done;
        boost::asio::post(m_io, [&] {
            fn();
            done.Set();
        });
        EXPECT_TRUE(done.Wait());
    }

private:
    boost::asio::io_context m_io;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> m_work;
    std::thread m_thread;
};

MessagePtr Message()
{
    return COmbrixMessageFactory::Create(ombrix::msg::EventLocal);
}

}  // namespace

// ---------------------------------------------------------------------------
// The timer: its ticks post into a queue; Stop and re-arming leave older
// schedules nothing to do.

TEST(RuntimeTimer, PeriodicTicksReachTheQueueUntilStopped)
{
    CIoThread io;
    CCounter delivered;
    CCounter posted;
    MessageQueue queue([&](const MessagePtr&) { delivered.Add(); });
    queue.Start();
    COmbrixTimer timer(io.Io(), [&posted, post = queue.MakePoster()] {
        post(Message());
        posted.Add();
    });
    timer.Start(5ms);
    EXPECT_TRUE(delivered.WaitFor(3));
    EXPECT_TRUE(timer.IsArmed());
    timer.Stop();
    EXPECT_FALSE(timer.IsArmed());
    // A tick in flight as Stop returned may still post; none after it. (The
    // queue's worker may still be handing on what was posted before.)
    const int nAfterStop = posted.Get();
    std::this_thread::sleep_for(50ms);
    EXPECT_LE(posted.Get(), nAfterStop + 1);
}

TEST(RuntimeTimer, OnceTicksOnceAndANewArmingReplacesTheOld)
{
    CIoThread io;
    CCounter ticks;
    COmbrixTimer timer(io.Io(), [&] { ticks.Add(); });
    timer.Once(std::chrono::hours(1));
    timer.Once(0ms);  // the hour-long wait is gone
    EXPECT_TRUE(ticks.WaitFor(1));
    EXPECT_FALSE(timer.IsArmed());
    timer.Once(1ms);
    EXPECT_TRUE(ticks.WaitFor(2));
    std::this_thread::sleep_for(20ms);
    io.RunThere([] {});
    EXPECT_EQ(ticks.Get(), 2);
}

TEST(RuntimeTimer, ATickMayStopOrReArmItsOwnTimer)
{
    CIoThread io;
    CCounter ticks;
    std::atomic<int> nTicks{0};
    std::unique_ptr<COmbrixTimer> pTimer;
    pTimer = std::make_unique<COmbrixTimer>(io.Io(), [&] {
        if (++nTicks < 3) {
            pTimer->Once(1ms);
        } else {
            pTimer->Stop();
        }
        ticks.Add();
    });
    pTimer->Once(0ms);
    EXPECT_TRUE(ticks.WaitFor(3));
    io.RunThere([] {});  // the last tick has returned
    EXPECT_FALSE(pTimer->IsArmed());
    EXPECT_EQ(nTicks.load(), 3);
}

TEST(RuntimeTimer, APosterOfAQueueThatIsGoneRefusesAndKeepsNothing)
{
    MessageQueue::Poster post;
    {
        MessageQueue queue([](const MessagePtr&) {});
        post = queue.MakePoster();
        EXPECT_TRUE(post(Message()));
        queue.Stop(true);
        EXPECT_FALSE(post(Message())) << "stopped";
    }
    EXPECT_FALSE(post(Message())) << "gone";
}

// ---------------------------------------------------------------------------
// Periodic work on its owner's queue: a stop leaves the ticks already queued
// nothing to do, and a run its owner finished stays started until stopped.

TEST(RuntimeQueuedTicks, TicksQueuedBeforeAStopAreNotTaken)
{
    CIoThread io;
    COmbrixQueuedTicks<COmbrixMessageBase> ticks;
    CCounter taken;
    CCounter stale;
    CLatch holding;
    CLatch hold;
    const MessagePtr spHold = Message();
    MessageQueue queue([&](const MessagePtr& item) {
        if (item == spHold) {
            holding.Set();
            hold.Wait();
        } else if (ticks.IsCurrent(item)) {
            taken.Add();
        } else {
            stale.Add();
        }
    });
    queue.Start();
    const MessagePtr spTick = Message();
    ASSERT_TRUE(ticks.Start(io.Io(), queue.MakePoster(), spTick, 2ms, true));
    EXPECT_FALSE(ticks.Start(io.Io(), queue.MakePoster(), Message(), 2ms, true)) << "started already";
    ASSERT_TRUE(taken.WaitFor(3)) << "the first at once, then every period";

    // The worker is held while a tick waits behind it.
    ASSERT_TRUE(queue.Push(spHold));
    ASSERT_TRUE(holding.Wait());
    ASSERT_TRUE(queue.Push(spTick));
    const int nTaken = taken.Get();
    EXPECT_TRUE(ticks.Stop()) << "it was ticking";
    EXPECT_FALSE(ticks.IsStarted());
    hold.Set();
    ASSERT_TRUE(stale.WaitFor(1));
    queue.Stop(true);
    EXPECT_EQ(taken.Get(), nTaken);
    EXPECT_FALSE(ticks.Stop()) << "nothing left to stop";
}

TEST(RuntimeQueuedTicks, AFinishedRunEndsItsTicksAndStaysStartedUntilStopped)
{
    CIoThread io;
    CCounter posted;
    const auto post = [&](const MessagePtr&) {
        posted.Add();
        return true;
    };
    COmbrixQueuedTicks<COmbrixMessageBase> ticks;
    const MessagePtr spTick = Message();
    ASSERT_TRUE(ticks.Start(io.Io(), post, spTick, 1ms, false));
    ASSERT_TRUE(posted.WaitFor(1));

    int nLast = 0;
    EXPECT_FALSE(ticks.Finish(Message(), [&] { ++nLast; })) << "not the run's tick";
    EXPECT_TRUE(ticks.Finish(spTick, [&] { ++nLast; }));
    EXPECT_FALSE(ticks.Finish(spTick, [&] { ++nLast; })) << "finished already";
    EXPECT_EQ(nLast, 1);
    EXPECT_FALSE(ticks.IsCurrent(spTick));
    EXPECT_TRUE(ticks.IsStarted());
    EXPECT_FALSE(ticks.Start(io.Io(), post, Message(), 1ms, true));
    io.RunThere([] {});  // a tick due as it finished has been posted
    const int nPosted = posted.Get();
    std::this_thread::sleep_for(20ms);
    io.RunThere([] {});
    EXPECT_EQ(posted.Get(), nPosted) << "the timer ticked on";

    EXPECT_FALSE(ticks.Stop()) << "a finished run was no longer ticking";
    EXPECT_TRUE(ticks.Start(io.Io(), post, Message(), 1ms, true));
    EXPECT_EQ(posted.Get(), nPosted + 1) << "the first at once";
    ticks.Stop();
}

// ---------------------------------------------------------------------------
// The end signal goes up once every part of the object has ended.

TEST(RuntimeEndSignal, RaisedOnlyAfterTheRestOfTheObjectHasEnded)
{
    struct CObject : COmbrixRaisesEnd {
        struct CMember {
            std::shared_ptr<const COmbrixEndSignal> spSignal;
            bool* pRaisedBefore;
            ~CMember() { *pRaisedBefore = spSignal->IsRaised(); }
        };
        CMember member;
        explicit CObject(bool* pRaisedBefore) : member{EndSignal(), pRaisedBefore} {}
    };
    bool bRaisedWhileMembersLived = true;
    auto spObject = std::make_unique<CObject>(&bRaisedWhileMembersLived);
    const std::shared_ptr<const COmbrixEndSignal> spEnded = spObject->EndSignal();
    EXPECT_FALSE(spEnded->WaitFor(0ms));
    spObject.reset();
    EXPECT_FALSE(bRaisedWhileMembersLived);
    EXPECT_TRUE(spEnded->WaitFor(0ms));
}

// ---------------------------------------------------------------------------
// A queue that ends where waiting is not allowed hands its worker to the
// retirer: nothing is detached and no thread is left.

struct COwner : std::enable_shared_from_this<COwner> {
    explicit COwner(std::function<void(const MessagePtr&)> fn) : queue(std::move(fn)) {}
    MessageQueue queue;
};

TEST(RuntimeQueue, AnOwnerEndedOnAnIOThreadLeavesNoWorkerAndNeverWaits)
{
    CIoThread io;
    const std::set<int> before = ombrix::test::ThreadIds();
    CLatch entered;
    CLatch release;
    auto spOwner = std::make_shared<COwner>([&](const MessagePtr&) {
        entered.Set();
        release.Wait();
    });
    spOwner->queue.SetOwner(spOwner);
    spOwner->queue.Start();
    ASSERT_TRUE(spOwner->queue.Push(Message()));
    ASSERT_TRUE(entered.Wait());
    const std::set<int> worker = ombrix::test::ThreadsStartedSince(before);
    ASSERT_EQ(worker.size(), 1u);
    // The worker holds the owner for its item: the I/O thread's drop does not end it.
    std::weak_ptr<COwner> wpOwner = spOwner;
    io.RunThere([&] { spOwner.reset(); });
    EXPECT_FALSE(wpOwner.expired());
    // The owner ends on its worker once the item is over.
    release.Set();
    EXPECT_TRUE(ombrix::test::WaitThreadsEnded(worker));
    EXPECT_TRUE(wpOwner.expired());
    ombrix::platform::threads::COmbrixThreadRetirer::Shared().Drain();
    EXPECT_TRUE(ombrix::test::WaitThreadsEnded(ombrix::test::ThreadsStartedSince(before)));
}

TEST(RuntimeQueue, AnIdleOwnerEndedOnAnIOThreadIsNotWaitedFor)
{
    CIoThread io;
    const std::set<int> before = ombrix::test::ThreadIds();
    CCounter handled;
    auto spOwner = std::make_shared<COwner>([&](const MessagePtr&) { handled.Add(); });
    spOwner->queue.SetOwner(spOwner);
    spOwner->queue.Start();
    ASSERT_TRUE(spOwner->queue.Push(Message()));
    ASSERT_TRUE(handled.WaitFor(1));
    const std::set<int> worker = ombrix::test::ThreadsStartedSince(before);
    io.RunThere([&] { spOwner.reset(); });
    EXPECT_TRUE(ombrix::test::WaitThreadsEnded(worker));
    ombrix::platform::threads::COmbrixThreadRetirer::Shared().Drain();
    EXPECT_TRUE(ombrix::test::WaitThreadsEnded(ombrix::test::ThreadsStartedSince(before)));
}

TEST(RuntimeRetirer, AThreadRetiredFromItselfIsJoinedAndTheRetirerLeavesNoThread)
{
    ombrix::platform::threads::COmbrixThreadRetirer retirer;
    // A first thread start may bring a runtime's own helper thread (the
    // thread sanitizer's) that stays: it is not the retirer's.
    std::thread([] {}).join();
    const std::set<int> before = ombrix::test::ThreadIds();
    for (int i = 0; i < 3; ++i) {
        auto spThread = std::make_shared<std::thread>();
        CLatch stored;
        CLatch retired;
        *spThread = std::thread([&retirer, &stored, &retired, spThread] {
            stored.Wait();
            retirer.Retire(std::move(*spThread));
            retired.Set();
        });
        stored.Set();
        ASSERT_TRUE(retired.Wait());
        retirer.Drain();
        EXPECT_FALSE(spThread->joinable());
    }
    EXPECT_TRUE(ombrix::test::WaitThreadsEnded(ombrix::test::ThreadsStartedSince(before)));
}
