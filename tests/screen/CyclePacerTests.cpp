// When capture cycles start: a whole interval apart, except that after a cycle
// that found the screen still the first drawing starts the next one at once.
// A scripted watch and an injected clock stand for the server and the time;
// the clock is read once a wait.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "OmbrixCyclePacer.h"

using ombrix::COmbrixCyclePacer;
using ombrix::platform::IOmbrixDamage;
using ombrix::platform::OmbrixScreenRect;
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

// On a grid, a cycle that starts a little after its tick moves no later tick;
// one started by drawing before its tick, or a whole interval late, starts
// the grid anew. Counted from each start, every late start moves the next.
TEST(CyclePacer, OnAGridALateStartMovesNoLaterTick)
{
    const milliseconds interval(100);
    const struct Case {
        const char* what;
        COmbrixCyclePacer::Spacing spacing;
        int startAfterMs;  // the second cycle's start, after the first's
        int nextWaitMs;    // the wait that follows it, for the tick
    } cases[] = {
        {"on its tick", COmbrixCyclePacer::Spacing::OnGrid, 100, 100},
        {"3 ms late", COmbrixCyclePacer::Spacing::OnGrid, 103, 97},
        {"99 ms late", COmbrixCyclePacer::Spacing::OnGrid, 199, 1},
        {"a whole interval late", COmbrixCyclePacer::Spacing::OnGrid, 200, 100},
        {"started early, by drawing", COmbrixCyclePacer::Spacing::OnGrid, 40, 100},
        {"3 ms late, counted from the start", COmbrixCyclePacer::Spacing::FromStart, 103, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TimePoint now{std::chrono::seconds(7)};
        COmbrixCyclePacer pacer(nullptr, [&now] { return now; }, c.spacing);
        pacer.CycleStarted();
        std::vector<milliseconds> waits;
        const auto record = [&](milliseconds d) {
            waits.push_back(d);
            return false;
        };
        pacer.WaitNext(interval, record);
        now += milliseconds(c.startAfterMs);
        pacer.CycleStarted();
        pacer.WaitNext(interval, record);
        ASSERT_EQ(waits.size(), 2u);
        EXPECT_EQ(waits[1].count(), c.nextWaitMs);
    }
    // The same for an owner on a timer.
    TimePoint now{std::chrono::seconds(7)};
    COmbrixCyclePacer pacer(nullptr, [&now] { return now; }, COmbrixCyclePacer::Spacing::OnGrid);
    pacer.CycleStarted();
    EXPECT_EQ(pacer.BeginWait(interval), milliseconds(100));
    now += milliseconds(104);
    pacer.CycleStarted();
    EXPECT_EQ(pacer.BeginWait(interval), milliseconds(96));
}

}  // namespace
