/*
 * Runs real threads through the thread layer and checks what can be seen from outside: exit codes,
 * wait results, the messages a thread's queue gave back, and whether the kernel still lists the
 * thread. A test starts a thread, often holds it on a latch, posts to it or closes its handle,
 * then lets it go and waits for its end before reading what it wrote. That wait is what makes the
 * plain vectors and locals shared with the thread readable. Where no handle is left to wait on,
 * draining the shared retirer takes its place.
 */
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixProcessInfo.h"
#include "tests/support/OmbrixTestLatch.h"
#include "platform/threads/OmbrixThreads.h"
#include "platform/threads/OmbrixThreadRetirer.h"

using ombrix::platform::threads::COmbrixThreadRetirer;
using ombrix::platform::threads::JoinOrRetire;
using ombrix::platform::threads::MarkNoWaitThread;
using ombrix::platform::threads::MayJoin;

using namespace ombrix;
using ombrix::platform::logging::CLogCapture;
using ombrix::test::CLatch;

namespace {

// Bounds the waits that should end by themselves, so a stuck thread gives a failed wait result
// after ten seconds.
constexpr std::uint32_t kTestDeadlineMs = 10000;

// A created thread and its handle, closed once at the end of the test.
struct CStartedThread {
    CStartedThread(std::function<std::uint32_t()> proc, std::uint32_t flags)
        : m_hThread(CreateOmbrixThread(std::move(proc), flags, &m_nId))
    {
    }
    // Resuming comes first because a test that stops at a failed assertion can leave its thread
    // suspended, and the wait would then run to its deadline. On a running thread the resume is
    // refused, which does no harm here. The thread uses locals of the test by reference, so those
    // must be declared before this object to outlive the wait.
    ~CStartedThread()
    {
        if (m_hThread) {
            ResumeOmbrixThread(m_hThread);
            WaitForOmbrixThread(m_hThread, kTestDeadlineMs);
            CloseOmbrixThreadHandle(m_hThread);
        }
    }
    std::uint32_t ExitCode() const
    {
        // Stays 0 if the call fails; the failed expectation then marks the test, since 0 is also a
        // valid exit code.
        std::uint32_t code = 0;
        EXPECT_TRUE(GetOmbrixThreadExitCode(m_hThread, &code));
        return code;
    }
    // Must stay declared before the handle: members are initialised in this order, and creating
    // the thread writes the id here. The other way round, the 0 would overwrite it.
    ThreadId m_nId = 0;
    ThreadHandle m_hThread = 0;
};

// Gets messages until a quit and returns what came, in order.
std::vector<ThreadMessage> DrainUntilQuit()
{
    std::vector<ThreadMessage> got;
    ThreadMessage msg;
    // Ends on 0, the quit, and also on a negative result such as the -1 of a closed queue. The
    // quit itself is not added to the result.
    while (GetMessage(&msg) > 0) {
        got.push_back(msg);
    }
    return got;
}

}  // namespace

