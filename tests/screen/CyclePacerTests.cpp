// When capture cycles start. Cycled: a whole interval apart, except that after
// a cycle that found the screen still the first drawing starts the next one at
// once. Following the drawing: a capture as soon as drawing is reported once
// an interval has passed since the last, and a waker that tells the owner.
// Scripted watches and injected clocks stand for the server and the time.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <random>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "session/screen/OmbrixCyclePacer.h"
#include "session/screen/OmbrixDrawingPacer.h"
#include "session/screen/OmbrixDrawingWaker.h"
#include "platform/screen/OmbrixSyntheticScreen.h"
#include "tests/support/OmbrixTestLatch.h"
#include "platform/threads/OmbrixThreadRetirer.h"

using ombrix::platform::screen::IOmbrixDamage;
using ombrix::platform::screen::OmbrixScreenRect;
using ombrix::screen::COmbrixCyclePacer;
using Wake = COmbrixCyclePacer::Wake;
using std::chrono::milliseconds;

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// Drawing happens at a set time on the injected clock; a wait on the watch
// moves the clock on to it, or by the whole timeout when it comes later.
class CScriptedDamage : public IOmbrixDamage {
public:
    CScriptedDamage(TimePoint& now, bool everythingFirst) : m_now(now), m_bEverything(everythingFirst) {}

    bool Take(std::vector<OmbrixScreenRect>& rects) override
    {
        rects.clear();
        if (m_bEverything) {
            m_bEverything = false;
            return false;
        }
        if (m_bPending) {
            rects.push_back({10, 10, 5, 5});
            m_bPending = false;
        }
        return true;
    }

    bool Wait(milliseconds timeout) override
    {
        if (!m_bPending && m_drawAt && m_now + timeout >= *m_drawAt) {
            m_now = std::max(m_now, *m_drawAt);
            m_drawAt.reset();
            m_bPending = true;
        }
        if (!m_bPending) {
            m_now += timeout;
        }
        return m_bPending;
    }

    void Interrupt() override {}
    void DrawNow() { m_bPending = true; }
    void DrawAt(TimePoint when) { m_drawAt = when; }

private:
    TimePoint& m_now;
    bool m_bEverything;
    bool m_bPending = false;
    std::optional<TimePoint> m_drawAt;
};

struct CPaceCase {
    const char* what;
    bool watch;            // the screen reports drawing
    bool everythingFirst;  // the first take asks for everything
    bool drawnBefore;      // something was drawn before the cycle started
    int drawAfterMs;       // drawing after the start; -1: none
    int stopAtWait;        // the stop wait that reports a stop (1 = first); 0: none
    Wake wake;
    int wokeAtMs;
};

TEST(CyclePacer, TheNextCycleStartsOnTheTickOrOnDrawingAfterAStillCycle)
{
    const milliseconds interval(100);
    const CPaceCase cases[] = {
        {"no reports: the tick", false, false, false, 30, 0, Wake::Tick, 100},
        {"the first cycle counts as still", true, true, false, 30, 0, Wake::Damage, 30},
        {"a busy cycle: the tick, not the drawing", true, false, true, 30, 0, Wake::Tick, 100},
        {"a still cycle: the drawing, at once", true, false, false, 30, 0, Wake::Damage, 30},
        {"a still cycle, nothing drawn: the tick", true, false, false, -1, 0, Wake::Tick, 100},
        {"drawing past the tick comes after it", true, false, false, 150, 0, Wake::Tick, 100},
        {"a stop while the tick is waited for", true, false, true, -1, 1, Wake::Stopped, 0},
        {"a stop while drawing is waited for", true, false, false, -1, 2, Wake::Stopped, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TimePoint start{std::chrono::seconds(1000)};
        TimePoint now = start;
        auto watch = std::make_shared<CScriptedDamage>(now, c.everythingFirst);
        int reads = 0;
        COmbrixCyclePacer pacer(c.watch ? watch : nullptr, [&] {
            ++reads;
            return now;
        });
        if (!c.everythingFirst) {
            pacer.CycleStarted(now - interval);  // the first cycle, before this one
        }
        if (c.drawnBefore) {
            watch->DrawNow();
        }
        pacer.CycleStarted();
        reads = 0;
        if (c.drawAfterMs >= 0) {
            watch->DrawAt(start + milliseconds(c.drawAfterMs));
        }
        int waits = 0;
        const Wake wake = pacer.WaitNext(interval, [&](milliseconds duration) {
            ++waits;
            if (waits == c.stopAtWait) {
                return true;
            }
            now += duration;
            return false;
        });
        EXPECT_EQ(wake, c.wake);
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(now - start).count(), c.wokeAtMs);
        EXPECT_EQ(reads, 1) << "an owner's clock may count its reads";
    }
}

