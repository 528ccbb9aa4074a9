#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/logging/OmbrixLogCapture.h"
#include "tests/support/OmbrixTestLatch.h"
#include "threading/ThreadBase.h"
#include "platform/threads/OmbrixThreadRetirer.h"
#include "platform/window/OmbrixOffscreenPresentation.h"
#include "platform/window/OmbrixWindow.h"

using ombrix::platform::logging::CLogCapture;
using ombrix::platform::window::CWindow;
using ombrix::test::CCounter;
using ombrix::test::CLatch;
using ombrix::test::WaitUntil;
using ombrix::threading::CThreadBase;

namespace {

constexpr std::uint32_t kDeadlineMs = 10000;
constexpr const char* kBadHandleLine = "ombrix::CloseOmbrixThreadHandle - not an open handle";

// Lets the tests see the worker's id and handle and records its hooks.
class CTestThread : public CThreadBase {
public:
    ~CTestThread() override { End(ombrix::kInfinite); }

    std::uint32_t ThreadId() const { return m_dwThreadId.load(); }
    ombrix::ThreadHandle Handle() const { return m_hThread.load(); }
    bool Ending() const { return m_lEnding.load() != 0; }
    // A handle of the test's own to the current worker, for waits and exit codes.
    ombrix::ThreadHandle DuplicateHandle() const { return ombrix::DuplicateOmbrixThreadHandle(m_hThread.load()); }

    int OnThreadMsgNotPosted(std::uint32_t nMsg, ombrix::WParam wParam, ombrix::LParam lParam) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_notPosted.push_back({0, nMsg, wParam, lParam});
        return 0;
    }
    std::vector<ombrix::ThreadMessage> NotPosted()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_notPosted;
    }
    std::vector<ombrix::ThreadMessage> Processed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_processed;
    }

    std::atomic<int> m_nPreResult{1};
    CLatch m_postLoopCalled;
    CCounter m_processedCount;

protected:
    int PreMessageLoop() override { return m_nPreResult.load(); }
    int PostMessageLoop() override
    {
        m_postLoopCalled.Set();
        return 1;
    }

private:
    int ProcessThreadMsg(std::uint32_t nMsg, ombrix::WParam wParam, ombrix::LParam lParam) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_processed.push_back({0, nMsg, wParam, lParam});
        }
        m_processedCount.Add();
        return 0;
    }

    std::mutex m_mutex;
    std::vector<ombrix::ThreadMessage> m_notPosted;
    std::vector<ombrix::ThreadMessage> m_processed;
};

// Waits on the test's own handle and closes it.
std::uint32_t WaitForExit(ombrix::ThreadHandle hWait)
{
    EXPECT_EQ(ombrix::WaitForOmbrixThread(hWait, kDeadlineMs), ombrix::WaitResult::Signaled);
    std::uint32_t code = 0;
    EXPECT_TRUE(ombrix::GetOmbrixThreadExitCode(hWait, &code));
    EXPECT_TRUE(ombrix::CloseOmbrixThreadHandle(hWait));
    return code;
}

// Occupies the worker until released.
void Block(CTestThread& t, CLatch& started, CLatch& release)
{
    ASSERT_TRUE(t.ExecuteFunction([&] {
        started.Set();
        release.Wait();
    }));
    ASSERT_TRUE(started.Wait());
}

// Starts an End without limit on another thread and returns once it is in
// progress.
std::thread EndInBackground(CTestThread& t, std::atomic<bool>& result)
{
    std::thread ender([&t, &result] { result = t.End(ombrix::kInfinite); });
    EXPECT_TRUE(WaitUntil([&] { return t.Ending(); }));
    return ender;
}

}  // namespace

TEST(ThreadBaseExecute, FunctionsRunOnTheWorkerInPostingOrder)
{
    CTestThread t;
    ASSERT_TRUE(t.Begin(0, 0)) << "posting right after Begin works before the worker has its queue";
    std::vector<int> order;
    std::vector<std::uint32_t> ranOn;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(t.ExecuteFunction([&, i] {
            order.push_back(i);
            ranOn.push_back(ombrix::GetCurrentOmbrixThreadId());
        }));
    }
    const std::uint32_t worker = t.ThreadId();
    ASSERT_TRUE(t.End(ombrix::kInfinite)) << "work posted before the quit still runs first";
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(ranOn[i], worker);
    }
    EXPECT_NE(worker, ombrix::GetCurrentOmbrixThreadId());
    EXPECT_TRUE(t.m_postLoopCalled.IsSet());
    EXPECT_EQ(t.Handle(), 0u);
    EXPECT_EQ(t.ThreadId(), 0u);
}

