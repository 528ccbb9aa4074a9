// The worker thread behind the refresh and rejoin waits.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "COmbrixStoppableThread.h"
#include "OmbrixTestLatch.h"
#include "platform/threads/OmbrixThreadRetirer.h"

using ombrix::runtime::COmbrixStoppableThread;

using namespace std::chrono_literals;
using ombrix::test::CLatch;

namespace {

TEST(StoppableThread, OneThreadUntilStoppedEvenAfterItsBodyReturned)
{
    COmbrixStoppableThread thread;
    CLatch ran;
    EXPECT_FALSE(thread.IsStarted());
    ASSERT_TRUE(thread.Start([&](const auto&) { ran.Set(); }));
    ASSERT_TRUE(ran.Wait());
    EXPECT_TRUE(thread.IsStarted());
    EXPECT_FALSE(thread.Start([](const auto&) {}));
    thread.Stop();
    EXPECT_FALSE(thread.IsStarted());
    EXPECT_TRUE(thread.Start([](const auto&) {}));
}

TEST(StoppableThread, StopEndsALongWaitAtOnce)
{
    COmbrixStoppableThread thread;
    CLatch waiting;
    bool bWaitEnded = false;
    bool bStopSeen = false;
    ASSERT_TRUE(thread.Start([&](const COmbrixStoppableThread::CStopToken& stop) {
        waiting.Set();
        bWaitEnded = !stop.WaitFor(std::chrono::hours(1));
        bStopSeen = stop.StopRequested();
    }));
    ASSERT_TRUE(waiting.Wait());
    thread.Stop();
    EXPECT_TRUE(bWaitEnded);
    EXPECT_TRUE(bStopSeen);
}

TEST(StoppableThread, AnOwnerFreedOnItsOwnThreadDoesNotWaitForItself)
{
    auto spOwner = std::make_shared<COmbrixStoppableThread>();
    std::shared_ptr<COmbrixStoppableThread>* pOwner = &spOwner;
    CLatch go;
    CLatch freed;
    bool bStopSeen = false;
    ASSERT_TRUE(spOwner->Start([pOwner, &go, &freed, &bStopSeen](const COmbrixStoppableThread::CStopToken& stop) {
        go.Wait();
        pOwner->reset();  // the last holder: the destructor runs here
        bStopSeen = stop.StopRequested();
        freed.Set();
    }));
    go.Set();
    ASSERT_TRUE(freed.Wait());
    EXPECT_TRUE(bStopSeen);
}

TEST(StoppableThread, AnOwnerFreedOnAnIOThreadDoesNotWaitForTheBody)
{
    auto spOwner = std::make_shared<COmbrixStoppableThread>();
    CLatch release;
    CLatch bodyEnded;
    // The body ignores the stop until released: a Stop that waited would
    // hold the I/O thread for as long.
    ASSERT_TRUE(spOwner->Start([&release, &bodyEnded](const auto&) {
        release.Wait();
        bodyEnded.Set();
    }));
    CLatch stopped;
    std::thread io([&] {
        ombrix::MarkNoWaitThread();
        spOwner.reset();
        stopped.Set();
    });
    EXPECT_TRUE(stopped.Wait(std::chrono::seconds(5))) << "the I/O thread waited for the body";
    release.Set();
    io.join();
    ASSERT_TRUE(bodyEnded.Wait());
    ombrix::COmbrixThreadRetirer::Shared().Drain();
}

}  // namespace