// The interval counts from the start of the last cycle, however long the
// cycle itself took.
TEST(CyclePacer, TheIntervalCountsFromTheCycleStart)
{
    TimePoint now{std::chrono::seconds(5)};
    COmbrixCyclePacer pacer(nullptr, [&now] { return now; });
    pacer.CycleStarted();
    now += milliseconds(70);  // the cycle's own work
    std::vector<milliseconds> waits;
    EXPECT_EQ(pacer.WaitNext(milliseconds(100), [&](milliseconds d) { waits.push_back(d); return false; }),
              Wake::Tick);
    EXPECT_EQ(waits, std::vector<milliseconds>{milliseconds(30)});
}

// An owner on a timer is told the time left to the clock's precision: rounded
// up to the millisecond, every cycle would start up to a millisecond late,
// and the cycles would drift away from changes that come at their own rate.
TEST(CyclePacer, AnOwnerOnATimerIsToldTheTimeLeftExactly)
{
    using std::chrono::microseconds;
    const struct Case {
        const char* what;
        microseconds work;  // the cycle's own work before the wait
        microseconds left;
    } cases[] = {
        {"a short cycle", microseconds(1300), microseconds(98700)},
        {"no work", microseconds(0), microseconds(100000)},
        {"a cycle longer than the interval", microseconds(120000), microseconds(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TimePoint now{std::chrono::seconds(3)};
        COmbrixCyclePacer pacer(nullptr, [&now] { return now; });
        pacer.CycleStarted();
        now += c.work;
        EXPECT_EQ(pacer.BeginWait(milliseconds(100)), c.left);
    }
}

// ---- following the drawing

using ombrix::screen::COmbrixDrawingPacer;
using ombrix::screen::COmbrixDrawingWaker;

// Drawn parts for a pacer that only asks whether something waits and takes it.
class CDrawnFlag : public IOmbrixDamage {
public:
    bool Take(std::vector<OmbrixScreenRect>& rects) override
    {
        rects.clear();
        const bool everything = m_bEverything;
        if (m_bDrawn && !everything) {
            rects.push_back({0, 0, 1, 1});
        }
        m_bEverything = m_bDrawn = false;
        return !everything;
    }
    bool Wait(milliseconds) override { return m_bDrawn || m_bEverything; }
    void Interrupt() override {}
    void Draw() { m_bDrawn = true; }

private:
    bool m_bEverything = true;
    bool m_bDrawn = false;
};

// When an owner that looks again whenever told (by the drawing or at the
// time answered) starts its next cycle, asked at now.
TimePoint StartsAt(COmbrixDrawingPacer& pacer, TimePoint now)
{
    for (int looks = 0; looks < 100; ++looks) {
        const TimePoint due = pacer.Due(now, pacer.Drawn());
        if (due <= now) {
            return now;
        }
        now = due;
    }
    ADD_FAILURE() << "the cycle never came";
    return now;
}

// When the next cycle starts after a history of cycles, each found due at a
// time and with or without drawing before it. A capture of drawing that is
// done (nothing more reported) waits one look, kSettle after it was due.
TEST(DrawingPacer, ACaptureComesAsSoonAsDrawingIsDoneOnceAnIntervalHasPassed)
{
    const milliseconds interval(100);
    constexpr int s = static_cast<int>(COmbrixDrawingPacer::kSettle.count());
    struct Cycle {
        int dueMs;    // when the owner, woken, asked
        int lateMs;   // how much after it found the cycle due it started
        bool drawn;   // drawing taken by the cycle (the first reads everything)
    };
    const struct Case {
        const char* what;
        std::vector<Cycle> cycles;
        int nowMs;
        bool drawnNow;
        int startMs;
    } cases[] = {
        {"the first cycle is due at once", {}, 0, false, 0},
        {"drawing long after the last capture: when done", {{0, 0, true}}, 250, true, 250 + s},
        {"drawing just an interval after it: when done", {{0, 0, true}}, 100, true, 100 + s},
        {"drawing sooner: at the end of the interval", {{0, 0, true}}, 30, true, 100 + s},
        {"nothing drawn: a cycle an interval after the last", {{0, 0, true}}, 30, false, 100},
        {"a cycle without drawing holds up no capture", {{0, 0, true}, {100, 0, false}}, 105, true, 105 + s},
        {"after it, nothing drawn: an interval after it", {{0, 0, true}, {100, 0, false}}, 105, false, 200},
        {"a capture after still cycles counts from itself",
         {{0, 0, true}, {100, 0, false}, {150, 0, true}}, 160, true, 250 + 2 * s},
        {"late by less than an interval: counted from when it was due", {{0, 0, true}, {100, 3, true}}, 150, true,
         200 + 2 * s},
        {"late by an interval or more: counted from its start", {{0, 0, true}, {100, 130, true}}, 250, true,
         330 + 2 * s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TimePoint origin{std::chrono::seconds(50)};
        auto watch = std::make_shared<CDrawnFlag>();
        COmbrixDrawingPacer pacer(watch, interval);
        for (const Cycle& cycle : c.cycles) {
            if (cycle.drawn) {
                watch->Draw();
            }
            pacer.CycleStarted(StartsAt(pacer, origin + milliseconds(cycle.dueMs)) + milliseconds(cycle.lateMs));
        }
        if (c.drawnNow) {
            watch->Draw();
        }
        EXPECT_EQ(pacer.Drawn(), c.drawnNow || c.cycles.empty());
        const TimePoint now = origin + milliseconds(c.nowMs);
        EXPECT_EQ(std::chrono::duration_cast<milliseconds>(StartsAt(pacer, now) - origin).count(), c.startMs);
    }
}

// A drawing the server reports in pieces (a large put is many requests) is
// captured at the first look that finds no new piece, looks kSettle apart
// from when the capture is due, and kMaxSettle after that when the pieces
// never pause. The pieces taken while looking make the cycle a capture: the
// next one is an interval later.
TEST(DrawingPacer, ADrawingReportedInPiecesIsCapturedWhenDone)
{
    constexpr int s = static_cast<int>(COmbrixDrawingPacer::kSettle.count());
    constexpr int most = static_cast<int>(COmbrixDrawingPacer::kMaxSettle.count());
    const struct Case {
        const char* what;
        int firstMs;  // the first piece, the owner woken by it
        int pieces;
        int everyMs;
        int captureMs;
    } cases[] = {
        {"one piece", 500, 1, 1, 500 + s},
        {"a piece each millisecond for 6 ms", 500, 7, 1, 506 + s},
        {"pieces 2 ms apart", 500, 6, 2, 500 + 5 * s},
        {"pieces a settle apart: each finds the look", 500, 4, s, 500 + 3 * s + s},
        {"pieces that never pause", 500, 1000, 1, 500 + most},
        {"drawn before the interval ends: a look at its end", 40, 5, 1, 100 + s},
        {"drawing that goes on at the interval's end", 95, 1000, 1, 100 + most},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto watch = std::make_shared<CDrawnFlag>();
        COmbrixDrawingPacer pacer(watch, milliseconds(100));
        const TimePoint origin{std::chrono::seconds(3)};
        ASSERT_EQ(pacer.Due(origin, pacer.Drawn()), origin);
        pacer.CycleStarted(origin);  // the first capture, at 0
        int captureMs = -1;
        std::optional<int> timer;
        for (int t = 0; t < 2000 && captureMs < 0; ++t) {
            const bool piece = t >= c.firstMs && t < c.firstMs + c.pieces * c.everyMs && (t - c.firstMs) % c.everyMs == 0;
            if (piece) {
                watch->Draw();
            }
            // Woken by the first piece (the waker is armed while nothing is
            // drawn), else by its timer.
            if (!(piece && t == c.firstMs) && (!timer || *timer > t)) {
                continue;
            }
            const TimePoint at = origin + milliseconds(t);
            const TimePoint due = pacer.Due(at, pacer.Drawn());
            if (due <= at) {
                captureMs = t;
                pacer.CycleStarted(at);
                break;
            }
            timer = static_cast<int>(std::chrono::duration_cast<milliseconds>(due - origin).count());
        }
        ASSERT_EQ(captureMs, c.captureMs);
        watch->Draw();
        EXPECT_EQ(pacer.Due(origin + milliseconds(captureMs + 1), true), origin + milliseconds(captureMs + 100));
    }
}

// Without reports of drawing every cycle reads the screen, an interval apart.
TEST(DrawingPacer, WithoutReportsEveryCycleIsACaptureAnIntervalApart)
{
    const TimePoint origin{std::chrono::seconds(9)};
    COmbrixDrawingPacer pacer(nullptr, milliseconds(100));
    EXPECT_TRUE(pacer.Drawn());
    EXPECT_EQ(pacer.Due(origin, true), origin);
    pacer.CycleStarted(origin);
    EXPECT_EQ(pacer.Due(origin + milliseconds(40), true), origin + milliseconds(100));
}

// An owner woken by its timer and by the drawing, as the demo sender is, under
// painters of drifting periods: every change is read once done (a look kSettle
// after the drawing, or after the end of the interval that a capture begun
// before it holds; two when the next change comes meanwhile); captures are
// never closer than the interval.
TEST(DrawingPacer, AnOwnerReadsEachChangeAsSoonAsTheIntervalAllows)
{
    const milliseconds interval(100);
    const struct Case {
        const char* what;
        int periodMs;
        int jitterMs;  // up to this much more, drawn from a fixed seed
    } cases[] = {
        {"100 ms and up to 50 more", 100, 50},
        {"a steady 103 ms", 103, 0},
        {"faster than the interval, 97 ms", 97, 0},
        {"slow, 340 ms", 340, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::mt19937 random(7);
        std::vector<int> draws;
        for (int t = 37, n = 0; n < 300; ++n) {
            draws.push_back(t);
            t += c.periodMs + (c.jitterMs > 0 ? static_cast<int>(random() % c.jitterMs) : 0);
        }
        auto watch = std::make_shared<CDrawnFlag>();
        COmbrixDrawingPacer pacer(watch, interval);
        const TimePoint origin{std::chrono::seconds(1)};
        std::size_t next = 0;  // the next draw not yet on the screen
        std::vector<int> captures;
        std::vector<int> readAt(draws.size(), -1);
        int now = 0;
        std::optional<int> timer = 0;
        bool armed = false;
        while (next < draws.size() || (timer && *timer <= draws.back() + 1000)) {
            // Whichever comes first wakes the owner: its timer, or the
            // drawing while the waker is armed.
            const int drawAt = next < draws.size() ? draws[next] : INT32_MAX;
            if (timer && *timer <= drawAt) {
                now = *timer;
            } else if (drawAt != INT32_MAX) {
                now = drawAt;
            } else {
                break;
            }
            while (next < draws.size() && draws[next] <= now) {
                watch->Draw();
                ++next;
            }
            if (timer && *timer > now && !armed) {
                continue;  // drawn, but nobody is told until the timer
            }
            armed = false;
            const TimePoint at = origin + milliseconds(now);
            if (pacer.Due(at, pacer.Drawn()) <= at) {
                const bool drawn = pacer.Drawn();
                pacer.CycleStarted(at);
                if (drawn) {
                    captures.push_back(now);
                    for (std::size_t i = 0; i < next; ++i) {
                        if (readAt[i] < 0) {
                            readAt[i] = now;
                        }
                    }
                }
            }
            const bool drawn = pacer.Drawn();
            timer = static_cast<int>(
                std::chrono::duration_cast<milliseconds>(pacer.Due(origin + milliseconds(now), drawn) - origin)
                    .count());
            armed = !drawn;
        }
        for (std::size_t i = 1; i < captures.size(); ++i) {
            ASSERT_GE(captures[i] - captures[i - 1], 100) << "at " << captures[i];
        }
        int lastCapture = -100000;
        for (std::size_t i = 0, k = 0; i < draws.size(); ++i) {
            ASSERT_GE(readAt[i], 0) << "change " << i << " never read";
            while (k < captures.size() && captures[k] < readAt[i]) {
                lastCapture = captures[k++];
            }
            // A look kSettle later; when the next change is drawn before that
            // look, the look finds the drawing going on and waits for it, and
            // both are read together one look later.
            const int settle = static_cast<int>(COmbrixDrawingPacer::kSettle.count());
            const int due = std::max(draws[i], lastCapture + 100);
            if (readAt[i] != due + settle) {
                const bool nextDuringTheLook =
                    i + 1 < draws.size() && draws[i + 1] <= due + settle && readAt[i + 1] == readAt[i];
                const bool withTheOneBefore = i > 0 && readAt[i - 1] == readAt[i];
                EXPECT_TRUE(nextDuringTheLook || withTheOneBefore) << "change " << i;
            }
            EXPECT_LE(readAt[i], due + 2 * settle) << "change " << i;
        }
    }
}

// The waker tells once per arming, as soon as drawing waits, and its stop
// ends its thread within a slice of its wait.
TEST(DrawingWaker, WakesOncePerArmingAsSoonAsDrawingWaits)
{
    auto screen = std::make_shared<ombrix::platform::screen::COmbrixSyntheticScreen>(64, 64);
    screen->ReportDamage();
    const auto watch = screen->WatchDamage();
    ASSERT_TRUE(watch);
    std::vector<OmbrixScreenRect> rects;
    watch->Take(rects);  // the first take: everything
    std::mutex mutex;
    std::condition_variable cv;
    int wakes = 0;
    auto waker = std::make_unique<COmbrixDrawingWaker>(watch, [&] {
        std::lock_guard<std::mutex> lock(mutex);
        ++wakes;
        cv.notify_all();
    });
    const auto waitWakes = [&](int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return wakes >= n; });
    };
    const auto draw = [&] {
        screen->DrawArea({1, 1, 2, 2}, [](std::uint8_t*, std::uint32_t, std::uint32_t, std::uint64_t) {});
    };

    draw();  // not armed: no wake
    waker->Arm();
    ASSERT_TRUE(waitWakes(1)) << "drawing that waits already wakes at once";
    draw();  // still there, and drawn again: no second wake without an arming
    watch->Take(rects);
    waker->Arm();
    draw();
    ASSERT_TRUE(waitWakes(2));
    watch->Take(rects);
    waker->Arm();
    const auto before = std::chrono::steady_clock::now();
    waker.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(wakes, 2);
}

// A watch whose wait ends only when the test lets it, interrupted or not.
class CStubbornWatch : public IOmbrixDamage {
public:
    bool Take(std::vector<OmbrixScreenRect>& rects) override
    {
        rects.clear();
        return true;
    }
    bool Wait(milliseconds) override
    {
        m_waiting.Set();
        m_release.Wait();
        return false;
    }
    void Interrupt() override {}

    ombrix::test::CLatch m_waiting;
    ombrix::test::CLatch m_release;
};

// An I/O thread never waits for a worker: a waker that ends there hands its
// worker, still in the watch's wait, to the retirer.
TEST(DrawingWaker, EndedOnAnIOThreadItDoesNotWaitForTheWatch)
{
    const auto watch = std::make_shared<CStubbornWatch>();
    auto waker = std::make_unique<COmbrixDrawingWaker>(watch, [] {});
    waker->Arm();
    ASSERT_TRUE(watch->m_waiting.Wait());
    ombrix::test::CLatch ended;
    std::thread io([&] {
        ombrix::platform::threads::MarkNoWaitThread();
        waker.reset();
        ended.Set();
    });
    EXPECT_TRUE(ended.Wait(std::chrono::seconds(5))) << "the I/O thread waited for the watch";
    watch->m_release.Set();
    io.join();
    ombrix::platform::threads::COmbrixThreadRetirer::Shared().Drain();
}

}  // namespace