TEST(ThreadBaseExecute, RefusedWithoutAThreadAtOnceAndNeverRun)
{
    struct Case {
        const char* name;
        std::function<void(CTestThread&)> prepare;
    };
    const std::vector<Case> cases = {
        {"before Begin", [](CTestThread&) {}},
        {"after End", [](CTestThread& t) { ASSERT_TRUE(t.Begin(0, 0)); ASSERT_TRUE(t.End(ombrix::kInfinite)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CTestThread t;
        c.prepare(t);
        // The captured pointer is freed with the refused function (the leak
        // checker sees it otherwise).
        auto owned = std::make_shared<int>(5);
        std::atomic<bool> ran{false};
        EXPECT_FALSE(t.ExecuteFunction([&ran, owned] { ran = true; }));
        EXPECT_EQ(owned.use_count(), 1);
        EXPECT_FALSE(ran);
        // Handed to the not-posted hook at once: only a thread that is not
        // running takes that path, so no posting attempts were made.
        EXPECT_FALSE(t.PostThreadMsg(ombrix::kWmUser + 7, 1, 2, 50));
        ASSERT_EQ(t.NotPosted().size(), 1u);
        EXPECT_EQ(t.NotPosted()[0].message, ombrix::kWmUser + 7);
        EXPECT_EQ(t.NotPosted()[0].lParam, 2);
    }
}

TEST(ThreadBaseExecute, OtherThreadMessagesReachProcessThreadMsg)
{
    CTestThread t;
    ASSERT_TRUE(t.Begin(0, 0));
    ASSERT_TRUE(t.PostThreadMsg(ombrix::kWmUser + 20, 3, 4, 1));
    ASSERT_TRUE(t.PostThreadMsg(CThreadBase::kExecuteMessage, 0, 0, 1)) << "an execute message without a function";
    ASSERT_TRUE(t.PostThreadMsg(ombrix::kWmUser + 21, 5, 6, 1));
    ASSERT_TRUE(t.m_processedCount.WaitFor(2));
    const auto processed = t.Processed();
    ASSERT_EQ(processed.size(), 2u) << "the empty execute message is skipped";
    EXPECT_EQ(processed[0].message, ombrix::kWmUser + 20);
    EXPECT_EQ(processed[0].wParam, 3u);
    EXPECT_EQ(processed[0].lParam, 4);
    EXPECT_EQ(processed[1].message, ombrix::kWmUser + 21);
}

namespace {

// Takes the key presses it is sent before they are dispatched, as a dialog
// takes Escape and Return; what it lets through reaches its procedure.
class CKeyTakingWindow : public ombrix::platform::window::CWindow {
public:
    bool PreTranslateMessage(const ombrix::ThreadMessage& message) override
    {
        if (message.message != ombrix::kWmKeyDown) {
            return false;
        }
        m_taken.push_back(static_cast<std::uint32_t>(message.wParam));
        return true;
    }
    ombrix::LResult WindowProc(std::uint32_t message, ombrix::WParam wParam, ombrix::LParam lParam) override
    {
        if (message == ombrix::kWmKeyDown || message == ombrix::kWmKeyUp) {
            m_dispatched.push_back(message);
        }
        return CWindow::WindowProc(message, wParam, lParam);
    }

    std::vector<std::uint32_t> m_taken;
    std::vector<std::uint32_t> m_dispatched;
};

}  // namespace

// A window gets the same messages in the same way on a worker's thread as on
// the program's own: the thread's message filter runs before dispatching.
TEST(ThreadBaseRun, AWindowOnTheWorkerHasItsMessagesPreTranslatedAsOnAnyThread)
{
    for (const bool onWorker : {false, true}) {
        SCOPED_TRACE(onWorker ? "on a worker" : "on the test's thread");
        CTestThread t;
        ASSERT_TRUE(t.Begin(0, 0));
        // Runs fn where the window lives; on the worker it comes after
        // everything posted there before it.
        const auto there = [&](const std::function<void()>& fn) {
            if (!onWorker) {
                ombrix::platform::window::PumpPendingMessages();
                fn();
                return;
            }
            CLatch ran;
            ASSERT_TRUE(t.ExecuteFunction([&] {
                fn();
                ran.Set();
            }));
            ASSERT_TRUE(ran.Wait());
        };
        CKeyTakingWindow window;
        there([&] {
            ombrix::platform::window::UsePresentation(
                std::make_unique<ombrix::platform::window::COffscreenPresentation>());
            ASSERT_TRUE(window.Create("Static", u"keys", 0, ombrix::Rect{0, 0, 120, 80}, nullptr));
        });
        ASSERT_TRUE(ombrix::PostMessage(window.GetSafeHwnd(), ombrix::kWmKeyDown, ombrix::kVkEscape, 0));
        ASSERT_TRUE(ombrix::PostMessage(window.GetSafeHwnd(), ombrix::kWmKeyUp, ombrix::kVkEscape, 0));
        std::vector<std::uint32_t> taken;
        std::vector<std::uint32_t> dispatched;
        there([&] {
            taken = window.m_taken;
            dispatched = window.m_dispatched;
            window.DestroyWindow();
        });
        EXPECT_EQ(taken, std::vector<std::uint32_t>{ombrix::kVkEscape});
        EXPECT_EQ(dispatched, std::vector<std::uint32_t>{ombrix::kWmKeyUp}) << "the key down was taken, not dispatched";
    }
}

TEST(ThreadBaseBegin, SecondBeginLeavesTheFirstThreadAlone)
{
    CTestThread t;
    ASSERT_TRUE(t.Begin(0, 0));
    const auto id = t.ThreadId();
    const auto handle = t.Handle();
    EXPECT_FALSE(t.Begin(0, 0));
    EXPECT_EQ(t.ThreadId(), id);
    EXPECT_EQ(t.Handle(), handle);
    CLatch ran;
    ASSERT_TRUE(t.ExecuteFunction([&] { ran.Set(); }));
    EXPECT_TRUE(ran.Wait());
}

TEST(ThreadBaseBegin, SuspendedThreadRunsOnlyWhenResumed)
{
    CTestThread t;
    ASSERT_TRUE(t.Begin(ombrix::kCreateSuspended, 0));
    CLatch ran;
    ASSERT_TRUE(t.ExecuteFunction([&] { ran.Set(); }));
    EXPECT_FALSE(ran.Wait(std::chrono::milliseconds(50)));
    ASSERT_TRUE(ombrix::ResumeOmbrixThread(t.Handle()));
    EXPECT_TRUE(ran.Wait());
}

TEST(ThreadBaseRun, RefusedPreMessageLoopEndsTheThreadWithAllBitsSet)
{
    CTestThread t;
    t.m_nPreResult = 0;
    ASSERT_TRUE(t.Begin(ombrix::kCreateSuspended, 0));
    const auto hWait = t.DuplicateHandle();
    const auto hOwn = t.Handle();
    ASSERT_TRUE(ombrix::ResumeOmbrixThread(hOwn));
    CLogCapture log;
    EXPECT_EQ(WaitForExit(hWait), 0xFFFFFFFFu);
    EXPECT_FALSE(t.m_postLoopCalled.IsSet());
    // The thread gave back its id and closed its own handle (once).
    EXPECT_EQ(t.ThreadId(), 0u);
    EXPECT_EQ(t.Handle(), 0u);
    EXPECT_FALSE(log.HasPrefix(kBadHandleLine));
    EXPECT_FALSE(ombrix::CloseOmbrixThreadHandle(hOwn)) << "already closed by the thread";
    EXPECT_TRUE(t.Begin(0, 0)) << "a thread that ended by itself can be followed by a new one";
}

TEST(ThreadBaseRun, ThrowingFunctionEndsTheLoopAndDropsWhatWasQueuedBehindIt)
{
    CTestThread t;
    ASSERT_TRUE(t.Begin(ombrix::kCreateSuspended, 0));
    const auto hWait = t.DuplicateHandle();
    auto owned = std::make_shared<int>(1);
    std::atomic<bool> laterRan{false};
    ASSERT_TRUE(t.ExecuteFunction([] { throw std::runtime_error("posted work failed"); }));
    ASSERT_TRUE(t.ExecuteFunction([&laterRan, owned] { laterRan = true; }));
    ASSERT_TRUE(t.ExecuteFunction(std::function<void()>()));
    CLogCapture log;
    ASSERT_TRUE(ombrix::ResumeOmbrixThread(t.Handle()));
    EXPECT_EQ(WaitForExit(hWait), 0xFFFFFFFFu);
    EXPECT_TRUE(log.HasPrefix("Exception caught: {ThreadBase:", 3));
    EXPECT_FALSE(laterRan);
    EXPECT_EQ(owned.use_count(), 1) << "queued work is freed, not leaked";
    EXPECT_FALSE(t.m_postLoopCalled.IsSet());
    EXPECT_FALSE(t.ExecuteFunction([] {}));
}

TEST(ThreadBaseRun, EmptyFunctionObjectFailsTheLoop)
{
    CTestThread t;
    ASSERT_TRUE(t.Begin(ombrix::kCreateSuspended, 0));
    const auto hWait = t.DuplicateHandle();
    ASSERT_TRUE(t.ExecuteFunction(std::function<void()>()));
    ASSERT_TRUE(ombrix::ResumeOmbrixThread(t.Handle()));
    EXPECT_EQ(WaitForExit(hWait), 0xFFFFFFFFu);
}

TEST(ThreadBaseEnd, WithoutAThreadAnswersTrueAtOnce)
{
    CTestThread t;
    EXPECT_TRUE(t.End(ombrix::kInfinite));
    EXPECT_TRUE(t.End(0));
}

TEST(ThreadBaseEnd, TimedOutEndAnswersTrueAndTheObjectCanNoLongerPost)
{
    CTestThread t;
    ASSERT_TRUE(t.Begin(0, 0));
    CLatch started, release;
    Block(t, started, release);
    const auto hOld = t.DuplicateHandle();
    EXPECT_TRUE(t.End(20));
    EXPECT_EQ(t.Handle(), 0u);
    EXPECT_EQ(t.ThreadId(), 0u);
    EXPECT_FALSE(t.Ending());
    EXPECT_FALSE(t.ExecuteFunction([] {}));
    release.Set();
    EXPECT_EQ(WaitForExit(hOld), 0u) << "the old thread still takes its quit and ends normally";
}

// Regression: the old thread, ending late, must leave a newer thread's id and
// handle alone, must not touch the ending flag, and every handle is closed once.
TEST(ThreadBaseEnd, BeginAfterTimedOutEndKeepsTheNewThread)
{
    CTestThread t;
    CLogCapture log;
    ASSERT_TRUE(t.Begin(0, 0));
    CLatch started, release;
    Block(t, started, release);
    const auto hOld = t.DuplicateHandle();
    const auto idOld = t.ThreadId();
    ASSERT_TRUE(t.End(20));

    ASSERT_TRUE(t.Begin(0, 0));
    const auto idNew = t.ThreadId();
    const auto hNew = t.Handle();
    ASSERT_NE(idNew, idOld);

    // Hold an End of the new thread in progress while the old thread ends.
    CLatch newStarted, newRelease;
    Block(t, newStarted, newRelease);
    std::atomic<bool> endResult{false};
    std::thread ender = EndInBackground(t, endResult);
    release.Set();
    EXPECT_EQ(WaitForExit(hOld), 0u);
    EXPECT_EQ(t.ThreadId(), idNew);
    EXPECT_EQ(t.Handle(), hNew);
    EXPECT_TRUE(t.Ending()) << "the old thread left the ending flag of the running End alone";
    EXPECT_FALSE(t.End(0)) << "so a second End is still refused";

    newRelease.Set();
    ender.join();
    EXPECT_TRUE(endResult);
    EXPECT_EQ(t.ThreadId(), 0u);
    EXPECT_EQ(t.Handle(), 0u);
    EXPECT_FALSE(log.HasPrefix(kBadHandleLine));
}

TEST(ThreadBaseEnd, SecondEndWhileTheFirstWaitsIsRefused)
{
    CTestThread t;
    ASSERT_TRUE(t.Begin(0, 0));
    CLatch started, release;
    Block(t, started, release);
    std::atomic<bool> first{false};
    std::thread ender = EndInBackground(t, first);
    EXPECT_FALSE(t.End(ombrix::kInfinite));
    EXPECT_FALSE(t.ExecuteFunction([] {})) << "posts are refused while an End runs";
    release.Set();
    ender.join();
    EXPECT_TRUE(first);
    EXPECT_FALSE(t.Ending());
}

TEST(ThreadBaseEnd, EndOnTheWorkerItselfDoesNotWaitForItself)
{
    CTestThread t;
    ASSERT_TRUE(t.Begin(ombrix::kCreateSuspended, 0));
    const auto hWait = t.DuplicateHandle();
    CLatch returned;
    ASSERT_TRUE(t.ExecuteFunction([&] {
        t.End(ombrix::kInfinite);
        returned.Set();
    }));
    ASSERT_TRUE(ombrix::ResumeOmbrixThread(t.Handle()));
    EXPECT_TRUE(returned.Wait());
    EXPECT_EQ(WaitForExit(hWait), 0u);
    EXPECT_EQ(t.Handle(), 0u);
}

// An owner that ends the worker from inside it lets go of the thread there
// and then: the retirer holds it before the owner goes on, so a program that
// ends right after still joins it (nothing is left to hand over at its end).
TEST(ThreadBaseEnd, EndOnTheWorkerHandsTheThreadToTheRetirerAtOnce)
{
    CTestThread t;
    ASSERT_TRUE(t.Begin(0, 0));
    CLatch ended, release;
    ASSERT_TRUE(t.ExecuteFunction([&] {
        t.End(ombrix::kInfinite);
        ended.Set();
        release.Wait();
    }));
    ASSERT_TRUE(ended.Wait());
    CLatch drained;
    std::thread drainer([&] {
        ombrix::platform::threads::COmbrixThreadRetirer::Shared().Drain();
        drained.Set();
    });
    EXPECT_FALSE(drained.Wait(std::chrono::milliseconds(50))) << "the retirer does not hold the running thread";
    release.Set();
    EXPECT_TRUE(drained.Wait());
    drainer.join();
}

TEST(ThreadBaseEnd, EveryAcceptedPostRunsWhenEndRacesWithPosters)
{
    CTestThread t;
    ASSERT_TRUE(t.Begin(0, 0));
    std::atomic<int> accepted{0};
    std::atomic<int> ran{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p) {
        posters.emplace_back([&] {
            while (!go) {
                std::this_thread::yield();
            }
            for (int i = 0; i < 300; ++i) {
                if (t.ExecuteFunction([&] { ++ran; })) {
                    ++accepted;
                }
            }
        });
    }
    go = true;
    EXPECT_TRUE(t.End(ombrix::kInfinite));
    for (auto& p : posters) {
        p.join();
    }
    EXPECT_EQ(ran.load(), accepted.load());
}

namespace {

// Keeps itself alive while its thread runs, so its last owner may go away first.
class CSelfOwningThread : public CThreadBase, public std::enable_shared_from_this<CSelfOwningThread> {
public:
    CSelfOwningThread(std::atomic<std::uint32_t>& destroyedOn, CLatch& destroyed,
                      std::uint32_t dwEndLimit = ombrix::kInfinite)
        : m_destroyedOn(destroyedOn), m_destroyed(destroyed), m_dwEndLimit(dwEndLimit)
    {
    }
    ~CSelfOwningThread() override
    {
        End(m_dwEndLimit);
        m_destroyedOn = ombrix::GetCurrentOmbrixThreadId();
        m_destroyed.Set();
    }
    std::uint32_t ThreadId() const { return m_dwThreadId.load(); }
    ombrix::ThreadHandle DuplicateHandle() const { return ombrix::DuplicateOmbrixThreadHandle(m_hThread.load()); }

protected:
    std::shared_ptr<CThreadBase> GetThisShared() override { return shared_from_this(); }

private:
    std::atomic<std::uint32_t>& m_destroyedOn;
    CLatch& m_destroyed;
    const std::uint32_t m_dwEndLimit;
};

}  // namespace

TEST(ThreadBaseLifetime, LastOwnerGoneDestroysTheObjectOnItsOwnThread)
{
    std::atomic<std::uint32_t> destroyedOn{0};
    CLatch destroyed, started, release;
    auto sp = std::make_shared<CSelfOwningThread>(destroyedOn, destroyed);
    ASSERT_TRUE(sp->Begin(0, 0));
    const std::uint32_t worker = sp->ThreadId();
    ASSERT_TRUE(sp->ExecuteFunction([&] {
        started.Set();
        release.Wait();
    }));
    ASSERT_TRUE(started.Wait());
    ASSERT_TRUE(sp->PostThreadMsg(ombrix::kWmQuit, 0, 0, 1));
    sp.reset();
    EXPECT_FALSE(destroyed.IsSet()) << "the running thread keeps it alive";
    release.Set();
    ASSERT_TRUE(destroyed.Wait()) << "its destructor found no thread to wait for";
    EXPECT_EQ(destroyedOn.load(), worker);
}

TEST(ThreadBaseLifetime, OwnerGoneBeforeTheThreadFirstRunsLeavesItTheObject)
{
    std::atomic<std::uint32_t> destroyedOn{0};
    CLatch destroyed;
    // A destructor that does not wait, as an owner with a short limit has.
    auto sp = std::make_shared<CSelfOwningThread>(destroyedOn, destroyed, 0);
    ASSERT_TRUE(sp->Begin(ombrix::kCreateSuspended, 0));
    const std::uint32_t worker = sp->ThreadId();
    const ombrix::ThreadHandle hWait = sp->DuplicateHandle();
    ASSERT_TRUE(sp->PostThreadMsg(ombrix::kWmQuit, 0, 0, 1));
    sp.reset();
    ASSERT_FALSE(destroyed.IsSet()) << "the thread that has not run yet already owns it";
    ASSERT_TRUE(ombrix::ResumeOmbrixThread(hWait));
    ASSERT_TRUE(destroyed.Wait());
    EXPECT_EQ(destroyedOn.load(), worker);
    EXPECT_EQ(WaitForExit(hWait), 0u);
}

namespace {

constexpr std::uint32_t kRecordMessage = ombrix::kWmUser + 10;

// A worker whose handler uses its own members after waiting for the test, and
// whose destructor says when it has begun.
class CRecordingThread : public CThreadBase {
public:
    CRecordingThread(CLatch& handlerStarted, CLatch& releaseHandler, CLatch& destroying)
        : m_handlerStarted(handlerStarted), m_releaseHandler(releaseHandler), m_destroying(destroying)
    {
    }
    ~CRecordingThread() override
    {
        m_destroying.Set();
        End(ombrix::kInfinite);
    }

private:
    int ProcessThreadMsg(std::uint32_t nMsg, ombrix::WParam wParam, ombrix::LParam) override
    {
        if (nMsg == kRecordMessage) {
            m_handlerStarted.Set();
            m_releaseHandler.Wait();
            m_history.push_back(static_cast<int>(wParam));
            m_strLast.assign(64, 'x');
        }
        return 0;
    }

    CLatch& m_handlerStarted;
    CLatch& m_releaseHandler;
    CLatch& m_destroying;
    std::vector<int> m_history;
    std::string m_strLast;
};

// Leaves its thread to the base, or gives it less time than its handler takes.
class CCarelessThread : public CThreadBase {
public:
    explicit CCarelessThread(std::uint32_t dwEndLimit, bool bEnds) : m_dwEndLimit(dwEndLimit), m_bEnds(bEnds) {}
    ~CCarelessThread() override
    {
        if (m_bEnds) {
            End(m_dwEndLimit);
        }
    }

private:
    const std::uint32_t m_dwEndLimit;
    const bool m_bEnds;
};

}  // namespace

TEST(ThreadBaseLifetime, AWorkerDestroyedMidHandlerWaitsForItBeforeItsMembersGo)
{
    CLatch handlerStarted, releaseHandler, destroying, destroyed;
    auto* worker = new CRecordingThread(handlerStarted, releaseHandler, destroying);
    ASSERT_TRUE(worker->Begin(0, 0));
    ASSERT_TRUE(worker->PostThreadMsg(kRecordMessage, 7, 0, 1));
    ASSERT_TRUE(handlerStarted.Wait());

    std::thread destroyer([&] {
        delete worker;
        destroyed.Set();
    });
    ASSERT_TRUE(destroying.Wait());
    // The handler now goes on to use the members while the destructor runs;
    // the sanitizers see any use after they are gone.
    EXPECT_FALSE(destroyed.IsSet());
    releaseHandler.Set();
    EXPECT_TRUE(destroyed.Wait());
    destroyer.join();
}

TEST(ThreadBaseLifetimeDeathTest, ABaseDestructorThatFindsTheThreadRunningStopsADebugBuild)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is made in debug builds";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        bool bEnds;
        std::uint32_t dwEndLimit;
    };
    const Case cases[] = {
        {"the derived destructor does not end it", false, 0},
        {"its End times out under a running handler", true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DEATH(
            {
                CLatch never;
                auto* worker = new CCarelessThread(c.dwEndLimit, c.bEnds);
                worker->Begin(0, 0);
                CLatch started;
                worker->ExecuteFunction([&] {
                    started.Set();
                    never.Wait();
                });
                started.Wait();
                delete worker;
            },
            "must End");
    }
#endif
}