TEST(ThreadLifecycle, SuspendedThreadKeepsPostsAndRunsOnlyAfterResume)
{
    // Atomic because the test reads it while the thread may still run, whereas the vector below is
    // read only after the thread has ended.
    std::atomic<bool> ran{false};
    std::vector<ThreadMessage> got;
    CStartedThread t(
        [&] {
            ran = true;
            got = DrainUntilQuit();
            return 7u;
        },
        kCreateSuspended);
    ASSERT_NE(t.m_hThread, 0u);
    ASSERT_NE(t.m_nId, 0u);

    // The queue exists before the thread runs, so nothing posted now is lost.
    for (WParam i = 0; i < 5; ++i) {
        // The payloads 0, 10, 20, 30, 40 differ, so a lost or reordered message shows up in the
        // comparison after the wait.
        ASSERT_TRUE(PostThreadMessage(t.m_nId, kWmUser + 5, i, static_cast<LParam>(i * 10)));
    }
    // Queued behind the five messages, so the drain returns them all before it ends.
    ASSERT_TRUE(PostThreadMessage(t.m_nId, kWmQuit, 0, 0));
    // A short wait is enough: it has to time out, as the thread cannot end before it is resumed.
    EXPECT_EQ(WaitForOmbrixThread(t.m_hThread, 20), WaitResult::TimedOut);
    EXPECT_FALSE(ran);
    EXPECT_EQ(t.ExitCode(), kStillActive);

    ASSERT_TRUE(ResumeOmbrixThread(t.m_hThread));
    EXPECT_FALSE(ResumeOmbrixThread(t.m_hThread)) << "a running thread is not resumed twice";
    ASSERT_EQ(WaitForOmbrixThread(t.m_hThread, kTestDeadlineMs), WaitResult::Signaled);
    EXPECT_EQ(t.ExitCode(), 7u);
    // Five, not six: the quit ended the drain without being stored.
    ASSERT_EQ(got.size(), 5u);
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].window, 0u);
        EXPECT_EQ(got[i].message, kWmUser + 5);
        EXPECT_EQ(got[i].wParam, i);
        EXPECT_EQ(got[i].lParam, static_cast<LParam>(i * 10));
    }
    // Ended threads have no queue: a post can no longer be lost silently.
    EXPECT_FALSE(PostThreadMessage(t.m_nId, kWmUser, 0, 0));
}

