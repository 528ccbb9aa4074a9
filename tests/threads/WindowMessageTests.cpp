/*
 * Drives windows, timers, hooks, properties and message loops on real thread queues and compares
 * what the window procedures recorded with the expected order. A window belongs to the thread that
 * created it, so posts cross threads freely, while creating, taking and dispatching stay on the
 * owner; latches and joins order the rest. Payload tests count destructor calls, so a leak gives 0
 * and a double free 2. Timer tests swap in a clock moved by hand and need no real waiting. Tests
 * that post a quit run their loop on a thread of its own, so the quit cannot reach a later test.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "tests/support/OmbrixTestLatch.h"
#include "platform/threads/OmbrixThreads.h"
#include "platform/threads/OmbrixWindowMessages.h"

using namespace ombrix;

namespace {

// Limit for waits that are expected to succeed; it is reached only when a wake-up is missing.
constexpr std::uint32_t kDeadlineMs = 10000;

// What a window received, in order.
struct Received {
    WindowHandle window;
    std::uint32_t message;
    WParam wParam;
    LParam lParam;
    // Lets whole logs be compared as vectors, so order, number and content are checked in one
    // step.
    bool operator==(const Received& o) const
    {
        return window == o.window && message == o.message && wParam == o.wParam && lParam == o.lParam;
    }
};

// A window procedure that records and can react to a message.
class CRecordingWindow : public IWindowProcedure {
public:
    LResult HandleMessage(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) override
    {
        // Recorded before the reaction runs, so a message sent from inside the handler appears
        // after the one that caused it.
        m_log->push_back(Received{window, message, wParam, lParam});
        // Without a reaction the result is the message number plus one. That is never 0 for the
        // messages sent here, so it can be told apart from a send that failed.
        return m_onMessage ? m_onMessage(window, message, wParam, lParam) : static_cast<LResult>(message + 1);
    }
    // Shared so that two windows can write to one log, which gives a single order across both.
    std::shared_ptr<std::vector<Received>> m_log = std::make_shared<std::vector<Received>>();
    std::function<LResult(WindowHandle, std::uint32_t, WParam, LParam)> m_onMessage;
};

// A window of the calling thread, destroyed with the test.
struct CTestWindow {
    explicit CTestWindow(std::shared_ptr<std::vector<Received>> log = nullptr)
        : m_spProcedure(std::make_shared<CRecordingWindow>())
    {
        // Swapped before the window is created, so there is no message yet that could land in the
        // old log.
        if (log) {
            m_spProcedure->m_log = std::move(log);
        }
        m_hWindow = CreateWindowHandle(m_spProcedure);
    }
    ~CTestWindow() { DestroyWindowHandle(m_hWindow); }
    std::shared_ptr<CRecordingWindow> m_spProcedure;
    WindowHandle m_hWindow = 0;
};

// A payload that counts how often it is freed.
struct CCountedPayload {
    // The counter is not owned and must outlive the payload, whose destructor writes to it.
    explicit CCountedPayload(std::atomic<int>* freed) : m_pFreed(freed) {}
    ~CCountedPayload() { m_pFreed->fetch_add(1); }
    std::atomic<int>* m_pFreed;
};

// Takes and dispatches what is waiting now, without waiting.
void DispatchPending()
{
    ThreadMessage message;
    // Runs until the queue is empty, including messages the handlers post meanwhile. A timer with
    // no interval would keep it going forever.
    while (PeekMessage(&message, true)) {
        // A message without a window is taken and dropped.
        if (message.window != 0) {
            DispatchMessage(message);
        }
    }
}

// The message clock as a test moves it.
class CFakeClock : public IMessageClock {
public:
    std::chrono::steady_clock::time_point Now() const override
    {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m_nNowMs.load()));
    }
    void Advance(int ms)
    {
        // The time moves before the notice goes out, so a loop woken by it already reads the new
        // time.
        m_nNowMs += ms;
        NotifyMessageClockMoved();
    }

private:
    // Atomic because a loop on another thread reads the time while the test moves it.
    std::atomic<std::int64_t> m_nNowMs{1000000};
};

// Tests that run on the fake clock.
class FakeClockTimers : public ::testing::Test {
protected:
    void SetUp() override { SetMessageClock(m_spClock); }
    // Takes the fake clock out again, as the setting reaches beyond this fixture and later tests
    // would otherwise run on a clock that stands still.
    void TearDown() override { SetMessageClock(nullptr); }
    std::shared_ptr<CFakeClock> m_spClock = std::make_shared<CFakeClock>();
};

std::vector<ThreadMessage> TakeAll()
{
    std::vector<ThreadMessage> got;
    ThreadMessage message;
    // Takes without dispatching, so no window procedure runs. On the fake clock a timer gives at
    // most one tick per call, since time stands still while the loop runs.
    while (PeekMessage(&message, true)) {
        got.push_back(message);
    }
    return got;
}

}  // namespace

TEST(WindowMessageOrder, SentMessagesRunAtOnceAheadOfPostedOnes)
{
    // One log for both windows, as the test is about the order between them.
    auto log = std::make_shared<std::vector<Received>>();
    CTestWindow a(log);
    CTestWindow b(log);
    // While handling the first posted message, a window sends to another one:
    // that runs inside the call, before the second posted message.
    a.m_spProcedure->m_onMessage = [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
        if (message == kWmUser + 1) {
            EXPECT_EQ(SendMessage(b.m_hWindow, kWmUser + 10, 0, 0), static_cast<LResult>(kWmUser + 11));
        }
        return 0;
    };
    ASSERT_TRUE(PostMessage(a.m_hWindow, kWmUser + 1, 1, 0));
    ASSERT_TRUE(PostMessage(b.m_hWindow, kWmUser + 2, 2, 0));
    // Sent last but handled first: both posts are still queued when this returns with the
    // handler's kWmUser + 3 + 1.
    EXPECT_EQ(SendMessage(b.m_hWindow, kWmUser + 3, 3, 0), static_cast<LResult>(kWmUser + 4));
    EXPECT_EQ(log->size(), 1u) << "a send is handled before it returns, posts only when taken";
    DispatchPending();

    // The direct send comes first, then the first post, then the send made inside its handler, and
    // the second post last.
    const std::vector<Received> expected = {
        {b.m_hWindow, kWmUser + 3, 3, 0},
        {a.m_hWindow, kWmUser + 1, 1, 0},
        {b.m_hWindow, kWmUser + 10, 0, 0},
        {b.m_hWindow, kWmUser + 2, 2, 0},
    };
    EXPECT_EQ(*log, expected);
}

TEST(WindowMessageOrder, PaintComesOnceAfterPostedMessagesAndTimersLast)
{
    CTestWindow w;
    // An interval of 0 makes the timer due at once, so only its rank keeps it behind the post and
    // the paint.
    ASSERT_TRUE(SetWindowTimer(w.m_hWindow, 7, 0));
    EXPECT_TRUE(InvalidateWindowHandle(w.m_hWindow));
    EXPECT_TRUE(InvalidateWindowHandle(w.m_hWindow));
    // Posted after the timer was set and the paint was asked for, yet it has to be taken first.
    ASSERT_TRUE(PostMessage(w.m_hWindow, kWmUser, 0, 0));
    // A timer of no interval is due at every take: take three only.
    std::vector<ThreadMessage> got(3);
    for (auto& message : got) {
        ASSERT_TRUE(PeekMessage(&message, true));
    }
    EXPECT_EQ(got[0].message, kWmUser);
    EXPECT_EQ(got[1].message, kWmPaint) << "one paint however often it was asked for";
    EXPECT_EQ(got[1].window, w.m_hWindow);
    EXPECT_EQ(got[2].message, kWmTimer);
    // Has to go before everything is taken below, or a timer that is always due would keep that
    // loop from ending.
    KillWindowTimer(w.m_hWindow, 7);

    InvalidateWindowHandle(w.m_hWindow);
    ValidateWindowHandle(w.m_hWindow);
    EXPECT_TRUE(TakeAll().empty()) << "a validated window is not painted";
}

TEST(WindowMessageOrder, SendToAnotherThreadsWindowOrAGoneOneReturnsZero)
{
    WindowHandle other = 0;
    ombrix::test::CLatch made;
    ombrix::test::CLatch done;
    std::thread owner([&] {
        auto procedure = std::make_shared<CRecordingWindow>();
        // Written before the latch opens and read after it, so the plain variable needs no lock.
        other = CreateWindowHandle(procedure);
        // The same send that gives 0 from the other thread works here, which shows the window
        // itself is in order.
        EXPECT_EQ(SendMessage(other, kWmUser, 0, 0), static_cast<LResult>(kWmUser + 1));
        made.Set();
        done.Wait();
        EXPECT_EQ(procedure->m_log->size(), 1u) << "the other thread's send never ran here";
    });
    made.Wait();
    EXPECT_TRUE(IsWindowHandle(other));
    // The window still exists, because its owner waits on the latch; the 0 comes from being on the
    // wrong thread, not from a missing window.
    EXPECT_EQ(SendMessage(other, kWmUser, 0, 0), 0);
    // Opened only after the send above, so the owner's check of its log covers that send too.
    done.Set();
    owner.join();
    // The owner has ended and its window with it, so the same call now meets a handle that names
    // nothing.
    EXPECT_EQ(SendMessage(other, kWmUser, 0, 0), 0);
    WindowHandle gone = 0;
    {
        CTestWindow w;
        gone = w.m_hWindow;
    }
    EXPECT_EQ(SendMessage(gone, kWmUser, 0, 0), 0);
    EXPECT_FALSE(IsWindowHandle(gone));
}

// How a window ends while a payload is on its way to it.
struct PayloadCase {
    const char* name;
    std::function<void(std::atomic<int>* freed, std::atomic<int>* accepted)> run;
};

class QueuedPayloads : public ::testing::TestWithParam<PayloadCase> {};

TEST_P(QueuedPayloads, AreFreedExactlyOnce)
{
    std::atomic<int> freed{0};
    std::atomic<int> accepted{0};
    // A case must bring its payload to its end before it returns, because the counter is read
    // right afterwards and then goes out of scope.
    GetParam().run(&freed, &accepted);
    EXPECT_EQ(freed.load(), 1) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    WindowEnds, QueuedPayloads,
    ::testing::Values(
        PayloadCase{"post to a destroyed window",
                    [](std::atomic<int>* freed, std::atomic<int>*) {
                        WindowHandle gone;
                        {
                            CTestWindow w;
                            gone = w.m_hWindow;
                        }
                        // Ownership passes to the call even when it refuses the post, so the
                        // payload has to be freed on that path as well.
                        EXPECT_FALSE(PostMessageWithPayload(gone, kWmUser, 0, std::make_unique<CCountedPayload>(freed)));
                    }},
        PayloadCase{"post to a stale handle whose slot holds a new window",
                    [](std::atomic<int>* freed, std::atomic<int>*) {
                        WindowHandle gone;
                        {
                            CTestWindow w;
                            gone = w.m_hWindow;
                        }
                        CTestWindow newer;
                        // Created after the old window was destroyed, it may take over the same
                        // slot, so the handle must carry something more than the slot.
                        EXPECT_NE(newer.m_hWindow, gone);
                        EXPECT_FALSE(PostMessageWithPayload(gone, kWmUser, 0, std::make_unique<CCountedPayload>(freed)));
                        EXPECT_TRUE(TakeAll().empty()) << "the newer window gets nothing";
                    }},
        PayloadCase{"window destroyed with the message queued",
                    [](std::atomic<int>* freed, std::atomic<int>*) {
                        // Held by pointer so that the case can choose the moment the window is
                        // destroyed.
                        auto w = std::make_unique<CTestWindow>();
                        EXPECT_TRUE(
                            PostMessageWithPayload(w->m_hWindow, kWmUser, 0, std::make_unique<CCountedPayload>(freed)));
                        // Still alive while queued: this rules out a post that frees early and
                        // would also end with a count of 1.
                        EXPECT_EQ(freed->load(), 0);
                        w.reset();
                        EXPECT_TRUE(TakeAll().empty());
                    }},
        PayloadCase{"window destroyed between taking and dispatching",
                    [](std::atomic<int>* freed, std::atomic<int>*) {
                        auto w = std::make_unique<CTestWindow>();
                        EXPECT_TRUE(
                            PostMessageWithPayload(w->m_hWindow, kWmUser, 0, std::make_unique<CCountedPayload>(freed)));
                        // Once taken, the message is out of the queue, so emptying the queue when
                        // the window goes can no longer reach its payload. It still has to be
                        // freed once.
                        ThreadMessage taken;
                        ASSERT_TRUE(PeekMessage(&taken, true));
                        w.reset();
                        EXPECT_FALSE(DispatchMessage(taken));
                    }},
        PayloadCase{"owner thread ends with the message queued",
                    [](std::atomic<int>* freed, std::atomic<int>*) {
                        WindowHandle window = 0;
                        ombrix::test::CLatch made;
                        ombrix::test::CLatch posted;
                        std::thread owner([&] {
                            window = CreateWindowHandle(std::make_shared<CRecordingWindow>());
                            made.Set();
                            // The owner never takes a message, so the payload is still queued when
                            // the thread ends.
                            posted.Wait();
                        });
                        made.Wait();
                        EXPECT_TRUE(PostMessageWithPayload(window, kWmUser, 0, std::make_unique<CCountedPayload>(freed)));
                        posted.Set();
                        owner.join();
                        EXPECT_FALSE(IsWindowHandle(window)) << "a thread's windows end with it";
                    }},
        PayloadCase{"receiver takes the payload and frees it",
                    [](std::atomic<int>* freed, std::atomic<int>*) {
                        CTestWindow w;
                        w.m_spProcedure->m_onMessage = [](WindowHandle, std::uint32_t, WParam, LParam l) -> LResult {
                            // Taking the payload makes the handler its owner, and as the result is
                            // not kept it is freed within this statement. The layer must not free
                            // it again after the dispatch.
                            TakePayload<CCountedPayload>(l);
                            return 0;
                        };
                        EXPECT_TRUE(PostMessageWithPayload(w.m_hWindow, kWmUser, 0, std::make_unique<CCountedPayload>(freed)));
                        DispatchPending();
                    }},
        PayloadCase{"thread message dropped when its queue closes",
                    [](std::atomic<int>* freed, std::atomic<int>*) {
                        ombrix::test::CLatch posted;
                        ThreadId id = 0;
                        ombrix::test::CLatch started;
                        std::thread worker([&] {
                            id = GetCurrentOmbrixThreadId();
                            // Gives the thread its queue before the other side posts to it; no
                            // message is needed back, so null is passed.
                            PeekMessage(nullptr, false);
                            started.Set();
                            posted.Wait();
                            // Without a deleter, leftover messages would be returned to the
                            // caller, who then has to deal with them. With one, closing the queue
                            // frees the payload itself.
                            EXPECT_TRUE(CloseMessageQueue().empty()) << "payloads with a deleter are not handed back";
                        });
                        started.Wait();
                        // No window is involved, so the payload goes as a raw pointer together
                        // with the function that can delete it.
                        EXPECT_TRUE(PostThreadMessage(id, kWmUser, 0,
                                                      reinterpret_cast<LParam>(new CCountedPayload(freed)),
                                                      &DeletePayload<CCountedPayload>));
                        posted.Set();
                        worker.join();
                    }}),
    [](const ::testing::TestParamInfo<PayloadCase>& info) { return "Case" + std::to_string(info.index); });

TEST(WindowMessagePayloads, PostsFromManyThreadsWhileTheWindowDiesFreeEachPayloadOnce)
{
    constexpr int kPosters = 4;
    constexpr int kPostsEach = 200;
    std::atomic<int> freed{0};
    std::atomic<int> delivered{0};
    auto procedure = std::make_shared<CRecordingWindow>();
    procedure->m_log = std::make_shared<std::vector<Received>>();
    procedure->m_onMessage = [&](WindowHandle, std::uint32_t, WParam, LParam l) -> LResult {
        // Frees the payload on the receiving side; whatever never gets this far has to be freed by
        // the layer.
        TakePayload<CCountedPayload>(l);
        delivered.fetch_add(1);
        return 0;
    };
    const WindowHandle window = CreateWindowHandle(procedure);
    ombrix::test::CLatch go;
    std::vector<std::thread> posters;
    for (int i = 0; i < kPosters; ++i) {
        posters.emplace_back([&] {
            // Holds the posters back until all of them exist, so that their posts overlap.
            go.Wait();
            for (int n = 0; n < kPostsEach; ++n) {
                // The result is ignored on purpose: after the window is gone posts are refused,
                // and the payload must be freed then too.
                PostMessageWithPayload(window, kWmUser, 0, std::make_unique<CCountedPayload>(&freed));
                // Mixes paint requests into the traffic; they carry no counted payload, so the
                // expected total is unaffected.
                InvalidateWindowHandle(window);
            }
        });
    }
    go.Set();
    // Handle some, then destroy the window while posts still arrive.
    for (int handled = 0; handled < 50;) {
        ThreadMessage message;
        // Waits when nothing is there. The 800 posts are more than the 50 needed, so the loop
        // cannot run dry.
        if (GetMessage(&message) > 0 && message.window == window) {
            DispatchMessage(message);
            ++handled;
        }
    }
    // The posters are not waited for first, so posts can meet the window alive, being destroyed or
    // already gone.
    EXPECT_TRUE(DestroyWindowHandle(window));
    for (auto& poster : posters) {
        // All posters must be done before the count is read, or a post still under way could free
        // its payload later.
        poster.join();
    }
    TakeAll();
    // 4 posters with 200 posts each make 800 payloads; fewer freed means a leak, more means a
    // double free.
    EXPECT_EQ(freed.load(), kPosters * kPostsEach) << "every payload freed: by the receiver or by the layer";
    EXPECT_GE(delivered.load(), 50);
}

TEST_F(FakeClockTimers, WindowTimersFollowTheClockAndKeepALiveId)
{
    CTestWindow w;
    EXPECT_EQ(SetWindowTimer(w.m_hWindow, 5, 100), 5u);
    EXPECT_TRUE(TakeAll().empty());
    // Stops at 99 of 100 ms; the single step after it reaches the interval exactly, which already
    // counts as due.
    m_spClock->Advance(99);
    EXPECT_TRUE(TakeAll().empty()) << "not due before its interval";
    m_spClock->Advance(1);
    auto got = TakeAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, w.m_hWindow);
    EXPECT_EQ(got[0].message, kWmTimer);
    EXPECT_EQ(got[0].wParam, 5u);
    // The next interval is counted from the tick just taken, so the full 100 ms remain.
    EXPECT_EQ(GetQueueTimeoutMs(), 100);

    // Set again while live: the same id, the interval starts over.
    m_spClock->Advance(60);
    // Set again at 160 ms, so it is due at 260 instead of 200. At 220 nothing may come, though the
    // old time has passed; at 260 there is one tick.
    EXPECT_EQ(SetWindowTimer(w.m_hWindow, 5, 100), 5u);
    m_spClock->Advance(60);
    EXPECT_TRUE(TakeAll().empty());
    m_spClock->Advance(40);
    EXPECT_EQ(TakeAll().size(), 1u);

    // A missed stretch gives one tick, not one per interval.
    m_spClock->Advance(1000);
    EXPECT_EQ(TakeAll().size(), 1u);

    EXPECT_TRUE(KillWindowTimer(w.m_hWindow, 5));
    EXPECT_FALSE(KillWindowTimer(w.m_hWindow, 5));
    m_spClock->Advance(1000);
    EXPECT_TRUE(TakeAll().empty());
    // With no timer left there is no time to wait for, which is told by -1, not by 0.
    EXPECT_EQ(GetQueueTimeoutMs(), -1);
}

TEST_F(FakeClockTimers, TimersOfAWindowAndOfTheThreadAreKeptApart)
{
    auto w = std::make_unique<CTestWindow>();
    EXPECT_EQ(SetWindowTimer(w->m_hWindow, 1, 10), 1u);
    // Has the same id as the window's timer above; both must live side by side, so a timer is told
    // apart by window and id.
    const std::uintptr_t threadTimer = SetThreadTimer(1, 20);
    EXPECT_EQ(threadTimer, 1u) << "a thread timer's ids are its own";
    EXPECT_EQ(SetWindowTimer(w->m_hWindow, 0, 10), 0u) << "a window timer needs an id";
    EXPECT_EQ(SetWindowTimer(0, 3, 10), 0u);

    // The window's timer was due at 10 ms and the thread's at 20, so both are waiting now. The
    // first has passed two intervals and still gives one tick.
    m_spClock->Advance(20);
    auto got = TakeAll();
    ASSERT_EQ(got.size(), 2u);
    // The earliest due first.
    EXPECT_EQ(got[0].window, w->m_hWindow);
    EXPECT_EQ(got[1].window, 0u);

    w.reset();  // its timers go with it
    m_spClock->Advance(20);
    got = TakeAll();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].window, 0u);
    // Killed here because a thread timer would otherwise stay with the test's thread after the
    // test.
    EXPECT_TRUE(KillThreadTimer(threadTimer));
}

TEST_F(FakeClockTimers, AWaitingLoopWakesWhenTheClockMoves)
{
    std::atomic<bool> armed{false};
    std::atomic<std::uintptr_t> fired{0};
    std::thread loop([&] {
        auto procedure = std::make_shared<CRecordingWindow>();
        const WindowHandle w = CreateWindowHandle(procedure);
        procedure->m_onMessage = [&](WindowHandle, std::uint32_t message, WParam wParam, LParam) -> LResult {
            if (message == kWmTimer) {
                fired = wParam;
                // Ends the loop from inside its own handler; without it the join below would never
                // return.
                PostQuitMessage(0);
            }
            return 0;
        };
        SetWindowTimer(w, 9, 3600 * 1000);
        // Set after the timer: if the clock moved first, the hour would be counted from the moved
        // time and the timer would never fire.
        armed = true;
        RunMessageLoop();
    });
    while (!armed) {
        std::this_thread::yield();
    }
    // Works whether the loop is already waiting or not: either the notice wakes it, or it finds
    // the timer due when it first looks.
    m_spClock->Advance(3600 * 1000);
    loop.join();
    EXPECT_EQ(fired.load(), 9u) << "an hour on the fake clock, no real hour";
}

TEST(WindowMessageHooks, MouseHooksSeeMouseMessagesFirstAndMaySwallowThem)
{
    CTestWindow w;
    std::vector<std::string> calls;
    // Returning false lets the message go on to the next hook and then to the window.
    const HookId older = SetThreadMouseHook([&](const ThreadMessage& m) {
        calls.push_back("older " + std::to_string(m.message));
        return false;
    });
    const HookId newer = SetThreadMouseHook([&](const ThreadMessage& m) {
        calls.push_back("newer " + std::to_string(m.message));
        return m.message == 0x0201;  // swallows a left-button press
    });
    struct Case {
        std::uint32_t message;
        std::vector<std::string> hookCalls;
        bool reachesWindow;
    };
    // Hook entries show the message in decimal, so 0x0200 appears as 512. For the swallowed 0x0201
    // the older hook is not asked, as the newer one runs first. The last two messages are not
    // mouse messages and pass no hook.
    const std::vector<Case> cases = {
        {0x0200, {"newer 512", "older 512"}, true},
        {0x0201, {"newer 513"}, false},
        {kWmUser, {}, true},
        {kWmPaint, {}, true},
    };
    for (const auto& c : cases) {
        calls.clear();
        w.m_spProcedure->m_log->clear();
        // True even for the swallowed message: the window exists, and a hook stopping the message
        // does not count as a failed dispatch.
        EXPECT_TRUE(DispatchMessage(ThreadMessage{w.m_hWindow, c.message, 0, 0}));
        EXPECT_EQ(calls, c.hookCalls) << c.message;
        EXPECT_EQ(w.m_spProcedure->m_log->size(), c.reachesWindow ? 1u : 0u) << c.message;
    }
    EXPECT_TRUE(RemoveThreadHook(newer));
    EXPECT_FALSE(RemoveThreadHook(newer));
    calls.clear();
    // The same press that was swallowed before now reaches the older hook.
    DispatchMessage(ThreadMessage{w.m_hWindow, 0x0201, 0, 0});
    EXPECT_EQ(calls, std::vector<std::string>{"older 513"});
    EXPECT_TRUE(RemoveThreadHook(older));

    // Hooks belong to their thread.
    std::thread other([&] { EXPECT_FALSE(RemoveThreadHook(older)); });
    other.join();
}

TEST(WindowMessageHooks, CallWindowReturnHooksSeeSentMessagesWithTheirResult)
{
    CTestWindow w;
    std::vector<CallWindowReturn> seen;
    const HookId hook = SetThreadCallWindowReturnHook([&](const CallWindowReturn& call) { seen.push_back(call); });
    // The hook can only run after the window procedure, since it is given the result.
    EXPECT_EQ(SendMessage(w.m_hWindow, kWmUser, 4, 5), static_cast<LResult>(kWmUser + 1));
    ASSERT_TRUE(PostMessage(w.m_hWindow, kWmUser + 7, 0, 0));
    // Delivers the posted message to the same procedure, so a hook placed on delivery instead of
    // sending would see two calls.
    DispatchPending();
    ASSERT_EQ(seen.size(), 1u) << "posted messages are not calls";
    EXPECT_EQ(seen[0].window, w.m_hWindow);
    EXPECT_EQ(seen[0].message, kWmUser);
    EXPECT_EQ(seen[0].wParam, 4u);
    EXPECT_EQ(seen[0].lParam, 5);
    EXPECT_EQ(seen[0].result, static_cast<LResult>(kWmUser + 1));
    EXPECT_TRUE(RemoveThreadHook(hook));
}

TEST(WindowMessageProperties, KeptPerWindowReadableAnywhereAndGoneWithTheWindow)
{
    auto a = std::make_unique<CTestWindow>();
    CTestWindow b;
    EXPECT_TRUE(SetWindowProperty(a->m_hWindow, "PROP_SPLITEDIT_OBJPTR", 0x1234));
    // Same name, different window and value, so a table keyed by name alone would fail the next
    // check.
    EXPECT_TRUE(SetWindowProperty(b.m_hWindow, "PROP_SPLITEDIT_OBJPTR", 0x99));
    EXPECT_EQ(GetWindowProperty(a->m_hWindow, "PROP_SPLITEDIT_OBJPTR"), 0x1234u);
    // A name that was never set reads as 0, so a stored 0 cannot be told from a missing property.
    EXPECT_EQ(GetWindowProperty(a->m_hWindow, "other"), 0u);
    std::uintptr_t seenElsewhere = 0;
    std::thread reader([&] { seenElsewhere = GetWindowProperty(b.m_hWindow, "PROP_SPLITEDIT_OBJPTR"); });
    reader.join();
    EXPECT_EQ(seenElsewhere, 0x99u);
    // Removing returns the old value, which lets a caller release what it points to.
    EXPECT_EQ(RemoveWindowProperty(b.m_hWindow, "PROP_SPLITEDIT_OBJPTR"), 0x99u);
    EXPECT_EQ(GetWindowProperty(b.m_hWindow, "PROP_SPLITEDIT_OBJPTR"), 0u);

    const WindowHandle gone = a->m_hWindow;
    a.reset();
    EXPECT_EQ(GetWindowProperty(gone, "PROP_SPLITEDIT_OBJPTR"), 0u);
    EXPECT_FALSE(SetWindowProperty(gone, "PROP_SPLITEDIT_OBJPTR", 1));
    // Created after the other window is gone, so it may get that window's slot and must not
    // inherit its properties.
    CTestWindow reused;
    EXPECT_EQ(GetWindowProperty(reused.m_hWindow, "PROP_SPLITEDIT_OBJPTR"), 0u) << "a new window starts bare";
}

TEST(RegisteredMessages, OneIdPerNameFromC000)
{
    const std::uint32_t tray = RegisterWindowMessage("916368F5-282A-4957-A79F-ED98DDC78B0F");
    const std::uint32_t other = RegisterWindowMessage("an other name");
    struct Case {
        std::string name;
        std::uint32_t expected;
    };
    // Names that differ only in upper and lower case share one id.
    const std::vector<Case> cases = {
        {"916368F5-282A-4957-A79F-ED98DDC78B0F", tray},
        {"916368f5-282a-4957-a79f-ed98ddc78b0f", tray},
        {"An Other Name", other},
        {"", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RegisterWindowMessage(c.name), c.expected) << c.name;
    }
    // Ids stay within the range from the first registered message up to 0xFFFF.
    EXPECT_GE(tray, kFirstRegisteredMessage);
    EXPECT_LE(tray, 0xFFFFu);
    EXPECT_NE(tray, other);
    std::uint32_t fromThread = 0;
    std::thread t([&] { fromThread = RegisterWindowMessage("AN OTHER NAME"); });
    t.join();
    EXPECT_EQ(fromThread, other) << "ids are the process's, not the thread's";
}

TEST(MessageLoops, AQuitInANestedLoopEndsEveryLoopOutToTheFirst)
{
    // Both the quit and the order of messages depend on a queue that holds nothing else, which a
    // new thread provides.
    std::thread runner([] {
        CTestWindow w;
        std::vector<std::string> steps;
        bool modalDone = false;
        // Runs nested: while the first message is being handled, the modal loop calls this again
        // for the second one.
        w.m_spProcedure->m_onMessage = [&](WindowHandle, std::uint32_t message, WParam, LParam) -> LResult {
            if (message == kWmUser + 1) {
                // A modal loop that its own message ends.
                PostMessage(w.m_hWindow, kWmUser + 2, 0, 0);
                // The loop handles the message posted just before, which sets the flag, and then
                // returns true. The outer handler goes on only after that.
                steps.push_back(RunModalLoop([&] { return modalDone; }) ? "modal done" : "modal quit");
                PostMessage(w.m_hWindow, kWmUser + 3, 0, 0);
            } else if (message == kWmUser + 2) {
                modalDone = true;
            } else if (message == kWmUser + 3) {
                // The inner loop below sees the quit and returns false, yet the quit must still
                // reach the outer loop, which returns its 42.
                PostQuitMessage(42);
                PostMessage(w.m_hWindow, kWmUser + 5, 0, 0);  // behind the quit: never handled
                steps.push_back(RunModalLoop(nullptr) ? "modal done" : "modal quit");
            }
            return 0;
        };
        PostMessage(w.m_hWindow, kWmUser + 1, 0, 0);
        EXPECT_EQ(RunMessageLoop(), 42);
        EXPECT_EQ(steps, (std::vector<std::string>{"modal done", "modal quit"}));
        std::vector<std::uint32_t> handled;
        for (const auto& r : *w.m_spProcedure->m_log) {
            handled.push_back(r.message);
        }
        // Three messages for four posts: the last one was queued behind the quit.
        EXPECT_EQ(handled, (std::vector<std::uint32_t>{kWmUser + 1, kWmUser + 2, kWmUser + 3}));
    });
    runner.join();
}

TEST(MessageLoops, ThreadMessagesGoToTheLoopsHandler)
{
    std::thread runner([] {
        std::vector<std::uint32_t> got;
        PeekMessage(nullptr, false);  // the thread's queue, before posting to it
        PostThreadMessage(GetCurrentOmbrixThreadId(), kWmUser + 4, 0, 0);
        // Queued after the thread message, which must still be handled before the loop ends with
        // this code.
        PostQuitMessage(3);
        EXPECT_EQ(RunMessageLoop([&](const ThreadMessage& m) { got.push_back(m.message); }), 3);
        // The quit itself is not passed to the handler.
        EXPECT_EQ(got, std::vector<std::uint32_t>{kWmUser + 4});
    });
    runner.join();
}

TEST(QueueDescriptor, OnePollWaitsForMessagesDescriptorsAndSignals)
{
    // On its own thread so that the blocked signal mask set below ends with it and does not stay
    // on the test's thread.
    std::thread runner([] {
        CTestWindow w;
        int pipeFds[2];
        ASSERT_EQ(pipe(pipeFds), 0);
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, SIGUSR1);
        // The signal has to be blocked before it is raised; otherwise its default action would end
        // the process instead of making the descriptor readable.
        ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &mask, nullptr), 0);
        const int signals = signalfd(-1, &mask, SFD_CLOEXEC);
        ASSERT_GE(signals, 0);
        pollfd fds[2] = {{pipeFds[0], POLLIN, 0}, {signals, POLLIN, 0}};

        // Nothing is pending yet, so a new window alone must not count as a message.
        EXPECT_EQ(WaitForQueueOrDescriptors(fds, 2, 0), QueueWait::TimedOut);

        // A post from another thread wakes the poll.
        std::thread poster([&] { PostMessage(w.m_hWindow, kWmUser, 0, 0); });
        EXPECT_EQ(WaitForQueueOrDescriptors(fds, 2, kDeadlineMs), QueueWait::Message);
        poster.join();
        // The queue's own descriptor is polled directly to check that it follows the state of the
        // queue.
        pollfd queueEvent{GetQueueEventDescriptor(), POLLIN, 0};
        EXPECT_EQ(poll(&queueEvent, 1, 0), 1) << "readable while the message waits";
        // Finding the queue empty is what resets the descriptor. If it stayed readable, the next
        // wait would report a message that is not there.
        TakeAll();
        EXPECT_EQ(poll(&queueEvent, 1, 0), 0) << "drained once the queue was found empty";

        ASSERT_EQ(write(pipeFds[1], "x", 1), 1);
        EXPECT_EQ(WaitForQueueOrDescriptors(fds, 2, kDeadlineMs), QueueWait::Descriptor);
        EXPECT_TRUE(fds[0].revents & POLLIN);
        char c;
        // The byte is read so that the pipe is quiet again; otherwise the wait for the signal
        // would already return for the pipe.
        ASSERT_EQ(read(pipeFds[0], &c, 1), 1);

        // Aimed at this thread, which has the signal blocked; sent to the whole process it could
        // reach a thread that has not.
        pthread_kill(pthread_self(), SIGUSR1);
        EXPECT_EQ(WaitForQueueOrDescriptors(fds, 2, kDeadlineMs), QueueWait::Descriptor);
        EXPECT_TRUE(fds[1].revents & POLLIN);
        signalfd_siginfo info;
        // Reading takes the pending signal away, so the last wait can end only through the paint
        // request.
        ASSERT_EQ(read(signals, &info, sizeof(info)), static_cast<ssize_t>(sizeof(info)));
        EXPECT_EQ(info.ssi_signo, static_cast<std::uint32_t>(SIGUSR1));

        // An invalidate from another thread wakes it too.
        std::thread painter([&] { InvalidateWindowHandle(w.m_hWindow); });
        // An invalidate posts nothing, yet the pending paint has to wake the poll and count as a
        // message.
        EXPECT_EQ(WaitForQueueOrDescriptors(fds, 2, kDeadlineMs), QueueWait::Message);
        painter.join();
        close(signals);
        close(pipeFds[0]);
        close(pipeFds[1]);
    });
    runner.join();
}