TEST(ThreadLifecycle, HandlesAreClosedExactlyOnceAndDuplicatesStandAlone)
{
    CLatch release;
    ThreadId id = 0;
    // The thread stays blocked until the latch is set, so the handle checks below run against a
    // thread that is certainly alive.
    const ThreadHandle h = CreateOmbrixThread([&] { release.Wait(); return 3u; }, 0, &id);
    ASSERT_NE(h, 0u);
    const ThreadHandle dup = DuplicateOmbrixThreadHandle(h);
    ASSERT_NE(dup, 0u);
    EXPECT_NE(dup, h);

    CLogCapture log;
    EXPECT_TRUE(CloseOmbrixThreadHandle(h));
    EXPECT_FALSE(CloseOmbrixThreadHandle(h));
    EXPECT_TRUE(log.Has("ombrix::CloseOmbrixThreadHandle - not an open handle [" + std::to_string(h) + "]", 3));
    // A closed handle gives Failed even with a zero timeout; TimedOut would mean the handle still
    // names a thread.
    EXPECT_EQ(WaitForOmbrixThread(h, 0), WaitResult::Failed);

    // The duplicate still reaches the thread after the first handle is closed, and times out
    // because the latch is not yet set.
    EXPECT_EQ(WaitForOmbrixThread(dup, 0), WaitResult::TimedOut);
    release.Set();
    EXPECT_EQ(WaitForOmbrixThread(dup, kInfinite), WaitResult::Signaled);
    std::uint32_t code = 0;
    EXPECT_TRUE(GetOmbrixThreadExitCode(dup, &code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(CloseOmbrixThreadHandle(dup));
    // With its last handle closed the number names nothing, so duplicating it gives 0.
    EXPECT_EQ(DuplicateOmbrixThreadHandle(dup), 0u);
}

TEST(ThreadLifecycle, WaitOnAnotherThreadSurvivesTheHandleBeingClosed)
{
    CLatch release;
    ThreadId id = 0;
    const ThreadHandle h = CreateOmbrixThread([&] { release.Wait(); return 0u; }, 0, &id);
    // Keeps the thread reachable after the first handle is closed, so the test can wait for its
    // end before the latch it uses goes out of scope.
    const ThreadHandle hTest = DuplicateOmbrixThreadHandle(h);
    std::atomic<int> result{-1};
    CLatch waiting;
    std::thread waiter([&] {
        // Set just before the wait, not inside it, so the close below may fall on either side of
        // the wait's start. That is why two results are accepted at the end.
        waiting.Set();
        result = static_cast<int>(WaitForOmbrixThread(h, kTestDeadlineMs));
    });
    ASSERT_TRUE(waiting.Wait());
    CloseOmbrixThreadHandle(h);
    release.Set();
    waiter.join();
    EXPECT_EQ(WaitForOmbrixThread(hTest, kTestDeadlineMs), WaitResult::Signaled);
    EXPECT_TRUE(CloseOmbrixThreadHandle(hTest));
    // Either it was already waiting and saw the end, or the handle was gone first.
    EXPECT_TRUE(result == static_cast<int>(WaitResult::Signaled) || result == static_cast<int>(WaitResult::Failed));
}

// Every way a thread's last handle goes: closed while it runs, after it
// ended, or by the thread itself. The thread is never detached, and once the
// retirer has drained it is gone from the process.
TEST(ThreadLifecycle, ThreadWhoseLastHandleIsClosedIsJoined)
{
    enum class Close { WhileRunning, AfterEnd, ByItself };
    for (const Close when : {Close::WhileRunning, Close::AfterEnd, Close::ByItself}) {
        SCOPED_TRACE(static_cast<int>(when));
        CLatch release;
        CLatch done;
        std::atomic<pid_t> tid{0};
        std::atomic<int> detachState{-1};
        std::atomic<ThreadHandle> own{0};
        ThreadId id = 0;
        const ThreadHandle h = CreateOmbrixThread(
            [&] {
                // Holds the thread until the test has taken the step that belongs to the case:
                // closing the handle, or storing it for the thread to close.
                release.Wait();
                // The kernel's thread id is what the process's thread list is checked against
                // later.
                tid = static_cast<pid_t>(::syscall(SYS_gettid));
                pthread_attr_t attr;
                // Reads the attributes of the running thread, not those it was created with, so a
                // later detach would show. On failure the state stays -1 and the comparison below
                // fails.
                if (pthread_getattr_np(pthread_self(), &attr) == 0) {
                    int state = -1;
                    pthread_attr_getdetachstate(&attr, &state);
                    detachState = state;
                    pthread_attr_destroy(&attr);
                }
                // Nonzero only in the ByItself case, where the handle is stored before the latch
                // opens.
                if (own.load() != 0) {
                    CloseOmbrixThreadHandle(own.load());
                }
                done.Set();
                return 0u;
            },
            0, &id);
        ASSERT_NE(h, 0u);
        switch (when) {
        case Close::WhileRunning:
            // The latch is still closed here, so the thread is sure to be running when its last
            // handle goes.
            EXPECT_TRUE(CloseOmbrixThreadHandle(h));
            release.Set();
            break;
        case Close::AfterEnd:
            release.Set();
            ASSERT_EQ(WaitForOmbrixThread(h, kTestDeadlineMs), WaitResult::Signaled);
            EXPECT_TRUE(CloseOmbrixThreadHandle(h));
            break;
        case Close::ByItself:
            own = h;
            release.Set();
            break;
        }
        // Past its last step but its end, which only the drain waits for.
        ASSERT_TRUE(done.Wait());
        // Has to come before the end of the loop body: the thread may still be leaving its
        // function, which uses the latches and atomics of this round by reference.
        COmbrixThreadRetirer::Shared().Drain();
        EXPECT_EQ(detachState.load(), PTHREAD_CREATE_JOINABLE);
        ASSERT_NE(tid.load(), 0);
        EXPECT_TRUE(ombrix::test::WaitThreadsEnded({static_cast<int>(tid.load())}));
    }
}

// Who may wait for a thread: a plain thread joins it there and then; the
// thread itself, and a thread marked never to wait, hand it to the retirer
// and go on while it still runs.
TEST(ThreadRetirer, JoinOrRetireJoinsOnlyWhereTheCallerMayWait)
{
    enum class Caller { Other, Itself, NoWait };
    struct Case {
        const char* name;
        Caller caller;
        bool joins;
    };
    const Case cases[] = {
        {"another thread", Caller::Other, true},
        {"the thread itself", Caller::Itself, false},
        {"a thread that never waits", Caller::NoWait, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CLatch started;
        CLatch release;
        CLatch returned;
        std::atomic<bool> ended{false};
        std::atomic<bool> endedFirst{false};
        std::atomic<bool> mayJoin{false};
        std::atomic<pid_t> tid{0};
        std::thread worker;
        const auto decide = [&] {
            // Asked before the thread object is moved from, since an emptied one no longer has the
            // thread's id.
            mayJoin = MayJoin(worker.get_id());
            JoinOrRetire(std::move(worker));
            // Read right after the call returns: true only if the thread had finished its work by
            // then, which is what a real join guarantees.
            endedFirst = ended.load();
            returned.Set();
        };
        CLatch stored;
        worker = std::thread([&] {
            // Without this wait the new thread could move from the thread object while the test is
            // still assigning to it.
            stored.Wait();
            tid = static_cast<pid_t>(::syscall(SYS_gettid));
            started.Set();
            // Here the thread hands itself over and then blocks on the latch below, so it is still
            // running when the call has returned.
            if (c.caller == Caller::Itself) {
                decide();
            }
            release.Wait();
            ended = true;
        });
        stored.Set();
        ASSERT_TRUE(started.Wait());
        std::thread caller([&] {
            // The mark is set on a thread made for this round, so it ends with that thread and
            // does not stay on the test's own.
            if (c.caller == Caller::NoWait) {
                MarkNoWaitThread();
            }
            if (c.caller != Caller::Itself) {
                decide();
            }
        });
        if (c.joins) {
            // The worker is still held by its latch, so a join cannot have returned; a hand-over,
            // in the other branch, must return in the same situation.
            EXPECT_FALSE(returned.Wait(std::chrono::milliseconds(50))) << "a join waits for the thread's end";
        } else {
            EXPECT_TRUE(returned.Wait()) << "a hand-over does not wait";
        }
        release.Set();
        caller.join();
        EXPECT_EQ(mayJoin.load(), c.joins);
        EXPECT_EQ(endedFirst.load(), c.joins);
        EXPECT_FALSE(worker.joinable());
        // The worker may still be on its way out in the two hand-over cases and refers to this
        // round's locals, so it is waited for before they go.
        COmbrixThreadRetirer::Shared().Drain();
        EXPECT_TRUE(ombrix::test::WaitThreadsEnded({static_cast<int>(tid.load())}));
    }
}

TEST(ThreadQueue, PeekLeavesOrTakesAndGetEndsOnQuit)
{
    CStartedThread t(
        [] {
            ThreadMessage msg;
            // Adds one for each step that goes wrong and becomes the exit code, so 0 means all six
            // held. The 100 below stands apart from any such sum.
            std::uint32_t failures = 0;
            failures += PeekMessage(&msg, false) ? 1 : 0;  // empty queue
            if (!PostThreadMessage(GetCurrentOmbrixThreadId(), kWmUser + 1, 1, 0) ||
                !PostThreadMessage(GetCurrentOmbrixThreadId(), kWmUser + 2, 2, 0) ||
                !PostThreadMessage(GetCurrentOmbrixThreadId(), kWmQuit, 0, 0)) {
                return 100u;
            }
            // Looks without taking, so the next line must find the same message again; only that
            // second call removes it.
            failures += (PeekMessage(&msg, false) && msg.message == kWmUser + 1) ? 0 : 1;
            failures += (PeekMessage(&msg, true) && msg.message == kWmUser + 1) ? 0 : 1;
            failures += (GetMessage(&msg) == 1 && msg.message == kWmUser + 2) ? 0 : 1;
            // The quit gives 0 but is still written to the message, and it is gone from the queue
            // afterwards.
            failures += (GetMessage(&msg) == 0 && msg.message == kWmQuit) ? 0 : 1;
            failures += PeekMessage(&msg, true) ? 1 : 0;
            return failures;
        },
        0);
    ASSERT_EQ(WaitForOmbrixThread(t.m_hThread, kTestDeadlineMs), WaitResult::Signaled);
    EXPECT_EQ(t.ExitCode(), 0u);
}

TEST(ThreadQueue, ClosingTheQueueHandsBackWhatWasLeftAndRefusesLaterPosts)
{
    CLatch posted;
    std::vector<ThreadMessage> leftover;
    std::atomic<bool> postAfterClose{true};
    CStartedThread t(
        [&] {
            // Both posts must be queued before the queue is closed, or fewer than two messages
            // would be handed back.
            posted.Wait();
            leftover = CloseMessageQueue();
            postAfterClose = PostThreadMessage(GetCurrentOmbrixThreadId(), kWmUser, 0, 0);
            ThreadMessage msg;
            // The -1 of a closed queue comes out as the largest 32-bit value, which the test
            // compares with the same cast.
            return static_cast<std::uint32_t>(GetMessage(&msg));
        },
        0);
    ASSERT_TRUE(PostThreadMessage(t.m_nId, kWmUser + 1, 0, 11));
    ASSERT_TRUE(PostThreadMessage(t.m_nId, kWmUser + 2, 0, 22));
    posted.Set();
    ASSERT_EQ(WaitForOmbrixThread(t.m_hThread, kTestDeadlineMs), WaitResult::Signaled);
    ASSERT_EQ(leftover.size(), 2u);
    EXPECT_EQ(leftover[0].lParam, 11);
    EXPECT_EQ(leftover[1].lParam, 22);
    EXPECT_FALSE(postAfterClose);
    EXPECT_EQ(t.ExitCode(), static_cast<std::uint32_t>(-1)) << "GetMessage on a closed queue";
}

TEST(ThreadQueue, PostsToUnknownThreadsFail)
{
    EXPECT_FALSE(PostThreadMessage(0, kWmUser, 0, 0));
    EXPECT_FALSE(PostThreadMessage(0xFFFFFFF0u, kWmUser, 0, 0));
}

TEST(ThreadQueue, AnyThreadGetsAQueueOnFirstUse)
{
    std::atomic<ThreadId> id{0};
    CLatch ready;
    std::vector<ThreadMessage> got;
    std::thread foreign([&] {
        ThreadMessage msg;
        // Gives this thread its queue before its id is published, so the posts that follow find
        // one.
        PeekMessage(&msg, false);
        id = GetCurrentOmbrixThreadId();
        ready.Set();
        got = DrainUntilQuit();
    });
    ASSERT_TRUE(ready.Wait());
    EXPECT_TRUE(PostThreadMessage(id, kWmUser + 9, 9, 0));
    EXPECT_TRUE(PostThreadMessage(id, kWmQuit, 0, 0));
    foreign.join();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, 9u);
    EXPECT_NE(id.load(), GetCurrentOmbrixThreadId());
}

TEST(ThreadQueue, WindowMessagesGoToTheInstalledDispatcher)
{
    std::vector<ThreadMessage> dispatched;
    SetWindowMessageDispatcher([&](const ThreadMessage& m) { dispatched.push_back(m); });
    EXPECT_FALSE(DispatchMessage(ThreadMessage{0, kWmUser, 0, 0})) << "a thread message has no window";
    EXPECT_TRUE(DispatchMessage(ThreadMessage{42, kWmUser + 3, 1, 2}));
    // Also needed for lifetime: the dispatcher refers to the local vector and would outlast it if
    // left installed.
    SetWindowMessageDispatcher(nullptr);
    EXPECT_FALSE(DispatchMessage(ThreadMessage{42, kWmUser + 3, 1, 2}));
    ASSERT_EQ(dispatched.size(), 1u);
    EXPECT_EQ(dispatched[0].window, 42u);

    // A window message keeps its window through the queue.
    ThreadMessage msg;
    // Makes sure the test's own thread has a queue before something is posted to it.
    PeekMessage(&msg, false);
    ASSERT_TRUE(PostQueueMessage(GetCurrentOmbrixThreadId(), ThreadMessage{42, kWmUser + 4, 0, 0}));
    ASSERT_TRUE(PeekMessage(&msg, true));
    EXPECT_EQ(msg.window, 42u);
    EXPECT_EQ(msg.message, kWmUser + 4);
}

TEST(ThreadTimers, TimerTicksRepeatUntilKilledAndPostedMessagesComeFirst)
{
    CStartedThread t(
        [] {
            // Passing 0 asks for a new id. The exit codes 100 to 105 tell which step failed.
            const std::uintptr_t id = SetThreadTimer(0, 1);
            if (id == 0) {
                return 100u;
            }
            ThreadMessage msg;
            int ticks = 0;
            while (ticks < 3) {
                if (GetMessage(&msg) != 1 || msg.message != kWmTimer || msg.wParam != id) {
                    return 101u;
                }
                ++ticks;
            }
            // Once due, a timer still waits behind a posted message.
            PostThreadMessage(GetCurrentOmbrixThreadId(), kWmUser, 0, 0);
            if (GetMessage(&msg) != 1 || msg.message != kWmUser) {
                return 102u;
            }
            // The first kill must succeed and the second must fail, as the timer is gone by then.
            if (!KillThreadTimer(id) || KillThreadTimer(id)) {
                return 103u;
            }
            if (PeekMessage(&msg, true)) {
                return 104u;
            }
            const std::uintptr_t second = SetThreadTimer(0, 60000);
            // Setting a live timer again keeps its id and changes the interval, here from a minute
            // to 1 ms, instead of adding a second timer.
            return (second != 0 && second != id && SetThreadTimer(second, 1) == second && KillThreadTimer(second))
                       ? 0u
                       : 105u;
        },
        0);
    ASSERT_EQ(WaitForOmbrixThread(t.m_hThread, kTestDeadlineMs), WaitResult::Signaled);
    EXPECT_EQ(t.ExitCode(), 0u);
}

TEST(ThreadPriority, LowerPriorityRaisesTheNiceValueFromWhereTheThreadStarted)
{
    // On Linux this reads the nice value of the calling thread, so the thread below reads its own
    // in the same way.
    const int base = ::getpriority(PRIO_PROCESS, 0);
    CLatch release;
    CStartedThread t(
        [&] {
            release.Wait();
            // The offset of 100 lets a difference travel as an unsigned exit code: from 0 to 5
            // gives 105.
            return static_cast<std::uint32_t>(::getpriority(PRIO_PROCESS, 0) - base + 100);
        },
        0);
    EXPECT_TRUE(SetOmbrixThreadPriority(t.m_hThread, 0));
    EXPECT_TRUE(SetOmbrixThreadPriority(t.m_hThread, -1));
    // A refused value must leave the thread as it was, so the -1 set before still decides the
    // result.
    EXPECT_FALSE(SetOmbrixThreadPriority(t.m_hThread, 7));
    EXPECT_FALSE(SetOmbrixThreadPriority(0, 0));
    release.Set();
    ASSERT_EQ(WaitForOmbrixThread(t.m_hThread, kTestDeadlineMs), WaitResult::Signaled);
    // Priority -1 adds 5 to the nice value, capped at 19: a start of 0 gives a difference of 5, a
    // start of 16 gives 19 - 16 = 3.
    EXPECT_EQ(static_cast<int>(t.ExitCode()) - 100, std::min(base + 5, 19) - base);
}
